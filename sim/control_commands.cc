/*
 * Turns one typed line into a change to the simulated instrument and a status line in answer.
 * runControlCommand splits the line at blanks, tries the command words in turn, checks the
 * arguments and then calls the model; faults and holder changes have helpers of their own.
 * Arguments are checked before the model is touched, so a refused line leaves it as it was. Work
 * on the terminal itself, and ending the program, is left to the caller, who is asked for it
 * through the result's line and quit fields.
 */
#include "sim/control_commands.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

namespace tarvo {

namespace {

std::optional<float> number(const std::string& word) {
  char* end = nullptr;
  float v = std::strtof(word.c_str(), &end);
  // strtof stops at the first character it cannot use, so end must have reached the terminator:
  // "1.5" gives 1.5, "1.5x" nothing. An empty word would pass that check as 0, hence its own test.
  // The finite test refuses "nan", "inf" and overflow such as 1e50, which strtof returns as
  // infinity.
  if (word.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> whole(const std::string& word) {
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // The bounds also catch overflow, where strtol returns the largest or smallest long, and they
  // keep the cast to int exact. "20" gives 20; "-1", "20.5" and "100001" give nothing.
  if (word.empty() || *end != '\0' || v < 0 || v > 100000) return std::nullopt;
  return static_cast<int>(v);
}

// Reads `count` numbers from words[1..], and an optional volume after them.
std::optional<std::vector<float>> numbers(const std::vector<std::string>& words, int count) {
  // The command word itself is words[0], hence the +1: with count 3, four words carry no volume
  // and five carry one.
  if (static_cast<int>(words.size()) != count + 1 && static_cast<int>(words.size()) != count + 2)
    return std::nullopt;
  std::vector<float> values;
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto v = number(words[i]);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  // Only the optional volume must be above 0; the components before it may be negative or 0.
  // "specimen 1 2 3 0" gives four values with 0 last and is refused.
  if (static_cast<int>(values.size()) == count + 1 && values.back() <= 0) return std::nullopt;
  return values;
}

ControlResult ok(const std::string& text) {
  return {"ok " + text};
}
ControlResult error(const std::string& text) {
  return {"error " + text};
}

// volumeIndex is where the optional volume would stand in v. If v is too short to hold it, the
// model's configured volume is used. The answer is describe(), so the sender sees the resulting
// state.
ControlResult placeVector(InstrumentModel& model, SimVector m, const std::vector<float>& v,
                          std::size_t volumeIndex) {
  float volume = v.size() > volumeIndex ? v[volumeIndex] : model.options().volume;
  model.placeSpecimen(m.x, m.y, m.z, volume);
  return ok(model.describe());
}

// One-shot faults come from the table; the others have branches of their own. Each branch tests
// the word count as well as the name, so a known name with a word too many ends at the "unknown
// fault" answer.
ControlResult fault(InstrumentModel& model, const std::vector<std::string>& w) {
  if (w.size() < 2) return error("fault needs a name; try help");
  const std::string& name = w[1];
  struct Named {
    const char* name;
    Fault fault;
  };
  static const Named oneShot[] = {{"no-reply", Fault::NoReply},
                                  {"failed", Fault::FailedReply},
                                  {"error", Fault::InstrumentError},
                                  {"malformed", Fault::MalformedLine},
                                  {"not-g", Fault::NotG},
                                  {"no-cr", Fault::NoCarriageReturn}};
  for (const Named& n : oneShot) {
    if (name == n.name && w.size() == 2) {
      model.injectFault(n.fault);
      return ok("fault " + name + " on the next reply");
    }
  }
  if (name == "noise" && w.size() <= 3) {
    // Without a third word the count is 8. whole() accepts 0, so 0 has to be refused here; the
    // empty optional is tested first because *count must not be read then.
    auto count = w.size() == 3 ? whole(w[2]) : std::optional<int>(8);
    if (!count || *count == 0) return error("noise needs a byte count above 0");
    model.injectFault(Fault::LineNoise, *count);
    return ok("fault noise, " + std::to_string(*count) + " bytes");
  }
  if (name == "slow" && w.size() == 3) {
    auto ms = whole(w[2]);
    if (!ms) return error("slow needs milliseconds (0 ends it)");
    model.injectFault(Fault::SlowBytes, *ms);
    return ok(*ms == 0 ? std::string("bytes at line speed again")
                       : "fault slow, a byte every " + std::to_string(*ms) + " ms");
  }
  if (name == "hangup" && w.size() == 2) {
    model.injectFault(Fault::HangUp);
    ControlResult r = ok("fault hangup");
    // The model only marks its line as down; the caller has to hang up the real one and learns
    // that from this field.
    r.line = ControlResult::LineAction::HangUp;
    return r;
  }
  if (name == "vanish" && w.size() == 2) {
    model.injectFault(Fault::Vanish);
    ControlResult r = ok("fault vanish, the device is gone until restore");
    r.line = ControlResult::LineAction::Vanish;
    return r;
  }
  return error("unknown fault: " + name + "; try help");
}

// Type and shape are both checked before setHolderType() runs, so "holder auto ball" changes
// nothing. Without a shape word the present shape stays.
ControlResult holder(InstrumentModel& model, const std::vector<std::string>& w) {
  if (w.size() < 2 || w.size() > 3) return error("holder manual|semiauto|auto [cylinder|cube]");
  HolderType type;
  if (w[1] == "manual") {
    type = HolderType::Manual;
  } else if (w[1] == "semiauto") {
    type = HolderType::SemiAuto;
  } else if (w[1] == "auto") {
    type = HolderType::Auto;
  } else {
    return error("unknown holder: " + w[1]);
  }
  SpecimenShape shape = model.options().shape;
  if (w.size() == 3) {
    if (w[2] == "cylinder") {
      shape = SpecimenShape::Cylinder;
    } else if (w[2] == "cube") {
      shape = SpecimenShape::Cube;
    } else {
      return error("unknown shape: " + w[2]);
    }
  }
  model.setHolderType(type, shape);
  return ok(model.describe());
}

}  // namespace

ControlResult runControlCommand(InstrumentModel& model, const std::string& line,
                                SpecimenCatalogue* shelf) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  // Extraction with >> skips blanks, so no word is empty and w[0][0] exists once w has a word.
  // Blanks before the # do not matter for the same reason.
  if (w.empty() || w[0][0] == '#') return {};
  const std::string& c = w[0];

  if (c == "specimen") {
    auto v = numbers(w, 3);
    if (!v) return error("specimen X Y Z [VOLUME]: A/m, ccm above 0");
    return placeVector(model, {(*v)[0], (*v)[1], (*v)[2]}, *v, 3);
  }
  if (c == "polar") {
    auto v = numbers(w, 3);
    if (!v) return error("polar MODULUS DEC INC [VOLUME]: A/m, degrees, ccm above 0");
    return placeVector(model, vectorFromDirection((*v)[0], (*v)[1], (*v)[2]), *v, 3);
  }
  // Without a shelf this test fails and the line falls through to the "unknown command" answer, as
  // does "rock" without a name.
  if (c == "rock" && w.size() >= 2 && shelf) {
    std::string note;  // the rest of the line, blanks and all ("AF 20")
    // The words are joined with one space between them: "rock A1 AF 20" gives the note "AF 20",
    // and "rock A1" an empty one.
    for (std::size_t i = 2; i < w.size(); ++i) note += (i > 2 ? " " : "") + w[i];
    SimVector m = shelf->specimenAt(w[1], note, model.operatorRandom());
    model.placeSpecimen(m.x, m.y, m.z, model.options().volume);
    return ok(model.describe());
  }
  if (c == "random" && w.size() == 1) {
    SimVector m = randomSpecimenVector(model.operatorRandom());
    model.placeSpecimen(m.x, m.y, m.z, model.options().volume);
    return ok(model.describe());
  }
  if (c == "empty" && w.size() == 1) {
    model.emptyHolder();
    return ok(model.describe());
  }
  if (c == "standard" && w.size() == 1) {
    model.placeStandard();
    return ok(model.describe());
  }
  if (c == "position" && w.size() == 2) {
    auto k = whole(w[1]);
    // The upper limit depends on the holder now set. setPosition() would clamp a wrong number
    // without a word, so it is refused here first.
    const int count = holderPositionCount(model.options().holderType);
    if (!k || *k < 1 || *k > count) return error("position 1.." + std::to_string(count));
    model.setPosition(*k);
    return ok(model.describe());
  }
  if (c == "holder") return holder(model, w);
  if (c == "noise" && w.size() == 2) {
    auto sigma = number(w[1]);
    if (!sigma || *sigma < 0) return error("noise SIGMA: reading units, 0 or more");
    model.setNoise(*sigma);
    return ok("noise " + w[1]);
  }
  if (c == "wobble" && w.size() >= 2 && w.size() <= 4) {
    auto k = whole(w[1]);
    const int count = holderPositionCount(model.options().holderType);
    if (!k || *k < 1 || *k > count) return error("wobble K: position 1.." + std::to_string(count));
    // Missing words take their defaults, 30 degrees and 1 reading: "wobble 3 25" means position 3,
    // 25 degrees, 1 reading.
    auto degrees = w.size() >= 3 ? number(w[2]) : std::optional<float>(30);
    if (!degrees || *degrees <= -180 || *degrees >= 180)
      return error("wobble K DEG: degrees between -180 and 180");
    auto readings = w.size() >= 4 ? whole(w[3]) : std::optional<int>(1);
    if (!readings || *readings < 1 || *readings > 99)
      return error("wobble K DEG N: 1 to 99 readings");
    model.wobbleAt(*k, *degrees, *readings);
    return ok("wobble at position " + w[1] + ", " + std::to_string(*readings) + " reading(s)");
  }
  // The two valid words are part of the condition, so "delivery sideways" is answered as an
  // unknown command.
  if (c == "delivery" && w.size() == 2 && (w[1] == "block" || w[1] == "paced")) {
    model.setBlockReplies(w[1] == "block");
    return ok(w[1] == "block" ? "each reply line in one block" : "reply bytes at line speed");
  }
  if (c == "fault") return fault(model, w);
  if (c == "restore" && w.size() == 1) {
    model.restore();
    ControlResult r = ok("device restored");
    r.line = ControlResult::LineAction::Restore;
    return r;
  }
  if (c == "clear" && w.size() == 1) {
    model.clearFaults();
    return ok("pending faults cleared");
  }
  if (c == "status" && w.size() == 1) return ok(model.describe());
  if (c == "help" && w.size() == 1) {
    // Kept free of line breaks, since each command is answered by one status line;
    // controlCommandHelp() has the long form.
    return ok(
        "specimen X Y Z [V] | polar M D I [V] | rock NAME [NOTE] | random | empty | standard | "
        "position K | holder TYPE [SHAPE] | noise SIGMA | wobble K [DEG] [N] | delivery "
        "block|paced | fault NAME [N] | "
        "restore | clear | status | quit");
  }
  if (c == "quit" && w.size() == 1) {
    ControlResult r = ok("quit");
    // Only a request: the model is left as it is.
    r.quit = true;
    return r;
  }
  return error("unknown command: " + line + "; try help");
}

// The defaults in this text (8 noise bytes, 30 degrees, 1 reading) are written out by hand and
// must be kept in step with runControlCommand() and fault().
std::string controlCommandHelp() {
  return "Control commands (one per line on standard input or the --control FIFO; each is\n"
         "answered by one line beginning \"ok\" or \"error\"; blank lines and lines starting\n"
         "with # are ignored):\n"
         "  specimen X Y Z [V]     a specimen of magnetization X Y Z A/m (specimen\n"
         "                         coordinates) and volume V ccm (default --volume)\n"
         "  polar M D I [V]        the same from modulus A/m, declination and inclination\n"
         "  rock NAME [NOTE]       the rock of that name (a new one the first time) at the\n"
         "                         demagnetization step NOTE names: NRM, A20, T350, ...\n"
         "                         (the forms every analysis program reads)\n"
         "  random                 a new random specimen\n"
         "  empty                  nothing in the holder (holder correction)\n"
         "  standard               the calibration standard in the holder\n"
         "  position K             the next measurement is taken in position K\n"
         "  holder manual|semiauto|auto [cylinder|cube]\n"
         "  noise SIGMA            Gaussian noise on each raw component, reading units\n"
         "  wobble K [DEG] [N]     the next N measurements at position K (default 1) read\n"
         "                         the pair turned DEG degrees (default 30): a noisy position\n"
         "  delivery block|paced   each reply line handed over whole once its last byte is\n"
         "                         in (as a USB adapter does), or byte by byte (default)\n"
         "  fault no-reply         the next command gets no reply\n"
         "  fault failed           the next reply carries \"#\"\n"
         "  fault error            the next measurement reports an instrument error (#E)\n"
         "  fault malformed        the next measurement reply has no \"* \"\n"
         "  fault not-g            the next measurement reply does not begin with G\n"
         "  fault no-cr            the next reply comes without its CR\n"
         "  fault noise [N]        N noise bytes on the line now (default 8)\n"
         "  fault slow MS          from now on a byte every MS ms; 0 ends it\n"
         "  fault hangup           the line hangs up; a new pseudo-terminal is served\n"
         "                         (re-pointed by --link)\n"
         "  fault vanish           the device is gone: the pseudo-terminal and the --link\n"
         "                         disappear until restore\n"
         "  restore                the device is back after vanish\n"
         "  clear                  drop pending one-shot faults and slow bytes\n"
         "  status                 what is in the holder, position and speed\n"
         "  quit                   end the simulator\n";
}

}  // namespace tarvo
