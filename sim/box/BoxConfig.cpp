/*
 * Turns a text list of boxes into BoxSpec values and builds a simulated bus with one Box attached
 * for each. Entries are separated by commas and their fields by colons; small parsers check each
 * piece and report failure, and the first bad entry empties the list and becomes the error text.
 * The parsing functions share no state: results go through out-pointers. Building puts the bus and
 * trace first, then the boxes, and gathers its errors in the machine it returns.
 */
#include "sim/box/BoxConfig.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace vxo::sim {
namespace {
bool ParseReal(std::string_view s, double* value);

// Strips blanks and tabs only. The result is a view into the caller's text, so it lives no longer
// than that text.
std::string_view Trim(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Keeps empty parts, so the result has at least one element and parts[0] can be read unchecked: ""
// gives one empty part, "a::b" gives three.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Digits only: a sign, blank or prefix fails. *value is written only on success, so after a
// failure it still holds what it held before. The 16-character limit keeps v from overflowing,
// since 16 hex digits just fill 64 bits.
bool ParseNumber(std::string_view s, int base, uint64_t max, uint64_t* value) {
  if (s.empty() || s.size() > 16) return false;
  uint64_t v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    v = v * uint64_t(base) + uint64_t(digit);
    if (v > max) return false;
  }
  *value = v;
  return true;
}

// Needs at least one character after the prefix, so substr(2) is never empty; a bare "0x" is not
// taken as hex.
bool IsHexPrefixed(std::string_view s) { return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// Parses one entry; returns an empty string or what is wrong with it.
std::string ParseEntry(std::string_view entry, BoxSpec* spec) {
  *spec = BoxSpec();
  // The colon split comes before any key is looked at, so no value can hold a colon, a path
  // included; commas are already gone in ParseBoxList.
  std::vector<std::string_view> fields = Split(entry, ':');
  std::string_view model = Trim(fields[0]);
  uint64_t v = 0;
  if (IsHexPrefixed(model)) {
    if (!ParseNumber(model.substr(2), 16, 0xFF, &v)) return "bad model byte \"" + std::string(model) + "\" (0x00 to 0xFF)";
    spec->modelByte = uint8_t(v);
  } else if (const BoxTypeInfo* info = FindBoxType(model)) {
    spec->modelByte = uint8_t(info->type);
  } else {
    return "unknown model \"" + std::string(model) + "\"";
  }
  std::set<std::string> seen;
  for (size_t i = 1; i < fields.size(); ++i) {
    std::string_view field = Trim(fields[i]);
    size_t equals = field.find('=');
    if (equals == std::string_view::npos) {
      // Only the first field after the model may lack a key, and it is the serial. Left out, the
      // serial stays 1, so two such entries of one model clash in ParseBoxList.
      if (i != 1) return "\"" + std::string(field) + "\" is not KEY=VALUE";
      if (!ParseNumber(field, 10, 0xFFFFFF, &v)) return "bad serial \"" + std::string(field) + "\" (0 to 16777215)";
      spec->serial = uint32_t(v);
      continue;
    }
    std::string key(Trim(field.substr(0, equals)));
    std::string_view value = Trim(field.substr(equals + 1));
    if (!seen.insert(key).second) return "key \"" + key + "\" given twice";
    if (key == "fw") {
      std::vector<std::string_view> parts = Split(value, '.');
      uint64_t major, minor, build;
      // The part count is tested first, which guards the indexing. The limits are 10, 10 and 12
      // bits, 32 in all.
      if (parts.size() != 3 || !ParseNumber(parts[0], 10, 1023, &major) ||
          !ParseNumber(parts[1], 10, 1023, &minor) || !ParseNumber(parts[2], 10, 4095, &build)) {
        return "bad firmware \"" + std::string(value) + "\" (MAJOR.MINOR.BUILD up to 1023.1023.4095)";
      }
      spec->firmware = FirmwareWord(uint32_t(major), uint32_t(minor), uint32_t(build));
    } else if (key == "card") {
      if (!ParseNumber(value, 10, 2, &v)) return "bad card type \"" + std::string(value) + "\" (0, 1 or 2)";
      spec->cardType = uint32_t(v);
    } else if (key == "guid") {
      // Zero is refused because a foreignGuid of 0 means the usual GUID made from model and
      // serial.
      if (!IsHexPrefixed(value) || !ParseNumber(value.substr(2), 16, ~0ull, &v) || v == 0) {
        return "bad GUID \"" + std::string(value) + "\" (0x and up to 16 hex digits, not 0)";
      }
      spec->foreignGuid = v;
    } else if (key == "mem") {
      if (value.empty()) return "empty memory file path (mem=PATH)";
      spec->memoryPath = std::string(value);
    } else if (key == "opt") {
      constexpr uint64_t kAllowed = kOption4xRates | kOptionSecondPreamp | kOptionFirstPreamp;
      // The maximum alone would let through other bits below the highest one: 0x1000 is under
      // 0x14200 but fails the mask test. Any mix of the three passes, such as 0x4200.
      if (!IsHexPrefixed(value) || !ParseNumber(value.substr(2), 16, kAllowed, &v) || (v & ~kAllowed) != 0) {
        return "bad option bits \"" + std::string(value) + "\" (0x and bits 0x200, 0x4000, 0x10000)";
      }
      spec->optionBits = uint32_t(v);
    } else if (key == "extclock") {
      if (!ParseNumber(value, 10, kMaxExternalClock, &v)) {
        return "bad external clock \"" + std::string(value) + "\" (Hz, 0 to 384000)";
      }
      spec->externalClock = uint32_t(v);
    } else if (key == "rate") {
      uint32_t code = 0;
      // A failed parse leaves v as an earlier field set it. Without the reset, a serial of 48000
      // followed by a malformed rate would be taken as 48 kHz.
      if (!ParseNumber(value, 10, 192000, &v)) v = 0;
      while (code < kRateCodes && v != kRatesHz[code]) ++code;
      if (code == kRateCodes) {
        return "bad rate \"" + std::string(value) + "\" (44100, 48000, 88200, 96000, 176400 or 192000)";
      }
      spec->rateCode = code;
    } else if (key == "tone") {
      // HZ[/DB]: input c plays c x HZ at DB dBFS (default -6).
      const std::vector<std::string_view> parts = Split(value, '/');
      double hz = 0, db = -6;
      // 0 Hz is refused here because toneHz 0 stands for the box's own test signal.
      if (parts.empty() || parts.size() > 2 || !ParseReal(parts[0], &hz) || hz <= 0 || hz > 96000 ||
          (parts.size() == 2 && (!ParseReal(parts[1], &db) || db > 0 || db < -200))) {
        return "bad tone \"" + std::string(value) + "\" (HZ[/DBFS]: above 0 to 96000 Hz, at most 0 dBFS)";
      }
      spec->toneHz = float(hz);
      spec->toneDb = float(db);
    } else if (key == "capture") {
      if (value.empty()) return "empty capture folder (capture=DIR)";
      spec->captureDir = std::string(value);
    } else if (key == "sine") {
      if (!ParseSine(value, spec)) {
        return "bad test signal \"" + std::string(value) + "\" (INPUT/HZ[/DBFS]: input 1 to 32, 0 to 96000 Hz, at most 0 dBFS)";
      }
    } else {
      return "unknown key \"" + key + "\"";
    }
  }
  return {};
}

// A finite decimal number, all of s.
bool ParseReal(std::string_view s, double* value) {
  if (s.empty() || s.size() > 32) return false;
  // strtod needs a terminated string, and a view such as the "440" of "440/-6" runs on into the
  // rest of the text.
  const std::string text(s);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end test refuses trailing characters, as in "440x"; the finite test refuses "inf", "nan"
  // and overflowing values such as "1e999".
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace

// Fills the three sine fields only once every part has passed, so a false return leaves the spec
// as it was.
bool ParseSine(std::string_view text, BoxSpec* spec) {
  const std::vector<std::string_view> parts = Split(Trim(text), '/');
  uint64_t input = 0;
  double hz = 0, dB = 0;
  if (parts.size() < 2 || parts.size() > 3 || !ParseNumber(parts[0], 10, block::kToneChannels, &input) || input == 0 ||
      !ParseReal(parts[1], &hz) || hz < 0 || hz > 96000 || (parts.size() == 3 && (!ParseReal(parts[2], &dB) || dB > 0)))
    return false;
  spec->sineInput = uint32_t(input);
  spec->sineHz = float(hz);
  // Level to linear amplitude: 0 dB gives 1.0, -20 dB gives 0.1. Without a level it is 0.5, about
  // -6 dBFS.
  spec->sineAmplitude = parts.size() == 3 ? float(std::pow(10.0, dB / 20.0)) : 0.5f;
  return true;
}

std::vector<BoxSpec> DefaultBoxList() { return {BoxSpec()}; }

// Blank text is valid and gives no boxes. On failure specs is empty and error names the entry,
// counted from 1.
bool ParseBoxList(std::string_view text, std::vector<BoxSpec>* specs, std::string* error) {
  specs->clear();
  error->clear();
  if (Trim(text).empty()) return true;
  // A trailing comma makes one more, empty entry, which counts towards the limit and is refused
  // below.
  std::vector<std::string_view> entries = Split(text, ',');
  if (entries.size() > kMaxBoxes) {
    *error = "VXO_SIM_BOXES: " + std::to_string(entries.size()) + " boxes, at most " +
             std::to_string(kMaxBoxes) + " fit on a bus";
    return false;
  }
  std::set<Guid> guids;
  std::set<std::string> memoryPaths;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view entry = Trim(entries[i]);
    std::string prefix = "VXO_SIM_BOXES entry " + std::to_string(i + 1) + " \"" + std::string(entry) + "\": ";
    std::string problem = entry.empty() ? "empty entry" : std::string();
    BoxSpec spec;
    if (problem.empty()) problem = ParseEntry(entry, &spec);
    // Each check runs only while problem is empty, so the first fault found is the one reported
    // and a rejected entry's GUID is not recorded.
    if (problem.empty() && !guids.insert(BoxSpecGuid(spec)).second) {
      problem = "same GUID as an earlier box (same model and serial)";
    }
    // Each box saves its file whole, so two boxes on one path would overwrite each other's memory.
    // Boxes without a file are exempt.
    if (problem.empty() && !spec.memoryPath.empty() && !memoryPaths.insert(spec.memoryPath).second) {
      problem = "same memory file as an earlier box";
    }
    if (!problem.empty()) {
      specs->clear();
      *error = prefix + problem;
      return false;
    }
    specs->push_back(spec);
  }
  return true;
}

SimMachine BuildSimMachine(const char* boxList, const char* tracePath) {
  SimMachine machine;
  machine.bus = std::make_shared<SimBus>();
  // The trace starts first so that it sees the boxes' first transactions.
  if (tracePath != nullptr && tracePath[0] != '\0' && !machine.bus->SetTracePath(tracePath)) {
    // A trace that cannot be opened does not stop the build; the boxes are still made and later
    // errors are joined on with "; ".
    machine.error = std::string("VXO_SIM_TRACE: cannot open \"") + tracePath + "\"";
  }
  std::vector<BoxSpec> specs = DefaultBoxList();
  std::string error;
  // A null list keeps the single default box, while an empty string parses to no boxes.
  if (boxList != nullptr && !ParseBoxList(boxList, &specs, &error)) {
    machine.error = machine.error.empty() ? error : machine.error + "; " + error;
    // The caller gets a usable bus without boxes, with the reason in error.
    return machine;
  }
  for (const BoxSpec& spec : specs) {
    auto box = std::make_shared<Box>(spec);
    machine.bus->Attach(box);
    machine.boxes.push_back(box);
    // A box with an unreadable file is still attached and listed, so an error in the machine does
    // not mean that boxes are absent.
    const std::string memoryError = box->MemoryFileError();
    if (!memoryError.empty()) {
      const std::string line = "box memory file: " + memoryError + " (the box starts with fresh memory)";
      machine.error = machine.error.empty() ? line : machine.error + "; " + line;
    }
  }
  return machine;
}

// getenv gives null for an unset variable, so leaving VXO_SIM_BOXES unset yields the default box
// and setting it empty yields none.
SimMachine BuildSimMachineFromEnvironment() {
  return BuildSimMachine(getenv("VXO_SIM_BOXES"), getenv("VXO_SIM_TRACE"));
}

}  // namespace vxo::sim
