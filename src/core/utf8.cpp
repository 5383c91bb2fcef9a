#include "core/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quillary::core {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `p`, or 0 when there is none;
// then `bad` is the length of its maximal subpart (at least 1), the bytes that
// one U+FFFD stands for.
size_t sequence_length(const unsigned char* p, const unsigned char* end, size_t& bad) {
  const unsigned char lead = p[0];
  size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) {
      lo = 0xA0;  // overlong below
    } else if (lead == 0xED) {
      hi = 0x9F;  // surrogates above
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) {
      lo = 0x90;  // overlong below
    } else if (lead == 0xF4) {
      hi = 0x8F;  // beyond U+10FFFF above
    }
  } else {
    bad = 1;  // stray continuation, C0/C1, F5..FF
    return 0;
  }
  // Only the second byte has a narrowed range.
  for (size_t i = 1; i <= need; ++i) {
    if (p + i >= end || p[i] < lo || p[i] > hi) {
      bad = i;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

// Offset of the first byte that does not start a well-formed sequence, or
// `size` when every byte does.
size_t first_invalid(const unsigned char* data, size_t size) {
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  while (p < end) {
    // Skip ASCII eight bytes at a time; most text is mostly ASCII.
    while (end - p >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) {
        break;
      }
      p += 8;
    }
    if (p >= end) {
      break;
    }
    size_t bad = 0;
    size_t len = sequence_length(p, end, bad);
    if (len == 0) {
      return static_cast<size_t>(p - data);
    }
    p += len;
  }
  return size;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  return first_invalid(data, bytes.size()) == bytes.size();
}

std::string utf8_lossy(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t pos = first_invalid(data, size);
  if (pos == size) {
    return std::string(bytes);
  }
  std::string out;
  // Each replaced byte grows to at most three; a little slack covers the
  // common case of a few bad bytes without regrowing.
  out.reserve(size + size / 16 + 8);
  size_t copied = 0;  // start of the valid run not yet appended
  const unsigned char* end = data + size;
  while (pos < size) {
    // `pos` always starts an ill-formed sequence here.
    size_t bad = 1;
    sequence_length(data + pos, end, bad);
    out.append(bytes.data() + copied, pos - copied);
    out.append(kReplacement);
    pos += bad;
    copied = pos;
    pos = copied + first_invalid(data + copied, size - copied);
  }
  out.append(bytes.data() + copied, size - copied);
  return out;
}

}  // namespace quillary::core
