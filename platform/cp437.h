// The PC code page (CP437): screen text and typed answers are bytes in it, one byte per
// cell, so fixed-width fields stay fixed-width whatever the terminal's own encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The Unicode code point that shows byte `b`. Bytes 1-31 and 127 show their PC glyphs
// (smileys, arrows, the house); byte 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t b);

// The byte of a code point; nullopt when CP437 has no form for it. ASCII (control codes
// included) stands for itself; the PC glyphs of the control bytes are not taken back, so
// a typed glyph can never turn into a control key.
std::optional<std::uint8_t> unicodeToCp437(char32_t c);

// CP437 text as UTF-8, e.g. for comparing the screen with a terminal's capture.
std::string cp437ToUtf8(std::string_view text);

// UTF-8 text as CP437; nullopt when it is not valid UTF-8 or holds a character CP437
// lacks.
std::optional<std::string> utf8ToCp437(std::string_view text);

}  // namespace tarvo
