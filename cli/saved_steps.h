// The journal's saved results as plot steps: built from X, Y, Z and what each specimen was
// measured under exactly as from its data-file record, at full precision.
#pragma once

#include "journal/journal.h"
#include "plot/specimen_steps.h"

namespace tarvo {

SpecimenStep stepOfSavedResult(const SavedResult& saved);

}  // namespace tarvo
