// The system model as the console runs it on emulated boxes: the
// console window's tables and the monitor controller installed, an
// application for the preferences, box events handed to the model as the
// box-added handlers hand them. Virtual clock.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../../boxaccess/tests/VXOLibraryFixture.h"
#include "ConsoleNeighbours.h"
#include "ModelTestSupport.h"
#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "model/KDXVXOBackingData.h"
#include "framework/QVArchiver.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOSystemModel.h"
#include "platform/coreaudio/AudioHardware.h"
#include "sim/box/Box.h"

namespace modeltest {


// The program's factory lookup, for as long as it lives.
struct FactoryLookup {
  FactoryLookup() { QVSetFactoryLookup(VXOMakeArchivedObject); }
  ~FactoryLookup() { QVSetFactoryLookup(nullptr); }
};

struct ClientLog : VXOSystemModelClient {
  std::vector<std::pair<char, UInt32>> calls;  // 'a'dded, 'r'emoved, 's'ample rate
  void UnitRemoved(UInt32 uid) override { calls.push_back({'r', uid}); }
  void UnitAdded(UInt32 uid) override { calls.push_back({'a', uid}); }
  void UnitSRChanged(UInt32 uid) override { calls.push_back({'s', uid}); }
  size_t Count(char kind) const {
    size_t n = 0;
    for (auto& c : calls) n += c.first == kind;
    return n;
  }
};

class SystemModelTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    home = modeltest::TempPath("home");
    std::filesystem::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);  // preset libraries
    app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
    VXOSetConsoleWindowServices(ConsoleWindowServices());
    VXOSetMonitorControllerServices(MonitorControllerServices());
    model = new VXOSystemModel;
    clients = new ClientLog;
  }
  void TearDown() override {
    delete clients;
    // The units outlive the model in the console; here they go with it.
    std::vector<KDXVXOBackingData*> units;
    for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i) units.push_back(model->GetUnit(i));
    delete model;
    for (KDXVXOBackingData* u : units) delete u;
    for (KDXVXOBackingData* u : extra) delete u;
    VXOSetConsoleWindowServices(nullptr);
    VXOSetMonitorControllerServices(nullptr);
    VXOSetMIDIEndpointServices(nullptr);  // after the units, which dispose their endpoints
    LibraryTest::TearDown();
    driver.reset();
    AudioHardwareUnload();
    delete app;
    std::filesystem::remove_all(home);
  }

  double Now() const { return double(vxo::clock::Now()) / vxo::clock::kNanosPerSecond; }
  // Timers fire inside the main event loop's waits.
  void Wait(double seconds) {
    const uint64_t end = vxo::clock::Now() + uint64_t(seconds * vxo::clock::kNanosPerSecond);
    EventRecord e;
    while (vxo::clock::Now() < end)
      WaitNextEvent(everyEvent, &e, UInt32((end - vxo::clock::Now()) / vxo::clock::kNanosPerTick) + 1, nullptr);
  }

  // The boxes arrive and the model is told of each, as the box-added
  // handlers tell it; the pass runs 0.1 s after the last.
  void Arrive(const char* boxes, const char* trace = nullptr) {
    Start(boxes, trace);
    ASSERT_TRUE(ServeUntil(machine.boxes.size()));
    for (auto& b : machine.boxes) model->UnitAdded(connection, b->UniqueID());
    Wait(0.2);
  }

  // The time a push took its stamp, in wall seconds.
  static double StampSeconds(UInt64 stamp) { return double(stamp >> 12) + double(stamp & 0xFFF) / 1000.0; }

  KDXVXOBackingData* OfflineUnit(UInt32 uid) {
    auto* unit = new KDXVXOBackingData(false);
    unit->SetUniqueID(uid);
    return unit;
  }

  std::string home;
  KDXApplication* app = nullptr;
  VXOSystemModel* model = nullptr;
  ClientLog* clients = nullptr;
  std::vector<KDXVXOBackingData*> extra;  // units the model let go of
  std::unique_ptr<LoadedDriver> driver;  // the audio driver on the boxes, when a test wants it
};

}  // namespace modeltest
