/*
 * Reduces a specimen name to a comparison key by cutting the outer blanks and upper-casing the
 * rest, so two names match when their keys are equal.
 */
#include "instrument/specimen_name.h"

#include <cctype>

namespace tarvo {

std::string specimenNameKey(std::string_view name) {
  std::size_t b = name.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  std::size_t e = name.find_last_not_of(' ');
  std::string key(name.substr(b, e - b + 1));
  for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return key;
}

bool sameSpecimenName(std::string_view a, std::string_view b) {
  return specimenNameKey(a) == specimenNameKey(b);
}

}  // namespace tarvo
