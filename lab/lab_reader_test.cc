// The lab read back: two instruments' journals pushed under their names, and every read of
// the lab (the library's and the commands' --lab) the union of the reads of the folders.
#include "lab/lab_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "cli/export_command.h"
#include "cli/journal_command.h"
#include "cli/plot_command.h"
#include "cli/view_command.h"
#include "tests/lab_fixture.h"

namespace tarvo {
namespace {

using namespace labtest;

// Every field of a step, reals at full precision: two reads agree only when all do.
std::string stepText(const SavedStep& s) {
  // The instrument is left out: a test puts the name it expects in front of a folder's text, and
  // the step's own instrument in front of the lab's.
  std::ostringstream o;
  // Seventeen significant digits tell any two different doubles apart, so a value rounded on its
  // way through the lab would show.
  o.precision(17);
  o << s.name << '|' << s.note << '|' << s.savedAt.value_or("-") << '|' << s.dataFile << '|'
    << s.record << '|' << s.journalSpecimen << '|' << s.exponent << '|' << s.precision << '|'
    << s.modulus.value_or(-1) << '|' << s.deviation.value_or(-1) << '|' << s.oriented << '|'
    << s.volume.value_or(-1) << '|' << (s.holder ? static_cast<int>(*s.holder) : -1) << '|'
    << s.positions.value_or(-1) << '|' << s.programVersion << '|' << s.simulated << '|'
    << static_cast<int>(s.treatment.kind) << '|' << s.treatment.level;
  for (double m : s.mantissa) o << '|' << m;
  // Here -1 would not do for an absent direction, since an inclination of -1 degree is a real one;
  // -999 lies outside the range of both angles.
  for (int i = 0; i < 4; ++i) o << '|' << s.dec[i].value_or(-999) << '|' << s.inc[i].value_or(-999);
  // The angle as a number and the angle as typed are both compared, so losing either one is seen.
  for (int i = 0; i < 6; ++i) o << '|' << s.angles[i] << '|' << s.anglesTyped[i];
  for (double p : s.params) o << '|' << p;
  for (const std::string& p : s.ports) o << '|' << p;
  return o.str();
}

// The counterpart of stepText for a specimen's row, again without the instrument. The id is part
// of the text, so the lab has to give back the journal's own row id and not a number of its own.
std::string specimenText(const SpecimenSummary& s) {
  std::ostringstream o;
  o.precision(17);
  o << s.id << '|' << s.at << '|' << s.name << '|' << s.note << '|' << s.positions << '|'
    << s.positionsStored << '|' << toText(s.state) << '|' << s.modulus.value_or(-1) << '|'
    << s.saveState << '|' << s.recordNumber.value_or(-1);
  for (int i = 0; i < 4; ++i) o << '|' << s.dec[i].value_or(-999) << '|' << s.inc[i].value_or(-999);
  return o.str();
}

// A multiset drops the order but keeps the counts: rows of two folders may come mixed in any
// order, yet a row listed twice by the lab and once by its folder still fails the comparison. An
// empty text gives an empty set.
std::multiset<std::string> lines(const std::string& text, bool skipHead) {
  std::multiset<std::string> out;
  std::istringstream in(text);
  std::string line;
  // The flag is cleared in the loop's step, after the body has run, so skipHead drops exactly the
  // first line.
  for (bool first = true; std::getline(in, line); first = false)
    if (!(first && skipHead)) out.insert(line);
  return out;
}

// Checks that fromLabText undoes labText. The second text holds a backslash, x, 9 and b as four
// plain characters, which must not come back as the single byte 0x9b that the third text really
// has. The text with a NUL is given its length, 6, because the constructor from a C string would
// stop after "nul". PostgreSQL's text type takes neither a NUL nor a byte that is invalid in the
// database's encoding, hence the need for escapes.
TEST(LabText, EveryJournalTextComesBackAsItWas) {
  for (std::string t :
       {std::string("AF 20MT"), std::string("a\\x9b\\b"), std::string("\x9b\x1b[2J"),
        std::string("nul\0in", 6), std::string("\xc3\xa9t\xc3\xa9 \\"), std::string()}) {
    std::string kept = labText(t);
    EXPECT_EQ(fromLabText(kept), t) << kept;
  }
  EXPECT_EQ(labText("AF 20MT"), "AF 20MT");  // most texts are kept as they are
}

TEST(LabText, ChangedValuesStayJsonEachStringAsTheLabKeepsTexts) {
  struct Case {
    // The first is the input as a journal holds it, the second the exact text expected for the
    // lab.
    std::string journal, lab;
  } cases[] = {
      {R"({"state":"done","positions":4,"why":null})",
       R"({"state":"done","positions":4,"why":null})"},
      // A quote and a backslash: the backslash, which begins an escape in the lab, doubled in
      // the string; JSON then escapes both.
      {R"({"data_folder":"C:\\runs\\\"7\""})", R"({"data_folder":"C:\\\\runs\\\\\"7\""})"},
      // A stray byte, a control and an escaped one: as labText writes them.
      {"{\"why\":\"a\xff\\u001b[2J\\tb\"}", R"({"why":"a\\xff\\x1b[2J\\x09b"})"},
      {R"({"why":"\u00e9t\u00e9 \ud83d\ude00"})",
       "{\"why\":\"\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80\"}"},
      {R"({"why":"cut)", R"({"why":"cut)"},  // not JSON: as any text
  };
  // The comparison is of bytes, not of parsed JSON, so spacing and the order of keys count too.
  for (const Case& c : cases) EXPECT_EQ(labJsonText(c.journal), c.lab) << c.journal;
}

// Two journals in folders of their own, both pushed to one lab. Most tests run the lab's command
// from the other instrument's folder, so rows read by mistake from the local journal would not
// match what is expected.
class LabReaderTest : public LabPushTest {
 protected:
  void SetUp() override {
    LabPushTest::SetUp();
    // A skip in the base class's SetUp returns from that function only; without this check the
    // lines below would go on to use a lab that was not set up.
    if (IsSkipped()) return;
    initLabOk();
    a_ = journalOf("a");
    b_ = journalOf("b");
    // The names begin with A in one journal and B in the other, so a specimen asked for by name,
    // such as B-2, can come from one folder only.
    measure(*open(a_), clock_, "A", 9);
    measure(*open(b_), clock_, "B", 5);
    pushNamed(a_, "alpha");
    pushNamed(b_, "beta");
  }
  // Pushes over a connection of its own, closed to the caller. Calling it again for the same
  // journal pushes what was added since, or gives the instrument another name. It returns void
  // because ASSERT_TRUE can only stand in such a function.
  void pushNamed(const std::string& path, const std::string& name) {
    PgConnection c(lab());
    PushOptions o;
    o.instrument = name;
    PushReport r = pushJournal(*open(path), c, o);
    ASSERT_TRUE(r.ok) << r.error;
  }
  // The commands are told a folder, while the fixture keeps the path of the journal inside it.
  std::string folder(const std::string& path) { return fs::path(path).parent_path().string(); }
  // A command's stdout, with its status.
  std::string run(int (*command)(const std::vector<std::string>&, const std::string&, std::ostream&,
                                 std::ostream&),
                  const std::vector<std::string>& args, const std::string& where, int want = 0) {
    // EXPECT and not ASSERT, as this function returns a value; on a wrong status the command's
    // stderr is shown and whatever it printed is still returned.
    std::ostringstream out, err;
    EXPECT_EQ(command(args, where, out, err), want) << err.str();
    return out.str();
  }
  // Paths of the two journals, known to the lab as "alpha" and "beta" until a test pushes one
  // under another name.
  std::string a_, b_;
};

// Builds the expected rows from the journals themselves, then compares them with the lab's for no
// instrument, for alpha and for beta.
TEST_F(LabReaderTest, StepsAndSpecimensAreTheUnionOfTheFoldersEachWithItsInstrument) {
  PgConnection c(lab());
  std::string error;
  for (std::string only : {"", "alpha", "beta"}) {
    std::multiset<std::string> wantSteps, haveSteps, wantSpecimens, haveSpecimens;
    for (const auto& [path, name] : {std::pair{a_, "alpha"}, std::pair{b_, "beta"}}) {
      // An empty choice takes both folders; otherwise the folder of the other instrument adds
      // nothing to what is expected.
      if (!std::string(only).empty() && only != std::string(name)) continue;
      auto j = Journal::openReadOnly(path);
      // The expected name goes in front of the step's text, so a step credited to the wrong
      // instrument fails even when all its other fields agree.
      for (const SavedStep& s : j.journal->savedSteps({})) wantSteps.insert(name + stepText(s));
      for (const SpecimenSummary& s : j.journal->specimens({}))
        wantSpecimens.insert(name + specimenText(s));
    }
    // The inner braces are an empty journal filter, no date and no specimen; only the instrument
    // narrows the selection.
    auto steps = readLabSteps(c, {{}, only}, &error);
    ASSERT_TRUE(steps) << error;
    for (const SavedStep& s : *steps) haveSteps.insert(s.instrument + stepText(s));
    auto specimens = readLabSpecimens(c, {{}, only}, &error);
    ASSERT_TRUE(specimens) << error;
    for (const SpecimenSummary& s : *specimens)
      haveSpecimens.insert(s.instrument + specimenText(s));
    // Two empty sets would be equal, so the fixture must have produced steps for the comparison to
    // mean anything.
    EXPECT_FALSE(wantSteps.empty());
    EXPECT_EQ(haveSteps, wantSteps) << "instrument " << only;
    EXPECT_EQ(haveSpecimens, wantSpecimens) << "instrument " << only;
  }
  // Selections as the journal's: one specimen by name in any case, a date.
  auto one = readLabSteps(c, {{"", "b-1"}, ""}, &error);
  // The filter's two texts are the date and the specimen: "b-1" in lower case has to find the one
  // step stored as B-1.
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->front().name, "B-1");
  EXPECT_EQ(readLabSteps(c, {{"2999-01-01", ""}, ""}, &error)->size(), 0u);
  // A new name is the instrument's from then on, for its earlier rows too.
  pushNamed(b_, "gamma");
  // The second push of the same journal as gamma leaves two instruments, not three: beta is no
  // longer listed. The vectors are compared in order, so alpha has to come first.
  auto names = readLabInstruments(c, &error);
  ASSERT_TRUE(names) << error;
  EXPECT_EQ(*names, (std::vector<std::string>{"alpha", "gamma"}));
}

TEST_F(LabReaderTest, JournalAndExportWithLabPrintTheFoldersRowsLedByTheirInstrument) {
  const std::string url = lab();
  // tarvo journal --csv and tarvo export csv, each of their lists: the lab's rows are the
  // folders' rows, each with its instrument in front; the header likewise.
  const std::pair<bool, std::vector<std::string>> lists[] = {
      {true, {"--csv"}},
      {true, {"--csv", "--interpretations"}},
      {true, {"--csv", "--calibrations"}},
      {false, {"csv", "-"}},
      {false, {"csv", "-", "--readings"}},
      {false, {"csv", "-", "--interpretations"}}};
  // Each list is printed four times: from either folder, from the whole lab, and from the lab for
  // beta alone.
  for (const auto& [journal, plain] : lists) {
    // Both commands have the same signature, so one function pointer serves for either.
    auto command = journal ? runJournalCommand : runExportCommand;
    std::string what = (journal ? "journal" : "export") + plain.back();
    std::vector<std::string> withLab = plain;
    withLab.insert(withLab.end(), {"--lab", url});
    std::string fromA = run(command, plain, folder(a_)), fromB = run(command, plain, folder(b_));
    std::string fromLab = run(command, withLab, folder(a_));
    // What the lab should print is put together from the folders' own output: a folder's line
    // "x,y" from the first journal is expected as "alpha,x,y".
    std::multiset<std::string> want;
    for (const auto& [text, name] : {std::pair{fromA, "alpha"}, std::pair{fromB, "beta"}})
      for (const std::string& l : lines(text, true)) want.insert(name + std::string(",") + l);
    // More than one row in all, so that a list which came out empty cannot pass.
    EXPECT_GT(want.size(), 1u) << what;
    EXPECT_EQ(lines(fromLab, true), want) << what;
    // The lines were compared without their heads, so the header is checked here: up to the first
    // newline it is the folder's with "instrument," in front.
    EXPECT_EQ(fromLab.substr(0, fromLab.find('\n')),
              "instrument," + fromA.substr(0, fromA.find('\n')))
        << what;
    // Added to the arguments that already name the lab. The command still runs in alpha's folder,
    // yet only beta's rows may come.
    withLab.insert(withLab.end(), {"--instrument", "beta"});
    std::multiset<std::string> onlyB;
    for (const std::string& l : lines(fromB, true)) onlyB.insert("beta," + l);
    EXPECT_EQ(lines(run(command, withLab, folder(a_)), true), onlyB) << what;
  }
  // A lab that cannot be read is bad input, named; --instrument alone is bad usage.
  std::ostringstream out, err;
  // In libpq a host that begins with a slash is the directory of a Unix socket, so this fails at
  // once without looking up a name on the network.
  EXPECT_EQ(runJournalCommand({"--lab", "host=/nonexistent dbname=lab"}, folder(a_), out, err), 2);
  EXPECT_NE(err.str().find("cannot connect"), std::string::npos) << err.str();
  // The password in the connection string must not be repeated in the message. The stream still
  // holds the earlier message, so the search covers both.
  EXPECT_EQ(runJournalCommand({"--lab", "postgresql://u:secret@h/db"}, folder(a_), out, err), 2);
  EXPECT_EQ(err.str().find("secret"), std::string::npos);
  EXPECT_EQ(runJournalCommand({"--instrument", "alpha"}, folder(a_), out, err), 2);
  // An instrument the lab does not know ends with status 1, unlike the bad input and bad usage
  // above, which end with 2.
  run(runJournalCommand, {"--lab", url, "--instrument", "nobody"}, folder(a_), 1);
}

TEST_F(LabReaderTest, JournalTablesFromTheLabAreTheFoldersLedByTheInstrument) {
  // A specimen with its readings and quality lines, the fits, the calibrations: the lab's
  // table less its instrument column is the folder's, byte for byte.
  for (std::vector<std::string> args : {std::vector<std::string>{"--specimen", "A-0"},
                                        {"--specimen", "a-1"},
                                        {"--interpretations"},
                                        {"--calibrations"}}) {
    // Run before the lab's options are added to args, so this is the plain folder's table.
    std::string fromA = run(runJournalCommand, args, folder(a_));
    args.insert(args.end(), {"--lab", lab(), "--instrument", "alpha"});
    std::istringstream in(run(runJournalCommand, args, folder(b_)));
    std::string lessInstrument, line;
    // Rebuilds the folder's table from the lab's. A row or header loses its first 13 characters,
    // the instrument column: "alpha" and 8 spaces, or "Instrument" and 3. Lines indented by four
    // spaces have no such column and are kept whole.
    while (std::getline(in, line)) {
      bool led = line.rfind("    ", 0) != 0;  // readings, quality lines and comments are not
      EXPECT_TRUE(!led ||
                  line.rfind(line.rfind("Instrument", 0) == 0 ? "Instrument" : "alpha", 0) == 0)
          << line;
      // The length is capped at the line's own because substr throws when its start lies beyond
      // the end.
      lessInstrument += (led ? line.substr(std::min<std::size_t>(13, line.size())) : line) + "\n";
    }
    // Makes sure that the specimen and fit tables do have indented lines, so that the lines
    // without an instrument are really put to the test. The options were added at the end, so
    // args[0] is still the table's own.
    if (args[0] != "--calibrations") {
      EXPECT_NE(fromA.find("\n    "), std::string::npos);
    }
    EXPECT_EQ(lessInstrument, fromA) << args[0];
  }
}

TEST_F(LabReaderTest, MagicFromTheLabCarriesTheFoldersInterpretations) {
  // Separate output folders, so the second export cannot overwrite the files it is compared with.
  std::string mine = dir_ + "/folder", theirs = dir_ + "/lab";
  // Written with findings (exit 1): the fixture names no location.
  std::vector<std::string> args = {"magic", "", "--allow-unknown-steps"};
  // The second argument is a place kept for the output folder, filled in before each run.
  args[1] = mine;
  run(runExportCommand, args, folder(b_), 1);
  args[1] = theirs;
  args.insert(args.end(), {"--lab", lab(), "--instrument", "beta"});
  run(runExportCommand, args, folder(a_), 1);
  // Read in binary mode, so that the comparison is of the bytes as written, with no line ending
  // translated.
  auto bytes = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string specimens = bytes(mine + "/specimens.txt");
  // Looks for a fit's method code first: without it, two files that both lack the interpretations
  // would compare equal. The file itself is shown on failure.
  EXPECT_NE(specimens.find("DE-BFL"), std::string::npos) << specimens;
  EXPECT_EQ(bytes(theirs + "/specimens.txt"), specimens);
}

// The same two sources, now for the plot's file and for the state the view is prepared with.
TEST_F(LabReaderTest, PlotAndViewWithLabShowWhatTheFolderShows) {
  const std::string url = lab();
  std::string mine = dir_ + "/folder.svg", theirs = dir_ + "/lab.svg";
  std::ostringstream out, err;
  // ASSERT, since without a written plot there is nothing to compare below.
  ASSERT_EQ(runPlotCommand({"B-2", "-o", mine}, folder(b_), clock_, out, err), 0) << err.str();
  ASSERT_EQ(runPlotCommand({"B-2", "-o", theirs, "--lab", url}, folder(a_), clock_, out, err), 0)
      << err.str();
  auto bytes = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A file that could not be opened reads as an empty text, and two of those would be equal.
  EXPECT_FALSE(bytes(mine).empty());
  EXPECT_EQ(bytes(theirs), bytes(mine));
  int status = -1;
  // Specimens are compared by name only, in any order; their steps are compared in the first test
  // of this class.
  auto names = [](const ViewSession& v) {
    std::multiset<std::string> n;
    for (const SpecimenSteps& s : v.state.specimens) n.insert(s.name);
    return n;
  };
  auto folderView = prepareView({}, folder(b_), out, err, status);
  ASSERT_TRUE(folderView) << err.str();
  auto labView = prepareView({"--lab", url, "--instrument", "beta"}, folder(a_), out, err, status);
  ASSERT_TRUE(labView) << err.str();
  EXPECT_EQ(names(*labView), names(*folderView));
  // F4: the instrument's calibration charts, as the folder's, each titled with its name;
  // from every instrument, each one's own.
  auto charts = [](const ViewSession& v, const std::string& strip) {
    // Checks that each title begins with the given prefix and then cuts it off, so "beta: " and a
    // title from the lab leave the title the folder gives. Each chart becomes one text of its
    // title and points, values at the stream's default of six significant digits.
    std::multiset<std::string> c;
    for (const ControlChartPanel& p : v.state.calibrations) {
      EXPECT_EQ(p.title.rfind(strip, 0), 0u) << p.title;
      std::ostringstream o;
      o << p.title.substr(strip.size());
      for (const ChartPoint& q : p.points) o << '|' << q.at << '|' << q.value << '|' << q.flagged;
      c.insert(o.str());
    }
    return c;
  };
  EXPECT_FALSE(folderView->state.calibrations.empty());
  EXPECT_EQ(charts(*labView, "beta: "), charts(*folderView, ""));
  auto everyView = prepareView({"--lab", url}, folder(a_), out, err, status);
  ASSERT_TRUE(everyView) << err.str();
  // Counts on both folders giving the same number of charts, so the whole lab has twice as many as
  // beta's folder alone: none is merged across instruments.
  EXPECT_EQ(everyView->state.calibrations.size(), 2 * folderView->state.calibrations.size());
  // Following is refused together with a lab: no session comes back and the status is that of bad
  // usage.
  EXPECT_FALSE(prepareView({"--lab", url, "--follow"}, folder(a_), out, err, status));
  EXPECT_EQ(status, 2);
}

TEST_F(LabReaderTest, TheJournalToldItsBacklog) {
  // Measured after SetUp's push, so these rows are in the journal but not in the lab.
  measure(*open(a_), clock_, "A2", 1);
  std::ostringstream out, err;
  ASSERT_EQ(runJournalCommand({}, folder(a_), out, err), 0);
  EXPECT_NE(err.str().find("not yet in lab"), std::string::npos) << err.str();
  // The leading space matters: without it a backlog of 10 or 20 rows would match "0 rows" and fail
  // the test.
  EXPECT_EQ(err.str().find(" 0 rows"), std::string::npos) << err.str();
  pushNamed(a_, "alpha");
  // Fresh streams, because err still holds the message about the backlog, which the search below
  // must not see.
  std::ostringstream out2, err2;
  ASSERT_EQ(runJournalCommand({}, folder(a_), out2, err2), 0);
  EXPECT_NE(err2.str().find(": 0 rows not yet in lab"), std::string::npos) << err2.str();
}

}  // namespace
}  // namespace tarvo
