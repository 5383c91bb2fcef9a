/*
 * Splits a descriptor's byte stream into lines, handing each to a callback as a view that is valid
 * only during that call.
 */
#include "core/line_reader.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace quillary::core {

namespace {

// Removes at most one carriage return, so "a\r\r\n" is delivered as "a\r".
void deliver(std::string_view line, const std::function<void(std::string_view)>& on_line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  on_line(line);
}

}  // namespace

int read_lines(int fd, const std::function<void(std::string_view line)>& on_line) {
  std::array<char, 8192> buffer{};
  std::string pending;
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Lines already handed over stay handed over; an unfinished tail in pending is dropped.
      return errno;
    }
    if (n == 0) {
      break;
    }
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      auto newline = chunk.find('\n');
      if (newline == std::string_view::npos) {
        // A line split across reads waits in pending until its line feed arrives.
        pending.append(chunk);
        break;
      }
      // With nothing pending, the line is passed straight from the buffer without a copy.
      if (pending.empty()) {
        deliver(chunk.substr(0, newline), on_line);
      } else {
        pending.append(chunk.substr(0, newline));
        deliver(pending, on_line);
        pending.clear();
      }
      chunk.remove_prefix(newline + 1);
    }
  }
  if (!pending.empty()) {
    // A "\r" at the very end is no line ending: only "\r\n" is.
    on_line(pending);
  }
  return 0;
}

}  // namespace quillary::core
