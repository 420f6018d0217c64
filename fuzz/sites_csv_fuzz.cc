// Any file named with `tarvo export magic --sites`: reading never faults, a refusal always
// says why, and facts that were taken go into a contribution the export builds, checks and
// writes without a fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "magic/contribution.h"
#include "magic/magic_export.h"
#include "magic/magic_validator.h"

using namespace tarvo;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Steps of the sites the seeds name, and one of a site no file names.
std::vector<SavedStep> steps() {
  std::vector<SavedStep> out;
  const char* names[] = {"QB01A", "QB02A", "LV11B", "X"};
  for (const char* name : names) {
    SavedStep s = savedStepNamed(name, "AF20");
    s.dataFile = "QB.TK4";
    s.record = 1;
    s.mantissa = {1, -2, 0.5};
    s.exponent = -3;
    s.precision = 1.5;
    s.volume = 10.0;
    s.positions = 4;
    s.oriented = true;
    s.angles = {210, 45, 30, 40, 0, 0};
    s.params = {12, 0, 12, 90};
    s.programVersion = "TARVO ver. 1.7";
    out.push_back(s);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> errors;
  std::optional<MagicSiteFacts> facts = readMagicSitesCsv(text, magicDataModel(), &errors);
  require(facts.has_value() == errors.empty());
  if (!facts) return 0;
  for (const auto& [site, row] : facts->sites) {
    require(!site.empty());
    require(row.size() <= facts->columns.size());
  }

  static const std::vector<SavedStep> all = steps();
  for (int chars : {-1, 2}) {
    MagicExportOptions options;
    options.naming.sampleChars = 1;
    options.naming.siteChars = chars;
    options.sites = &*facts;
    MagicExport built = buildMagicExport(all, options);
    validateMagicContribution(built.contribution);
    for (const MagicTable& t : built.contribution.tables) writeMagicTable(t);
    writeMagicUpload(built.contribution);
  }
  return 0;
}
