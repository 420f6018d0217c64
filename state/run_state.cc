/*
 * Holds the steps that touch two parts of the run state at once, so neither part has to know the
 * other.
 */
#include "state/run_state.h"

namespace tarvo {

void openSpecimen(MeasuredSpecimen& specimen, MenuRequests& menu) {
  specimen.open();
  menu.withdrawResultComplete();
}

const DeviceReply& awaitSeriesReply(InstrumentLink& link, MeasuredSpecimen& specimen) {
  const DeviceReply& reply = awaitReply(link, specimen.repeat().count);
  if (reply.seriesEnd) specimen.stopRepetitionSeries();
  return reply;
}

}  // namespace tarvo
