// Files compiled into the program (the pages), generated at build time by
// tobrin_embed_files() in CMake.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tobrin::platform {

struct EmbeddedFile {
  std::string_view path;  // relative, '/' separated: "assets/popup.js"
  std::span<const unsigned char> bytes;
};

using EmbeddedFiles = std::span<const EmbeddedFile>;

// The file at `path`, or nullopt.
std::optional<EmbeddedFile> find_embedded_file(EmbeddedFiles files, std::string_view path);

// The Content-Type for a file name, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace tobrin::platform
