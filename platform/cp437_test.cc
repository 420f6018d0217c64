/*
 * Checks the mapping between CP437 bytes and Unicode in both directions, first for single
 * characters and then for whole UTF-8 texts. The two directions differ on purpose for control
 * bytes, whose glyphs can be shown but not read back.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvo {
namespace {

TEST(Cp437, KnownBytesAndTheirCodePoints) {
  struct Row {
    std::uint8_t byte;
    char32_t code;
  };
  const Row rows[] = {{'A', U'A'},   {248, 0x00B0}, {130, 0x00E9}, {225, 0x00DF}, {230, 0x00B5},
                      {196, 0x2500}, {255, 0x00A0}, {1, 0x263A},   {127, 0x2302}, {0, U' '}};
  for (const Row& r : rows) {
    EXPECT_EQ(cp437ToUnicode(r.byte), r.code) << int(r.byte);
    // Only printable ASCII and the upper half convert back to the same byte. Bytes 1 and 127 show
    // glyphs that are refused, and byte 0 shows a blank, which belongs to byte 32.
    if (r.byte >= 128 || (r.byte >= 32 && r.byte < 127)) {
      EXPECT_EQ(unicodeToCp437(r.code), r.byte) << int(r.byte);
    }
  }
}

TEST(Cp437, UpperHalfIsOneToOne) {
  std::set<char32_t> seen;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int b = 128; b < 256; ++b) {
    char32_t c = cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(c).second) << "duplicate code point for byte " << b;
    EXPECT_EQ(unicodeToCp437(c), b);
  }
}

TEST(Cp437, ControlCodesStandForThemselvesButGlyphsAreRefused) {
  EXPECT_EQ(unicodeToCp437(3), 3);    // Ctrl-C is an ordinary key
  EXPECT_EQ(unicodeToCp437(27), 27);  // Esc
  EXPECT_EQ(unicodeToCp437(0x263A), std::nullopt);
  EXPECT_EQ(unicodeToCp437(0x2302), std::nullopt);
}

TEST(Cp437, CharactersWithoutAPcFormAreRefused) {
  // The last code point lies above 0xFFFF, so values wider than 16 bits are covered too.
  for (char32_t c : {char32_t{0x20AC}, char32_t{0x0151}, char32_t{0x4E2D}, char32_t{0x1F600}}) {
    EXPECT_EQ(unicodeToCp437(c), std::nullopt) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Cp437, TextConvertsBothWays) {
  const std::string pc = "Prec  0.9\xF8  x\x82";
  const std::string utf8 = "Prec  0.9\xC2\xB0  x\xC3\xA9";
  EXPECT_EQ(cp437ToUtf8(pc), utf8);
  EXPECT_EQ(utf8ToCp437(utf8), pc);
  EXPECT_EQ(utf8ToCp437("\xE2\x82\xAC"), std::nullopt);  // euro sign
  EXPECT_EQ(utf8ToCp437("a\xC3"), std::nullopt);         // cut short
  EXPECT_EQ(utf8ToCp437("\xC0\xAF"), std::nullopt);      // overlong "/"
  EXPECT_EQ(utf8ToCp437("\xED\xA0\x80"), std::nullopt);  // surrogate
  EXPECT_EQ(utf8ToCp437("\xE2\x94\x80\xE2\x94\x80"), "\xC4\xC4");
}

}  // namespace
}  // namespace tarvo
