// The start-up question of how specimen orientation data will be entered: from a
// geological file (F1), typed from the memo-book (F2) or none, non-oriented (F3).
#pragma once

#include <functional>

#include "state/run_state.h"

namespace tarvo {

// The file selection and header check that way 1 hands over to. It returns with the file
// open and st.files().geologicalFileInUse() set, or ends the program.
using GeologicalSelection = std::function<void(RunState&)>;

// Installs the selection way 1 runs. While none is installed, way 1 shows a "###" notice
// and goes on as manual input.
void setGeologicalSelection(GeologicalSelection selection);

// Asks the question, sets st.files().inputWay() (and st.files().nonOriented() for way 3), and for
// way 1 runs the geological-file selection starting from the data path.
void selectInputWay(RunState& st);

// The way a key of the question selects: 1-3 for F1-F3 or ";", "<", "=", else 0.
int inputWayOfKey(const std::string& key);

}  // namespace tarvo
