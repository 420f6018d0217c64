// Text from outside the program (an instrument's reply, a specimen's name or note, a file
// name, a device or process name) as it may be printed or written to a file: nothing in it
// can drive a terminal, break a line or a CSV field, or spoil a UTF-8 document.
//
// Passes as it is: printable ASCII and well-formed UTF-8 of code points from U+00A0 on, so
// names in any script stay readable. Written \xHH (two lower-case hex digits):
//   - the C0 controls 0x00-0x1F, tab, CR and LF included: inside a field they are data, not
//     layout;
//   - DEL (0x7F);
//   - the C1 controls U+0080-U+009F, each byte of their UTF-8 form (\xc2\x9b);
//   - every byte that is no part of well-formed UTF-8: a lone 0x9B (CSI to an 8-bit
//     terminal), a CP437 letter such as 0x9A, a cut or overlong sequence.
// The backslash is written \\, so each \x in the result stands for one byte of the text.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tarvo {

enum class EscapeScope {
  Field,  // one value: everything above is escaped
  Lines,  // output made of escaped values: LF, CR LF and the backslash pass
};

std::string escapeText(std::string_view text, EscapeScope scope = EscapeScope::Field);

// A stream that passes what it is given to `target` line by line through escapeText(...,
// Lines): the last guard for what a subcommand prints, so a value a caller forgot to
// escape still reaches the terminal harmless. Whatever is left is written at destruction.
class EscapingStream : public std::ostream {
 public:
  explicit EscapingStream(std::ostream& target);
  ~EscapingStream() override;
  EscapingStream(const EscapingStream&) = delete;
  EscapingStream& operator=(const EscapingStream&) = delete;

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::ostream& target) : target_(target) {}
    void writePending();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    std::ostream& target_;
    std::string pending_;
  };
  Buffer buffer_;
};

}  // namespace tarvo
