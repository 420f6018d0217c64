// The program on the simulator measures each specimen name as one rock, demagnetized to
// the step of its note, and a later run in the same folder finds the same rocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell/program.h"
#include "sim/specimen_catalogue.h"
#include "tests/measure_support.h"

namespace tarvo {
namespace {

// A data record's name, note and vector in specimen coordinates (A/m): X, Y and Z in six
// characters each from column 18 on, then their power of ten.
struct Record {
  std::string name, note;
  SimVector m;
};
std::vector<Record> records(const std::string& bytes) {
  std::vector<Record> out;
  for (std::size_t at = 0; at + 82 <= bytes.size(); at += 82) {
    std::string r = bytes.substr(at, 82);
    double scale = std::pow(10.0, std::stod(r.substr(36, 4)));
    out.push_back({r.substr(0, 10),
                   r.substr(10, 8),
                   {static_cast<float>(std::stod(r.substr(18, 6)) * scale),
                    static_cast<float>(std::stod(r.substr(24, 6)) * scale),
                    static_cast<float>(std::stod(r.substr(30, 6)) * scale)}});
  }
  return out;
}

struct SimulatedSpecimensTest : MeasureScenario {
  // Enters `name` with `note`, measures the four positions and saves.
  void measureAndSave(const std::string& name, const std::string& note) {
    reply("Specimen name (max.10 chars) : " + shownName + " ? ", name + "\r");
    shownName = name;
    reply("Demagnet. note (max.8 chars) : " + shownNote + " ? ", note + "\r");
    shownNote = note;
    reply("Azimuth of Dip, Dip  : ", "\r");
    reply("Any changes [Y/N or <CR>] ?", "N");
    pressPositions({1, 2, 3, 4, 8});
    st.menu().clear();  // as each menu cycle starts
    runRoutine();
  }
  std::string shownNote = "NRM";

  // A later program run in this folder: an instrument drawing from another seed, wired
  // afresh, so it knows no rock but what the folder keeps.
  void startAnotherRun() {
    closePort(st.link());
    SimOptions options = instrumentOptions();
    options.seed = 4711;
    instrument = InstrumentModel(options);
    openPort(st.link(), 1);
    wireSimulatedOperator(st, instrument);
  }

  // The rock the folder keeps under `name`, at `note`'s step.
  SimVector kept(const std::string& name, const std::string& note) {
    SpecimenCatalogue shelf(hostPath(kSpecimenCatalogueFileName));
    EXPECT_EQ(shelf.load(), SpecimenCatalogue::Load::Loaded);
    const CatalogueEntry* e = shelf.find(name);
    if (!e) {
      ADD_FAILURE() << name << " is not kept";
      return {};
    }
    return magnetizationAfter(e->rock, parseTreatmentStep(note));
  }

  // Within the record's two decimals.
  static void expectRecordOf(const Record& r, SimVector want) {
    double tolerance = 5e-3 * std::hypot(want.x, want.y, want.z);
    EXPECT_NEAR(r.m.x, want.x, tolerance) << r.name << r.note;
    EXPECT_NEAR(r.m.y, want.y, tolerance) << r.name << r.note;
    EXPECT_NEAR(r.m.z, want.z, tolerance) << r.name << r.note;
  }
};

TEST_F(SimulatedSpecimensTest, OneNameIsOneRockAcrossStepsAndRuns) {
  openOutputFiles();
  measureAndSave("A1", "NRM");
  measureAndSave("A1", "AF20");
  measureAndSave("B2", "NRM");
  std::vector<Record> steps = records(readFile("SITE.TK4"));
  ASSERT_EQ(steps.size(), 3u);
  SimVector nrm = kept("A1", "NRM"), af20 = kept("A1", "AF20");
  expectRecordOf(steps[0], nrm);
  expectRecordOf(steps[1], af20);
  expectRecordOf(steps[2], kept("B2", "NRM"));
  // AF20 took the soft overprint: less remanence, in another direction.
  double n0 = std::hypot(nrm.x, nrm.y, nrm.z), n20 = std::hypot(af20.x, af20.y, af20.z);
  EXPECT_LT(n20, 0.9 * n0);
  double cosine = (nrm.x * af20.x + nrm.y * af20.y + nrm.z * af20.z) / (n0 * n20);
  EXPECT_LT(cosine, std::cos(5 * 3.14159265358979323846 / 180));

  startAnotherRun();
  measureAndSave("a1", "AF40");  // names compare without regard to case
  steps = records(readFile("SITE.TK4"));
  ASSERT_EQ(steps.size(), 4u);
  expectRecordOf(steps[3], kept("A1", "AF40"));
  EXPECT_EQ(kept("A1", "NRM").x, nrm.x);  // the same rock, not a new one
}

}  // namespace
}  // namespace tarvo
