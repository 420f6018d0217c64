/*
 * Checks the bytes that ScreenWriter returns, in two ways. A long random run feeds them to
 * MiniTerminal, a small interpreter of the same escapes, and compares its cells and cursor with
 * the model after each update. The fixture tests compare the bytes of small updates with exact
 * strings, so they also pin down which move or erase is chosen. Both draw on the same builders for
 * escape strings, glyphs and colour styles. The writer keeps its picture, cursor and pen between
 * updates, so the order of updates within a test matters.
 */
#include "platform/screen_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cp437.h"

namespace tarvo {
namespace {

std::string csi(int n, char final) {
  return "\x1b[" + std::to_string(n) + final;
}

// The codes of an ANSI terminal like xterm: 16 colours or 8 with bold, with or without
// background erase.
TerminalCodes ansiCodes(bool sixteenColours, bool backgroundErase) {
  TerminalCodes t;
  // The writer counts rows and columns from 0 and the terminal from 1, hence the added 1 here and
  // in the two moves below: moveTo(0, 52) gives row 1, column 53.
  t.moveTo = [](int r, int c) {
    return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
  };
  t.toColumn = [](int c) { return csi(c + 1, 'G'); };
  t.toRow = [](int r) { return csi(r + 1, 'd'); };
  // Without background erase these three stay empty, so after an invalidation the writer has to
  // draw every cell instead of clearing first.
  if (backgroundErase) {
    t.eraseChars = [](int n) { return csi(n, 'X'); };
    t.eraseLine = "\x1b[K";
    t.clearScreen = "\x1b[H\x1b[2J";
  }
  t.plain = "\x1b[m";
  t.bold = "\x1b[1m";
  // Terminal colour 12 becomes 90 + 12 - 8 = 94. With eight colours the upper entries stay empty,
  // which is enough because colourStyle then gives only base colours 0 to 7 and bold.
  for (int c = 0; c < (sixteenColours ? 16 : 8); ++c)
    t.foreground[c] = c < 8 ? csi(30 + c, 'm') : csi(90 + c - 8, 'm');
  t.blackBackground = "\x1b[40m";
  t.showCursor = "\x1b[?25h";
  t.hideCursor = "\x1b[?25l";
  t.backgroundErase = backgroundErase;
  t.lastCellSafe = backgroundErase;  // the second terminal stands for one that would scroll
  return t;
}

std::array<std::string, 256> pcGlyphs() {
  std::array<std::string, 256> g;
  for (int b = 0; b < 256; ++b) g[b] = cp437ToUtf8(std::string(1, static_cast<char>(b)));
  return g;
}

std::array<ColourStyle, 16> pcStyles(bool sixteenColours) {
  std::array<ColourStyle, 16> s;
  for (int c = 0; c < 16; ++c) s[c] = colourStyle(c, sixteenColours ? 16 : 8);
  return s;
}

TEST(ColourStyle, PcColoursMapToTheTerminalPalette) {
  // One PC colour and the style expected with 16 or more colours and with 8. PC colour 12 is
  // bright with low bits 4, which map to 1: that gives 1 + 8 = 9 without bold, or 1 with bold.
  struct Row {
    int pc;
    ColourStyle sixteen;
    ColourStyle eight;
  };
  // PC order is blue-green-red; terminals count red-green-blue.
  const Row rows[] = {
      {7, {7, false}, {7, false}}, {15, {15, false}, {7, true}}, {10, {10, false}, {2, true}},
      {12, {9, false}, {1, true}}, {14, {11, false}, {3, true}}, {11, {14, false}, {6, true}},
      {1, {4, false}, {4, false}}, {4, {1, false}, {1, false}},  {0, {0, false}, {0, false}},
  };
  for (const Row& r : rows) {
    // A palette of 256 must give the same styles as one of 16, since bright colours are used from
    // 16 colours upwards.
    EXPECT_EQ(colourStyle(r.pc, 256), r.sixteen) << r.pc;
    EXPECT_EQ(colourStyle(r.pc, 16), r.sixteen) << r.pc;
    EXPECT_EQ(colourStyle(r.pc, 8), r.eight) << r.pc;
  }
}

// Just enough of a terminal to check what the writer's bytes draw: the escapes above, CR,
// UTF-8 glyphs, and the automatic margin with a pending wrap.
class MiniTerminal {
 public:
  // A cell, and also the pen. The -1 values mean the terminal's own colours, so a cell painted
  // before black was selected fails the background check.
  struct Shown {
    std::string glyph = " ";
    short foreground = -1;
    bool bold = false;
    short background = -1;
  };
  // Interprets one update from start to end. An escape has to be complete within the string, as
  // nothing of an unfinished one is carried over to the next call.
  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        size_t j = i + 2;
        bool priv = j < bytes.size() && bytes[j] == '?';
        if (priv) ++j;
        // Starting with a single 0 makes an escape without numbers read as parameter 0, so
        // "\x1b[m" is a full reset. "5;12" builds up 5, then a new 0, then 12.
        std::vector<int> params{0};
        while (j < bytes.size() &&
               (isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
          if (bytes[j] == ';')
            params.push_back(0);
          else
            params.back() = params.back() * 10 + (bytes[j] - '0');
          ++j;
        }
        ASSERT_LT(j, bytes.size());
        control(bytes[j], params, priv);
        i = j + 1;
      } else if (b == '\r') {
        col_ = 0;
        wrapPending_ = false;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int(b);
        // The first byte of a UTF-8 sequence gives its length. The whole sequence goes to put as
        // one glyph and fills one cell.
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        put(bytes.substr(i, len));
        i += len;
      }
    }
  }
  const Shown& at(int r, int c) const { return cells_[r][c]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool scrolled() const { return scrolled_; }

 private:
  void control(char final, const std::vector<int>& p, bool priv) {
    // Every escape drops a pending wrap and leaves the column at the margin, so a glyph after a
    // move lands where the move says.
    wrapPending_ = false;
    switch (final) {
      case 'H':
        // A missing or zero parameter counts as 1, so "\x1b[H" goes to the top left corner.
        row_ = std::max(p[0], 1) - 1;
        col_ = (p.size() > 1 ? std::max(p[1], 1) : 1) - 1;
        break;
      case 'G':
        col_ = std::max(p[0], 1) - 1;
        break;
      case 'd':
        row_ = std::max(p[0], 1) - 1;
        break;
      case 'X':
        // Erases at most to the end of the row and leaves the cursor alone, which the writer
        // relies on when it works out its next move.
        for (int c = col_; c < std::min(kScreenColumns, col_ + p[0]); ++c) erase(row_, c);
        break;
      case 'K':
        for (int c = col_; c < kScreenColumns; ++c) erase(row_, c);
        break;
      case 'J':
        // The whole screen is erased whatever the parameter, without moving the cursor; the clear
        // string therefore sends its own move to the corner.
        for (int r = 0; r < kScreenRows; ++r)
          for (int c = 0; c < kScreenColumns; ++c) erase(r, c);
        break;
      case 'h':
      case 'l':
        ASSERT_TRUE(priv);
        cursorVisible_ = final == 'h';
        break;
      case 'm':
        // Parameters apply in order. A 0 also takes the background back to -1, so the writer must
        // select black again after each reset.
        for (int v : p) {
          if (v == 0)
            pen_ = Shown{};
          else if (v == 1)
            pen_.bold = true;
          else if (v >= 30 && v <= 37)
            pen_.foreground = static_cast<short>(v - 30);
          else if (v >= 90 && v <= 97)
            pen_.foreground = static_cast<short>(v - 90 + 8);
          else if (v >= 40 && v <= 47)
            pen_.background = static_cast<short>(v - 40);
          else
            FAIL() << "SGR " << v;
        }
        break;
      default:
        FAIL() << "escape ending in " << final;
    }
  }
  // An erased cell keeps only the pen's background; colour and bold are dropped.
  void erase(int r, int c) { cells_[r][c] = Shown{" ", -1, false, pen_.background}; }
  // A glyph in the last column leaves the cursor there and only marks a wrap. The next glyph
  // performs it, and on the bottom row that counts as a scroll, which is recorded without shifting
  // the cells.
  void put(const std::string& glyph) {
    if (wrapPending_) {
      wrapPending_ = false;
      col_ = 0;
      if (++row_ == kScreenRows) {
        row_ = kScreenRows - 1;
        scrolled_ = true;
      }
    }
    Shown s = pen_;
    s.glyph = glyph;
    cells_[row_][col_] = s;
    if (col_ == kScreenColumns - 1)
      wrapPending_ = true;
    else
      ++col_;
  }
  std::array<std::array<Shown, kScreenColumns>, kScreenRows> cells_{};
  Shown pen_;
  int row_ = 0, col_ = 0;
  bool wrapPending_ = false, cursorVisible_ = true, scrolled_ = false;
};

// The features that vary between the two runs; `erase` also decides whether the bottom right cell
// may be written.
struct Terminal {
  bool sixteen;
  bool erase;
};

// Any sequence of models, drawn one update after the other, leaves the terminal showing
// the last one: every glyph, the colour of every non-blank cell, black everywhere, and the
// cursor.
TEST(ScreenWriter, WhatTheTerminalShowsAlwaysMatchesTheModel) {
  for (Terminal t : {Terminal{true, true}, Terminal{false, false}}) {
    SCOPED_TRACE(t.sixteen ? "16 colours, background erase" : "8 colours + bold, no erase");
    std::array<ColourStyle, 16> styles = pcStyles(t.sixteen);
    std::array<std::string, 256> glyphs = pcGlyphs();
    ScreenWriter writer(ansiCodes(t.sixteen, t.erase), glyphs, styles);
    MiniTerminal term;
    ScreenModel m;
    // A fixed seed repeats the same run, so the step number in a failure message can be reached
    // again.
    std::mt19937 rng(7);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The blank is listed twice to come up more often. The two bytes above 127 are outside ASCII,
    // so their UTF-8 glyphs take several bytes and make rewriting cells dearer than moving.
    const std::uint8_t chars[] = {' ', ' ', 0, 'a', 'Z', '.', 248, 0xB3, '#'};
    for (int step = 0; step < 400; ++step) {
      int r = pick(kScreenRows);
      switch (pick(7)) {
        case 0:  // a few scattered cells
          // The bound is drawn anew at each pass, so there is at least one cell and long runs are
          // rare. `at` counts from 1, `cells` from 0.
          for (int k = 0; k < 1 + pick(8); ++k)
            m.at(1 + pick(kScreenRows), 1 + pick(kScreenColumns)) =
                Cell{chars[pick(9)], static_cast<std::uint8_t>(pick(16))};
          break;
        case 1: {  // a text printed somewhere, also up to the margin
          int c = pick(kScreenColumns);
          std::uint8_t colour = static_cast<std::uint8_t>(pick(16));
          for (int n = pick(30); n > 0 && c < kScreenColumns; --n)
            m.cells[r][c++] = Cell{chars[pick(9)], colour};
          break;
        }
        case 2: {  // the rest of a row blanked, as a line end does
          for (int c = pick(kScreenColumns); c < kScreenColumns; ++c) m.cells[r][c] = Cell{};
          break;
        }
        case 3:  // the cursor
          m.cursorVisible = pick(2) == 0;
          m.cursorRow = 1 + pick(kScreenRows);
          // Can be one past the last column, which the writer has to pull back to the margin.
          m.cursorColumn = 1 + pick(kScreenColumns + 1);
          break;
        case 4:  // a character echoed after the last
          m.at(1, 53 + step % 26) = Cell{'0', 10};
          break;
        case 5:  // every second or third cell of a row, between cells of other colours
          // Index 3 onwards leaves out the blank entries, so visible glyphs alternate with
          // untouched cells and the writer must weigh rewriting those against a move.
          for (int c = pick(3), gap = 2 + pick(2); c < kScreenColumns; c += gap)
            m.cells[r][c] = Cell{chars[3 + pick(6)], static_cast<std::uint8_t>(pick(16))};
          break;
        default:
          // Chosen in about one step in 70, so a full redraw happens a few times per run, on top
          // of a picture already drawn.
          if (pick(10) == 0) writer.invalidate();
      }
      term.feed(writer.update(m));
      ASSERT_FALSE(term.scrolled());
      for (int rr = 0; rr < kScreenRows; ++rr) {
        for (int c = 0; c < kScreenColumns; ++c) {
          // The writer leaves this cell out when writing it could scroll the screen, so its
          // content is not defined here.
          if (!t.erase && rr == kScreenRows - 1 && c == kScreenColumns - 1) continue;
          const Cell& want = m.cells[rr][c];
          const MiniTerminal::Shown& got = term.at(rr, c);
          ASSERT_EQ(got.glyph, glyphs[want.ch]) << "step " << step << " at " << rr << "," << c;
          ASSERT_EQ(got.background, 0) << "step " << step << " at " << rr << "," << c;
          // The writer treats blanks of different colours as equal, so only their background can
          // be checked.
          if (glyphs[want.ch] == " ") continue;
          ASSERT_EQ(got.foreground, styles[want.colour].foreground) << "step " << step;
          ASSERT_EQ(got.bold, styles[want.colour].bold) << "step " << step;
        }
      }
      ASSERT_EQ(term.cursorVisible(), m.cursorVisible) << "step " << step;
      // A hidden cursor may stand anywhere, since the writer moves it only for drawing.
      if (m.cursorVisible) {
        ASSERT_EQ(term.row(), m.cursorRow - 1) << "step " << step;
        ASSERT_EQ(term.col(), std::min(m.cursorColumn, kScreenColumns) - 1) << "step " << step;
      }
    }
  }
}

// Starts from a screen already cleared and a blank model, so that each test sees only the bytes of
// its own changes. The cursor is hidden by default and adds no moves at the end of an update.
class ScreenWriterBytes : public ::testing::Test {
 protected:
  ScreenWriterBytes() : writer_(ansiCodes(true, true), pcGlyphs(), pcStyles(true)) {
    writer_.update(model_);
  }
  std::string print(int row, int col, const std::string& text, std::uint8_t colour = 7) {
    // Row and column count from 1, and the text has to fit in the row. All of it goes out in one
    // update.
    for (char ch : text) model_.at(row, col++) = Cell{static_cast<std::uint8_t>(ch), colour};
    return writer_.update(model_);
  }
  ScreenModel model_;
  ScreenWriter writer_;
};

TEST_F(ScreenWriterBytes, AReplyEchoedByteByByteCostsOneByteEach) {
  print(1, 53, std::string(26, '.'));
  // The dots left the cursor behind column 78. The column move takes 5 bytes against 7 for
  // "\x1b[1;53H", and the colour is sent once for the whole reply.
  EXPECT_EQ(print(1, 53, "R", 10), "\x1b[53G\x1b[92mR");
  // The cursor and the pen stay where the last update left them.
  int col = 54;
  // The spaces of the reply cover dots. Each goes out as a plain blank, because erasing a single
  // cell already takes 4 bytes.
  for (char ch : std::string("1M* -3247 +3168 A1|"))
    EXPECT_EQ(print(1, col++, {ch}, 10), std::string(1, ch));
}

TEST_F(ScreenWriterBytes, UnchangedPicturesCostNothingAndRowTailsAreErased) {
  print(5, 1, "hello world", 15);
  EXPECT_EQ(writer_.update(model_), "");
  for (int c = 1; c <= 11; ++c) model_.at(5, c) = Cell{' ', 14};  // blanks of another colour
  // The blanks run to the end of the row, so one erase covers them, and a carriage return is the
  // shortest way back to column 1.
  EXPECT_EQ(writer_.update(model_), "\r\x1b[K");
  print(5, 1, "ab", 15);
  // One changed cell between unchanged ones: writing the one in between beats a move.
  model_.at(5, 1) = Cell{'x', 15};
  model_.at(5, 3) = Cell{'y', 15};
  // The b between the two changes is sent again for 1 byte instead of a 4-byte column move; this
  // works only because the pen still has its colour.
  EXPECT_EQ(writer_.update(model_), "\rxby");
}

TEST_F(ScreenWriterBytes, BoldIsSwitchedOffWithEverythingElseAndTheBackgroundKeptBlack) {
  ScreenWriter eight(ansiCodes(false, true), pcGlyphs(), pcStyles(false));
  ScreenModel m;
  EXPECT_EQ(eight.update(m), "\x1b[?25l\x1b[m\x1b[40m\x1b[H\x1b[2J");
  m.at(1, 1) = Cell{'E', 12};
  m.at(1, 2) = Cell{'r', 7};
  // The first cell needs no move because clearing left the cursor in the corner. Going from bold
  // to plain resets everything, so black and the new colour must follow.
  EXPECT_EQ(eight.update(m), "\x1b[31m\x1b[1mE\x1b[m\x1b[40m\x1b[37mr");
}

}  // namespace
}  // namespace tarvo
