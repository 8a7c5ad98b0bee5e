// The monitor section of a box record as the Xvfb tests make it, and the
// box's monitor writes in the simulator's trace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramFiles.h"

namespace vxo::test {

// The monitor section of a box that has never had a monitor setup: no
// sources, no paths, the 5.1 override source, the flags (28 + 244 + 16 bytes).
inline bool EmptySection(const std::string& record, size_t* start, size_t* end) {
  static const std::string override("\0\0\0\x08Override", 12);
  const size_t name = record.find(override);
  if (name == std::string::npos || name < 16 + 28 || record.find(override, name + 1) != std::string::npos) return false;
  *start = name - 16 - 28;
  *end = name - 16 + 244 + 16;
  return *end <= record.size();
}

// The record with its never-set-up monitor section replaced; empty when
// it has none such.
inline std::string WithSection(const std::string& record, const std::string& section) {
  size_t start = 0, end = 0;
  if (!EmptySection(record, &start, &end)) return "";
  return record.substr(0, start) + section + record.substr(end);
}

// The writer's packing of the section, from the JSON description.
inline std::string PackedSection(const std::string& home, const std::string& json) {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  const std::string dir = std::string(root ? root : ".") + "/src/model/tests";
  const std::string in = home + "/monitor.json", out = home + "/monitor.bin";
  std::ofstream(in) << json;
  const std::string command = "/usr/bin/python3 -c \"import sys, json; sys.path.insert(0, '" + dir +
                              "'); import box_record_writer as w; open('" + out +
                              "', 'wb').write(w.monitor_section(json.load(open('" + in + "'))))\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return Read(out);
}

// The box's writes since a trace length: the router entries (port, source)
// and the front panel's gains records (26 words).
struct Writes {
  std::vector<std::pair<uint32_t, uint32_t>> routes;
  std::vector<std::vector<uint32_t>> gains;
};
inline Writes WritesSince(const std::string& trace, size_t from) {
  Writes w;
  std::istringstream lines(trace.substr(std::min(from, trace.size())));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string op, box, address, count;
    words >> op >> box >> address >> count;
    std::vector<uint32_t> q;
    for (std::string hex; words >> hex;) q.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
    if (op == "WB" && address == "ffff:f0000b00" && q.size() == 4 && q[1] == 0x12) w.routes.push_back({q[2], q[3]});
    if (op == "WB" && address == "0000:000240b8" && q.size() == 26) w.gains.push_back(q);
  }
  return w;
}

inline float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace vxo::test
