// Stand-in until the geological-file screens land: every name is "not found", so the
// specimen entry goes on to ask for the angles.
#include "files/geological_lookup.h"

namespace tarvo {

bool lookupSpecimen(RunState& st, const std::string&) {
  Console& c = *st.console;
  c.printLine();
  c.printLine("### Record not found");
  c.beep();
  st.tectonic = TectonicCorrection::Full;
  return false;
}

}  // namespace tarvo
