// A read-only memory map of a whole file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tobrin::devservice {

class MappedFile {
 public:
  static std::optional<MappedFile> open(const std::filesystem::path& path);
  // A map of nothing, for an optional file that is missing.
  static MappedFile empty() { return {nullptr, 0}; }

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view text() const { return {data_, size_}; }

 private:
  MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}

  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tobrin::devservice
