// Power-analyser simulator: parsing PMX_SIM_OPTIONS.
#include "options.h"

#include <cstdlib>
#include <sstream>

namespace zolt::pmxsim {

namespace {

bool ReadNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // strtod must consume the whole text: "5x" and an empty string fail, "1e3" passes.
  return !text.empty() && end != nullptr && *end == '\0';
}

// "K/N", 0 < K <= N.
bool ReadBurst(const std::string& text, int64_t& count, int64_t& every) {
  // Both halves must be numbers with 1 ≤ K ≤ N, so "3/10" passes and "0/5" or "4/3" fail;
  // fractions are cut, "2.5/10" giving 2 of 10, and on failure both outputs are left as they were.
  const size_t slash = text.find('/');
  double k = 0.0, n = 0.0;
  if (slash == std::string::npos || !ReadNumber(text.substr(0, slash), k) || !ReadNumber(text.substr(slash + 1), n) ||
      k < 1 || n < k) {
    return false;
  }
  count = static_cast<int64_t>(k);
  every = static_cast<int64_t>(n);
  return true;
}

// The options that take a number, each with the field it sets.
constexpr struct {
  // Each entry has exactly one of Real and Whole set, the other null, and TakeNumber writes
  // through whichever is set.
  const char* Key;
  double Options::*Real;
  int64_t Options::*Whole;
} NumberOptions[] = {
    {"frequency", &Options::frequencyHz, nullptr},
    {"voltage", &Options::voltagePeak, nullptr},
    {"voltage-offset", &Options::voltageOffset, nullptr},
    {"current", &Options::currentPeak, nullptr},
    {"phase", &Options::phaseDegrees, nullptr},
    {"bad-every", nullptr, &Options::badEvery},
    {"drop-byte", nullptr, &Options::dropByteAt},
    {"drop-byte-every", nullptr, &Options::dropByteEvery},
    {"drop-byte-random", nullptr, &Options::dropByteRandom},
    {"seed", nullptr, &Options::seed},
    {"silent-after", nullptr, &Options::silentAfterMs},
    {"eeprom-fail-after", nullptr, &Options::eepromFailAfter},
    {"stall", nullptr, &Options::stallMs},
    {"open-stall", nullptr, &Options::openStallMs},
    {"write-stall", nullptr, &Options::writeStallMs},
    {"vanish-after", nullptr, &Options::vanishAfterMs},
    {"vanish-at-eeprom-write", nullptr, &Options::vanishAtEepromWrite},
    {"vanish-at-eeprom-read", nullptr, &Options::vanishAtEepromRead},
    {"replug-after", nullptr, &Options::replugAfterMs},
    {"eeprom-stall", nullptr, &Options::eepromStallMs},
};

// Sets the field of a number option; false when the key is none.
bool TakeNumber(Options& options, const std::string& key, double number) {
  for (const auto& option : NumberOptions) {
    if (key != option.Key) continue;
    if (option.Real != nullptr) {
      options.*option.Real = number;
    } else {
      // The cast truncates toward zero, so bad-every=2.9 sets 2.
      options.*option.Whole = static_cast<int64_t>(number);
    }
    return true;
  }
  return false;
}

}  // namespace

Options ParseOptions(const std::string& text, std::string& error) {
  Options options;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    const size_t equals = word.find('=');
    // Without '=' the key is the whole word and the value is empty.
    const std::string key = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    double number = 0.0;
    const bool numeric = ReadNumber(value, number);
    // The calibration file name is taken as text, with no parsing.
    if (key == "cal" && !value.empty()) {
      options.calibrationFile = value;
    } else if (key == "bad-burst" && ReadBurst(value, options.burstBad, options.burstEvery)) {
    } else if (key == "absent" && value.empty()) {
      options.absent = true;
    } else if (!numeric || !TakeNumber(options, key, number)) {
      // A bad-burst value that is not K/N, "absent" given a value, and any unknown key end here,
      // since "3/10" is not a single number; the word is reported, parsing goes on, and a later
      // word overrides an earlier one.
      error += "pmx-sim: option not understood: " + word + "\n";
    }
  }
  // The options come back even when error is not empty, with fields named by rejected words left
  // as they were.
  return options;
}

}  // namespace zolt::pmxsim
