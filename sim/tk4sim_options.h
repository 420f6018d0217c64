// The command line of tk4sim.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/instrument_model.h"

namespace tarvo {

struct Tk4simOptions {
  enum class Content { Specimen, Standard, Empty };

  SimOptions sim;
  Content content = Content::Specimen;
  std::string link;     // symlink to make to the slave, or empty
  std::string log;      // log file, or empty
  std::string control;  // FIFO of control commands, or empty
  bool help = false;
};

struct Tk4simArguments {
  std::optional<Tk4simOptions> options;  // empty when the line is wrong
  std::string error;
};

// `args` without the program name. Options take "--name VALUE" or "--name=VALUE".
Tk4simArguments parseTk4simArguments(const std::vector<std::string>& args);

std::string tk4simHelp();

}  // namespace tarvo
