// Case-insensitive comparison of headwords in the scripts that have case.
#pragma once

#include <string>
#include <string_view>

namespace tobrin::devservice {

// Lower case of one scalar value for Latin (Basic, Latin-1, Extended-A),
// Greek, Cyrillic, Armenian and full-width Latin; any other value unchanged.
char32_t fold_scalar(char32_t scalar);

// The key under which a headword is compared: trimmed of white space and
// folded scalar by scalar. Invalid UTF-8 bytes fold to U+FFFD.
std::string headword_key(std::string_view headword);

}  // namespace tobrin::devservice
