// Any ZUZOR4.CFG a user or a damaged disk can leave: loading never faults, a load reports
// Ok only with the corrections applied, and what the program then writes reads back to the
// very same file from the second save on. (The first save may still move a value: a
// stored -0.3 is written " -0", as a template shows a negative value rounding to zero,
// and reads back as 0.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/config_file.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarvo::InstrumentConfig cfg;
  bool holderReady = false;
  tarvo::ConfigLoadStatus status = tarvo::parseConfiguration(text, cfg, holderReady);

  // What a save after this load writes, whatever the load said.
  std::string written = tarvo::formatConfiguration(cfg);
  require(!written.empty());
  if (status != tarvo::ConfigLoadStatus::Ok) return 0;

  require(cfg.serialPort == 1 || cfg.serialPort == 2);
  require(cfg.holderType >= 0 && cfg.holderType <= 2);
  require(holderReady == (cfg.holderType == 1));

  tarvo::InstrumentConfig again;
  bool readyAgain = false;
  require(tarvo::parseConfiguration(written, again, readyAgain) == tarvo::ConfigLoadStatus::Ok);
  std::string second = tarvo::formatConfiguration(again);
  tarvo::InstrumentConfig third;
  require(tarvo::parseConfiguration(second, third, readyAgain) == tarvo::ConfigLoadStatus::Ok);
  require(tarvo::formatConfiguration(third) == second);
  return 0;
}
