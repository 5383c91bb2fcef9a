#include "core/strip_ansi.hpp"

#include <string>

#include <gtest/gtest.h>

namespace quillary::core {
namespace {

using namespace std::string_literals;

TEST(StripAnsiTest, KeepsOnlyWhatATerminalPrints) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // Plain text of any script passes unchanged.
      {"", ""},
      {"plain text", "plain text"},
      {"h\u00e9llo \u2713 \u65e5\u672c\u8a9e \U0001F642",
       "h\u00e9llo \u2713 \u65e5\u672c\u8a9e \U0001F642"},
      {"\u00a0\u00a9\u00bf", "\u00a0\u00a9\u00bf"},
      // Control sequences.
      {"\x1b[1;31mred\x1b[0m", "red"},
      {"\x1b[38;5;208mor\x1b[38:2::255:128:0mange\x1b[m", "orange"},
      {"a\x1b[2Ab\x1b[10;20Hc\x1b[Kd", "abcd"},
      {"\x1b[?25lhidden\x1b[?25h", "hidden"},
      {"\x1b[>4;2mx\x1b[=1c", "x"},
      {"\x1b[1 qcursor\x1b[!p", "cursor"},
      {"\x1b[1?mbad\x1b[1;\"=2 yworse", "badworse"},
      {"\x1b[\x1b[31mnested", "nested"},
      {"\x1b[\xe2\x9c\x93"
       "31mx",
       "x"},
      // Escape sequences.
      {"\x1b"
       "7saved\x1b"
       "8",
       "saved"},
      {"\x1b(Bascii\x1b)0", "ascii"},
      {"\x1b#8\x1b=\x1b>\x1b"
       "c",
       ""},
      {"\x1b\x1b[0mdouble", "double"},
      {"end\x1b", "end"},
      {"end\x1b[", "end"},
      {"end\x1b[12;", "end"},
      // Operating-system commands, by BEL and by ST.
      {"\x1b]0;title\x07text", "text"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b]2;t\u00eftle \u2713\x07ok", "ok"},
      {"\x1b]0;a\tb\rc\x07ok", "ok"},
      {"before\x1b]0;never ended", "before"},
      {"before\x1b]0;x\ny", "before"},
      // The other control strings end at ST only.
      {"\x1bPq#0;2;0;0;0#0~~\x1b\\after", "after"},
      {"\x1bP1$r0m\x07still\x1b\\after", "after"},
      {"\x1bX sos \x1b\\a\x1b^ pm \x1b\\b\x1b_ apc \x07\x1b\\c", "abc"},
      {"\x1bPunterminated", ""},
      // C0 controls and DEL; line feeds stay, even inside a sequence.
      {"a\tb\rc\bd\x07"
       "e\x00"
       "f\x1f"
       "g"s,
       "abcdefg"},
      {"one\ntwo\r\n", "one\ntwo\n"},
      {"\x1b[1\n2mx", "\nx"},
      {"de\x7fl\x1b[3\x7f"
       "1mx",
       "delx"},
      // CAN and SUB abort a sequence and are not printed themselves.
      {"\x1b[31\x18"
       "5mx",
       "5mx"},
      {"\x1b]0;title\x1a"
       "shown",
       "shown"},
      {"\x1bP0;1q\x18"
       "after",
       "after"},
      // C1 controls written as code points.
      {"\u009b1;31mred\u009b0m", "red"},
      {"\u009d0;title\u009cok", "ok"},
      {"\u0090q#0\u009cafter", "after"},
      {"\u0098s\u009ca\u009ep\u009cb\u009fa\u009cc", "abc"},
      {"a\u0085b\u009cc\u0080d", "abcd"},
      {"\x1b[31\u0084"
       "5m",
       "5m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_ansi(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(StripAnsiTest, InvalidUtf8ComesBackUnchanged) {
  const std::string cases[] = {
      "\x1b[31mab\xff\x63\x1b[0m",
      "\x1b[1m\xe6\x97",      // truncated character
      "\xc0\xaf\x1b[0m",      // overlong
      "\xed\xa0\x80\x1b[0m",  // surrogate
      "\xc2\x1b[0m",
  };
  for (const auto& in : cases) {
    EXPECT_EQ(strip_ansi(in), in) << testing::PrintToString(in);
  }
  // Invalid bytes inside a removed string leave valid text behind.
  EXPECT_EQ(strip_ansi("\x1b]0;\xff\x07ok"), "ok");
  EXPECT_EQ(strip_ansi("\x1b[\xff\x31mok"), "ok");
}

}  // namespace
}  // namespace quillary::core
