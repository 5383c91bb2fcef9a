#pragma once

#include <string>
#include <string_view>

namespace quillary::core {

// One line of command-line output as a terminal would show it: escape and
// control sequences, control strings (OSC, DCS, SOS, PM, APC) and control
// characters other than line feed are removed, printable text of any script
// is kept. A line whose cleaned text would not be valid UTF-8 comes back
// unchanged.
std::string strip_ansi(std::string_view line);

}  // namespace quillary::core
