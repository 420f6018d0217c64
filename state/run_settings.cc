#include "state/run_settings.h"

namespace tarvo {

void RunSettings::cycleTectonicCorrection() {
  switch (tectonic_) {
    case TectonicCorrection::None:
      tectonic_ = TectonicCorrection::Tilt;
      break;
    case TectonicCorrection::Tilt:
      tectonic_ = TectonicCorrection::Full;
      break;
    case TectonicCorrection::Full:
      tectonic_ = TectonicCorrection::None;
      break;
  }
}

}  // namespace tarvo
