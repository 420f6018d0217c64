/*
 * Builds saved steps in memory, passes them to buildMagicExport and compares the text of single
 * fields in the resulting tables with expected values. The steps come from one helper with a fixed
 * magnetization, volume and set of angles, so a test sets only the fields it is about. Facts on
 * sites are first read from CSV text and reach the export through a pointer in its options. Rows
 * are addressed by position, so the order in which steps and fits are passed in decides which
 * index a check uses.
 */
#include "magic/magic_export.h"

#include <gtest/gtest.h>

#include <cmath>

#include "magic/magic_consumers.h"
#include "magic/magic_validator.h"

namespace tarvo {
namespace {

// The note decides the treatment; the vector is the same for each step made here, so one expected
// moment, direction and spread serves for each row of a test.
SavedStep step(const std::string& name, const std::string& note) {
  SavedStep s = savedStepNamed(name, note);
  // With the default naming the site is this file's name without folder and extension, QB.
  s.dataFile = "/lab/QB.TK4";
  s.record = 1;
  s.savedAt = "2026-12-25T04:56:12.345Z";
  s.mantissa = {3, 4, 0};  // modulus 5e-3 A/m, dec 53.13, inc 0
  s.exponent = -3;
  s.precision = 100;  // the spread as large as the vector: 45 degrees
  // In cubic centimetres: the export is expected to give 10 * 1e-6 = 1e-5 m^3.
  s.volume = 10;
  s.positions = 6;
  s.oriented = true;
  // The first two angles orient the sample, the next two its bedding; `params` says how each pair
  // is to be read.
  s.angles = {120, 30, 30, 40, 0, 0};
  s.params = {12, 0, 12, 90};
  s.programVersion = "TARVO ver. 1.7";
  s.ports = {"COM1"};
  return s;
}

// The facts of one site with its location, geology and age. A function that returns a value cannot
// use the ASSERT macros, so a failed read is recorded and empty facts are returned.
MagicSiteFacts quarrySite() {
  std::vector<std::string> errors;
  std::optional<MagicSiteFacts> f = readMagicSitesCsv(
      "site,location,location_type,lat,lon,geologic_classes,geologic_types,lithologies,age,"
      "age_sigma,age_unit\r\n"
      "QB,Quarry,Outcrop,45.25,12.5,Igneous,Lava Flow,Basalt,12,1,Ma\r\n",
      magicDataModel(), &errors);
  EXPECT_TRUE(f) << (errors.empty() ? "" : errors[0]);
  return f.value_or(MagicSiteFacts{});
}

// The reference points into `e`: it must not be used after `e` is assigned again or destroyed. A
// missing table throws, which ends the test as failed instead of dereferencing null.
const MagicTable& table(const MagicExport& e, const char* name) {
  const MagicTable* t = e.contribution.table(name);
  if (!t) throw std::runtime_error(std::string("no table ") + name);
  return *t;
}

TEST(MagicExport, UnitsOfAKnownSpecimenAreTheModelsUnits) {
  const MagicDataModel& model = magicDataModel();
  const MagicTableModel& m = *model.table("measurements");
  // The conversions below are to these units; a model with other units would need others.
  EXPECT_EQ(m.column("treat_ac_field")->unit, "T");
  EXPECT_EQ(m.column("treat_temp")->unit, "K");
  EXPECT_EQ(m.column("magn_moment")->unit, "Am^2");
  EXPECT_EQ(m.column("magn_volume")->unit, "A/m");
  EXPECT_EQ(model.table("specimens")->column("volume")->unit, "m^3");

  // Two specimens, one per treatment, with the notes spelled in several ways: "AF20" and "A 5" are
  // fields in mT, "T300" and "TD350C" temperatures in Celsius.
  MagicExport e = buildMagicExport({step("S1", "NRM"), step("S1", "AF20"), step("S1", "A 5"),
                                    step("S2", "0"), step("S2", "T300"), step("S2", "TD350C")},
                                   {});
  const MagicTable& t = table(e, "measurements");
  // Stops here on a wrong count, as the loop below indexes six rows.
  ASSERT_EQ(t.rows.size(), 6u);
  // Fields are mT / 1000, so 20 gives 0.02 T; temperatures are Celsius + 273, so 300 gives 573 K.
  // An untreated step has both, field 0 and 273 K, while a treated one leaves the other
  // treatment's column empty.
  struct Want {
    const char *codes, *field, *temp;
  } want[] = {{"LT-NO:LP-DIR-AF", "0", "273"},    {"LT-AF-Z:LP-DIR-AF", "0.02", ""},
              {"LT-AF-Z:LP-DIR-AF", "0.005", ""}, {"LT-NO:LP-DIR-T", "0", "273"},
              {"LT-T-Z:LP-DIR-T", "", "573"},     {"LT-T-Z:LP-DIR-T", "", "623"}};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.field(i, "method_codes"), want[i].codes);
    EXPECT_EQ(t.field(i, "treat_ac_field"), want[i].field);
    EXPECT_EQ(t.field(i, "treat_temp"), want[i].temp);
    // The sequence runs on through the specimens: the first step of S2 is number 4.
    EXPECT_EQ(t.field(i, "sequence"), std::to_string(i + 1));
    EXPECT_EQ(t.field(i, "magn_volume"), "0.005");
    // Moment is magnetization times volume: 5e-3 A/m * 10e-6 m^3 = 5e-8 Am^2.
    EXPECT_DOUBLE_EQ(std::stod(t.field(i, "magn_moment")), 5e-3 * 10e-6);
    // The declination of (3, 4, 0) is atan2(4, 3).
    EXPECT_NEAR(std::stod(t.field(i, "dir_dec")), 53.130102, 1e-6);
    EXPECT_EQ(t.field(i, "dir_inc"), "0");
    EXPECT_NEAR(std::stod(t.field(i, "dir_csd")), 45, 1e-9);
    EXPECT_EQ(t.field(i, "meas_n_orient"), "6");
    EXPECT_EQ(t.field(i, "quality"), "g");
    EXPECT_EQ(t.field(i, "standard"), "u");
    EXPECT_EQ(t.field(i, "timestamp"), "2026-12-25T04:56:12.345Z");
    EXPECT_EQ(t.field(i, "software_packages"), "TARVO ver. 1.7");
  }
  EXPECT_EQ(t.field(1, "measurement"), "S1-2");
  // The experiment is the specimen's name and the series code of the row, here for T300.
  EXPECT_EQ(t.field(4, "experiment"), "S2-LP-DIR-T");
  const MagicTable& sp = table(e, "specimens");
  EXPECT_DOUBLE_EQ(std::stod(sp.field(0, "volume")), 1e-5);
  // The specimen's unit follows its treatment: tesla for S1, kelvin for S2.
  EXPECT_EQ(sp.field(0, "meas_step_unit"), "T");
  EXPECT_EQ(sp.field(1, "meas_step_unit"), "K");

  EXPECT_EQ(table(e, "contribution").field(0, "data_model_version"), "3.0");
}

// A specimen demagnetized by AF, then heated: each row carries its own treatment's codes
// and series (a reader taking the series from the row must not read a heated step as AF
// 0); the specimen lists both. No volume, no moment.
TEST(MagicExport, MixedAfAndThermalRowsCarryTheirOwnCodes) {
  SavedStep unknownVolume = step("S3", "T200");
  // A moment cannot be had from the magnetization without a volume, so row 4 must leave it empty
  // and not write 0.
  unknownVolume.volume.reset();
  MagicExport e = buildMagicExport(
      {step("S3", "NRM"), step("S3", "AF10"), step("S3", "A20"), step("S3", "T100"), unknownVolume},
      {});
  const MagicTable& t = table(e, "measurements");
  // The NRM step has no treatment of its own and takes the series of the treatment that follows
  // it, here AF.
  const char* codes[] = {"LT-NO:LP-DIR-AF", "LT-AF-Z:LP-DIR-AF", "LT-AF-Z:LP-DIR-AF",
                         "LT-T-Z:LP-DIR-T", "LT-T-Z:LP-DIR-T"};
  const char* experiments[] = {"S3-LP-DIR-AF", "S3-LP-DIR-AF", "S3-LP-DIR-AF", "S3-LP-DIR-T",
                               "S3-LP-DIR-T"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t.field(i, "method_codes"), codes[i]) << i;
    EXPECT_EQ(t.field(i, "experiment"), experiments[i]) << i;
  }
  // 100 + 273; the field beside it stays empty, since a 0 there would look like an AF step.
  EXPECT_EQ(t.field(3, "treat_temp"), "373");
  EXPECT_EQ(t.field(3, "treat_ac_field"), "");
  EXPECT_EQ(t.field(4, "magn_moment"), "");
  EXPECT_EQ(table(e, "specimens").field(0, "method_codes"), "LP-DIR-AF:LP-DIR-T");
  // Two treatments have two units, and the column holds one, so it is left empty.
  EXPECT_EQ(table(e, "specimens").field(0, "meas_step_unit"), "");
  // Heated first, then AF: the NRM opens the thermal series.
  e = buildMagicExport({step("S4", "NRM"), step("S4", "T100"), step("S4", "A10")}, {});
  // `t` was bound to the export that has been replaced, so the table is looked up again.
  EXPECT_EQ(table(e, "measurements").field(0, "method_codes"), "LT-NO:LP-DIR-T");
}

// On a specimen both AF-demagnetized and heated, a fit within one treatment keeps its range
// in that unit; a fit across both has no unit the model allows, so it gets no range (never
// a wrong unit) and the check says so once for the specimen.
TEST(MagicExport, FitAcrossTwoTreatmentsHasNoRangeAndIsWarned) {
  // Range and unit go together: a fit across treatments is given neither, which is what the export
  // has to pass on.
  auto fit = [](const char* first, const char* last, std::optional<double> min,
                std::optional<double> max, const char* unit) {
    Interpretation i;
    i.specimen = "S3";
    i.firstNote = first;
    i.lastNote = last;
    i.stepMin = min;
    i.stepMax = max;
    i.stepUnit = unit;
    i.n = 3;
    return i;
  };
  MagicExportOptions o;
  o.interpretations = {fit("AF10", "A20", 10, 20, "mT"), fit("A20", "T200", {}, {}, ""),
                       fit("AF10", "T200", {}, {}, "")};
  MagicExport e = buildMagicExport({step("S3", "NRM"), step("S3", "AF10"), step("S3", "A20"),
                                    step("S3", "T100"), step("S3", "T200")},
                                   o);
  const MagicTable& sp = table(e, "specimens");
  // Row 0 is the specimen's own, then comes one row for each fit in the order given, so rows 2 and
  // 3 are the fits across both treatments.
  ASSERT_EQ(sp.rows.size(), 4u);
  // 10 mT / 1000 = 0.01 T.
  EXPECT_EQ(sp.field(1, "meas_step_min"), "0.01");
  EXPECT_EQ(sp.field(1, "meas_step_max"), "0.02");
  EXPECT_EQ(sp.field(1, "meas_step_unit"), "T");
  for (std::size_t r : {2u, 3u}) {
    EXPECT_EQ(sp.field(r, "meas_step_min"), "") << r;
    EXPECT_EQ(sp.field(r, "meas_step_unit"), "") << r;
  }
  std::vector<MagicFinding> w = magicConsumerWarnings(e.contribution);
  // Two fits lack a range, yet one finding is expected, as both are of S3.
  ASSERT_EQ(w.size(), 1u);
  // rfind(text, 0) looks at position 0 only, so it tests for a prefix and leaves the rest of the
  // wording free.
  EXPECT_EQ(toText(w[0]).rfind("specimens row 3, meas_step_unit: the data model", 0), 0u)
      << toText(w[0]);
  EXPECT_NE(w[0].why.find("S3"), std::string::npos);
}

// The x axis under G = Rz(a) Ry(-b) Rz(c), from the angle rules written out again here.
std::array<double, 2> expectedAxis(double s1, double s2, int p1, int p2, int p3) {
  const double rad = M_PI / 180;
  // p1 and p3 are clock positions at 30 degrees an hour, counted from 6: p3 = 12 turns `a` by
  // -180. With p2 = 90 the second angle is taken from 90, so 28 becomes 62.
  double a = (s1 + (6 - p3) * 30) * rad, b = (p2 == 90 ? 90 - s2 : s2) * rad,
         c = (p1 - 6) * 30 * rad;
  // These are the first column of G. For P 12 0 12 and angles 137, 28: a = -43, b = 28, c = 180,
  // which gives (-0.646, 0.602, -0.469), that is azimuth 137 and dip -28.
  double x = std::cos(a) * std::cos(b) * std::cos(c) - std::sin(a) * std::sin(c);
  double y = std::sin(a) * std::cos(b) * std::cos(c) + std::cos(a) * std::sin(c);
  double z = std::sin(b) * std::cos(c);
  // atan2 returns -180 to 180; negative azimuths are moved up by 360 to compare with the exported
  // ones.
  double az = std::atan2(y, x) / rad;
  return {az < 0 ? az + 360 : az, std::atan2(z, std::hypot(x, y)) / rad};
}

// Goes through each combination of four, two, four and two settings and compares the exported axis
// with the one computed independently by expectedAxis.
TEST(MagicExport, SampleAxisAndBeddingForEveryOrientationConvention) {
  int cases = 0;
  for (int p1 : {12, 3, 6, 9})
    for (int p2 : {0, 90})
      for (int p3 : {12, 3, 6, 9})
        for (int p4 : {0, 90}) {
          SCOPED_TRACE(testing::Message() << "P " << p1 << " " << p2 << " " << p3 << " " << p4);
          SavedStep s = step("S1", "NRM");
          // The sample's two angles and the bedding's two all differ, so a mix-up between them
          // shows.
          s.angles = {137, 28, 300, 35, 0, 0};
          s.params = {double(p1), double(p2), double(p3), double(p4)};
          MagicExport e = buildMagicExport({s}, {});
          const MagicTable& t = table(e, "samples");
          std::array<double, 2> want = expectedAxis(137, 28, p1, p2, p3);
          double az = std::stod(t.field(0, "azimuth"));
          // Azimuths are compared around the circle: 359.995 and 0.001 differ by 359.994 as
          // numbers, but 360 - 359.994 = 0.006 is the real distance.
          double d = std::fmod(std::fabs(az - want[0]), 360);
          EXPECT_LT(std::min(d, 360 - d), 0.011) << az << " vs " << want[0];
          EXPECT_NEAR(std::stod(t.field(0, "dip")), want[1], 0.011);
          // With p4 = 90 the third angle is a strike and the dip direction lies 90 further: 300 +
          // 90 = 390, that is 30. With 0 it is the dip direction itself.
          EXPECT_EQ(t.field(0, "bed_dip_direction"), p4 == 90 ? "30" : "300");
          EXPECT_EQ(t.field(0, "bed_dip"), "35");
          EXPECT_EQ(t.field(0, "method_codes"), "SO-MAG");
          ++cases;
        }
  // 4 * 2 * 4 * 2; guards against a loop that silently runs over fewer cases.
  EXPECT_EQ(cases, 64);

  // Not oriented: no axis, no bedding, and the orientation is said to be unknown.
  SavedStep loose = step("S1", "NRM");
  // The angles and params stay set, so the empty fields below come from this flag alone.
  loose.oriented = false;
  MagicExport e = buildMagicExport({loose}, {});
  const MagicTable& t = table(e, "samples");
  EXPECT_EQ(t.field(0, "azimuth"), "");
  EXPECT_EQ(t.field(0, "bed_dip"), "");
  EXPECT_EQ(t.field(0, "method_codes"), "SO-NO");
}

TEST(MagicExport, NamingConventions) {
  // The naming holds the characters cut from the specimen's end to get the sample, those cut from
  // the sample's end to get the site (-1 takes the data file's name), and a delimiter. With {1, 2,
  // 0}, QB01A gives sample QB01 and site QB.
  struct Case {
    MagicNaming naming;
    const char *specimen, *sample, *site;
  } cases[] = {
      {{}, "QB01A", "QB01A", "QB"},              // defaults: sample = specimen, site = file
      {{1, -1, 0}, "QB01A", "QB01", "QB"},       // drop the specimen letter
      {{1, 2, 0}, "QB01A", "QB01", "QB"},        // and the sample number
      {{0, 0, '-'}, "QB-01A", "QB-01A", "QB"},   // site up to the delimiter
      {{0, 0, '-'}, "QB01A", "QB01A", "QB01A"},  // no delimiter: the whole name
      {{9, -1, 0}, "S1", "S1", "QB"},            // too short to cut: kept whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.specimen);
    std::string sample = sampleOf(c.specimen, c.naming);
    EXPECT_EQ(sample, c.sample);
    // The site is derived from the sample's name, so sampleOf has to come first.
    EXPECT_EQ(siteOf(sample, "C:/lab/QB.TK4", c.naming), c.site);
  }
  // Two specimens of one sample make one sample row.
  MagicExportOptions o;
  // Cutting one letter turns both QB01A and QB01B into QB01.
  o.naming.sampleChars = 1;
  MagicExport e = buildMagicExport({step("QB01A", "NRM"), step("QB01B", "NRM")}, o);
  EXPECT_EQ(table(e, "specimens").rows.size(), 2u);
  EXPECT_EQ(table(e, "samples").rows.size(), 1u);
  EXPECT_EQ(table(e, "sites").field(0, "site"), "QB");
}

TEST(MagicExport, SitesCsvFillsSitesLocationsAndSamples) {
  MagicSiteFacts facts = quarrySite();
  MagicExportOptions o;
  // The options keep a pointer, so `facts` must outlive the call that uses it.
  o.sites = &facts;
  // S3 is measured at its natural remanence only: a specimen still needs a method.
  MagicExport e = buildMagicExport(
      {step("S1", "NRM"), step("S1", "AF10"), step("S2", "T300"), step("S3", "NRM")}, o);
  // The message is evaluated only when the check fails, and then there is a first gap to print.
  EXPECT_TRUE(e.gaps.empty()) << e.gaps[0];
  for (const MagicFinding& f : validateMagicContribution(e.contribution))
    ADD_FAILURE() << toText(f);
  const MagicTable& sites = table(e, "sites");
  EXPECT_EQ(sites.field(0, "location"), "Quarry");
  EXPECT_EQ(sites.field(0, "lat"), "45.25");
  EXPECT_EQ(sites.field(0, "method_codes"), "SO-MAG");
  const MagicTable& loc = table(e, "locations");
  EXPECT_EQ(loc.field(0, "location_type"), "Outcrop");
  // With a single site the location's bounds are that site's own coordinates.
  EXPECT_EQ(loc.field(0, "lat_s"), "45.25");
  EXPECT_EQ(loc.field(0, "lon_e"), "12.5");
  // The age itself, 12, without its sigma of 1 taken off.
  EXPECT_EQ(loc.field(0, "age_low"), "12");
  // Geology given once for the site is carried down to its samples and specimens.
  EXPECT_EQ(table(e, "samples").field(0, "lithologies"), "Basalt");
  EXPECT_EQ(table(e, "specimens").field(0, "geologic_types"), "Lava Flow");
  // Row 2 is S3: no treatment, so the code says so and there is no unit for a range.
  EXPECT_EQ(table(e, "specimens").field(2, "method_codes"), "LP-NO");
  EXPECT_EQ(table(e, "specimens").field(2, "meas_step_unit"), "");
  EXPECT_EQ(table(e, "measurements").field(3, "method_codes"), "LT-NO:LP-NO");

  // Without it, the tables hold what is known and the empty required columns are named.
  e = buildMagicExport({step("S1", "NRM")}, {});
  // Must hold before gaps[0] is read below.
  ASSERT_FALSE(e.gaps.empty());
  for (const MagicFinding& f : validateMagicContribution(e.contribution))
    EXPECT_EQ(f.why.rfind("required", 0), 0u) << toText(f);
  EXPECT_EQ(e.gaps[0].rfind("locations: location, location_type", 0), 0u) << e.gaps[0];
  // The gap of the sites table may stand anywhere in the list; only the first entry's place is
  // checked.
  bool sitesGap = false;
  for (const std::string& g : e.gaps)
    if (g.rfind("sites: location", 0) == 0 && g.find("lat, lon") != std::string::npos)
      sitesGap = true;
  EXPECT_TRUE(sitesGap);
}

TEST(MagicExport, SitesCsvBadLinesAreNamed) {
  struct Case {
    const char *text, *error;
  } cases[] = {
      {"site,latitude\nQB,45\n",
       "line 1: \"latitude\" is no column of the sites or locations table"},
      {"location,lat\nQ,45\n", "line 1: no \"site\" column"},
      {"site,lat\nQB,95\n", "line 2: lat: 95 above max(90)"},
      {"site,lat\n\nQB,north\n", "line 3: lat: north is no number"},
      {"site,lithologies\nQB,Basalt:Cheese\n",
       "line 2: lithologies: \"Cheese\" is not in cv(\"lithology\")"},
      {"site,lat\nQB,45,12\n", "line 2: 3 fields, the header has 2"},
      {"site,lat\nQB,45\nQB,46\n", "line 3: site QB is given twice"},
      {"site,age_unit\nQB,aeons\n", "line 2: age_unit: \"aeons\" is not in cv(\"age_unit\")"},
      {"", "no header row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors;
    // One bad line refuses the whole file: no facts are returned, not even those of good lines.
    EXPECT_FALSE(readMagicSitesCsv(c.text, magicDataModel(), &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], c.error);
  }
  std::vector<std::string> errors;
  std::optional<MagicSiteFacts> f = readMagicSitesCsv(
      "site,lithologies\n\"Q,B\",\"basalt:Andesite\"\n", magicDataModel(), &errors);
  ASSERT_TRUE(f) << errors[0];
  // The quotes keep "Q,B" one field, and "basalt" matches the vocabulary in lower case.
  EXPECT_EQ(f->sites.at("Q,B").at("lithologies"), "basalt:Andesite");  // the list's case as given
}

TEST(MagicExport, UnknownStepsAreListedAndExportedOnlyWhenAllowed) {
  // A note that names no known treatment.
  SavedStep x = step("S1", "X5");
  x.savedAt.reset();
  x.record = 2;
  std::vector<SavedStep> steps = {step("S1", "NRM"), x, step("S1", "AF20")};
  MagicExport refused = buildMagicExport(steps, {});
  // Comparing the whole list also shows that NRM and AF20 are not in it.
  ASSERT_EQ(refused.unknownSteps, std::vector<std::string>{"record 2  S1  X5"});
  // A refusal gives no tables at all, not tables with the step left out.
  EXPECT_TRUE(refused.contribution.tables.empty());

  MagicExportOptions allow;
  allow.allowUnknownSteps = true;
  MagicExport e = buildMagicExport(steps, allow);
  // Allowing the step does not silence it: it is still listed.
  EXPECT_EQ(e.unknownSteps.size(), 1u);
  const MagicTable& t = table(e, "measurements");
  ASSERT_EQ(t.rows.size(), 3u);
  // The row keeps the series of the AF steps around it, but nothing says how it was treated.
  EXPECT_EQ(t.field(1, "method_codes"), "LP-DIR-AF");  // no treatment code
  EXPECT_EQ(t.field(1, "treat_ac_field"), "");
}

}  // namespace
}  // namespace tarvo
