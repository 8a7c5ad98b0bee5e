// The driver as user space sees it, on emulated boxes and the virtual
// clock: its registry entries and properties through IOKit (found as the
// console finds them, set as the console sets them) and its audio devices
// through the HAL: names, streams, rate and clock source with their bus
// traffic, and the box's own changes told to the listeners.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "driver/VandorixAudioDriver.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFString.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/iokit/IOFireWireLib.h"
#include "platform/iokit/IOKitLib.h"
#include "platform/kernel/IOKitServer.h"
#include "sim/box/BoxConfig.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Brings up the driver over simulated boxes described by a short string, then compares what a
// client reads through IOKit and the HAL with what went over the bus. Start comes first in each
// test; after it Unit leads to a box's registry entry, and DriverEntry and DeviceOf go from there
// to the driver's entry and the audio device. Bus writes are judged from a trace file, by taking a
// mark with Writes and reading what came later with WritesFrom. Changes made at the box show only
// once Checks has moved the virtual clock. The listener and the tests share the two counters here.
std::atomic<int> gFormatCalls{0}, gClockCalls{0};

// Whatever is not the stream format counts as a clock call. Under a wildcard registration an exact
// gClockCalls therefore also shows that no other property was told.
OSStatus Count(AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID property, void*) {
  (property == kAudioDevicePropertyStreamFormat ? gFormatCalls : gClockCalls)++;
  return 0;
}

class DriverHALTest : public testing::Test {
 protected:
  // The virtual clock is on before Start loads the driver. The counters are globals and outlast a
  // test, so they are cleared here.
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    gFormatCalls = gClockCalls = 0;
  }
  void TearDown() override {
    for (io_service_t s : fServices) IOObjectRelease(s);
    // Undoes Start from the client's end down: the HAL goes first, then the bus is taken away,
    // then the driver is unloaded. The virtual clock stays on until all of them are gone.
    AudioHardwareUnload();
    vxo::iokit::UseBus(nullptr);
    VXOAudioDriverUnload();
    vxo::clock::UseVirtualClock(false);
  }
  void Start(const char* boxes) {
    machine = vxo::sim::BuildSimMachine(boxes, trace.c_str());
    VXOAudioDriverLoad();
    vxo::iokit::UseBus(machine.bus);
  }
  // The units, as the console matches them.
  io_service_t Unit(size_t i) {
    // Matching runs once and later calls use the list. DriverEntry appends its children to the
    // same list, so i must stay below the number of units.
    if (fServices.empty()) {
      io_iterator_t it = 0;
      // The matching call consumes the dictionary's reference, so only the iterator is released
      // here.
      EXPECT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOFireWireUnit"), &it), 0);
      while (io_service_t s = IOIteratorNext(it)) fServices.push_back(s);
      IOObjectRelease(it);
    }
    return i < fServices.size() ? fServices[i] : 0;
  }
  static CFStringRef Key(const char* key) { return CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8); }
  // A missing property and one that is not a string both give an empty text, which DeviceOf takes
  // as no device.
  static std::string String(io_registry_entry_t e, const char* key) {
    CFStringRef k = Key(key);
    CFTypeRef v = IORegistryEntryCreateCFProperty(e, k, nullptr, 0);
    CFRelease(k);
    std::string text = v != nullptr && CFGetTypeID(v) == CFStringGetTypeID() ? vxo::cf::UTF8Of(CFStringRef(v)) : "";
    if (v != nullptr) CFRelease(v);
    return text;
  }
  static SInt64 Number(io_registry_entry_t e, const char* key) {
    CFStringRef k = Key(key);
    CFTypeRef v = IORegistryEntryCreateCFProperty(e, k, nullptr, 0);
    CFRelease(k);
    // Stays -1 when the property is missing or does not convert. The type is not checked as in
    // String, so the key must name a number.
    SInt64 n = -1;
    if (v != nullptr) CFNumberGetValue(CFNumberRef(v), kCFNumberSInt64Type, &n);
    if (v != nullptr) CFRelease(v);
    return n;
  }
  static IOReturn SetNumber(io_registry_entry_t e, const char* key, SInt32 value) {
    CFStringRef k = Key(key);
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    const IOReturn result = IORegistryEntrySetCFProperty(e, k, n);
    CFRelease(n);
    CFRelease(k);
    return result;
  }
  // The driver's entry: the unit's first child, by its name.
  io_registry_entry_t DriverEntry(size_t i) {
    io_registry_entry_t child = 0;
    if (IORegistryEntryGetChildEntry(Unit(i), kIOServicePlane, &child) != kIOReturnSuccess) return 0;
    // Kept so that TearDown releases it. Unit has already filled the list by now, so the child
    // lands behind the units and their indexes hold.
    fServices.push_back(child);
    return child;
  }
  // The box's audio device, from QVAudioDeviceGUID on the unit's provider.
  AudioDeviceID DeviceOf(size_t i) {
    io_registry_entry_t parent = 0;
    if (IORegistryEntryGetParentEntry(Unit(i), kIOServicePlane, &parent) != kIOReturnSuccess) return 0;
    const std::string uid = String(parent, "QVAudioDeviceGUID");
    IOObjectRelease(parent);
    // Zero stands for no device; the tests compare against it.
    if (uid.empty()) return 0;
    CFStringRef text = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
    AudioDeviceID device = 0;
    // The translation carries addresses: the HAL reads the string reference from text and writes
    // the ID into device. If it finds nothing, device keeps its 0, which is why the call's result
    // is not needed.
    AudioValueTranslation t = {&text, sizeof text, &device, sizeof device};
    UInt32 size = sizeof t;
    AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &t);
    CFRelease(text);
    return device;
  }
  static Float64 Rate(AudioDeviceID d) {
    AudioStreamBasicDescription f = {};
    UInt32 size = sizeof f;
    // A failed read gives -1, which no real rate equals.
    return AudioDeviceGetProperty(d, 0, true, kAudioDevicePropertyStreamFormat, &size, &f) == 0 ? f.mSampleRate : -1;
  }
  static OSStatus SetRate(AudioDeviceID d, Float64 rate) {
    // Only the rate varies. The rest describes packed 32-bit float samples (flags 1 + 8 = 9), one
    // channel, one 4-byte frame to a packet.
    const AudioStreamBasicDescription f = {rate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return AudioDeviceSetProperty(d, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof f, &f);
  }
  static UInt32 Clock(AudioDeviceID d) {
    // 99 lies past the list of sources, so a failed read cannot pass for position 0.
    UInt32 v = 99, size = sizeof v;
    AudioDeviceGetProperty(d, 0, true, kAudioDevicePropertyClockSource, &size, &v);
    return v;
  }
  static OSStatus SetClock(AudioDeviceID d, UInt32 position) {
    return AudioDeviceSetProperty(d, nullptr, 0, true, kAudioDevicePropertyClockSource, sizeof position, &position);
  }
  static std::string ChannelName(AudioDeviceID d, bool input, UInt32 channel) {
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    if (AudioDeviceGetProperty(d, channel, input, kAudioDevicePropertyChannelNameCFString, &size, &name) != 0) return {};
    std::string text = vxo::cf::UTF8Of(name);
    // The HAL hands the name over with a reference that the caller must release.
    CFRelease(name);
    return text;
  }
  size_t Writes() {
    const std::string text = vxo::test::ReadFile(trace);
    size_t n = 0;
    // Counts the lines that begin with W by the newline before them; at++ steps past each hit so
    // that it is not found again. The first line has no newline before it and is added below: "W
    // a\nR b\nW c" gives 1 + 1 = 2.
    for (size_t at = 0; (at = text.find("\nW", at)) != std::string::npos; at++) n++;
    return n + (text.rfind("W", 0) == 0);
  }
  std::vector<std::string> WritesFrom(size_t from) {
    std::vector<std::string> out;
    const std::string text = vxo::test::ReadFile(trace);
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      // For a last line without a newline, end is npos and substr takes all that remains; at is
      // then set to the text's size, which ends the loop.
      const std::string line = text.substr(at, end - at);
      if (line.rfind("W", 0) == 0) out.push_back(line);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    // Drops the writes made before the mark. The min keeps the erase inside the list when the
    // trace holds fewer.
    out.erase(out.begin(), out.begin() + long(std::min(from, out.size())));
    return out;
  }
  // Steps of the virtual clock of the rate check's period until cond holds.
  template <class Cond>
  static bool Checks(Cond cond) {
    // The condition is tried before each step, so one that already holds costs no time. At most
    // 100 steps of 30 ms pass, 3 s of virtual time.
    for (int i = 0; i < 100 && !cond(); i++) {
      vxo::clock::Advance(30 * 1000000ull);
      // Timers that came due run first, then the notifications they raised are delivered, so the
      // condition sees the outcome of the whole step.
      vxo::kernel::server::SettleTimers();
      vxo::coreaudio::FlushNotifications();
    }
    // The condition runs once more here, so one with side effects must bear an extra call.
    return cond();
  }

  vxo::test::TempFolder folder{"driver-hal"};
  // Must stay below folder: members are initialised in the order they are declared, and this path
  // is built from it.
  const std::string trace = folder / "trace.txt";
  vxo::sim::SimMachine machine;
  // Owns one reference to each unit and driver entry; the units come first.
  std::vector<io_service_t> fServices;
};

TEST_F(DriverHALTest, TheConsoleFindsTheBoxsDeviceByItsGUID) {
  // Boxes are separated by commas, each a model, a serial number and further options. A box's
  // place in the string is its index in the tests.
  Start("TRV-8:1234,TRV-8:2:fw=1.3.0");
  EXPECT_EQ(String(DriverEntry(0), "DriverVersion"), "5.4d221 [0901]");
  io_name_t name;
  IORegistryEntryGetName(DriverEntry(0), name);
  EXPECT_STREQ(name, "com_quorva_driver_VandorixAudioDevice");
  EXPECT_EQ(String(Unit(0), "Model"), "TRV-8/0P");
  EXPECT_EQ(Number(Unit(0), "S/N"), 1234);
  const AudioDeviceID device = DeviceOf(0);
  ASSERT_NE(device, 0u);
  char text[256] = {};
  UInt32 size = sizeof text;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceName, &size, text), 0);
  EXPECT_STREQ(text, "TRV-8/0P [1234]");
  EXPECT_EQ(ChannelName(device, true, 1), "[1234] Analog 1");
  EXPECT_EQ(ChannelName(device, true, 17), "[1234] SMPTE");
  EXPECT_EQ(ChannelName(device, false, 17), "[1234] Analog Monitor 1");
  AudioStreamID streams[32];
  // The call before left the length of the name in size, so it is set to the room in streams
  // again. Afterwards it holds the bytes written, and dividing gives the count.
  size = sizeof streams;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyStreams, &size, streams), 0);
  EXPECT_EQ(size / sizeof(AudioStreamID), 20u);
  EXPECT_EQ(Rate(device), 44100);
  EXPECT_EQ(Clock(device), 0u);
  // Old firmware: a driver without an engine, so no device.
  EXPECT_EQ(String(DriverEntry(1), "DriverVersion"), "5.4d221 [0901]");
  EXPECT_EQ(DeviceOf(1), 0u);
  AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
  EXPECT_EQ(size / sizeof(AudioDeviceID), 1u);
}

TEST_F(DriverHALTest, RateAndClockSourceReachTheBox) {
  Start("TRV-8:1");
  const AudioDeviceID device = DeviceOf(0);
  ASSERT_NE(device, 0u);
  ASSERT_EQ(AudioDeviceAddPropertyListener(device, 0, true, kAudioPropertyWildcardPropertyID, Count, nullptr), 0);
  size_t mark = Writes();
  EXPECT_EQ(SetRate(device, 48000), 0);
  // In a trace line the number after the address counts the quadlets that follow, here 3.
  EXPECT_EQ(WritesFrom(mark), (std::vector<std::string>{"WB 08000001 ffff:f0000b00 3 e00ac4a2 0000000b 00000001"}));
  EXPECT_EQ(Rate(device), 48000);
  // A rate the box does not take: its error, nothing sent.
  mark = Writes();
  EXPECT_EQ(SetRate(device, 32000), -2001);
  EXPECT_TRUE(WritesFrom(mark).empty());
  EXPECT_EQ(Rate(device), 48000);
  // "WC (176/192)", position 3.
  mark = Writes();
  EXPECT_EQ(SetClock(device, 3), 0);
  // Comparing whole lists checks the order of the three writes as well as their content, and that
  // there was no fourth.
  EXPECT_EQ(WritesFrom(mark), (std::vector<std::string>{
                                  "WB 08000001 ffff:f0000b00 4 e00ac4a2 00000010 00128000 ff683ff7",
                                  "WB 08000001 0000:0c000204 2 000001fe 00000001",
                                  "WB 08000001 ffff:f0000b00 3 e00ac4a2 00000013 00000015",
                              }));
  EXPECT_EQ(Clock(device), 3u);
  EXPECT_NE(SetClock(device, 19), 0);  // past the list
  EXPECT_EQ(Clock(device), 3u);
  vxo::coreaudio::FlushNotifications();
  // One call for each accepted change: the refused rate and the refused position told the listener
  // nothing.
  EXPECT_EQ(gFormatCalls, 1);
  EXPECT_EQ(gClockCalls, 1);
  // The checks that follow find the box where it was put: nothing to tell.
  int checks = 0;
  // Used to let time pass: the condition fails 20 times, so 20 steps or 600 ms go by before it
  // holds.
  Checks([&] { return ++checks > 20; });
  EXPECT_EQ(gClockCalls, 1);
}

TEST_F(DriverHALTest, LatenciesAndSafetyOffsetsFollowTheBoxAndRate) {
  struct Case {
    size_t box;
    // For 96000 the output offset is 42 + 960 = 1002 and the largest buffer (8192 - 1002) / 2 =
    // 3595 frames; for 44100 they are 21 + 441 = 462 and 3865.
    Float64 rate;
    UInt32 input, output, offset;
  } cases[] = {{0, 96000, 63, 96, 42}, {1, 44100, 40, 59, 21}};
  Start("TRV-8:1,4774:2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const AudioDeviceID device = DeviceOf(c.box);
    ASSERT_NE(device, 0u);
    ASSERT_EQ(SetRate(device, c.rate), 0);
    auto get = [&](bool input, AudioDevicePropertyID property) {
      UInt32 v = 0, size = sizeof v;
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand
      // in a lambda that returns one.
      EXPECT_EQ(AudioDeviceGetProperty(device, 0, input, property, &size, &v), 0);
      return v;
    };
    EXPECT_EQ(get(true, kAudioDevicePropertyLatency), c.input);
    EXPECT_EQ(get(false, kAudioDevicePropertyLatency), c.output);
    EXPECT_EQ(get(true, kAudioDevicePropertySafetyOffset), c.offset);
    // Output also allows for a late I/O thread: 10 ms.
    EXPECT_EQ(get(false, kAudioDevicePropertySafetyOffset), c.offset + UInt32(c.rate / 100));
    // No buffer whose output would lie beyond what the engine's 8192-frame
    // buffer holds unsent.
    AudioValueRange range{};
    UInt32 rangeSize = sizeof range;
    ASSERT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyBufferFrameSizeRange, &rangeSize, &range), 0);
    EXPECT_EQ(range.mMaximum, Float64((8192 - get(false, kAudioDevicePropertySafetyOffset)) / 2));
    // One frame more than the largest must already be refused.
    UInt32 frames = UInt32(range.mMaximum) + 1;
    EXPECT_EQ(AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames),
              kAudioHardwareIllegalOperationError);
    // Eight bytes for a four-byte property: the size has to match, and a larger one is an error
    // too.
    UInt64 wrong = 0;
    UInt32 size = sizeof wrong;
    EXPECT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyLatency, &size, &wrong),
              kAudioHardwareBadPropertySizeError);
  }
}

// A buffer size the new rate cannot hold (its output would run past the
// engine's buffer) becomes the largest the rate allows, told to the
// listeners, whether a client or the box changed the rate.
TEST_F(DriverHALTest, ABufferSizeTheNewRateCannotHoldBecomesItsLargest) {
  Start("4774:1:opt=0x200");  // with the 4x rates
  const AudioDeviceID device = DeviceOf(0);
  ASSERT_NE(device, 0u);
  // Static because the listener is passed as a plain function pointer, so its lambda can capture
  // nothing.
  static std::atomic<int> told{0};
  told = 0;
  auto listener = [](AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID property, void*) -> OSStatus {
    if (property == kAudioDevicePropertyBufferFrameSize) told++;
    return 0;
  };
  ASSERT_EQ(
      AudioDeviceAddPropertyListener(device, 0, false, kAudioDevicePropertyBufferFrameSize, listener, nullptr), 0);
  auto largest = [&] {
    AudioValueRange range{};
    UInt32 size = sizeof range;
    EXPECT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyBufferFrameSizeRange, &size, &range), 0);
    return UInt32(range.mMaximum);
  };
  auto setFrames = [&](UInt32 n) {
    return AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, sizeof n, &n);
  };
  auto frames = [&] {
    UInt32 n = 0, size = sizeof n;
    EXPECT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyBufferFrameSize, &size, &n), 0);
    return n;
  };
  // Both passes begin at 48 kHz with the largest buffer, go up to 192 kHz and come back, so the
  // same figures hold for either way of changing the rate.
  for (bool atBox : {false, true}) {
    SCOPED_TRACE(atBox ? "at the box" : "by a client");
    ASSERT_EQ(SetRate(device, 48000), 0);
    vxo::coreaudio::FlushNotifications();
    const UInt32 at48 = largest();
    EXPECT_EQ(at48, 3845u);
    ASSERT_EQ(setFrames(at48), 0);
    told = 0;
    if (atBox) {
      // The value falls as the rate rises: 1250 for 48 kHz, 651 for 96 kHz, 320 for 192 kHz.
      machine.boxes[0]->SetQuad(0xD003, 320);  // 192 kHz
      ASSERT_TRUE(Checks([&] { return Rate(device) == 192000; }));
    } else {
      ASSERT_EQ(SetRate(device, 192000), 0);
    }
    vxo::coreaudio::FlushNotifications();
    // The range follows the rate; the size is inside it.
    const UInt32 at192 = largest();
    // The 10 ms allowance alone grows from 480 frames to 1920, which brings the largest buffer
    // down from 3845.
    EXPECT_EQ(at192, 3094u);
    EXPECT_EQ(frames(), at192);
    EXPECT_EQ(told, 1);
    // A size the rate holds stays.
    told = 0;
    // 256 lies under the limit of both rates, so the way back to 48 kHz has no reason to touch it.
    const UInt32 small = 256;
    ASSERT_EQ(setFrames(small), 0);
    if (atBox) {
      machine.boxes[0]->SetQuad(0xD003, 1250);  // 48 kHz
      ASSERT_TRUE(Checks([&] { return Rate(device) == 48000; }));
    } else {
      ASSERT_EQ(SetRate(device, 48000), 0);
    }
    vxo::coreaudio::FlushNotifications();
    EXPECT_EQ(frames(), small);
    EXPECT_EQ(told, 0);
  }
}

TEST_F(DriverHALTest, TheBoxsOwnChangesReachTheListeners) {
  Start("TRV-8:1,TRV-8:2:extclock=48000");
  const AudioDeviceID device = DeviceOf(0);
  ASSERT_EQ(AudioDeviceAddPropertyListener(device, 0, true, kAudioPropertyWildcardPropertyID, Count, nullptr), 0);
  // A rate set at the box: the device follows.
  machine.boxes[0]->SetQuad(0xD003, 651);  // 96 kHz
  ASSERT_TRUE(Checks([&] { return Rate(device) == 96000; }));
  EXPECT_GE(gFormatCalls, 1);
  // A clock source chosen at the box.
  const UInt8 frame[12] = {0xE0, 0x0A, 0xC4, 0xA2, 0, 0, 0, 19, 0, 0, 0, 21};
  ASSERT_EQ(machine.bus->WriteBlock(machine.boxes[0]->NodeGuid(), {0xFFFF, 0xF0000B00}, frame, sizeof frame), 0);
  ASSERT_TRUE(Checks([&] { return gClockCalls >= 1; }));
  EXPECT_EQ(Clock(device), 3u);
  // Under an external clock at 48 kHz only that rate is taken.
  const AudioDeviceID external = DeviceOf(1);
  ASSERT_EQ(SetClock(external, 1), 0);  // WC (44.1/48)
  ASSERT_TRUE(Checks([&] { return Rate(external) == 48000; }));
  const size_t mark = Writes();
  // The first box goes to 96 kHz under its own clock. Here the clock forbids it, and the error
  // differs from the -2001 of a rate the box does not take at all.
  EXPECT_EQ(SetRate(external, 96000), -2003);
  EXPECT_EQ(Rate(external), 48000);
  // The rate already in force is accepted without a write; the mark covers this call and the
  // refused one.
  EXPECT_EQ(SetRate(external, 48000), 0);
  EXPECT_TRUE(WritesFrom(mark).empty());
}

TEST_F(DriverHALTest, TheConsoleSetsTheDriversProperties) {
  Start("TRV-8:1");
  io_registry_entry_t driver = DriverEntry(0);
  ASSERT_NE(driver, 0u);
  // Read before the outputs change, to compare with the ID found afterwards.
  const AudioDeviceID device = DeviceOf(0);
  EXPECT_EQ(SetNumber(driver, "DriverLoggingLevel", 2), 0);
  EXPECT_EQ(Number(driver, "DriverLoggingLevel"), 2);
  // Eight outputs: the device comes back under its ID with eight output streams.
  EXPECT_EQ(SetNumber(driver, "NumActiveOutputs", 8), 0);
  EXPECT_EQ(DeviceOf(0), device);
  AudioStreamID streams[32];
  UInt32 size = sizeof streams;
  ASSERT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyStreams, &size, streams), 0);
  EXPECT_EQ(size / sizeof(AudioStreamID), 8u);
  EXPECT_EQ(SetNumber(driver, "DriverLoggingLevel", 0), 0);
  // Other entries take nothing from user space.
  EXPECT_EQ(SetNumber(Unit(0), "SessionID", 7), kIOReturnUnsupported);
}

TEST_F(DriverHALTest, SessionIDFollowsTheOpenOfTheBox) {
  Start("TRV-8:1");
  EXPECT_EQ(Number(Unit(0), "SessionID"), 0);
  IOCFPlugInInterface** plugIn = nullptr;
  SInt32 score = 0;
  ASSERT_EQ(IOCreatePlugInInterfaceForService(Unit(0), kIOFireWireLibTypeID, kIOCFPlugInInterfaceID, &plugIn, &score),
            0);
  IOFireWireLibDeviceRef device = nullptr;
  // The plug-in is only the way in; the device interface that can open the box is asked from it.
  ASSERT_EQ((*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOFireWireDeviceInterfaceIDNewest),
                                      reinterpret_cast<LPVOID*>(&device)),
            S_OK);
  ASSERT_EQ((*device)->Open(device), kIOReturnSuccess);
  // Still 0 right after the open: the entry is brought up to date by a timer, which gets its turn
  // in the 1 ms step below.
  EXPECT_EQ(Number(Unit(0), "SessionID"), 0);
  vxo::clock::Advance(1000000);
  vxo::kernel::server::SettleTimers();
  // Compared while the device is still open, since the session belongs to this open.
  EXPECT_EQ(Number(Unit(0), "SessionID"), SInt64((*device)->GetSessionRef(device)));
  (*device)->Close(device);
  (*device)->Release(device);
  // Last, after the device interface taken from it has been closed and released.
  IODestroyPlugInInterface(plugIn);
}

}  // namespace
