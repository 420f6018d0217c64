// Reading numbers out of text.
#pragma once

#include <optional>
#include <string_view>

namespace tarvo {

// The text-to-number rule: leading blanks, tabs and line feeds are skipped; the decimal
// number at the start (sign, digits, point, exponent) gives the value; a character that
// cannot continue it ends it; text that does not begin with a number gives 0.
float textToNumber(std::string_view text);

// What the text-to-number rule leaves unread of `text`, the blanks around it dropped:
// empty when the whole text is one number (or blank). "12O" leaves "O"; "abc", "abc".
std::string_view unreadTextAfterNumber(std::string_view text);

// A typed answer to a number prompt: blanks around it allowed, the whole text must be one
// decimal number. Empty text gives 0; anything else gives nullopt ("Redo from start").
std::optional<float> parseTypedNumber(std::string_view text);

}  // namespace tarvo
