// Which boxes the simulated bus carries: the VXO_SIM_BOXES list and the
// machine built from it. The list is comma-separated entries
// MODEL[:SERIAL][:KEY=VALUE...]; MODEL is a box type name ("TRV-8",
// "4774", "TRV2", "DKT560", ...) or a raw model byte ("0x30"); SERIAL is
// decimal (default 1); keys are fw=MAJOR.MINOR.BUILD, card=N (7k card
// type 0-2), guid=0xHEX (a GUID without the company ID), opt=0xHEX (option
// bits 0x200, 0x4000, 0x10000), extclock=HZ (the external clock),
// sine=INPUT/HZ[/DBFS] (the test signal of one input), rate=HZ (the rate
// the box starts at, 44100 by default) and mem=PATH (a
// file keeping the box's state ring and information block and what its
// DSPs and 7k card hold across restarts, BoxMemoryFile.h; the path holds
// no ':' or ','; two boxes cannot share one). Unset: one
// TRV-8, serial 1, current firmware; empty: no boxes. A bad list is an
// error naming the entry, and the machine then has no boxes.
// Pure functions; any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/box/Box.h"
#include "sim/bus/SimBus.h"

namespace vxo::sim {

constexpr uint32_t kMaxBoxes = 62;  // a bus has 63 nodes, one of them the host

// Returns true with the boxes of text, or false with *error naming the bad
// entry (then *specs is empty).
bool ParseBoxList(std::string_view text, std::vector<BoxSpec>* specs, std::string* error);
std::vector<BoxSpec> DefaultBoxList();

// INPUT/HZ[/DBFS], the test signal of one input: INPUT from 1 to 32, 0 to
// 96000 Hz (0: silence), at most 0 dBFS (default amplitude 0.5, about
// -6 dBFS, the box's own level).
// Sets the three fields of *spec; false when text is not such a signal.
bool ParseSine(std::string_view text, BoxSpec* spec);

struct SimMachine {
  std::shared_ptr<SimBus> bus;
  std::vector<std::shared_ptr<Box>> boxes;  // on the bus, in list order
  std::string error;                        // empty when the list and the trace were good
};

// Builds the bus from a box list (null: the default box) and a trace path
// (null or empty: no trace). Always returns a bus.
SimMachine BuildSimMachine(const char* boxList, const char* tracePath);
// The same from VXO_SIM_BOXES and VXO_SIM_TRACE; the platform calls it at start.
SimMachine BuildSimMachineFromEnvironment();

}  // namespace vxo::sim
