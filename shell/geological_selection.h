// Choosing the geological file at start-up: the listing of its directory, the name and
// path questions, and the check of the file's orientation parameters against the
// configuration, which the file overrides.
#pragma once

#include <array>

#include "state/run_state.h"

namespace tarvo {

// Way 1 of the input-way question, starting from st.files().geological().geologicalPath. Returns
// with the file open read-only in st.files().geological().fd and st.files().geologicalFileInUse()
// set, or ends the program (without saving) when the operator exits or the file's parameters are
// illegal.
void selectGeologicalFile(RunState& st);

// Compares the file's P1-P4 with the configuration's entered parameters. Equal: the file
// is in use at once. Different: warns, takes the file's values, and either ends the
// program (illegal values, or "E") or saves the configuration ("C") and puts the file in use.
void checkGeologicalHeader(RunState& st, const std::array<float, 4>& fileParams);

// Makes selectGeologicalFile the selection the input-way question runs for way 1.
void installGeologicalSelection();

}  // namespace tarvo
