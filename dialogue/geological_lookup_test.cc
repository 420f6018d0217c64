/*
 * Writes small geological files byte by byte, opens them as the run state's geological file and
 * looks specimens up by name. The builders compose a 64-byte header and 64-byte sample records, so
 * a test can cut or corrupt a file at a known place. Each lookup is checked through the stored
 * angles, the correction mode, the bells and the console's screen. A found record waits for a key,
 * so its reply must be scripted before the call. Tests that go through several files close each
 * one before opening the next.
 */
#include "dialogue/geological_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

// Right-aligns the number in at least `width` characters. A longer number is not cut and would
// shift the fields after it.
std::string field(float v, std::size_t width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*g", static_cast<int>(width), static_cast<double>(v));
  return text;
}

// Fifty blanks, four fields of three and CR LF make 64 bytes, the same length as a sample record.
std::string header(float p1, float p2, float p3, float p4) {
  std::string r(50, ' ');
  for (float p : {p1, p2, p3, p4}) r += field(p, 3);
  return r + "\r\n";
}

struct Set {
  std::string letters = "  ";
  std::array<float, 4> angles{};
};

// One 64-byte sample record.
std::string sample(std::string key, float a1, float a2, Set s1 = {}, Set s2 = {}) {
  // The layout is a 12-byte key, two 4-byte angles, and two sets of 2 letters and four 4-byte
  // angles: 12 + 8 + 2 * 18 = 56 bytes. Padding to 62 and CR LF bring it to 64.
  key.resize(12, ' ');
  std::string r = key + field(a1, 4) + field(a2, 4);
  for (const Set& s : {s1, s2}) {
    r += s.letters;
    for (float a : s.angles) r += field(a, 4);
  }
  r.resize(62, ' ');
  return r + "\r\n";
}

// A console on a scripted terminal, a run state and the geological file open as the
// selection leaves it.
struct LookupTest : ::testing::Test {
  LookupTest() {
    st.wiring().useConsole(console);
    st.wiring().useClock(clock);
  }
  ~LookupTest() override {
    if (st.files().geological().fd >= 0) ::close(st.files().geological().fd);
  }

  void useFile(const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, so the bytes are in the file
    // before it is opened for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    st.files().geologicalFileOpened(::open(path.c_str(), O_RDONLY), path);
    ASSERT_GE(st.files().geological().fd, 0);
  }
  // Looks `name` up, answering the closing key prompt when it comes.
  bool lookUp(const std::string& name) {
    // Scripted ahead of the call because the key is read inside it. With no match the prompt never
    // comes and the scriptDone() check fails, so tests that expect no match call lookupSpecimen
    // directly.
    terminal.when("--> Press any key to continue", " ");
    bool found = lookupSpecimen(st.wiring(), st.settings(), st.specimen(), st.files(), name);
    EXPECT_TRUE(terminal.scriptDone()) << "a found record waits for a key";
    return found;
  }
  std::string screen() const { return console.screen().dump(); }
  bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }

  // Declaration order matters here: the waiter is built from the clock and the terminal, and the
  // console from all three.
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};
  RunState st;
  TempDir tmp{"tarvo-ged"};
  std::filesystem::path path = tmp.file("LOOKUP.GED");
};

TEST_F(LookupTest, FoundRecordFillsTheSpecimenAndShowsItself) {
  useFile(header(12, 90, 12, 0) + sample("K7", 135, 40, {"BF", {120, 30, 45, 10}}));
  st.specimen().nameSpecimen("K7A");
  ASSERT_TRUE(lookUp("K7A"));
  EXPECT_EQ(st.settings().tectonic(), TectonicCorrection::Full);
  const SpecimenInfo& s = st.specimen().info();
  EXPECT_EQ(s.specimenAngle1, 135);
  EXPECT_EQ(s.specimenAngle2, 40);
  EXPECT_EQ(s.foliationAzimuth, 120);
  EXPECT_EQ(s.foliationDip, 30);
  EXPECT_EQ(s.lineationTrend, 45);
  EXPECT_EQ(s.lineationPlunge, 10);
  EXPECT_EQ(terminal.bells(), 0);
  // Nine rows of 80 characters, each followed by a newline, make 9 * 81. Row 10 is blank and the
  // key prompt stands on row 11.
  EXPECT_EQ(screen().substr(0, 9 * 81),
            std::string(80, ' ') + "\n" + "*** Record found :" + std::string(62, ' ') + "\n" +
                std::string(80, ' ') + "\n" + "SPECIMEN ANGLES   135   40" + std::string(54, ' ') +
                "\n" + std::string(80, ' ') + "\n" + "First Tecto   BF  120   30   45   10" +
                std::string(44, ' ') + "\n" + "Second Tecto        0    0    0    0" +
                std::string(44, ' ') + "\n" + std::string(80, ' ') + "\n" +
                "TECTONIC ANGLES   120   30   45   10" + std::string(44, ' ') + "\n");
  EXPECT_EQ(console.rowText(11).substr(0, 29), "--> Press any key to continue");
}

TEST_F(LookupTest, FirstRecordWhoseKeyOccursInTheNameWins) {
  // File order decides, not the longest key: with AB12 before AB1 the answer is AB12, and with the
  // two swapped it is AB1. The B12C case shows that a key may match inside the name and that its
  // trailing blanks are ignored.
  struct Case {
    std::vector<std::string> keys;
    float expectedAngle;  // the matching record's position among the samples, as angle 1
  } cases[] = {
      {{"XY", "AB12", "AB1"}, 2},
      {{"AB1", "AB12"}, 1},
      {{"ab12"}, 1},  // keys compare in upper case
      {{"XY", "B12C  "}, 2},
      {{"XY", "            ", "AB12"}, 2},  // an all-blank key occurs in every name
  };
  for (const Case& c : cases) {
    std::string bytes = header(12, 0, 12, 0);
    // Angle 1 holds the record's position counted from 1, which tells the matches apart; angle 2
    // is the same in all of them.
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      bytes += sample(c.keys[i], static_cast<float>(i + 1), 7);
    useFile(bytes);
    ASSERT_TRUE(lookUp("AB12C")) << c.keys[0];
    EXPECT_EQ(st.specimen().info().specimenAngle1, c.expectedAngle) << c.keys[0];
    st.files().closeGeologicalFile();
  }
}

TEST_F(LookupTest, TypeLettersChooseTheTectonicData) {
  // A B in the first letter place takes the foliation from that set's first two angles, and an F
  // in the second place takes the lineation from its last two. So "B " with 10 20 30 40 and " F"
  // with 50 60 70 80 give 10 20 70 80. An F without any B gives no correction and four zeros.
  struct Case {
    const char* what;
    Set s1, s2;
    TectonicCorrection mode;
    std::array<float, 4> tectonic;  // foliation azimuth, dip, lineation trend, plunge
    const char* line;               // the TECTONIC ANGLES line, "" for none
  } cases[] = {
      {"B and blank, blank and F",
       {"B ", {10, 20, 30, 40}},
       {" F", {50, 60, 70, 80}},
       TectonicCorrection::Full,
       {10, 20, 70, 80},
       "TECTONIC ANGLES    10   20   70   80"},
      {"blank and F, blanks",
       {" F", {10, 20, 30, 40}},
       {"  ", {50, 60, 70, 80}},
       TectonicCorrection::None,
       {0, 0, 0, 0},
       ""},
      {"lower case b and f",
       {"bf", {10, 20, 30, 40}},
       {"  ", {50, 60, 70, 80}},
       TectonicCorrection::Full,
       {10, 20, 30, 40},
       "TECTONIC ANGLES    10   20   30   40"},
      {"foliation from set 2 alone",
       {"  ", {10, 20, 30, 40}},
       {"B ", {50, 60, 70, 80}},
       TectonicCorrection::Tilt,
       {50, 60, 0, 0},
       "TECTONIC ANGLES    50   60"},
  };
  for (const Case& c : cases) {
    useFile(header(12, 0, 12, 0) + sample("S", 100, 20, c.s1, c.s2));
    // from a specimen before
    st.specimen().setFoliation(99, st.specimen().info().foliationDip);
    // The 99s stand for a previous specimen's data and must be overwritten even when the record
    // supplies no tectonic angles.
    st.specimen().setLineation(99, st.specimen().info().lineationPlunge);
    console.clearScreenArea();
    ASSERT_TRUE(lookUp("S1")) << c.what;
    const SpecimenInfo& s = st.specimen().info();
    EXPECT_EQ(st.settings().tectonic(), c.mode) << c.what;
    EXPECT_EQ((std::array<float, 4>{s.foliationAzimuth, s.foliationDip, s.lineationTrend,
                                    s.lineationPlunge}),
              c.tectonic)
        << c.what;
    // Checks both ways: the line must appear when one is expected and be absent when the expected
    // text is empty.
    EXPECT_EQ(shows("TECTONIC ANGLES"), *c.line != '\0') << c.what;
    if (*c.line) {
      EXPECT_TRUE(shows(std::string(c.line) + "  ")) << c.what << screen();
    }
    // The display shows type letters in upper case, so the "bf" of the file is looked for as "BF".
    std::string upper = c.s1.letters;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(shows("First Tecto   " + upper + "   10   20   30   40")) << c.what;
    st.files().closeGeologicalFile();
  }
}

TEST_F(LookupTest, ZeroSpecimenAnglesBecomeOneAndZero) {
  useFile(header(12, 0, 12, 0) + sample("S", 0, 0));
  ASSERT_TRUE(lookUp("S"));
  EXPECT_EQ(st.specimen().info().specimenAngle1, 1);
  EXPECT_EQ(st.specimen().info().specimenAngle2, 0);
  // The screen must show the replaced angle 1, not the 0 stored in the record.
  EXPECT_TRUE(shows("SPECIMEN ANGLES     1    0"));
}

TEST_F(LookupTest, NotFoundAsksForTheAnglesByHand) {
  // The 100-byte file holds the header and 36 bytes of a record with a blank key. A whole record
  // with that key would match any name, so the failure shows that an incomplete record is not
  // used.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no such key", header(12, 0, 12, 0) + sample("XY", 5, 5)},
      {"a file of 100 bytes", (header(12, 0, 12, 0) + sample("", 5, 5)).substr(0, 100)},
      {"only the header", header(12, 0, 12, 0)},
  };
  for (const Case& c : cases) {
    useFile(c.bytes);
    // Starts from None, so that finding Full afterwards proves the lookup set it.
    st.settings().setTectonicCorrection(TectonicCorrection::None);
    int bells = terminal.bells();
    console.clearScreenArea();
    EXPECT_FALSE(lookupSpecimen(st.wiring(), st.settings(), st.specimen(), st.files(), "AB12C"))
        << c.what;
    EXPECT_EQ(st.settings().tectonic(), TectonicCorrection::Full) << c.what;
    EXPECT_EQ(terminal.bells(), bells + 1) << c.what;
    EXPECT_EQ(console.rowText(2).substr(0, 20), "### Record not found") << c.what;
    st.files().closeGeologicalFile();
  }
}

TEST_F(LookupTest, MatchFarIntoALargeFileIsFound) {
  // Enough records that the search reads the file in more than one piece.
  std::string bytes = header(12, 0, 12, 0);
  // These records take 9000 * 64 = 576,000 bytes, and none of their keys, which begin with X,
  // occurs in AB12C.
  for (int i = 0; i < 9000; ++i) bytes += sample("X" + std::to_string(i), 1, 1);
  bytes += sample("AB", 77, 5);
  // "A" occurs in the name as well, so the result 77 shows that the earlier record still wins this
  // deep in the file.
  bytes += sample("A", 88, 5);
  useFile(bytes);
  ASSERT_TRUE(lookUp("AB12C"));
  EXPECT_EQ(st.specimen().info().specimenAngle1, 77);
}

TEST_F(LookupTest, DamagedFilesNeverCrash) {
  // A fixed seed gives the same bytes on every run. The length is forty whole records and 17 bytes
  // of another.
  std::mt19937 random(7);
  std::string binary(64 * 40 + 17, '\0');
  for (char& b : binary) b = static_cast<char>(random());
  std::string shortLines = header(12, 0, 12, 0);
  // Lines shorter than 64 bytes, so fields read at fixed offsets straddle the line ends.
  for (int i = 0; i < 30; ++i) shortLines += "S" + std::to_string(i) + " 12 40 B 1 2 3 4\r\n";
  std::string cut = header(12, 0, 12, 0) + sample("S", 10, 20, {"BF", {1, 2, 3, 4}});
  // Leaves 25 bytes of the sample: key, both angles and letters take 22, so the cut falls inside
  // the first set's first angle.
  cut.resize(64 + 25);
  std::string words = header(12, 0, 12, 0) + "S           abcd-x..BFnan inf 1e99++++";
  words.resize(2 * 64, '\n');
  std::string controlLetters = header(12, 0, 12, 0) + sample("S", 1, 2, {"\n\n", {1, 2, 3, 4}});
  // The file with line-end letters comes last, because the check after the loop reads the screen
  // it leaves.
  for (const std::string* bytes : {&binary, &shortLines, &cut, &words, &controlLetters}) {
    useFile(*bytes);
    console.clearScreenArea();
    terminal.when("--> Press any key to continue", " ");
    // The result is not checked, since damaged bytes may or may not match; the call just has to
    // return.
    lookupSpecimen(st.wiring(), st.settings(), st.specimen(), st.files(), "S1");
    st.files().closeGeologicalFile();
  }
  // A letter that is a line end does not move the record display.
  EXPECT_TRUE(shows("First Tecto         1    2    3    4"));
}

TEST_F(LookupTest, FileCutOrRemovedWhileInUse) {
  useFile(header(12, 0, 12, 0) + sample("S", 10, 20) + sample("T", 30, 40));
  std::filesystem::remove(path);  // the open file stays readable
  ASSERT_TRUE(lookUp("T"));
  EXPECT_EQ(st.specimen().info().specimenAngle1, 30);

  ::close(st.files().geological().fd);
  useFile(header(12, 0, 12, 0) + sample("S", 10, 20) + sample("T", 30, 40));
  // The header and record S fill 128 bytes, so a length of 134 leaves 6 bytes of record T.
  std::filesystem::resize_file(path, 64 + 70);  // record 3 cut short
  EXPECT_FALSE(lookupSpecimen(st.wiring(), st.settings(), st.specimen(), st.files(), "T"));
  // Now even the header is incomplete, and S, still whole a moment ago, must not be found.
  std::filesystem::resize_file(path, 10);
  EXPECT_FALSE(lookupSpecimen(st.wiring(), st.settings(), st.specimen(), st.files(), "S"));

  st.files().closeGeologicalFile();  // no file open at all
  EXPECT_FALSE(lookupSpecimen(st.wiring(), st.settings(), st.specimen(), st.files(), "S"));
}

}  // namespace
}  // namespace tarvo
