#include "core/strip_ansi.hpp"

#include <cstddef>
#include <cstdint>

#include "core/utf8.hpp"

namespace quillary::core {

namespace {

// The states of the DEC/VT500-series parser. Parameters, intermediates and
// string contents are never collected: nothing is dispatched, we only need
// to know where each sequence ends.
enum class State : std::uint8_t {
  Ground,
  Escape,
  EscapeIntermediate,
  CsiEntry,
  CsiParam,
  CsiIntermediate,
  CsiIgnore,
  DcsEntry,
  DcsParam,
  DcsIntermediate,
  DcsPassthrough,
  DcsIgnore,
  OscString,
  SosPmApcString,
};

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kDel = 0x7F;

// The input is UTF-8 text, so a raw byte 0x80..0x9F is never a C1 control
// (it is part of a multi-byte character). A C1 control written as its code
// point U+0080..U+009F (bytes C2 80..C2 9F) is honoured, though: a terminal
// decoding UTF-8 sees exactly that control, and the text cannot print it.
bool is_c1_at(const unsigned char* p, std::size_t i, std::size_t n) {
  return p[i] == 0xC2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F;
}

// A byte the ground state prints: everything but C0, DEL and C1 code points.
// Continuation bytes are never below 0x80 and never 0xC2, so a run of these
// always ends on a character boundary in valid input.
bool is_printable_at(const unsigned char* p, std::size_t i, std::size_t n) {
  const unsigned char b = p[i];
  return b >= 0x20 && b != kDel && !is_c1_at(p, i, n);
}

// The diagram's "anywhere" transitions for the C1 controls.
State after_c1(unsigned char c1) {
  switch (c1) {
    case 0x90:
      return State::DcsEntry;
    case 0x9B:
      return State::CsiEntry;
    case 0x9D:
      return State::OscString;
    case 0x98:
    case 0x9E:
    case 0x9F:
      return State::SosPmApcString;
    default:
      // ST ends any string; the other C1 controls execute and end any sequence.
      return State::Ground;
  }
}

// The states in which a C0 control is executed rather than ignored or
// taken as string content; there a line feed still moves the terminal on.
bool executes_c0(State state) {
  switch (state) {
    case State::Ground:
    case State::Escape:
    case State::EscapeIntermediate:
    case State::CsiEntry:
    case State::CsiParam:
    case State::CsiIntermediate:
    case State::CsiIgnore:
      return true;
    default:
      return false;
  }
}

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// The transition for a byte 0x20..0x7E outside the ground state.
State next_state(State state, unsigned char b) {
  const bool intermediate = in(b, 0x20, 0x2F);
  const bool final_byte = in(b, 0x40, 0x7E);
  const bool param = in(b, 0x30, 0x39) || b == ';';
  switch (state) {
    case State::Escape:
      if (intermediate) {
        return State::EscapeIntermediate;
      }
      switch (b) {
        case '[':
          return State::CsiEntry;
        case ']':
          return State::OscString;
        case 'P':
          return State::DcsEntry;
        case 'X':
        case '^':
        case '_':
          return State::SosPmApcString;
        default:
          return State::Ground;
      }
    case State::EscapeIntermediate:
      return intermediate ? state : State::Ground;
    case State::CsiEntry:
    case State::CsiParam:
      if (intermediate) {
        return State::CsiIntermediate;
      }
      if (final_byte) {
        return State::Ground;
      }
      // Private markers are welcome only at the start.
      if (param || (state == State::CsiEntry && in(b, 0x3C, 0x3F))) {
        return State::CsiParam;
      }
      return State::CsiIgnore;
    case State::CsiIntermediate:
      if (final_byte) {
        return State::Ground;
      }
      return intermediate ? state : State::CsiIgnore;
    case State::CsiIgnore:
      return final_byte ? State::Ground : state;
    case State::DcsEntry:
    case State::DcsParam:
      if (intermediate) {
        return State::DcsIntermediate;
      }
      if (final_byte) {
        return State::DcsPassthrough;
      }
      if (param || (state == State::DcsEntry && in(b, 0x3C, 0x3F))) {
        return State::DcsParam;
      }
      return State::DcsIgnore;
    case State::DcsIntermediate:
      if (final_byte) {
        return State::DcsPassthrough;
      }
      return intermediate ? state : State::DcsIgnore;
    default:
      // Control strings run until ST, CAN, SUB or (for OSC) BEL.
      return state;
  }
}

}  // namespace

std::string strip_ansi(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::string out;
  out.reserve(n);
  State state = State::Ground;
  bool printed_non_ascii = false;
  std::size_t i = 0;
  while (i < n) {
    if (state == State::Ground && is_printable_at(p, i, n)) {
      // Text comes in runs; copy each with one append.
      const std::size_t start = i;
      do {
        printed_non_ascii = printed_non_ascii || p[i] >= 0x80;
        ++i;
      } while (i < n && is_printable_at(p, i, n));
      out.append(line.data() + start, i - start);
      continue;
    }
    if (is_c1_at(p, i, n)) {
      state = after_c1(p[i + 1]);
      i += 2;
      continue;
    }
    const unsigned char b = p[i++];
    if (b == kCan || b == kSub) {
      state = State::Ground;
    } else if (b == kEsc) {
      state = State::Escape;
    } else if (b < 0x20) {
      if (executes_c0(state)) {
        if (b == kLf) {
          out.push_back('\n');
        }
      } else if (b == kBel && state == State::OscString) {
        state = State::Ground;
      }
    } else if (b != kDel && b < 0x80) {
      state = next_state(state, b);
    }
    // DEL is ignored everywhere. Other code points above U+009F have no
    // meaning inside a sequence and are skipped byte by byte without
    // changing state, which never lets a character's bytes be split.
  }
  // Only printed bytes reach the output, so all-ASCII output is valid.
  if (printed_non_ascii && !is_valid_utf8(out)) {
    return std::string(line);
  }
  return out;
}

}  // namespace quillary::core
