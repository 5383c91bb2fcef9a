/*
 * Turns a file URL into a local path by dropping the scheme and percent-decoding the rest as UTF-8
 * text.
 */
#include "file_url.hpp"

#include "core/utf8.hpp"

namespace quillary {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string octets;
  octets.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // Hex digits of either case make one octet: "%20" gives 32 and "%e2" gives 226.
        octets.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    octets.push_back(text[i]);
  }
  // An octet such as 0xFF from "%FF" is never valid UTF-8 and becomes U+FFFD here.
  return core::utf8_lossy(octets);
}

std::optional<std::string> path_from_file_url(std::string_view url) {
  constexpr std::string_view kPrefix = "file://";
  if (url.size() < kPrefix.size() || !url.starts_with(kPrefix)) {
    return std::nullopt;
  }
  return percent_decode(url.substr(kPrefix.size()));
}

}  // namespace quillary
