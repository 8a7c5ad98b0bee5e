// What the transport and control-surface tests share: an application (for
// the preferences) in a fresh home, the global MIDI manager, the virtual
// clock, and units of the test's own on the in-process MIDI layer: each
// a source the console reads and a destination that records what the
// console sends, split into messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MIDITestSupport.h"
#include "control/KDXMidiManager.h"
#include "framework/KDXApplication.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/core/Clock.h"
#include "tests/support/VXOTestSupport.h"

namespace surfacetest {

// One message a line: "90 5E 7F", "F0 00 00 66 14 20 00 07 F7".
inline std::vector<std::string> Messages(const std::vector<UInt8>& bytes) {
  std::vector<std::string> out;
  for (UInt8 b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    const bool starts = b >= 0x80 && b != 0xF7;
    if (starts || out.empty())
      out.emplace_back(hex);
    else
      out.back() += std::string(" ") + hex;
  }
  return out;
}

// Serves the posted hand-offs until done() holds (or patience runs out).
template <class Done>
bool DispatchUntil(Done done) {
  for (vxo::test::Patience p; p.Left();) {
    vxo::carbon::DispatchPostedEvents(100);
    if (done()) return true;
  }
  return false;
}

struct Unit {
  MIDIClientRef client = 0;
  MIDIEndpointRef out = 0, in = 0;
  controltest::Collector got;
  size_t seen = 0;  // bytes already taken by Next

  Unit() {
    EXPECT_EQ(MIDIClientCreate(nullptr, nullptr, nullptr, &client), noErr);
    EXPECT_EQ(MIDISourceCreate(client, nullptr, &out), noErr);
    EXPECT_EQ(MIDIDestinationCreate(client, nullptr, controltest::Collector::Read, &got, &in), noErr);
  }
  ~Unit() { MIDIClientDispose(client); }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  long SourceIndex() const {
    for (ItemCount i = 0; i < MIDIGetNumberOfSources(); ++i)
      if (MIDIGetSource(i) == out) return long(i);
    return -1;
  }
  long DestinationIndex() const {
    for (ItemCount i = 0; i < MIDIGetNumberOfDestinations(); ++i)
      if (MIDIGetDestination(i) == in) return long(i);
    return -1;
  }
  void Send(const std::vector<UInt8>& bytes) {
    alignas(MIDIPacketList) UInt8 buffer[512];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 0, bytes.size(), bytes.data());
    EXPECT_EQ(MIDIReceived(out, list), noErr);
  }
  // The messages that came since the last call, once there are at least
  // n bytes of them (or the wait ran out).
  std::vector<std::string> Next(size_t n) {
    std::vector<UInt8> all = got.WaitFor(seen + n);
    std::vector<UInt8> fresh(all.begin() + long(seen), all.end());
    seen = all.size();
    return Messages(fresh);
  }
};

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    home = std::make_unique<vxo::test::FreshHome>("surface");
    app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
    InitCommandKeyServer();
    manager = std::make_unique<KDXMidiManager>('vxoC');
    SetUpGlobalMidiManager(manager.get());
  }
  void TearDown() override {
    SetUpGlobalMidiManager(nullptr);
    manager.reset();
    KDXDisposeCommandKeyServer();
    delete app;
    home.reset();
    vxo::clock::UseVirtualClock(false);
  }
  // The application's activation ('appl' 1) or deactivation (2), as the
  // process manager sends it.
  static void Activate(bool active) {
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassApplication, active ? 1 : 2, 0, 0, &event), noErr);
    SendEventToEventTarget(event, GetApplicationEventTarget());
    ReleaseEvent(event);
  }

  std::unique_ptr<vxo::test::FreshHome> home;
  KDXApplication* app = nullptr;
  std::unique_ptr<KDXMidiManager> manager;
};

}  // namespace surfacetest
