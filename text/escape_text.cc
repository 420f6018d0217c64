#include "text/escape_text.h"

#include <cstdint>

namespace tarvo {

namespace {

// The length of the well-formed UTF-8 sequence at `i`, 0 when none starts there.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b = byte(i);
  std::size_t n;
  std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;   // overlong
    if (b == 0xED) high = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;   // overlong
    if (b == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

void hex(std::string& out, std::uint8_t b) {
  static const char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[b >> 4];
  out += digits[b & 0xF];
}

}  // namespace

std::string escapeText(std::string_view text, EscapeScope scope) {
  bool lines = scope == EscapeScope::Lines;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<std::uint8_t>(text[i]);
    if (b == '\\') {
      out += lines ? "\\" : "\\\\";
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (lines && (b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))) {
      out += static_cast<char>(b);
      ++i;
    } else if (std::size_t n = b >= 0x80 ? utf8Length(text, i) : 0;
               n > 0 && !(b == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0)) {
      out.append(text, i, n);
      i += n;
    } else {
      // A control, or a byte of a C1 control's form or of no well-formed sequence.
      std::size_t n1 = n > 0 ? n : 1;
      for (std::size_t k = 0; k < n1; ++k) hex(out, static_cast<std::uint8_t>(text[i + k]));
      i += n1;
    }
  }
  return out;
}

EscapingStream::EscapingStream(std::ostream& target) : std::ostream(nullptr), buffer_(target) {
  rdbuf(&buffer_);
}

EscapingStream::~EscapingStream() {
  buffer_.writePending();
}

void EscapingStream::Buffer::writePending() {
  if (pending_.empty()) return;
  target_ << escapeText(pending_, EscapeScope::Lines);
  pending_.clear();
}

EscapingStream::Buffer::int_type EscapingStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (c == '\n') writePending();
  return c;
}

std::streamsize EscapingStream::Buffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  // Whole lines go on at once, so a line never waits behind a slow one, and a character's
  // bytes are never split across two writes.
  if (std::size_t end = pending_.rfind('\n'); end != std::string::npos) {
    std::string rest = pending_.substr(end + 1);
    pending_.resize(end + 1);
    writePending();
    pending_ = std::move(rest);
  }
  return n;
}

int EscapingStream::Buffer::sync() {
  writePending();
  target_.flush();
  return 0;
}

}  // namespace tarvo
