#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillary {

// "%XX" with two hex digits becomes that octet; everything else, a lone "%"
// and "+" included, stays as it is. The octets are then read as UTF-8 with
// invalid sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// The path of a "file://" URL, or nothing for any other URL.
std::optional<std::string> path_from_file_url(std::string_view url);

}  // namespace quillary
