// The manager: its client's name from the signature's bytes, one input
// port a connection (only the last in use), endpoint names after what is
// cabled to them and after their devices, the three clocks, the timecode
// record read whole while it is written, and a parser's handler handing
// bytes from the MIDI thread to the main thread through a switcher.
#include "control/KDXMidiManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "MIDITestSupport.h"
#include "control/KDXMidiFormatter.h"
#include "control/KDXMidiParser.h"
#include "framework/KDXApplication.h"
#include "framework/KDXString.h"
#include "framework/VXOThreadSwitcher.h"
#include "platform/core/Clock.h"
#include "platform/coremidi/MIDITestDevices.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using controltest::Lines;
using controltest::List;
using namespace vxo::coremidi;

const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

std::string Name(MIDIObjectRef o) {
  CFStringRef s = nullptr;
  if (MIDIObjectGetName(o, &s) != noErr || s == nullptr) return "<gone>";
  std::string text = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return text;
}

long IndexOf(bool source, MIDIEndpointRef e) {
  const ItemCount n = source ? MIDIGetNumberOfSources() : MIDIGetNumberOfDestinations();
  for (ItemCount i = 0; i < n; ++i)
    if ((source ? MIDIGetSource(i) : MIDIGetDestination(i)) == e) return long(i);
  return -1;
}

std::string SourceName(const KDXMidiManager& m, MIDIEndpointRef e) {
  CFStringRef s = m.QuerySourceName(IndexOf(true, e));
  if (s == nullptr) return "<none>";
  std::string text = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return text;
}

TEST(KDXMidiManager, TheClientIsNamedFromTheSignaturesBytesInMemory) {
  KDXMidiManager manager('vxoC');
  ASSERT_NE(manager.QueryMidiClientRef(), 0u);
  EXPECT_EQ(Name(manager.QueryMidiClientRef()), "com.quorva.Coxv");
  KDXMidiManager shortCode(0x41);  // printing stops at the first zero byte
  EXPECT_EQ(Name(shortCode.QueryMidiClientRef()), "com.quorva.A");
}

TEST(KDXMidiManager, EachConnectionHasAPortOfItsOwnAndOnlyTheLastIsInUse) {
  const MIDIDeviceRef device = CreateTestDevice("Desk", false);
  const MIDIEntityRef entity = AddTestEntity(device, "Port A", true, true);
  const MIDIEndpointRef source = MIDIEntityGetSource(entity, 0);
  KDXMidiManager manager('vxoC');
  Lines handler;
  KDXMidiParser parser(&handler);
  std::vector<MIDIPortRef> ports;
  for (int i = 0; i < 3; ++i) {
    manager.ConnectToSource(IndexOf(true, source), &parser);
    ports.push_back(parser.QueryInputPort());
    EXPECT_EQ(parser.QuerySource(), source);
  }
  EXPECT_EQ(Name(ports[0]), "<gone>");
  EXPECT_EQ(Name(ports[1]), "<gone>");
  EXPECT_EQ(Name(ports[2]), "InputName2");
  // Sent through the device's loopback, heard once, through the last port.
  KDXMidiFormatter formatter;
  manager.ConnectToDestination(IndexOf(false, MIDIEntityGetDestination(entity, 0)), &formatter);
  formatter.SendNoteOn(0, 0, 60, 64);
  EXPECT_EQ(handler.WaitFor(1), std::vector<std::string>{"on 0 60 64"});
  formatter.SendMIDIStop(0);
  EXPECT_EQ(handler.WaitFor(2).size(), 2u);

  // -1 only disconnects: no port is made, the next is still InputName3.
  manager.ConnectToSource(-1, &parser);
  EXPECT_EQ(parser.QueryInputPort(), 0u);
  EXPECT_EQ(parser.QuerySource(), 0u);
  EXPECT_EQ(Name(ports[2]), "<gone>");
  // An index past the list: a port with no source, disposed at the next
  // connection like any other.
  manager.ConnectToSource(1 << 20, &parser);
  EXPECT_EQ(Name(parser.QueryInputPort()), "InputName3");
  EXPECT_EQ(parser.QuerySource(), 0u);
  const MIDIPortRef idle = parser.QueryInputPort();
  manager.DisconnectFromSource(&parser);
  EXPECT_EQ(Name(idle), "<gone>");
  DisposeTestDevice(device);
}

TEST(KDXMidiManager, EndpointsAreNamedAfterWhatIsCabledToThemElseAfterTheirDevice) {
  KDXMidiManager manager('vxoC');
  const MIDIDeviceRef desk = CreateTestDevice("Desk", false);
  const MIDIEndpointRef portA = MIDIEntityGetSource(AddTestEntity(desk, "Port A", true, false), 0);
  const MIDIEndpointRef same = MIDIEntityGetSource(AddTestEntity(desk, "Desk", true, false), 0);
  const MIDIEndpointRef unnamed = MIDIEntityGetSource(AddTestEntity(desk, "", true, false), 0);
  const MIDIDeviceRef nameless = CreateTestDevice("", false);
  const MIDIEndpointRef lone = MIDIEntityGetSource(AddTestEntity(nameless, "Lone", true, false), 0);
  EXPECT_EQ(SourceName(manager, portA), "Desk Port A");
  EXPECT_EQ(SourceName(manager, same), "Desk");
  EXPECT_EQ(SourceName(manager, unnamed), "Desk");
  EXPECT_EQ(SourceName(manager, lone), "Lone");

  // Cabled to two external devices: A (one entity: its name alone) and B
  // (two entities: device and entity).
  const MIDIDeviceRef a = CreateTestDevice("A", true);
  const MIDIEndpointRef aOut = MIDIEntityGetSource(AddTestEntity(a, "A out", true, true), 0);
  const MIDIDeviceRef b = CreateTestDevice("B", true);
  const MIDIEndpointRef bOut = MIDIEntityGetSource(AddTestEntity(b, "Keys", true, false), 0);
  AddTestEntity(b, "Pads", true, false);
  MIDIObjectRef cabled[2] = {aOut, bOut};
  ASSERT_EQ(ConnectTestEndpoint(portA, cabled, 2), noErr);
  EXPECT_EQ(SourceName(manager, portA), "A, B Keys");
  // Any other object is named by its name property; unknown IDs name nothing.
  cabled[1] = desk;
  ConnectTestEndpoint(portA, cabled, 2);
  EXPECT_EQ(SourceName(manager, portA), "A, Desk");
  DisposeTestDevice(a);
  DisposeTestDevice(desk);  // the IDs name nothing any more
  KDXString name("unchanged");
  manager.QuerySourceName(MIDIEndpointRef(0), name);
  EXPECT_STREQ(name.GetStorage(), "unchanged");
  manager.QuerySourceName(IndexOf(true, lone), name);
  EXPECT_STREQ(name.GetStorage(), "Lone");
  EXPECT_EQ(manager.QuerySourceName(-1), nullptr);
  EXPECT_EQ(manager.QueryDestinationName(1 << 20), nullptr);

  // A client's virtual endpoint: its own name.
  MIDIClientRef client = 0;
  MIDIEndpointRef virtualOut = 0;
  MIDIClientCreate(nullptr, nullptr, nullptr, &client);
  CFStringRef s = CFStringCreateWithCString(nullptr, "TRV-8/000001", kCFStringEncodingUTF8);
  MIDIDestinationCreate(client, s, controltest::Collector::Read, nullptr, &virtualOut);
  CFRelease(s);
  CFStringRef d = manager.QueryDestinationName(IndexOf(false, virtualOut));
  EXPECT_EQ(vxo::cf::UTF8Of(d), "TRV-8/000001");
  CFRelease(d);
  MIDIClientDispose(client);
  DisposeTestDevice(b);
  DisposeTestDevice(nameless);
}

TEST(KDXMidiManager, ALoggingHandlerNamesTheSourceOfWhatItHears) {
  const MIDIDeviceRef device = CreateTestDevice("Desk", false);
  const MIDIEntityRef entity = AddTestEntity(device, "Port A", true, true);
  KDXMidiManager manager('vxoC');
  KDXLoggingMidiMessageHandler logger;
  KDXMidiParser parser(&logger);
  manager.ConnectToSource(IndexOf(true, MIDIEntityGetSource(entity, 0)), &parser);
  testing::internal::CaptureStderr();
  List list({{0x91, 0x3C, 0x40}});
  KDXMidiManager::StaticReadProc(list.get(), &manager, &parser);  // as the read thread would
  KDXMidiManager::StaticReadProc(list.get(), &manager, nullptr);  // no parser: dropped
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Got MIDI Note On (1) 60, 64 from Desk Port A\n");
  manager.DisconnectFromSource(&parser);
  DisposeTestDevice(device);
}

struct Clocks : ::testing::Test {
  void SetUp() override {
    home = std::make_unique<vxo::test::FreshHome>("midiclock");
    vxo::clock::UseVirtualClock(true);
    app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  }
  void TearDown() override {
    delete app;
    vxo::clock::UseVirtualClock(false);
    home.reset();
  }
  static SInt32 Stored() {
    KDXTimingMechanism m = KDXTimingMechanism(-1);
    QueryPreferenceDefault('clok', m, KDXTimingMechanism(-1), 0);
    return m;
  }
  std::unique_ptr<vxo::test::FreshHome> home;
  KDXApplication* app = nullptr;
};

TEST_F(Clocks, TheMechanismIsStoredOnlyWhenItIsOneOfTheThree) {
  KDXMidiManager manager('vxoC');
  EXPECT_EQ(Stored(), kKDXProcessClockTiming);  // written at construction
  EXPECT_EQ(manager.SetTimingMechanism(kKDXWallClockTiming), kKDXProcessClockTiming);
  EXPECT_EQ(Stored(), kKDXWallClockTiming);
  EXPECT_EQ(manager.SetTimingMechanism(KDXTimingMechanism(3)), kKDXWallClockTiming);
  EXPECT_EQ(Stored(), kKDXWallClockTiming);  // nothing changed, not even the preference
  EXPECT_EQ(manager.SetTimingMechanism(kKDXWallClockTiming), kKDXWallClockTiming);
}

TEST_F(Clocks, TheThreeClocks) {
  KDXMidiManager manager('vxoC');
  // The process clock runs with the host's.
  const float start = manager.QueryNowSync();
  vxo::clock::Advance(2500000000ull);
  EXPECT_NEAR(manager.QueryNowSync() - start, 2.5f, 1e-3f);

  // The wall clock: the local time of day, with a fixed zone.
  const char* oldZone = std::getenv("TZ");
  const std::string saved = oldZone != nullptr ? oldZone : "";
  setenv("TZ", "XYZ-3", 1);  // three hours east of UTC
  tzset();
  manager.SetTimingMechanism(kKDXWallClockTiming);
  const double wall = vxo::clock::WallSeconds();
  const double local = std::fmod(wall + 3 * 3600, 86400.0);
  const double wanted = 13 * 3600 + 5 * 60 + 9 + 0.5;  // 13:05:09 and a half
  vxo::clock::Advance(uint64_t(std::fmod(wanted - local + 86400, 86400.0) * 1e9));
  EXPECT_EQ(manager.QueryNowSync(), 47109.0f);
  if (oldZone != nullptr)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // The timecode clock before any timecode: 0, not a division by zero.
  manager.SetTimingMechanism(kKDXMIDITimecodeTiming);
  EXPECT_EQ(manager.QueryNowSync(), 0.0f);
  KDXMidiTimecode t;
  t.hours = 1;
  t.frames = 12;
  t.quarterFrame = 2;
  t.framesPerSecond = 25;
  manager.SetLastTimecode(t);
  EXPECT_FLOAT_EQ(manager.QueryNowSync(), 3600.0f + 12.5f / 25);
}

// A writer publishing frames whose fields all carry one number, a reader
// that must never see two numbers in one record.
TEST(KDXMidiManager, TheTimecodeRecordIsReadWholeWhileItIsWritten) {
  KDXMidiManager manager('vxoC');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (SInt32 n = 1; !stop; n = n % 1000 + 1) {
      KDXMidiTimecode t;
      t.timeStamp = UInt64(n);
      t.rateCode = t.hours = t.minutes = t.seconds = t.frames = t.quarterFrame = t.direction = t.framesPerSecond = n;
      manager.SetLastTimecode(t);
    }
  });
  int mixed = 0;
  for (int i = 0; i < 200000; ++i) {
    const KDXMidiTimecode t = manager.QueryLastTimecode();
    const SInt32 n = t.rateCode;
    mixed += !(t.hours == n && t.minutes == n && t.seconds == n && t.frames == n && t.quarterFrame == n &&
               t.direction == n && t.framesPerSecond == n && t.timeStamp == UInt64(n));
  }
  stop = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
}

// What a parser's handler gets on the MIDI thread reaches the main thread
// as an equal copy through a switcher, once the main loop serves the queue.
TEST(KDXMidiManager, AHandlerHandsSysexToTheMainThroughASwitcher) {
  struct Main : VXOThreadSwitcher {
    Main() : VXOThreadSwitcher(KDXString("qvzgmc")) {}
    std::vector<std::vector<UInt8>> got;
    std::thread::id thread;
    void HandleMessage(long, long length, const void* bytes) override {
      const auto* b = static_cast<const UInt8*>(bytes);
      got.emplace_back(b, b + length);
      thread = std::this_thread::get_id();
    }
  } main;
  struct Handler : KDXMidiMessageHandler {
    Main* to = nullptr;
    std::atomic<int> sent{0};
    void DoSysex(long length, unsigned char* bytes) override {
      to->SendMessage(1, length, bytes);
      ++sent;
    }
  } handler;
  handler.to = &main;
  const MIDIDeviceRef device = CreateTestDevice("Surface", false);
  const MIDIEntityRef entity = AddTestEntity(device, "Surface", true, true);
  KDXMidiManager manager('vxoC');
  KDXMidiParser parser(&handler);
  manager.ConnectToSource(IndexOf(true, MIDIEntityGetSource(entity, 0)), &parser);
  KDXMidiFormatter formatter;
  manager.ConnectToDestination(IndexOf(false, MIDIEntityGetDestination(entity, 0)), &formatter);
  unsigned char sysex[7] = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0xF7};
  formatter.SendSysex(0, 7, sysex);
  while (handler.sent == 0) std::this_thread::yield();
  EXPECT_TRUE(main.got.empty());
  vxo::carbon::DispatchPostedEvents(100);
  ASSERT_EQ(main.got.size(), 1u);
  EXPECT_EQ(main.got[0], (std::vector<UInt8>{0x00, 0x00, 0x66, 0x14, 0x01}));
  EXPECT_EQ(main.thread, std::this_thread::get_id());
  manager.DisconnectFromSource(&parser);
  DisposeTestDevice(device);
}

}  // namespace
