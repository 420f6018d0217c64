/*
 * Flattens the screen's cells into plain strings for inspection: the code page bytes are copied
 * untranslated and the colours dropped.
 */
#include "platform/terminal.h"

namespace tarvo {

std::string ScreenModel::rowText(int row) const {
  std::string s;
  s.reserve(kScreenColumns);
  for (const Cell& c : cells[row - 1]) s.push_back(static_cast<char>(c.ch));
  return s;
}

std::string ScreenModel::dump() const {
  std::string s;
  for (int r = 1; r <= kScreenRows; ++r) {
    s += rowText(r);
    s += '\n';
  }
  return s;
}

}  // namespace tarvo
