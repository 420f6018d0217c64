// What programs that read MagIC contributions need beyond the data model, as measured on
// each: a contribution the model finds valid can still be refused or misread there.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "magic/contribution.h"
#include "magic/magic_validator.h"

namespace tarvo {

// The consumer named in every warning's reason, with the version its needs were measured on.
inline constexpr const char* kMagicConsumer = "Paleomagnetism.org 2.6.0";

// Each thing of the contribution a named consumer refuses or misreads, in table order; each
// kind at most once per specimen. `why` starts with the consumer's name, or with "the data
// model" for what no value the model allows can say, and so no reader can read.
std::vector<MagicFinding> magicConsumerWarnings(const MagicContribution& c);

// The same for a contribution written as it is made: what it keeps is a few bytes per
// specimen of the measurements.
class MagicConsumerWatch {
 public:
  // The contribution table's data_model_version (nullopt: no row), whether a locations
  // table is held.
  void contribution(const std::optional<std::string>& version, bool locations);
  void specimenColumns(const std::vector<std::string>& columns);     // the header
  void specimen(const std::vector<std::string>& fields);             // the next row
  void measurementColumns(const std::vector<std::string>& columns);  // the header
  void measurement(const std::vector<std::string>& fields);          // the next row
  std::vector<MagicFinding> finish();                                // every warning

 private:
  struct Specimen {
    int firstRow = 0;
    bool withSeries = false;
    unsigned char warned = 0;  // a bit per kind of warning given
  };
  std::vector<MagicFinding> out_;
  int specimenCol_ = -1, codesCol_ = -1, tempCol_ = -1, row_ = 0;
  int fitNameCol_ = -1, fitCodesCol_ = -1, fitTypeCol_ = -1, fitUnitCol_ = -1, fitRow_ = 0;
  std::set<std::string> unplacedFits_;  // specimens warned of a fit with no step range
  std::unordered_map<std::string, Specimen> specimens_;
  std::vector<const std::string*> order_;  // keys of specimens_, in the order first seen
};

}  // namespace tarvo
