#include "sim/specimen_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/temp_dir.h"

namespace tarvo {
namespace {

double modulus(SimVector v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

double angleDegrees(SimVector a, SimVector b) {
  double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (modulus(a) * modulus(b));
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / 3.14159265358979323846;
}

void expectNear(SimVector got, SimVector want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A soft component along x and a hard one, twice as strong, along z.
SimulatedRock knownRock() {
  SimulatedRock rock;
  rock.components[0] = {{1, 0, 0}, 10, 2, 250, 20};
  rock.components[1] = {{0, 0, 2}, 40, 8, 540, 12};
  return rock;
}

TEST(SimulatedRock, RemainingFractionsFallMonotonicallyFromAllToNothing) {
  std::mt19937 rng(7);
  for (int n = 0; n < 20; ++n) {
    SimulatedRock rock = randomRock(rng);
    for (const RockComponent& c : rock.components) {
      EXPECT_DOUBLE_EQ(fieldRemaining(c, 0), 1);
      EXPECT_DOUBLE_EQ(heatingRemaining(c, kRoomTemperature), 1);
      EXPECT_EQ(heatingRemaining(c, kCuriePoint), 0);
      EXPECT_LT(fieldRemaining(c, 300), 1e-3);
      for (double b = 0; b < 300; b += 0.5)
        ASSERT_LE(fieldRemaining(c, b + 0.5), fieldRemaining(c, b)) << b;
      for (double t = kRoomTemperature; t < 600; t += 1)
        ASSERT_LE(heatingRemaining(c, t + 1), heatingRemaining(c, t)) << t;
    }
    // A soft overprint and a hard component, in directions far apart, of comparable size.
    const RockComponent& soft = rock.components[0];
    const RockComponent& hard = rock.components[1];
    EXPECT_LT(fieldRemaining(soft, 20), 0.2);
    EXPECT_GT(fieldRemaining(hard, 20), 0.8);
    EXPECT_LT(heatingRemaining(soft, 400), 0.01);
    EXPECT_GT(heatingRemaining(hard, 400), 0.99);
    EXPECT_GE(angleDegrees(soft.moment, hard.moment), 39.9);
    EXPECT_LE(angleDegrees(soft.moment, hard.moment), 120.1);
    double ratio = modulus(soft.moment) / modulus(hard.moment);
    EXPECT_GT(ratio, 0.59);
    EXPECT_LT(ratio, 1.51);
  }
}

TEST(SimulatedRock, EachStepLeavesEachComponentsRemainingPart) {
  struct Case {
    TreatmentStep step;
    SimVector want;
  };
  const Case cases[] = {
      {{Treatment::None, 0}, {1, 0, 2}},
      {{Treatment::Unknown, 0}, {1, 0, 2}},
      {{Treatment::AlternatingField, 10}, {0.503369f, 0, 1.967212f}},
      {{Treatment::AlternatingField, 20}, {0.006738f, 0, 1.860737f}},
      {{Treatment::AlternatingField, 400}, {0, 0, 0}},
      {{Treatment::Thermal, 300}, {0.075859f, 0, 2.0f}},
      {{Treatment::Thermal, 560}, {0, 0, 0.257725f}},
      {{Treatment::Thermal, 700}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    expectNear(magnetizationAfter(knownRock(), c.step), c.want, 1e-5,
               describeTreatment(c.step, "?"));
  }
}

TEST(SpecimenCatalogue, ANameIsOneRockDemagnetizedToEachNotesStep) {
  SpecimenCatalogue shelf;
  std::mt19937 rng(3);
  SimVector nrm = shelf.specimenAt("A1", "NRM", rng);
  const SimulatedRock rock = shelf.find("A1")->rock;
  SimVector sum{rock.components[0].moment.x + rock.components[1].moment.x,
                rock.components[0].moment.y + rock.components[1].moment.y,
                rock.components[0].moment.z + rock.components[1].moment.z};
  expectNear(nrm, sum, 1e-7, "NRM");
  SimVector af10 = shelf.specimenAt(" a1 ", "AF10", rng);  // as the program compares names
  SimVector af20 = shelf.specimenAt("A1", "AF 20 mT", rng);
  expectNear(af10, magnetizationAfter(rock, {Treatment::AlternatingField, 10}), 0, "AF10");
  expectNear(af20, magnetizationAfter(rock, {Treatment::AlternatingField, 20}), 0, "AF20");
  EXPECT_LT(modulus(af20), modulus(af10));
  // The overprint gone, what is left points along the hard component.
  EXPECT_LT(angleDegrees(af20, rock.components[1].moment),
            angleDegrees(nrm, rock.components[1].moment));
  // A note that names no step: the specimen as its last known step left it.
  expectNear(shelf.specimenAt("A1", "REPEAT", rng), af20, 0, "REPEAT after AF20");
  // Each step is a state, not a history: NRM again is the whole remanence.
  expectNear(shelf.specimenAt("A1", "NRM", rng), nrm, 0, "NRM again");
  EXPECT_EQ(shelf.size(), 1u);

  SimVector other = shelf.specimenAt("B2", "", rng);  // a new name, no step yet: its NRM
  EXPECT_EQ(shelf.size(), 2u);
  EXPECT_GT(angleDegrees(other, nrm) + std::abs(modulus(other) - modulus(nrm)), 1e-3);
  expectNear(other, magnetizationAfter(shelf.find("b2")->rock, {Treatment::None, 0}), 0, "B2");
}

struct CatalogueFile : ::testing::Test {
  TempDir tmp{"tarvo-catalogue"};
  std::string path = (tmp.path() / kSpecimenCatalogueFileName).string();
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
};

TEST_F(CatalogueFile, RocksAndLastStepsLastFromRunToRun) {
  std::mt19937 rng(11);
  SimVector a1, b2;
  {
    SpecimenCatalogue shelf(path);
    EXPECT_EQ(shelf.load(), SpecimenCatalogue::Load::Fresh);
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing written until a specimen comes
    a1 = shelf.specimenAt("A1", "AF20", rng);
    b2 = shelf.specimenAt("B 2", "T350", rng);
    EXPECT_TRUE(shelf.lastWriteOk());
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  SpecimenCatalogue again(path);
  ASSERT_EQ(again.load(), SpecimenCatalogue::Load::Loaded) << read();
  EXPECT_EQ(again.size(), 2u);
  std::mt19937 other(99);  // a new run's random source draws no new rock for a known name
  expectNear(again.specimenAt("a1", "?", other), a1, 0, "A1 at its last step");
  expectNear(again.specimenAt("B 2", "T350", other), b2, 0, "B 2");
  EXPECT_EQ(again.size(), 2u);
}

TEST_F(CatalogueFile, ADamagedFileStartsAFreshShelfThatReplacesIt) {
  std::string good;
  {
    SpecimenCatalogue shelf(path);
    std::mt19937 rng(5);
    shelf.specimenAt("A1", "AF5", rng);
    good = read();
  }
  std::string line = good.substr(good.find('\n') + 1);
  std::string header = good.substr(0, good.find('\n') + 1);
  const std::string damaged[] = {
      "",
      "garbage\n",
      good.substr(0, good.size() - 5),                      // cut short in its last line
      header + "A1\t1 2 3\tN\n",                            // too few numbers
      header + line + line,                                 // a name twice
      header + "a1" + line.substr(2),                       // a name not in its kept form
      header + line.substr(0, line.rfind('\t')) + "\tX\n",  // no step
      header + line.substr(0, line.find(' ')) + " nan" +
          line.substr(line.find(' ', line.find(' ') + 1)),
      std::string("\x00\xff\n", 3),
  };
  for (const std::string& text : damaged) {
    write(text);
    SpecimenCatalogue shelf(path);
    EXPECT_EQ(shelf.load(), SpecimenCatalogue::Load::Damaged) << text;
    EXPECT_EQ(shelf.size(), 0u);
    std::mt19937 rng(6);
    shelf.specimenAt("C3", "NRM", rng);
    SpecimenCatalogue reread(path);
    EXPECT_EQ(reread.load(), SpecimenCatalogue::Load::Loaded) << text;
    EXPECT_EQ(reread.size(), 1u);
  }
  // A folder where the file would be: nothing to read, nothing written, the run goes on.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  SpecimenCatalogue shelf(path);
  EXPECT_EQ(shelf.load(), SpecimenCatalogue::Load::Damaged);
  std::mt19937 rng(6);
  SimVector m = shelf.specimenAt("C3", "AF10", rng);
  EXPECT_GT(modulus(m), 0);
  EXPECT_FALSE(shelf.lastWriteOk());
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
}  // namespace tarvo
