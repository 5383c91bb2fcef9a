#pragma once

#include <string>
#include <string_view>

namespace quillary::core {

// Native bytes as text: every invalid UTF-8 sequence becomes U+FFFD, the way
// the page must see them. Valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace quillary::core
