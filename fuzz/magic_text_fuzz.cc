// Any file named with `tarvo check --magic`: reading never faults, a refusal says why, every
// row read has a field for each column, and the validator takes whatever was read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "magic/contribution.h"
#include "magic/magic_consumers.h"
#include "magic/magic_validator.h"

using namespace tarvo;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  std::optional<MagicContribution> c = readMagicText(text, &why);
  require(c.has_value() == why.empty());
  if (!c) return 0;
  require(!c->tables.empty());
  for (const MagicTable& t : c->tables)
    for (const auto& row : t.rows) require(row.size() == t.columns.size());
  for (const MagicFinding& f : validateMagicContribution(*c)) require(!toText(f).empty());
  for (const MagicFinding& f : magicConsumerWarnings(*c)) require(!toText(f).empty());

  writeMagicUpload(*c);
  return 0;
}
