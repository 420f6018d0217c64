/*
 * Converts between CP437 bytes and UTF-8 text by way of Unicode code points. Going out, a byte
 * picks its code point from the glyph tables, or stands for itself in the ASCII range, and that is
 * encoded as UTF-8. Coming in, a strict decoder yields one code point at a time and the high table
 * is searched for it. The two directions are not inverse below 128: byte 127 shows as U+2302, yet
 * U+2302 has no byte.
 */
#include "platform/cp437.h"

#include <array>

namespace tarvo {

namespace {

// Glyphs of bytes 0-31 as the PC's character generator drew them.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char32_t kHouse = 0x2302;  // byte 127

// Bytes 128-255.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The range of `c` decides the length: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // The glyph tables stop at U+266B, so cp437ToUtf8 needs at most three bytes per cell and does
    // not come here.
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `pos`, advancing it; nullopt on a malformed, overlong or
// surrogate sequence.
std::optional<char32_t> decodeUtf8(std::string_view s, size_t& pos) {
  // Plain char may be signed; unsigned bytes keep the comparisons and shifts below right for
  // values from 0x80 up.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // Lead byte pattern, its payload mask, the number of continuation bytes and the least
  // code point that needs that many (anything smaller is an overlong form).
  struct Form {
    unsigned char pattern, mask, payload;
    int extra;
    char32_t least;
  };
  constexpr Form kForms[] = {
      {0xC0, 0xE0, 0x1F, 1, 0x80}, {0xE0, 0xF0, 0x0F, 2, 0x800}, {0xF0, 0xF8, 0x07, 3, 0x10000}};
  const Form* form = nullptr;
  for (const Form& f : kForms) {
    // At most one form matches. A stray continuation byte (0x80-0xBF) or a lead of 0xF8 and up
    // matches none and leaves `form` null.
    if ((lead & f.mask) == f.pattern) form = &f;
  }
  // The last continuation byte, at pos + extra, must lie inside `s`, so a sequence cut off by the
  // end of the text is refused before it is read.
  if (form == nullptr || pos + form->extra >= s.size()) return std::nullopt;
  int extra = form->extra;
  char32_t least = form->least;
  char32_t c = lead & form->payload;
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // C0 80 decodes to 0, below the least value 0x80 for two bytes, and is refused here.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  // `pos` moves on success alone; after a failure it still marks the lead byte.
  pos += extra + 1;
  return c;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t b) {
  if (b < 32) return kLow[b];
  // Tested before the ASCII range, which would return 127 itself.
  if (b == 127) return kHouse;
  if (b < 128) return b;
  return kHigh[b - 128];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t c) {
  if (c < 128) return static_cast<std::uint8_t>(c);
  for (size_t i = 0; i < kHigh.size(); ++i) {
    // U+00E9 is found at index 2 and gives byte 130 (0x82).
    if (kHigh[i] == c) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

// One malformed sequence or unmapped character refuses the whole text; empty text gives an empty
// string, not nullopt.
std::optional<std::string> utf8ToCp437(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> c = decodeUtf8(text, pos);
    if (!c) return std::nullopt;
    std::optional<std::uint8_t> b = unicodeToCp437(*c);
    if (!b) return std::nullopt;
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

}  // namespace tarvo
