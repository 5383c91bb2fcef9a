#pragma once

#include <functional>
#include <string_view>

namespace quillary::core {

// Reads `fd` to its end through an 8192-byte buffer and calls `on_line` for
// every line: a line ends at a line feed, which is not part of it, nor is a
// carriage return right before it; a last line without a line feed counts.
// Returns 0, or the errno that stopped the reading.
int read_lines(int fd, const std::function<void(std::string_view line)>& on_line);

}  // namespace quillary::core
