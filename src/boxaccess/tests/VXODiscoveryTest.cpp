// Discovery and hot-plug through the simulated bus, as the console starts
// the library: probe reads, box events on the main thread, names, resets,
// removal, a box another client has open, and a hot-plug thread that fails.
#include <cstdlib>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOProbe.h"
#include "boxaccess/VXOTransport.h"
#include "platform/cf/CFNumber.h"
#include "platform/iokit/IOFireWireLib.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Every log line also goes to standard error, where the tests read it.
const bool kLogToStderr = (setenv("VXO_LOG_STDERR", "1", 1), true);

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (auto& l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(LibraryTest, BoxFromEnvironmentIsProbedAndAnnouncedBeforeStartReturns) {
  ASSERT_TRUE(kLogToStderr);
  std::string trace = TempPath("discovery-trace.txt");
  setenv("VXO_SIM_BOXES", "TRV-8:1234", 1);
  setenv("VXO_SIM_TRACE", trace.c_str(), 1);
  vxo::sim::SimMachine m = vxo::sim::BuildSimMachineFromEnvironment();
  unsetenv("VXO_SIM_BOXES");
  unsetenv("VXO_SIM_TRACE");
  LoadedDriver driver;
  testing::internal::CaptureStderr();
  Start(std::move(m));
  std::string log = testing::internal::GetCapturedStderr();

  // Posted before VXOAPIStart returned; served by the event loop.
  EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);
  Serve();
  ASSERT_EQ(model.events.size(), 1u);
  EXPECT_EQ(model.events[0], (BoxEventRecord{0, 0x080004D2}));

  EXPECT_NE(log.find("VXOAddVXOUnit: Box attached! [0] - 0x"), std::string::npos) << log;
  char name[256];
  VXOGetBoxName(connection, 0, name);
  EXPECT_STREQ(name, "TRV-8/001234");
  EXPECT_NE(log.find(name), std::string::npos);

  // The probe reads box memory at byte address quad x 4.
  auto lines = ReadLines(trace);
  EXPECT_TRUE(Contains(lines, "RQ 080004d2 0000:00034000 1 ")) << lines.size();
  EXPECT_TRUE(Contains(lines, "RQ 080004d2 0000:00034004 1 "));
  EXPECT_EQ(VXOGetBoxType(connection, 0), 8u);
  UInt32 major, minor, build;
  VXOGetBoxFirmware(connection, 0, &major, &minor, &build);
  EXPECT_EQ(VXOFirmwareWord(major, minor, build), machine.boxes[0]->Quad(0xD000));
  // The driver started on the box's unit first: its version, and its start in the log.
  const char* const kBuild = "5.4d221 [0901]";
  EXPECT_STREQ(VXOGetDriverVersionString(), kBuild);
  EXPECT_NE(log.find("Starting: "), std::string::npos);
  EXPECT_NE(log.find("Build #: 5.4d221 [0901]"), std::string::npos);
  // A text handed out stays as it was when the probe of another box sets a new one.
  const char* handed = VXOGetDriverVersionString();
  VXOSetDriverVersionString("9.9.9");
  EXPECT_STREQ(handed, kBuild);
  EXPECT_STREQ(VXOGetDriverVersionString(), "9.9.9");
  VXOSetDriverVersionString(kBuild);
  EXPECT_EQ(VXOGetDriverVersionString(), handed);
}

TEST_F(LibraryTest, TwoBoxesInBusOrderAndUnplugging) {
  Start("TRV-8:1,4774:2");
  ASSERT_TRUE(ServeUntil(2));
  EXPECT_EQ(model.events[0], (BoxEventRecord{0, 0x08000001}));
  EXPECT_EQ(model.events[1], (BoxEventRecord{0, 0x00000002}));
  EXPECT_EQ(VXOGetBoxNumberFromUniqueID(connection, 2), 1);

  Unplug(0);
  ASSERT_TRUE(ServeUntil(3));
  EXPECT_EQ(model.events[2], (BoxEventRecord{1, 0x08000001}));
  EXPECT_EQ(VXOCountVXOUnits(), 1u);
  EXPECT_EQ(VXOGetBoxNumberFromUniqueID(connection, 2), 0);
  // The index that names no box gives each operation's fallback.
  EXPECT_EQ(VXOGetBoxType(connection, 1), 1u);
  EXPECT_EQ(VXOGetUniqueID(connection, 1), -1);
  char name[256];
  VXOGetBoxName(connection, 1, name);
  EXPECT_STREQ(name, "Unit Not Attached");

  // Plugged in again: announced again.
  machine.boxes[0]->Arrive();
  ASSERT_TRUE(ServeUntil(4));
  EXPECT_EQ(model.events[3], (BoxEventRecord{0, 0x08000001}));
}

// A box back well within the departure grace is the same service to the
// kernel: the library takes it down as it leaves and up again as it
// returns, so that the console checks its state; a bus reset alone, which
// suspends and resumes every box, changes nothing.
TEST_F(LibraryTest, ABoxAwayForAMomentIsTakenUpAgainAndABusResetIsNot) {
  Start("TRV-8:1,4774:2");
  ASSERT_TRUE(ServeUntil(2));
  machine.bus->ResetBus();
  AdvanceKernel(1000000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Serve();
  EXPECT_EQ(model.events.size(), 2u);
  EXPECT_EQ(VXOCountVXOUnits(), 2u);

  machine.boxes[0]->Depart();
  ASSERT_TRUE(ServeUntil(3));
  EXPECT_EQ(model.events[2], (BoxEventRecord{1, 0x08000001}));
  EXPECT_EQ(VXOCountVXOUnits(), 1u);
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos / 10);
  machine.boxes[0]->Arrive();
  ASSERT_TRUE(ServeUntil(4));
  EXPECT_EQ(model.events[3], (BoxEventRecord{0, 0x08000001}));
  EXPECT_EQ(VXOCountVXOUnits(), 2u);
  EXPECT_EQ(VXOGetBoxNumberFromUniqueID(connection, 0x08000001), 1);
  // The grace passes: the kernel terminates nothing, nothing more is said.
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Serve();
  EXPECT_EQ(model.events.size(), 4u);
  EXPECT_EQ(VXOCountVXOUnits(), 2u);

  // Away again and for good: one removal, at once, none at the grace.
  machine.boxes[1]->Depart();
  ASSERT_TRUE(ServeUntil(5));
  EXPECT_EQ(model.events[4], (BoxEventRecord{1, 0x00000002}));
  Unplug(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Serve();
  EXPECT_EQ(model.events.size(), 5u);
  EXPECT_EQ(VXOCountVXOUnits(), 1u);
}

TEST_F(LibraryTest, RemovalWithoutConnectionPostsNothing) {
  Start("TRV-8:1");
  ASSERT_TRUE(ServeUntil(1));
  VXOCloseConnection(connection);
  connection = nullptr;
  Unplug(0);
  for (vxo::test::Patience p; p.Left() && VXOCountVXOUnits() != 0;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(VXOCountVXOUnits(), 0u);
  EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u);
  Serve();
  EXPECT_EQ(model.events.size(), 1u);
}

TEST_F(LibraryTest, ModelBytesGiveBoxTypes) {
  Start("0x1E:5,0x0C:6,0x30:7");
  ASSERT_TRUE(ServeUntil(3));
  struct {
    UInt32 type;
    UInt32 uniqueID;
  } const expected[] = {{5, 0x05000005}, {6, 0x06000006}, {8, 0x30000007}};
  for (UInt32 i = 0; i < 3; i++) {
    EXPECT_EQ(VXOGetBoxType(connection, i), expected[i].type) << i;
    EXPECT_EQ(UInt32(VXOGetUniqueID(connection, i)), expected[i].uniqueID) << i;
    EXPECT_EQ(model.events[i].uniqueID, expected[i].uniqueID);
  }
}

TEST_F(LibraryTest, ResetSendsFramePollsAndAnnouncesAgain) {
  Start("TRV-8:1");
  ASSERT_TRUE(ServeUntil(1));
  const UInt64 before = vxo::clock::Now();
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXOResetNthBox(connection, 0), 0);
  std::string log = testing::internal::GetCapturedStderr();
  const UInt64 elapsed = vxo::clock::Now() - before;

  auto frames = machine.boxes[0]->Frames();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_GE(frames[0].words.size(), 2u);
  EXPECT_EQ(frames[0].words[0], 0xE00AC4A2u);
  EXPECT_EQ(frames[0].words[1], 9u);
  EXPECT_EQ(machine.boxes[0]->ResetCount(), 1u);

  // Polled until the box answered, 50 ms apart; the box is away 300 ms.
  int polls = 0;
  size_t at = 0;
  while ((at = log.find("VXOResetNthBox[0]: val: ", at)) != std::string::npos) {
    polls++;
    at++;
  }
  EXPECT_GE(polls, 2) << log;
  char answered[64];
  std::snprintf(answered, sizeof answered, "VXOResetNthBox[0]: val: %x err: 0", unsigned(machine.boxes[0]->Quad(0xD000)));
  EXPECT_NE(log.find(answered), std::string::npos) << log;
  EXPECT_GE(elapsed, vxo::sim::kDefaultResetNanos);
  EXPECT_GE(elapsed, UInt64(polls - 1) * kVXOResetPollNanos);

  Serve();
  ASSERT_EQ(model.events.size(), 3u);
  EXPECT_EQ(model.events[1], (BoxEventRecord{1, 0x08000001}));
  EXPECT_EQ(model.events[2], (BoxEventRecord{0, 0x08000001}));
  EXPECT_EQ(VXOCountVXOUnits(), 1u);
  // The same service goes on: the hot-plug thread announces nothing more.
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Serve();
  EXPECT_EQ(model.events.size(), 3u);
  EXPECT_EQ(VXOCountVXOUnits(), 1u);
}

// Another client has the box open: the driver publishes its handle as
// "SessionID" a millisecond after the open, and the library, refused a
// plain open, shares the box under it.
TEST_F(LibraryTest, BoxOpenElsewhereOpensWithSessionAndKeepsItOutOfTheLog) {
  LoadedDriver driver;
  vxo::sim::SimMachine m = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  vxo::iokit::UseBus(m.bus);
  io_iterator_t it = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOFireWireUnit"), &it), 0);
  io_service_t unit = IOIteratorNext(it);
  IOObjectRelease(it);
  ASSERT_NE(unit, 0u);
  auto sessionID = [&] {
    SInt32 v = -1;
    CFStringRef key = CFStringCreateWithCString(nullptr, "SessionID", kCFStringEncodingUTF8);
    if (CFTypeRef value = IORegistryEntryCreateCFProperty(unit, key, nullptr, 0)) {
      CFNumberGetValue(CFNumberRef(value), kCFNumberSInt32Type, &v);
      CFRelease(value);
    }
    CFRelease(key);
    return v;
  };
  EXPECT_EQ(sessionID(), 0);  // nobody has it open
  IOCFPlugInInterface** plugIn = nullptr;
  SInt32 score = 0;
  ASSERT_EQ(IOCreatePlugInInterfaceForService(unit, kIOFireWireLibTypeID, kIOCFPlugInInterfaceID, &plugIn, &score), 0);
  IOFireWireLibDeviceRef other = nullptr;
  ASSERT_EQ((*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOFireWireDeviceInterfaceIDNewest),
                                      reinterpret_cast<LPVOID*>(&other)),
            S_OK);
  ASSERT_EQ((*other)->Open(other), kIOReturnSuccess);
  EXPECT_EQ(sessionID(), 0);  // until the driver's timer has run
  AdvanceKernel(1000000);
  const SInt32 handle = sessionID();
  EXPECT_EQ(UInt32(handle), (*other)->GetSessionRef(other));
  testing::internal::CaptureStderr();
  Start(std::move(m));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("VXO Device Open err = e00002c5"), std::string::npos) << log;
  EXPECT_NE(log.find("Open Succeeded"), std::string::npos);
  EXPECT_EQ(log.find("Session ref ="), std::string::npos) << log;
  EXPECT_EQ(VXOCountVXOUnits(), 1u);
  EXPECT_EQ(VXOReadQuadFromMemorySync(0, 0xD000), machine.boxes[0]->Quad(0xD000));
  (*other)->Close(other);
  (*other)->Release(other);
  IODestroyPlugInInterface(plugIn);
  IOObjectRelease(unit);
}

TEST_F(LibraryTest, StartReportsAThreadThatFails) {
  FWUtil_Notifier::sFailThreadBodyForTesting = true;
  machine = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  vxo::iokit::UseBus(machine.bus);
  ASSERT_EQ(VXOAPIInitialize(), 0);
  EXPECT_EQ(VXOAPIStart(), memFullErr);
  EXPECT_EQ(VXOCountVXOUnits(), 0u);
}

}  // namespace
