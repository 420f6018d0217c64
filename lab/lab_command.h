// `tarvo lab init URL` and `tarvo lab push [URL]`: the lab's database made ready, and this
// folder's journal sent to it. docs/LAB.md.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo {

// `args` are the words after "lab". What was done goes to `out`, messages to `err`. The
// status: 0 done (every row of the journal is in the lab), 1 it failed (the server down or
// refusing, the journal not to be had), 2 bad usage (a password on the command line).
int runLabCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                  std::ostream& out, std::ostream& err);

std::string labUsageText();

// Where the program's own follower (tarvo lab push --follow) writes what it did.
inline constexpr const char* kLabLogFileName = "TARVOLAB.LOG";

}  // namespace tarvo
