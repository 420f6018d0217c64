/*
 * Runs the export command end to end through `runExportCommand`, on a journal or data files built
 * in a temporary folder, and judges it by exit status, both output streams and the folder it
 * leaves. Written contributions are read back with `readMagicText`, so the expected values are
 * those a reader of the files gets. The fixture supplies the input: `journal()` stores six saved
 * steps for runs that name no data file, while `record()` makes the bytes for runs that do.
 * Further tests cover refused input, replacement of an existing folder, agreement with `tarvo
 * check --magic`, and command line errors.
 */
#include "cli/export_magic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/check_command.h"
#include "cli/export_command.h"
#include "journal/journal.h"
#include "magic/contribution.h"
#include "magic/magic_validator.h"
#include "platform/file_io.h"
#include "tests/data_records.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Keeps the two streams apart because tests compare them separately: a successful export puts the
// folder's path on `out`, while findings and refusals are looked for in `err`.
struct Outcome {
  int status;
  std::string out, err;
};

// The site column has to match the name split from the specimens, QB, or the row would not fill
// that site's required columns. With it the journal export reaches status 0; without it the same
// journal gives 1.
const char* kSitesCsv =
    "site,location,location_type,lat,lon,geologic_classes,geologic_types,lithologies,age,"
    "age_sigma,age_unit\n"
    "QB,Quarry,Outcrop,45.25,12.5,Igneous,Lava Flow,Basalt,12,1,Ma\n";

// GoogleTest builds a new fixture for every test, so each one starts with its own folder. That
// folder is at once the host folder where the journal is looked up, the place for input files and
// the parent of the output.
class ExportMagic : public ::testing::Test {
 protected:
  // The injected failure is set through free functions, not a member of the fixture, so it is
  // cleared here too: an ASSERT that leaves a test early would otherwise let it reach the next
  // one.
  void TearDown() override { clearFileCallFailure(); }

  // Goes through `runExportCommand` with "magic" put in front, so the choice of the subcommand is
  // tested as well. `args` is taken by value because of that insertion.
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "magic");
    std::ostringstream out, err;
    int status = runExportCommand(args, dir_.path().string(), out, err);
    return {status, out.str(), err.str()};
  }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
  }

  // A read that is not Ok, such as of a missing file, gives an empty string. The caller's parse or
  // comparison then reports the failure, so no status is returned.
  std::string read(const std::string& path) {
    FileRead r = readFileCapped(path, 1 << 20);
    return r.status == FileRead::Ok ? r.bytes : "";
  }

  // Two specimens, each saved at NRM, AF10 and AF20, into QB.TK4, a minute apart.
  void journal() {
    // The virtual clock fixes the timestamps the tests compare exactly. The ASSERTs below return
    // from `journal()` only, not from the calling test.
    VirtualClock clock;
    clock.setUtc(1798174512.345);  // 2026-12-25T04:55:12.345Z
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(
        j.startRun({"TARVO ver. 1.7", dir_.path().string(), false, {{"COM1", "/dev/ttyS0", ""}}}));
    int record = 0;
    for (const char* name : {"QB01A", "QB02A"})
      for (const char* note : {"NRM", "AF10", "AF20"}) {
        // The calls go in the order start, result, save, done, since each needs the row id the one
        // before it filled in. An export of saved steps depends on the whole chain.
        SpecimenStart sp;
        sp.name = name;
        sp.note = note;
        sp.volume = 10.8;
        sp.positions = 6;
        sp.angles[0].value = 120;
        sp.angles[1].value = 30;
        sp.orientationParams = {12, 0, 12, 90};
        RowId id = 0, result = 0, save = 0;
        ASSERT_TRUE(j.startSpecimen(sp, id));
        // The components give sqrt(1.5625 + 6.25 + 14.0625) = sqrt(21.875), about 4.67707, and the
        // modulus passed beside them is the rounded 4.6771. The difference lets a test tell which
        // of the two the export uses.
        ResultEvent res{id, 1.25, -2.5, 3.75, -4, 4.6771, 1.2, 1.2, {}, {}};
        res.dec = {296.6, 154.0, std::nullopt, std::nullopt};
        res.inc = {53.3, -38.7, std::nullopt, std::nullopt};
        ASSERT_TRUE(j.addResult(res, result));
        ASSERT_TRUE(j.beginSave(
            {id, result, dir_.file("QB.TK4"), dir_.file("QB.TXT"), ++record, "r", "b", 0, 0},
            save));
        ASSERT_TRUE(j.setSaveState(save, SaveState::Done));
        // Advancing after each save puts the six steps at 04:55:12.345, 04:56:12.345 and so on to
        // 05:00:12.345. The expected timestamps and the `--since` row count follow from this step.
        clock.advance(60);
      }
  }

  // Returns one complete record, line end included, so records can be joined with + to make a data
  // file. Only the name and note vary; angles and components stay fixed.
  std::string record(const char* name, const char* note) {
    return dataRecord({.specimen = {name, note, 120, 30, 30, 40},
                       .x = 1.5f,
                       .y = -0.25f,
                       .z = 12.345f,
                       .exponent = -3,
                       .precision = 2.4f});
  }

  TempDir dir_{"export-magic"};
};

// Exports the whole journal with sites, then selections from it. Dropping one trailing character
// turns QB01A into sample QB01, and `--site-chars 2` then gives site QB, which the CSV describes.
TEST_F(ExportMagic, JournalOfTwoSpecimensWithSites) {
  journal();
  write("sites.csv", kSitesCsv);
  std::string out = dir_.file("out");
  Outcome o =
      run({out, "--sites", dir_.file("sites.csv"), "--sample-chars", "1", "--site-chars", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, out + "\n");
  EXPECT_EQ(o.err, "");
  std::string error;
  std::optional<MagicContribution> c = readMagicText(read(out + "/upload.txt"), &error);
  ASSERT_TRUE(c) << error;
  ASSERT_EQ(c->tables.size(), 6u);
  for (const MagicFinding& f : validateMagicContribution(*c)) ADD_FAILURE() << toText(f);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(c->tables[i].name, kMagicTableOrder[i]);
    // Each table is written twice, within upload.txt and in a file of its own, and the two must
    // hold the same rows.
    std::optional<MagicContribution> one =
        readMagicText(read(out + "/" + c->tables[i].name + ".txt"), &error);
    ASSERT_TRUE(one) << error;
    EXPECT_EQ(one->tables[0].rows, c->tables[i].rows);
  }
  const MagicTable& m = *c->table("measurements");
  ASSERT_EQ(m.rows.size(), 6u);
  EXPECT_EQ(m.field(2, "measurement"), "QB01A-3");
  // Notes give the field in mT and the archive takes tesla: AF10 becomes 0.01 and AF20 becomes
  // 0.02.
  EXPECT_EQ(m.field(1, "treat_ac_field"), "0.01");
  EXPECT_EQ(m.field(2, "treat_ac_field"), "0.02");
  // The sequence runs on across specimens: the last step of QB02A is 6, not 3.
  EXPECT_EQ(m.field(5, "sequence"), "6");
  EXPECT_EQ(m.field(3, "timestamp"), "2026-12-25T04:58:12.345Z");
  EXPECT_EQ(m.field(0, "instrument_codes"), "COM1");
  // The modulus of the components as held, 1.25, -2.5, 3.75 on exponent -4.
  EXPECT_DOUBLE_EQ(std::stod(m.field(0, "magn_volume")), std::sqrt(21.875) * 1e-4);
  // The moment is the magnetization times the volume in cubic metres; the journal's 10.8 ccm is
  // 10.8e-6.
  EXPECT_DOUBLE_EQ(std::stod(m.field(0, "magn_moment")), std::sqrt(21.875) * 1e-4 * 10.8e-6);
  EXPECT_EQ(c->table("samples")->rows.size(), 2u);
  EXPECT_EQ(c->table("samples")->field(1, "sample"), "QB02");
  EXPECT_EQ(c->table("sites")->rows.size(), 1u);
  EXPECT_EQ(c->table("locations")->field(0, "location"), "Quarry");

  // Selection: one specimen, or the steps saved since a time.
  // Without sites the files are written with their gaps, which are findings.
  Outcome one = run({dir_.file("one"), "--specimen", "qb02a"});
  ASSERT_EQ(one.status, 1) << one.err;
  c = readMagicText(read(dir_.file("one") + "/measurements.txt"), &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->tables[0].rows.size(), 3u);
  EXPECT_EQ(c->tables[0].field(0, "specimen"), "QB02A");
  // Five steps would pass a cut at 04:56, but 04:59 leaves just those saved at 04:59:12.345 and
  // 05:00:12.345.
  Outcome since = run({dir_.file("since"), "--since", "2026-12-25T04:59"});
  ASSERT_EQ(since.status, 1) << since.err;
  c = readMagicText(read(dir_.file("since") + "/measurements.txt"), &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->tables[0].rows.size(), 2u);
  // Without sites the gaps are named, per table.
  EXPECT_NE(since.err.find("still empty, required: sites: location"), std::string::npos)
      << since.err;
  EXPECT_NE(since.err.find("still empty, required: locations: location"), std::string::npos);

  // A selection that matches nothing is a finding, status 1, and must not leave even an empty
  // folder behind.
  Outcome none = run({dir_.file("none"), "--specimen", "ZZ"});
  EXPECT_EQ(none.status, 1);
  EXPECT_FALSE(fs::exists(dir_.file("none")));
}

// Stores fits beside the measurements and checks the rows they add to the specimens and sites
// tables. The directions are made up, not computed from the journal's steps, so a match shows that
// the export passes on what was kept.
TEST_F(ExportMagic, InterpretationsAndTheSiteMeansTheyGive) {
  journal();
  {
    // The inner block destroys this `JournalOpen` before the export runs. The clock is set later
    // than the last save in `journal()`, so the entries follow in time.
    VirtualClock clock;
    clock.setUtc(1798175000);
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    auto keep = [&](const char* name, CoordinateSystem system, FitKind kind, double dec,
                    double inc) {
      Interpretation i;
      i.specimen = name;
      i.system = system;
      i.kind = kind;
      i.firstNote = "AF10";
      i.lastNote = "AF20";
      i.stepMin = 10;
      i.stepMax = 20;
      i.stepUnit = "mT";
      i.n = kind == FitKind::Plane ? 3 : 2;
      i.dec = dec;
      i.inc = inc;
      i.mad = 2.5;
      // Only the free line gets a `dang`; the plane's row is checked below for an empty
      // `dir_dang`.
      if (kind == FitKind::Line) i.dang = 1.25;
      ASSERT_TRUE(r.journal->addInterpretation(i));
    };
    // The next call has the same specimen, system and kind, so it replaces this one. Five fits are
    // kept but four exported, which with the two specimens' own rows makes the six rows expected
    // below.
    keep("QB01A", CoordinateSystem::Geographic, FitKind::Line, 99, 9);  // superseded below
    keep("QB01A", CoordinateSystem::Geographic, FitKind::Line, 10, 40);
    keep("QB02A", CoordinateSystem::Geographic, FitKind::Anchored, 20, 50);
    keep("QB01A", CoordinateSystem::Specimen, FitKind::Line, 300, 60);
    // Lower case on purpose: the fit must join QB02A, and its row must show that spelling.
    keep("qb02a", CoordinateSystem::Specimen, FitKind::Plane, 120, 0);
  }
  write("sites.csv", kSitesCsv);
  std::string out = dir_.file("out");
  Outcome o =
      run({out, "--sites", dir_.file("sites.csv"), "--sample-chars", "1", "--site-chars", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string error;
  std::optional<MagicContribution> c = readMagicText(read(out + "/upload.txt"), &error);
  ASSERT_TRUE(c) << error;
  for (const MagicFinding& f : validateMagicContribution(*c)) ADD_FAILURE() << toText(f);

  const MagicTable& sp = *c->table("specimens");
  ASSERT_EQ(sp.rows.size(), 6u);  // each specimen's own row, then its interpretations
  EXPECT_EQ(sp.field(0, "dir_dec"), "");
  EXPECT_EQ(sp.field(1, "specimen"), "QB01A");
  EXPECT_EQ(sp.field(1, "method_codes"), "LP-DIR-AF:DE-BFL");
  EXPECT_EQ(sp.field(1, "dir_dec"), "10");
  EXPECT_EQ(sp.field(1, "dir_inc"), "40");
  EXPECT_EQ(sp.field(1, "dir_mad_free"), "2.5");
  EXPECT_EQ(sp.field(1, "dir_dang"), "1.25");
  EXPECT_EQ(sp.field(1, "dir_n_measurements"), "2");
  EXPECT_EQ(sp.field(1, "meas_step_min"), "0.01");
  EXPECT_EQ(sp.field(1, "meas_step_max"), "0.02");
  EXPECT_EQ(sp.field(1, "meas_step_unit"), "T");
  EXPECT_EQ(sp.field(1, "dir_tilt_correction"), "0");
  EXPECT_EQ(sp.field(1, "sample"), "QB01");
  EXPECT_EQ(sp.field(2, "dir_dec"), "300");
  // The tilt correction tells the systems apart: -1 for specimen coordinates, 0 for geographic.
  EXPECT_EQ(sp.field(2, "dir_tilt_correction"), "-1");
  EXPECT_EQ(sp.field(4, "method_codes"), "LP-DIR-AF:DE-BFL-A");
  EXPECT_EQ(sp.field(5, "method_codes"), "LP-DIR-AF:DE-BFP");
  EXPECT_EQ(sp.field(5, "specimen"), "QB02A");
  EXPECT_EQ(sp.field(5, "dir_dang"), "");

  const MagicTable& st = *c->table("sites");
  ASSERT_EQ(st.rows.size(), 3u);  // the site, its mean in the specimen and geographic systems
  EXPECT_EQ(st.field(1, "site"), "QB");
  // The specimen system holds one line and one plane, so its mean carries the code for combined
  // lines and planes. The geographic one has two line fits and gets plain DE-FM.
  EXPECT_EQ(st.field(1, "method_codes"), "DE-FM-LP");
  EXPECT_EQ(st.field(1, "dir_n_specimens_planes"), "1");
  EXPECT_EQ(st.field(1, "dir_tilt_correction"), "-1");
  EXPECT_EQ(st.field(2, "method_codes"), "DE-FM");
  EXPECT_EQ(st.field(2, "dir_n_specimens"), "2");
  EXPECT_EQ(st.field(2, "dir_tilt_correction"), "0");
  EXPECT_EQ(st.field(2, "lat"), "45.25");
  EXPECT_FALSE(st.field(2, "dir_k").empty());
  EXPECT_FALSE(st.field(2, "dir_alpha95").empty());
  // Directions 10/40 and 20/50 lie about 12.2 degrees apart, so R = 2 cos(6.1°), about 1.989. With
  // the superseded 99/9 in place of 10/40 R would be about 1.58, and with all three about 2.38, so
  // the bounds catch either mistake.
  double r = std::stod(st.field(2, "dir_r"));
  EXPECT_GT(r, 1.9);
  EXPECT_LT(r, 2);
}

// Exports data files instead of the journal. With no naming options the site comes from the file's
// name, QB.TK4 giving QB, since S1 and S2 do not contain it.
TEST_F(ExportMagic, DataFilesByHostOrDosPath) {
  write("QB.TK4", record("S1", "NRM") + record("S1", "AF20") + record("S2", "T300"));
  // Builds a DOS spelling of the host path, a drive letter and backslashes, which the command must
  // map back to the same file.
  std::string dos = "C:" + dir_.file("QB.TK4");
  for (char& ch : dos)
    if (ch == '/') ch = '\\';
  Outcome o = run({dir_.file("out"), dos, "--volume", "10"});
  ASSERT_EQ(o.status, 1) << o.err;  // written, with the sites' columns still empty
  std::string error;
  std::optional<MagicContribution> c =
      readMagicText(read(dir_.file("out") + "/upload.txt"), &error);
  ASSERT_TRUE(c) << error;
  const MagicTable& m = *c->table("measurements");
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.field(1, "treat_ac_field"), "0.02");
  // T300 is in degrees Celsius and the archive takes kelvin, with 273 added: 573.
  EXPECT_EQ(m.field(2, "treat_temp"), "573");
  EXPECT_EQ(m.field(0, "timestamp"), "");  // a record has no time
  EXPECT_EQ(m.field(0, "software_packages"), "TARVO ver. 1.7");
  EXPECT_EQ(c->table("sites")->field(0, "site"), "QB");
  // `--volume` is in ccm and the column in cubic metres: 10 becomes 1e-05.
  EXPECT_EQ(c->table("specimens")->field(0, "volume"), "1e-05");

  // Without a volume, volume and moment are left empty and said so.
  o = run({dir_.file("novol"), dir_.file("QB.TK4")});
  ASSERT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("magn_moment are left empty"), std::string::npos) << o.err;
  // Records carry no time, so `--since` cannot select among them and is refused as bad usage.
  EXPECT_EQ(run({dir_.file("x"), dir_.file("QB.TK4"), "--since", "2026-01-01"}).status, 2);
}

// Both runs return 1, for different reasons: the first refuses and writes nothing, the second
// writes files whose site columns are still empty. Only the folder's existence tells them apart,
// and the unknown step is listed both times.
TEST_F(ExportMagic, UnknownStepsRefusedUnlessAllowed) {
  write("QB.TK4", record("S1", "NRM") + record("S1", "X5") + record("S1", "AF20"));
  Outcome o = run({dir_.file("out"), dir_.file("QB.TK4")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("  record 2  S1  X5\n"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir_.file("out")));
  o = run({dir_.file("out"), dir_.file("QB.TK4"), "--allow-unknown-steps"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("  record 2  S1  X5\n"), std::string::npos) << o.err;
  EXPECT_TRUE(fs::exists(dir_.file("out") + "/measurements.txt"));
}

// Puts one fault into each run and expects its message with neither an output folder nor a
// temporary one left. It then covers replacement with `--force`, where the old folder must survive
// until the new one is complete.
TEST_F(ExportMagic, BadInputWritesNothing) {
  std::string good = record("S1", "NRM") + record("S1", "AF20");
  write("GOOD.TK4", good);
  write("TORN.TK4", good + record("S1", "AF30").substr(0, 40));
  write("EMPTY.TK4", "");
  // Cutting to 79 characters and adding CR LF makes lines of 81 bytes, one short of a record.
  // JUNK.TK4 has the right 82 bytes, so it gets past the length check and fails on its contents.
  write("SHORT.TK4", good.substr(0, 79) + "\r\n" + good.substr(0, 79) + "\r\n");
  write("JUNK.TK4", std::string(80, 'x') + "\r\n");
  fs::create_directory(dir_.file("full"));
  write("full/keep.txt", "old");
  // A plain file, so that no folder can be created beneath it in the afile/out case.
  write("afile", "x");
  write("HUGE.TK4", record("S1", "AF6000"));  // 6 T: beyond what the archive takes
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"out", "TORN.TK4"}, 2, "the last record is cut short (40 bytes); nothing written"},
      {{"out", "EMPTY.TK4"}, 2, "not a data file: no records"},
      {{"out", "SHORT.TK4"}, 2, "the records are not 82 bytes long"},
      {{"out", "JUNK.TK4"}, 2, "record 1: x is no number"},
      {{"out", "MISSING.TK4"}, 2, "no such file"},
      {{"out", "HUGE.TK4"}, 1, "invalid: measurements row 1, treat_ac_field: 6 above max(5)"},
      {{"full", "GOOD.TK4"}, 2, "is not empty; --force replaces it"},
      {{"afile/out", "GOOD.TK4"}, 2, "cannot create"},
      {{"out", "GOOD.TK4", "--sites", "MISSING.CSV"}, 2, "cannot be read"},
      {{"out", "GOOD.TK4", "--site-chars", "1", "--site-delimiter", "-"}, 2, "not both"},
      {{"out", "GOOD.TK4", "--orientation-code", "SO-WHIM"}, 2, "is no method code"},
      {{}, 2, "no OUTDIR given"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0] + " " + c.args.back());
    // Bare words become paths in the temporary folder. Words with a leading dash, which covers
    // options and the "-" delimiter, and the count "1" stay as typed.
    for (std::string& a : c.args)
      if (a[0] != '-' && a != "1") a = dir_.file(a);
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_.file("out")));
    EXPECT_FALSE(fs::exists(dir_.file("out.tmp")));
  }
  EXPECT_EQ(read(dir_.file("full/keep.txt")), "old");

  // A disk failing mid-write leaves the old folder as it was and no temporary one.
  failFileCall(FileCall::Write, 3);
  Outcome o = run({dir_.file("full"), dir_.file("GOOD.TK4"), "--force"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
  EXPECT_EQ(read(dir_.file("full/keep.txt")), "old");
  EXPECT_FALSE(fs::exists(dir_.file("full.tmp")));
  clearFileCallFailure();
  // --force replaces it whole once the new one is complete.
  o = run({dir_.file("full"), dir_.file("GOOD.TK4"), "--force"});
  // Status 1 still means written here: no sites were given, so required columns are empty, yet the
  // old folder is replaced.
  ASSERT_EQ(o.status, 1) << o.err;
  EXPECT_FALSE(fs::exists(dir_.file("full/keep.txt")));
  EXPECT_TRUE(fs::exists(dir_.file("full/upload.txt")));
  EXPECT_FALSE(fs::exists(dir_.file("full.old")));

  // A journal that cannot be read.
  write("TARVO.JNL", std::string(4096, 'j'));
  o = run({dir_.file("out")});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_FALSE(fs::exists(dir_.file("out")));
  // An empty OUTDIR is fine.
  fs::create_directory(dir_.file("empty"));
  // The unreadable journal is still in the host folder, and an export from a named data file is
  // not stopped by it.
  EXPECT_EQ(run({dir_.file("empty"), dir_.file("GOOD.TK4")}).status, 1);
}

// The export's status is the check's on what it wrote: with and without the sites' facts,
// and for a specimen one reader would not load.
TEST_F(ExportMagic, SameVerdictAsTheCheckOfWhatItWrote) {
  write("QB.TK4", record("QB01A", "NRM") + record("QB01A", "A20") + record("QB01A", "T300"));
  write("NRM.TK4", record("QB01A", "NRM"));
  write("sites.csv",
        "site,location,location_type,lat,lon,geologic_classes,geologic_types,lithologies,age,"
        "age_sigma,age_unit\nQB,Quarry,Outcrop,45.2,12.5,Igneous,Lava Flow,Basalt,12,1,Ma\n"
        "NRM,Quarry,Outcrop,45.2,12.5,Igneous,Lava Flow,Basalt,12,1,Ma\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* said;  // on the export's stderr and the check's stdout
  } cases[] = {
      {"no sites", {"QB.TK4", "--volume", "10"}, 1, "8 findings"},
      {"sites", {"QB.TK4", "--volume", "10", "--sites", "sites.csv"}, 0, ""},
      {"NRM only",
       {"NRM.TK4", "--volume", "10", "--sites", "sites.csv"},
       3,
       "loads no specimen whose rows name no series"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new folder per case, because an OUTDIR that is not empty would be refused.
    std::string out = dir_.file("out" + std::to_string(++n));
    std::vector<std::string> args{out};
    // Only words with a dot are file names here; options and the volume 10 pass unchanged.
    for (const std::string& a : c.args)
      args.push_back(a.find(".") != std::string::npos ? dir_.file(a) : a);
    Outcome e = run(args);
    EXPECT_EQ(e.status, c.status) << c.what << ": " << e.err;
    std::ostringstream checkOut, checkErr;
    // Checks the very folder just written and must return the export's own status, so a change to
    // either command's verdict shows up here.
    EXPECT_EQ(runCheckCommand({"--magic", out}, checkOut, checkErr), c.status)
        << c.what << ": " << checkOut.str();
    EXPECT_NE(e.err.find(c.said), std::string::npos) << c.what << ": " << e.err;
    EXPECT_NE(checkOut.str().find(c.said), std::string::npos) << c.what << ": " << checkOut.str();
  }
}

TEST_F(ExportMagic, HelpOnStdout) {
  Outcome o = run({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Usage: tarvo export magic OUTDIR"), std::string::npos);
}

// What each refusal of the command line says; with the help text or not.
TEST_F(ExportMagic, UsageMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool help;
  } cases[] = {
      {{"--volume=1"}, "unknown option --volume=1", true},
      {{"out", "-x"}, "unknown option -x", true},
      {{"out", "--volume"}, "--volume needs a value", false},
      {{"out", "--sites", ""}, "--sites needs a value", false},
      {{""}, "an empty name", false},
      {{"--", ""}, "an empty name", false},
      {{"--"}, "no OUTDIR given", true},
      {{"out", "--site-chars", "x"}, "--site-chars takes a count of characters, not \"x\"", false},
      {{"out", "--site-delimiter", "ab"}, "--site-delimiter takes one character", false},
      {{"out", "--volume", "-1"}, "--volume takes a volume in ccm above 0", false},
      {{"out", "--volume", "0", "--bogus"}, "--volume takes a volume in ccm above 0", false},
      {{"out", "--bogus", "--volume", "0"}, "unknown option --bogus", true},
  };
  // Arguments are read left to right and the first error is the one reported, as the two cases
  // with both `--bogus` and a zero volume show. The whole of `err` is compared, so a bad value
  // must not print the help text. Paths are not moved into the temporary folder here, so a new
  // case has to be one that the command line check refuses.
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2) << c.err;
    EXPECT_EQ(o.err, "tarvo export magic: " + c.err + "\n" + (c.help ? exportMagicHelpText() : ""));
  }
  // A request for help wins even after an unknown option, and goes to stdout.
  EXPECT_EQ(run({"--bogus", "-h"}).out, exportMagicHelpText());
}

}  // namespace
}  // namespace tarvo
