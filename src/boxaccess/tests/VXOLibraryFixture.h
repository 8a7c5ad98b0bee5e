// The box access library started as the console starts it, on the
// simulated bus: a connection with the model's callbacks, the 'VXOh'
// handlers on the application target, the hot-plug thread; box events are
// served by a WaitNextEvent loop. Virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "boxaccess/FWUtil_Notifier.h"
#include "boxaccess/VXODriverReference.h"
#include "driver/VandorixAudioDriver.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "platform/iokit/IOKitLib.h"
#include "platform/kernel/IOKitServer.h"
#include "sim/box/BoxConfig.h"
#include "tests/support/VXOTestSupport.h"

// The audio driver loaded while it lives: the kernel side on the test's bus.
struct LoadedDriver {
  LoadedDriver() { VXOAudioDriverLoad(); }
  ~LoadedDriver() { VXOAudioDriverUnload(); }
  LoadedDriver(const LoadedDriver&) = delete;
  LoadedDriver& operator=(const LoadedDriver&) = delete;
};

// Moves the virtual clock on and lets the kernel's timers that came due run.
inline void AdvanceKernel(uint64_t nanos) {
  vxo::clock::Advance(nanos);
  vxo::kernel::server::SettleTimers();
}

// The driver's rate check runs every 30 ms (6 ms while it confirms a
// change, 150 ms after a report): steps of the clock until cond holds.
template <class Cond>
bool AdvanceRateChecksUntil(Cond cond, int steps = 100) {
  for (int i = 0; i < steps && !cond(); i++) AdvanceKernel(30 * 1000000ull);
  return cond();
}

struct BoxEventRecord {
  int kind;
  uint32_t uniqueID;
  bool operator==(const BoxEventRecord&) const = default;
};

// Plays the model behind the console's box event handlers: the library's
// callbacks and the three 'VXOh' kinds are recorded in the order they come.
class RecordingModel {
 public:
  std::vector<BoxEventRecord> events;

  static RecordingModel* Of(uintptr_t reference) { return reinterpret_cast<RecordingModel*>(reference); }
  static void Added(VXOConnection*, uintptr_t reference, uint32_t uid) { Of(reference)->events.push_back({0, uid}); }
  static void Removed(VXOConnection*, uintptr_t reference, uint32_t uid) { Of(reference)->events.push_back({1, uid}); }
  template <int kind>
  static OSStatus EventProc(EventHandlerCallRef, EventRef event, void*) {
    uint32_t uid = 0;
    uintptr_t reference = 0;
    GetEventParameter(event, kVXOEventParamUniqueID, kVXOEventParamUniqueID, nullptr, sizeof uid, nullptr, &uid);
    GetEventParameter(event, kVXOEventParamReference, kVXOEventParamReference, nullptr, sizeof reference, nullptr,
                      &reference);
    if (reference != 0) Of(reference)->events.push_back({kind, uid});
    return noErr;
  }
};

class LibraryTest : public testing::Test {
 protected:
  void SetUp() override { vxo::clock::UseVirtualClock(true); }

  // The registry follows bus (the machine's own when null), which may
  // stand between the machine's bus and the library.
  void Start(vxo::sim::SimMachine m, std::shared_ptr<vxo::sim::Bus> bus = nullptr) {
    machine = std::move(m);
    vxo::iokit::UseBus(bus ? bus : machine.bus);
    ASSERT_EQ(VXOAPIInitialize(), 0);
    connection = VXOOpenConnection();
    const uintptr_t ref = reinterpret_cast<uintptr_t>(&model);
    VXOSetDeviceAddedCallback(connection, RecordingModel::Added, ref);
    VXOSetDeviceRemovedCallback(connection, RecordingModel::Removed, ref);
    const EventHandlerProcPtr procs[3] = {RecordingModel::EventProc<0>, RecordingModel::EventProc<1>,
                                          RecordingModel::EventProc<2>};
    for (UInt32 kind = 0; kind < 3; kind++) {
      EventTypeSpec spec = {kVXOBoxEventClass, kind};
      InstallEventHandler(GetApplicationEventTarget(), procs[kind], 1, &spec, connection, &handlers[kind]);
    }
    ASSERT_EQ(VXOAPIStart(), 0);
  }
  void Start(const char* boxes, const char* trace = nullptr) { Start(vxo::sim::BuildSimMachine(boxes, trace)); }

  void TearDown() override {
    if (connection) VXOCloseConnection(connection);
    connection = nullptr;
    VXOAPITerminate();
    for (EventHandlerRef h : handlers) {
      if (h) RemoveEventHandler(h);
    }
    FlushEvents(everyEvent, 0);
    while (vxo::carbon::DispatchPostedEvents(100) > 0) {
    }
    vxo::iokit::UseBus(nullptr);
    FWUtil_Notifier::sFailThreadBodyForTesting = false;
    vxo::clock::UseVirtualClock(false);
  }

  // Serves posted events until the model has seen count of them (the
  // hot-plug thread posts in real time).
  bool ServeUntil(size_t count) {
    for (vxo::test::Patience p; p.Left() && model.events.size() < count;) {
      EventRecord e;
      WaitNextEvent(everyEvent, &e, 0, nullptr);
      if (model.events.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return model.events.size() >= count;
  }
  void Serve() {
    EventRecord e;
    for (int i = 0; i < 5; i++) WaitNextEvent(everyEvent, &e, 0, nullptr);
  }

  // Moves the virtual clock to just past a whole wall-clock second.
  static void AlignToSecond() {
    double wall = vxo::clock::WallSeconds();
    double rest = std::ceil(wall) - wall;
    vxo::clock::Advance(uint64_t(rest * 1e9) + 1000000);
  }

  // Unplugs a box for good: it leaves, and stays away past the grace time.
  void Unplug(size_t index) {
    machine.boxes[index]->Depart();
    vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
  }

  vxo::sim::SimMachine machine;
  RecordingModel model;
  VXOConnection* connection = nullptr;
  EventHandlerRef handlers[3] = {};
};

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every write in the trace (FCP frames, block and quad writes), oldest first.
inline std::vector<std::string> Writes(const std::string& trace) {
  std::vector<std::string> out;
  for (auto& l : ReadLines(trace)) {
    if (l.rfind("W", 0) == 0) out.push_back(l);
  }
  return out;
}

// The FCP frames in the trace, oldest first.
inline std::vector<std::string> FrameLines(const std::string& trace) {
  std::vector<std::string> out;
  for (auto& l : ReadLines(trace)) {
    if (l.rfind("WB ", 0) == 0 && l.find(" ffff:f0000b00 ") != std::string::npos) out.push_back(l);
  }
  return out;
}

// Named after the process too: shares of one test program run side by side.
inline std::string TempPath(const char* name) {
  std::string path = vxo::test::TestTempRoot() + "/" + std::to_string(getpid()) + "-" + name;
  std::remove(path.c_str());
  return path;
}
