/*
 * Turns tk4sim's argument list into checked settings for the simulator and builds the help text
 * that describes them. parseOptions first splits the line into name and value pairs against a
 * table of known names. The loop then converts each value, applies it on top of the defaults and
 * stops at the first one it rejects. Settings are applied in the order given, so a repeated option
 * keeps its last value. A fault that parseOptions found is reported only after the pairs it
 * returned have passed, and the caller gets either a full set of options or an error message.
 */
#include "sim/tk4sim_options.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/command_line.h"
#include "sim/control_commands.h"

namespace tarvo {

namespace {

// Accepts text only when strtof consumes all of it: "2.5" passes, "2.5mT" stops at the 'm' and
// fails. Empty text needs its own test, since strtof then leaves `end` on the terminating zero and
// returns 0, which looks like a number read. isfinite refuses "nan", "inf" and an overflowing
// "1e50". `out` is written only on success.
bool toFloat(const std::string& text, float& out) {
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// "A,B[,C]" into exactly `count` numbers.
bool toFloats(const std::string& text, std::size_t count, std::vector<float>& out) {
  out.clear();
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    float v;
    // An empty field between commas fails here, so "1,,3" is refused rather than read as 1,0,3.
    if (!toFloat(part, v)) return false;
    out.push_back(v);
  }
  // Both "1,2" and "1,2,3,4" fail where three numbers are wanted, so a caller may index v[0] to
  // v[count - 1] once this has returned true, and not before.
  return out.size() == count;
}

}  // namespace

Tk4simArguments parseTk4simArguments(const std::vector<std::string>& args) {
  Tk4simOptions o;
  // A reference into `o`, so what the branches below write through it is part of the result
  // returned at the end.
  SimOptions& s = o.sim;
  // `true` marks an option that takes a value. A name added here also needs a branch in the loop
  // below; without one it would be accepted and have no effect.
  ParsedOptions parsed = parseOptions(args, {{"--help"},
                                             {"-h"},
                                             {"--specimen", true},
                                             {"--polar", true},
                                             {"--volume", true},
                                             {"--content", true},
                                             {"--holder", true},
                                             {"--shape", true},
                                             {"--holder-remanence", true},
                                             {"--holder-p1", true},
                                             {"--holder-p2", true},
                                             {"--holder-p3", true},
                                             {"--standard", true},
                                             {"--gain-high", true},
                                             {"--gain-low", true},
                                             {"--phase-high", true},
                                             {"--phase-low", true},
                                             {"--noise", true},
                                             {"--seed", true},
                                             {"--time-scale", true},
                                             {"--log", true},
                                             {"--link", true},
                                             {"--control", true}});
  // The options before a fault in the line are judged first, as they come.
  for (const GivenOption& given : parsed.options) {
    const std::string& name = given.name;
    const std::string& value = given.value;
    // Returning bad(...) ends the parse without options, so nothing applied so far reaches the
    // caller. The message leads with the option's name, as in "--volume: needs a volume above 0
    // (ccm)".
    auto bad = [&](const std::string& why) {
      return Tk4simArguments{std::nullopt, name + ": " + why};
    };
    if (name == "--help" || name == "-h") {
      // Only noted, so the rest of the line is still checked: "--help --volume 0" gives the
      // volume's error, not the help text.
      o.help = true;
      continue;
    }
    std::vector<float> v;
    float f = 0;
    if (name == "--specimen") {
      if (!toFloats(value, 3, v)) return bad("needs X,Y,Z in A/m");
      s.specimen = {v[0], v[1], v[2]};
      // Giving a magnetization also puts the specimen in the holder, and the last option to set
      // the content wins: "--content empty --specimen 1,2,3" starts with the specimen, the reverse
      // order with an empty holder.
      o.content = Tk4simOptions::Content::Specimen;
    } else if (name == "--polar") {
      // The order of the two tests matters: after a failed toFloats `v` may be empty, and v[0]
      // must not be read. A modulus of 0 is accepted, a negative one is not.
      if (!toFloats(value, 3, v) || v[0] < 0) return bad("needs MODULUS,DEC,INC");
      s.specimen = vectorFromDirection(v[0], v[1], v[2]);
      o.content = Tk4simOptions::Content::Specimen;
    } else if (name == "--volume") {
      if (!toFloat(value, f) || f <= 0) return bad("needs a volume above 0 (ccm)");
      s.volume = f;
    } else if (name == "--content") {
      if (value == "specimen") {
        o.content = Tk4simOptions::Content::Specimen;
      } else if (value == "standard") {
        o.content = Tk4simOptions::Content::Standard;
      } else if (value == "empty") {
        o.content = Tk4simOptions::Content::Empty;
      } else {
        return bad("specimen, standard or empty");
      }
    } else if (name == "--holder") {
      if (value == "manual") {
        s.holderType = HolderType::Manual;
      } else if (value == "semiauto") {
        s.holderType = HolderType::SemiAuto;
      } else if (value == "auto") {
        s.holderType = HolderType::Auto;
      } else {
        return bad("manual, semiauto or auto");
      }
    } else if (name == "--shape") {
      if (value == "cylinder") {
        s.shape = SpecimenShape::Cylinder;
      } else if (value == "cube") {
        s.shape = SpecimenShape::Cube;
      } else {
        return bad("cylinder or cube");
      }
    } else if (name == "--holder-remanence") {
      if (!toFloats(value, 2, v)) return bad("needs C1,C2 in A/m");
      s.standardHolderRemanence = {v[0], v[1]};
    } else if (name == "--holder-p1" || name == "--holder-p2" || name == "--holder-p3") {
      if (!toFloats(value, 2, v)) return bad("needs C1,C2 in A/m");
      // The name's last character picks the element: for --holder-p2, '2' - '1' is 1. The
      // condition above lets through only p1 to p3, which keeps the index within 0 to 2.
      s.autoHolderRemanence[name.back() - '1'] = {v[0], v[1]};
    } else if (name == "--standard") {
      if (!toFloats(value, 2, v) || v[0] <= 0 || v[1] <= 0) return bad("needs M,V above 0");
      s.standardMagnetization = v[0];
      s.standardVolume = v[1];
    } else if (name == "--gain-high" || name == "--gain-low") {
      if (!toFloat(value, f) || f <= 0) return bad("needs a gain above 0");
      (name == "--gain-high" ? s.gainHigh : s.gainLow) = f;
    } else if (name == "--phase-high" || name == "--phase-low") {
      if (!toFloat(value, f)) return bad("needs an angle in degrees");
      (name == "--phase-high" ? s.phaseHigh : s.phaseLow) = f;
    } else if (name == "--noise") {
      if (!toFloat(value, f) || f < 0) return bad("needs a sigma of 0 or more");
      s.noiseSigma = f;
    } else if (name == "--seed") {
      char* end = nullptr;
      unsigned long n = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0') return bad("needs a whole number");
      s.seed = static_cast<std::uint32_t>(n);
    } else if (name == "--time-scale") {
      // Unlike a gain or a volume, the factor may be 0: every duration then becomes 0 and the
      // model answers at once.
      if (!toFloat(value, f) || f < 0) return bad("needs a factor of 0 or more");
      s.timeScale = f;
    } else if (name == "--log") {
      o.log = value;
    } else if (name == "--link") {
      o.link = value;
    } else if (name == "--control") {
      o.control = value;
    }
  }
  switch (parsed.error) {
    case OptionError::None:
      return {o, ""};
    case OptionError::NotAnOption:
      return {std::nullopt, parsed.name + ": unexpected argument"};
    case OptionError::UnknownOption:
      return {std::nullopt, parsed.name + ": unknown option; see --help"};
    case OptionError::MissingValue:
      return {std::nullopt, parsed.name + ": needs a value"};
    case OptionError::UnwantedValue:
      // Leaves the switch for the return after it, which also gives the function a result on every
      // path.
      break;
  }
  return {std::nullopt, parsed.name + ": takes no value"};
}

std::string tk4simHelp() {
  // The defaults printed from `d` follow SimOptions by themselves. Those spelled out in the text
  // (content, holder, shape, noise, seed, time scale) do not, and must be edited here when the
  // defaults change.
  SimOptions d;
  std::ostringstream out;
  out << "usage: tk4sim [OPTION]...\n\n"
      << "A TK-4 / TK-4A spinner magnetometer simulated on a pseudo-terminal. tk4sim\n"
      << "prints the path of the terminal it serves as its first line; open that path (or\n"
      << "the --link) as the serial line, e.g. tarvo --com1 PATH.\n\n"
      << "Specimen and holder:\n"
      << "  --specimen X,Y,Z       magnetization in A/m, specimen coordinates\n"
      << "                         (default " << d.specimen.x << "," << d.specimen.y << ","
      << d.specimen.z << ")\n"
      << "  --polar M,D,I          the same as modulus A/m, declination, inclination\n"
      << "  --volume V             specimen volume in ccm (default " << d.volume << ")\n"
      << "  --content WHAT         specimen, standard or empty at start (default specimen)\n"
      << "  --holder TYPE          manual, semiauto or auto (default manual)\n"
      << "  --shape SHAPE          cylinder or cube (default cylinder)\n"
      << "  --holder-remanence C1,C2\n"
      << "                         remanence of the manual standard holder, A/m for the\n"
      << "                         specimen volume (default " << d.standardHolderRemanence[0] << ","
      << d.standardHolderRemanence[1] << ")\n"
      << "  --holder-p1 C1,C2      remanence of positions P1, P2, P3 of the automatic and\n"
      << "  --holder-p2 C1,C2      semi-automatic holder, A/m for the specimen volume\n"
      << "  --holder-p3 C1,C2\n"
      << "  --standard M,V         calibration standard, A/m and ccm (default "
      << d.standardMagnetization << "," << d.standardVolume << ")\n\n"
      << "Instrument:\n"
      << "  --gain-high G          gain at high speed (default " << d.gainHigh << ")\n"
      << "  --phase-high P         phase at high speed, degrees (default " << d.phaseHigh << ")\n"
      << "  --gain-low G           gain at low speed (default " << d.gainLow << ")\n"
      << "  --phase-low P          phase at low speed, degrees (default " << d.phaseLow << ")\n"
      << "  --noise SIGMA          Gaussian noise on each raw component, reading units\n"
      << "                         (default 0)\n"
      << "  --seed N               seed of the noise and of random specimens (default 1)\n"
      << "  --time-scale S         multiplies every duration; 0 answers at once (default\n"
      << "                         1: a Normal measurement takes 10 s at high speed)\n\n"
      << "Front end:\n"
      << "  --link PATH            make PATH a symlink to the terminal (an older symlink\n"
      << "                         there is replaced, any other file is left alone)\n"
      << "  --log FILE             log every byte received and reply sent, with times\n"
      << "  --control FIFO         also read control commands from FIFO\n"
      << "  --help                 this text\n\n"
      << controlCommandHelp()
      << "\ntk4sim ends on quit, SIGINT or SIGTERM, and removes its --link.\n";
  return out.str();
}

}  // namespace tarvo
