#include "text/escape_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvo {
namespace {

TEST(EscapeText, FieldTable) {
  struct Row {
    std::string_view in, out;
  };
  using namespace std::string_view_literals;
  const Row rows[] = {
      {"SB01A NRM 210,45", "SB01A NRM 210,45"},
      {"", ""},
      // A reply that would retitle the window, clear it and ask for the cursor.
      {"\x1b]0;pwned\x07\x1b[2J\x1b[6n", "\\x1b]0;pwned\\x07\\x1b[2J\\x1b[6n"},
      {"\x1b]52;c;SGVsbG8=\x1b\\", "\\x1b]52;c;SGVsbG8=\\x1b\\\\"},
      {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {"\0x"sv, "\\x00x"},
      {"\x7f", "\\x7f"},
      {"C:\\DATA\\x1b", "C:\\\\DATA\\\\x1b"},  // a literal "\x1b" stays told apart
      {"\x9b"
       "6n",
       "\\x9b6n"},  // 8-bit CSI
      {"\xc2\x9b"
       "6n",
       "\\xc2\\x9b6n"},            // U+009B
      {"\xc2\x85", "\\xc2\\x85"},  // NEL
      {"M\xc3\x9cLLER \xc2\xb0 \xe2\x94\x80 \xf0\x9f\x99\x82",
       "M\xc3\x9cLLER \xc2\xb0 \xe2\x94\x80 \xf0\x9f\x99\x82"},
      {"\xc2\xa0", "\xc2\xa0"},                                 // U+00A0, the first one kept
      {"M\x9aLLER", "M\\x9aLLER"},                              // CP437 letter, no UTF-8
      {"\xe2\x94", "\\xe2\\x94"},                               // cut short at the end
      {"\xe2\x1b[2J", "\\xe2\\x1b[2J"},                         // cut short by a control
      {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},             // above U+10FFFF
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const Row& r : rows) EXPECT_EQ(escapeText(r.in), r.out) << r.in;
}

TEST(EscapeText, LinesKeepLineEndsAndBackslashes) {
  EXPECT_EQ(escapeText("a,b\r\nC:\\X\n\x1b[2J\r\t\n", EscapeScope::Lines),
            "a,b\r\nC:\\X\n\\x1b[2J\\x0d\\x09\n");
  // Escaped values stay as they are: the guard never escapes twice.
  std::string field = escapeText("\x1b\\\n");
  EXPECT_EQ(escapeText(field + "\n", EscapeScope::Lines), field + "\n");
}

TEST(EscapeText, StreamEscapesWhatEverReachesIt) {
  std::ostringstream target;
  {
    EscapingStream s(target);
    s << "line \x1b[2J" << 42 << "\n";
    EXPECT_EQ(target.str(), "line \\x1b[2J42\n");  // each line as it ends
    s << "\xc2";  // a character split across two writes stays whole
    s << "\x9b" << 'x' << "\r\n"
      << "rest\x07";
    s.flush();
    EXPECT_EQ(target.str(), "line \\x1b[2J42\n\\xc2\\x9bx\r\nrest\\x07");
    s << "tail\x1b";
  }
  EXPECT_EQ(target.str(), "line \\x1b[2J42\n\\xc2\\x9bx\r\nrest\\x07tail\\x1b");
}

}  // namespace
}  // namespace tarvo
