// What programs that read MagIC contributions need beyond the data model, as measured on
// each: a contribution the model finds valid can still be refused or misread there.
#pragma once

#include <vector>

#include "magic/contribution.h"
#include "magic/magic_validator.h"

namespace tarvo {

// The consumer named in every warning's reason, with the version its needs were measured on.
inline constexpr const char* kMagicConsumer = "Paleomagnetism.org 2.6.0";

// Each thing of the contribution a named consumer refuses or misreads, in table order; each
// kind at most once per specimen. `why` starts with the consumer's name.
std::vector<MagicFinding> magicConsumerWarnings(const MagicContribution& c);

}  // namespace tarvo
