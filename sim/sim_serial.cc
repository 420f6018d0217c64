/*
 * Passes serial calls on to the shared instrument model, stamped with the clock's current time. A
 * successful open() claims the model's one line and close() gives it back, so two ports on one
 * model shut each other out.
 */
#include "sim/sim_serial.h"

#include <optional>

namespace tarvo {

bool SimSerialPort::open() {
  if (open_) return true;
  if (model_.deviceGone() || !model_.claimLine()) return false;
  model_.reconnect(clock_.now());
  open_ = true;
  return true;
}

void SimSerialPort::close() {
  // A port that is not open must leave here: releasing the line would free it under another port
  // that holds it.
  if (!open_) return;
  model_.releaseLine();
  open_ = false;
}

int SimSerialPort::bytesWaiting() {
  if (!open_ || model_.lineDown()) return -1;
  return model_.bytesDue(clock_.now());
}

ReadResult SimSerialPort::readByte() {
  ReadResult r;
  if (!open_ || model_.lineDown()) {
    r.error = true;
    return r;
  }
  if (auto b = model_.takeByte(clock_.now())) {
    r.ok = true;
    r.byte = *b;
  }
  return r;
}

int SimSerialPort::readAvailable(std::uint8_t* buffer, int max) {
  if (!open_ || model_.lineDown()) return -1;
  // One time serves the whole block, so the set of bytes that are due stays fixed while the loop
  // runs.
  const double now = clock_.now();
  int n = 0;
  while (n < max) {
    std::optional<std::uint8_t> b = model_.takeByte(now);
    if (!b) break;
    buffer[n++] = *b;
  }
  return n;
}

bool SimSerialPort::writeByte(std::uint8_t b) {
  if (!open_ || model_.lineDown()) return false;
  model_.receive(b, clock_.now());
  return true;
}

double SimSerialPort::nextArrivalTime() const {
  if (!open_) return -1;
  if (model_.lineDown()) return clock_.now();
  return model_.nextOutputTime();
}

std::unique_ptr<SerialPort> SimPortProvider::port(int number) {
  if (number != instrumentPort_) return nullptr;
  return std::make_unique<SimSerialPort>(model_, clock_);
}

}  // namespace tarvo
