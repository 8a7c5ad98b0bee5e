// The driver on the kernel side, over emulated boxes on the simulated bus
// and the virtual clock: identification and names, box registers, sample
// rate and clock source with their bus traffic, the rate check, logging,
// the registry properties it takes, SessionID and bus resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/VXODriverLog.h"
#include "driver/VandorixAudioDevice.h"
#include "driver/VandorixAudioDriver.h"
#include "driver/VandorixAudioEngine.h"
#include "driver/VandorixAudioEngineUserClient.h"
#include "platform/core/Clock.h"
#include "platform/kernel/IOAudioControl.h"
#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOKitServer.h"
#include "platform/kernel/IOWorkLoop.h"
#include "platform/kernel/KernelThread.h"
#include "sim/box/BoxConfig.h"
#include "driver/tests/KernelLogRecorder.h"
#include "tests/support/VXOTestSupport.h"

// Allocations on kernel threads while armed: the streaming threads must
// allocate nothing once they run.
std::atomic<bool> gCountKernelAllocations{false};
std::atomic<unsigned long> gKernelAllocations{0};

void* operator new(std::size_t size) {
  if (gCountKernelAllocations.load(std::memory_order_relaxed) && vxo::kernel::OnKernelThread()) gKernelAllocations++;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// GCC takes the free() of what the replaced operator new gave for a
// mismatch; it is that operator's malloc().
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using Device = com_quorva_driver_VandorixAudioDevice_10_6;
using Engine = com_quorva_driver_VandorixAudioEngine_10_6;

constexpr UInt32 kRateCounterQuad = 0xD003;

class KernelDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    fLog.Start();
  }
  void TearDown() override {
    vxo::kernel::UseFireWireBus(nullptr);
    VXOAudioDriverUnload();
    fLog.Stop();
    com_quorva_driver_VXOgLoggingLevelImpl = 0;
    vxo::clock::UseVirtualClock(false);
  }

  // The boxes on a new bus the kernel follows, the driver loaded.
  void Start(const char* boxes) {
    vxo::kernel::UseFireWireBus(nullptr);
    machine = vxo::sim::BuildSimMachine(boxes, trace.c_str());
    VXOAudioDriverLoad();
    vxo::kernel::UseFireWireBus(machine.bus);
  }

  // The driver on box i's unit (the registry holds it), or null.
  Device* DriverOf(size_t i) {
    const UInt64 guid = machine.boxes[i]->NodeGuid();
    Device* found = nullptr;
    OSIterator* controllers = IORegistryEntry::getRegistryRoot()->getChildIterator();
    while (auto* controller = OSDynamicCast(IOFireWireController, controllers->getNextObject())) {
      OSIterator* devices = controller->getClientIterator();
      while (auto* device = OSDynamicCast(IOFireWireDevice, devices->getNextObject())) {
        if (device->getUniqueID() != guid || device->isInactive()) continue;
        if (IOService* unit = device->getClient()) found = OSDynamicCast(Device, unit->getClient());
      }
      devices->release();
    }
    controllers->release();
    return found;
  }

  bool Logged(const std::string& text) { return fLog.Logged(text); }
  std::vector<std::string> LogLines() { return fLog.Lines(); }
  void ClearLog() { fLog.Clear(); }

  std::vector<std::string> TraceLines() {
    std::vector<std::string> lines;
    const std::string text = vxo::test::ReadFile(trace);
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
  // The writes of the trace from line `from` on.
  std::vector<std::string> WritesFrom(size_t from) {
    std::vector<std::string> out;
    const auto lines = TraceLines();
    for (size_t i = from; i < lines.size(); i++) {
      if (lines[i].rfind("W", 0) == 0) out.push_back(lines[i]);
    }
    return out;
  }
  size_t Count(const std::string& text) {
    size_t n = 0;
    for (auto& l : TraceLines()) n += l.find(text) != std::string::npos;
    return n;
  }

  // Moves the virtual clock and lets the timers that came due run.
  static void Step(uint64_t milliseconds) {
    vxo::clock::Advance(milliseconds * 1000000ull);
    vxo::kernel::SettleWorkLoops();
  }
  // The rate check's first run of six checks (a report of the rate the box
  // runs at), then the check 150 ms after it: the stable state.
  static void SettleRateCheck() {
    Step(30);
    for (int i = 0; i < 5; i++) Step(6);
    Step(150);
  }

  SInt32 EngineRate(Device* d) {
    Engine* e = d->CopyEngine();
    const SInt32 rate = e != nullptr ? SInt32(e->getSampleRate()->whole) : -1;
    if (e != nullptr) e->release();
    return rate;
  }

  vxo::test::TempFolder folder{"driver"};
  const std::string trace = folder / "trace.txt";
  vxo::sim::SimMachine machine;
  vxo::test::KernelLogRecorder fLog;
};

std::string StringProperty(IORegistryEntry* e, const char* key) {
  OSObject* o = e->copyProperty(key);
  auto* s = OSDynamicCast(OSString, o);
  std::string text = s != nullptr ? s->getCStringNoCopy() : "";
  if (o != nullptr) o->release();
  return text;
}

unsigned long long NumberProperty(IORegistryEntry* e, const char* key, unsigned* bits = nullptr) {
  OSObject* o = e->copyProperty(key);
  auto* n = OSDynamicCast(OSNumber, o);
  const unsigned long long v = n != nullptr ? n->unsigned64BitValue() : ~0ull;
  if (bits != nullptr) *bits = n != nullptr ? n->numberOfBits() : 0;
  if (o != nullptr) o->release();
  return v;
}

TEST_F(KernelDriverTest, BoxesAreIdentifiedAndNamed) {
  struct Case {
    const char* box;
    UInt32 type;
    const char* model;
    const char* localID;
  } cases[] = {
      {"0x31:7", 8, "PXA-8", "30:7"},
      {"0x1E:7", 5, "Kestrel 613", "5:7"},
      {"0x0C:7", 6, "Unknown", "c:7"},
      {"TRV-8:15000:opt=0x14000", 8, "Kestrel 615", "8:3a98"},
      {"0x10:5000", 8, "TRV-8/0P", "8:1388"},
      {"0x14:9", 8, "TRV-8/0P", "8:9"},
      {"TRV-8:1234", 8, "TRV-8/0P", "8:4d2"},
      {"TRV-8:21000:opt=0x10000", 8, "Kestrel Quad/4P", "8:5208"},
      {"TRV2:9000", 2, "Kestrel 612", "2:2328"},
      {"TRV-8:77:guid=0x1234", 8, "TRV-8/0P", "8:4d"},  // from 0xD0FE and 0xD0FF
  };
  for (const Case& c : cases) {
    ClearLog();
    Start(c.box);
    Device* d = DriverOf(0);
    ASSERT_NE(d, nullptr) << c.box;
    EXPECT_EQ(d->QueryBoxType(), c.type) << c.box;
    EXPECT_STREQ(d->VXOGetTypeString(), c.model) << c.box;
    Engine* e = d->CopyEngine();
    ASSERT_NE(e, nullptr) << c.box;
    OSString* id = e->getLocalUniqueID();
    EXPECT_STREQ(id->getCStringNoCopy(), c.localID) << c.box;
    id->release();
    e->release();
    EXPECT_EQ(Logged("Unknown box type encountered (12)"), c.type == 6) << c.box;
  }
  // The properties the console reads, on the unit and the device.
  Start("TRV-8:1234");
  Device* d = DriverOf(0);
  IOService* unit = d->getProvider();
  for (IORegistryEntry* e : {static_cast<IORegistryEntry*>(d), static_cast<IORegistryEntry*>(unit)}) {
    EXPECT_EQ(StringProperty(e, "DriverVersion"), "5.4d221 [0901]");
    EXPECT_EQ(StringProperty(e, "Model"), "TRV-8/0P");
    EXPECT_EQ(StringProperty(e, "FireWire Product Name"), "TRV-8/0P - FireWire Audio Interface");
    EXPECT_EQ(StringProperty(e, "Firmware Revision"), "5.0.37");
    unsigned bits = 0;
    EXPECT_EQ(NumberProperty(e, "S/N", &bits), 1234u);
    EXPECT_EQ(bits, 24u);
  }
  EXPECT_EQ(d->getName(), "com_quorva_driver_VandorixAudioDevice");
  EXPECT_EQ(NumberProperty(d, "NumActiveInputs"), 20u);
  EXPECT_EQ(NumberProperty(d, "DriverLoggingLevel"), 0u);
  EXPECT_EQ(StringProperty(d, "IOAudioDeviceName"), "TRV-8/0P [1234]");
  EXPECT_EQ(StringProperty(d, "IOAudioDeviceManufacturerName"), "Quorvane");
  EXPECT_EQ(StringProperty(unit->getProvider(), "QVAudioDeviceGUID"),
            "com_quorva_driver_VandorixAudioEngine_10_6:8:4d2");
  EXPECT_TRUE(Logged("Starting: "));
  EXPECT_TRUE(Logged("Build #: 5.4d221 [0901]"));
}

TEST_F(KernelDriverTest, ChannelNames) {
  Start("TRV-8:1234,TRV2:9:card=1,DKT560:5");
  char name[64];
  struct Case {
    size_t box;
    bool input;
    UInt32 n;
    const char* name;
  } cases[] = {
      {0, true, 0, "[1234] Analog 1"},         {0, true, 8, "[1234] Digital 1"},
      {0, true, 16, "[1234] SMPTE"},           {0, true, 19, "[1234] Analog 0"},
      {0, false, 16, "[1234] Analog Monitor 1"}, {0, false, 18, "[1234] SMPTE"},
      {1, true, 0, "[9] FW 1"},                {1, false, 17, "[9] DAW 18"},
      {2, true, 8, "[5] SMPTE"},               {2, false, 9, "[5] NC"},
  };
  for (const Case& c : cases) {
    Device* d = DriverOf(c.box);
    ASSERT_NE(d, nullptr);
    if (c.input) {
      d->VXOGetNthInputChannelName(c.n, name);
    } else {
      d->VXOGetNthOutputChannelName(c.n, name);
    }
    EXPECT_STREQ(name, c.name) << c.box << " " << c.n;
  }
  // The 7k card's routing: 18 each way on a TRV2.
  EXPECT_EQ(DriverOf(1)->QueryNumberOfInputStreams(), 18u);
  EXPECT_EQ(DriverOf(1)->QueryNumberOfOutputStreams(), 18u);
}

TEST_F(KernelDriverTest, TheRateCounterIsMeasured) {
  Start("TRV-8:1");
  Device* d = DriverOf(0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->VXOSetSampleRate(48000), kIOReturnSuccess);
  struct Case {
    UInt32 counter;
    SInt32 rate;
  } cases[] = {{327, 192000}, {328, 176400}, {656, 96000}, {657, 88200}, {1929, 44100}, {1930, 48000}, {0, 48000}};
  for (const Case& c : cases) {
    machine.boxes[0]->SetQuad(kRateCounterQuad, c.counter);
    EXPECT_EQ(d->VXOGetMeasuredSampleRate(), c.rate) << c.counter;
  }
  EXPECT_TRUE(Logged("Read Weird srCounter: 1930 [0x78a]"));
  // A read that fails measures nothing either (not the fastest rate).
  machine.boxes[0]->SetQuad(kRateCounterQuad, 1302);
  machine.boxes[0]->FailReadsOf(kRateCounterQuad, 1);
  EXPECT_EQ(d->VXOGetMeasuredSampleRate(), 48000);
  EXPECT_TRUE(Logged("Read Failed ["));
  // The precise counter: 320000 at 48 kHz is 6 samples a cycle in 24.8;
  // 2 % off is out of range and the nominal value stands.
  EXPECT_EQ(machine.boxes[0]->Quad(0xD013), 320000u);
  EXPECT_EQ(d->VXOGetPreciseMeasuredSamplesPerPacket(), 0x600u);
  machine.boxes[0]->SetQuad(0xD013, 326400);
  EXPECT_EQ(d->VXOGetPreciseMeasuredSamplesPerPacket(), 0x600u);
  EXPECT_TRUE(Logged("Out of Range Computed SPP: 0x5e1 Nominal: 0x600"));
}

TEST_F(KernelDriverTest, ARateIsKeptOnlyOnceTheBoxTookIt) {
  Start("TRV-8:1,TRV-8:2:extclock=48000");
  Device* d = DriverOf(0);
  size_t mark = TraceLines().size();
  ASSERT_EQ(d->VXOSetSampleRate(48000), kIOReturnSuccess);
  EXPECT_EQ(WritesFrom(mark), (std::vector<std::string>{"WB 08000001 ffff:f0000b00 3 e00ac4a2 0000000b 00000001"}));
  EXPECT_EQ(d->QueryCurrentSampleRate(), 48000);
  // A rate the box does not take: nothing sent, nothing kept.
  mark = TraceLines().size();
  EXPECT_EQ(d->VXOSetSampleRate(32000), kVXOErrInvalidSampleRate);
  EXPECT_EQ(d->VXOSetSampleRate(192000), kVXOErrInvalidSampleRate);  // no 4x rates on this box
  EXPECT_TRUE(WritesFrom(mark).empty());
  // A write that fails: its status, and the rate stays.
  machine.boxes[0]->InjectError(vxo::sim::kBusResponseDataError, 1, vxo::sim::InjectOn::kWrites);
  EXPECT_EQ(d->VXOSetSampleRate(96000), IOReturn(vxo::sim::kBusResponseDataError));
  EXPECT_EQ(d->QueryCurrentSampleRate(), 48000);
  EXPECT_TRUE(Logged("  fSyncWriteCommand returned e0008015 : system: 38 sub: 2 code: 15"));
  // Under an external clock the box is not commanded: only the measured rate.
  Device* external = DriverOf(1);
  ASSERT_EQ(external->VXOSetClockSource(1), kIOReturnSuccess);  // WC (44.1/48)
  mark = TraceLines().size();
  EXPECT_EQ(external->VXOSetSampleRate(96000), kVXOErrNoDeviceAvailable);
  EXPECT_EQ(external->QueryCurrentSampleRate(), 48000);
  EXPECT_EQ(external->VXOSetSampleRate(48000), kIOReturnSuccess);
  EXPECT_TRUE(WritesFrom(mark).empty());
}

TEST_F(KernelDriverTest, ClockSourcesProgramTheBox) {
  struct Case {
    const char* box;
    SInt32 position;
    std::vector<std::string> writes;
  } cases[] = {
      {"TRV-8:1", 3,
       {"WB 08000001 ffff:f0000b00 4 e00ac4a2 00000010 00128000 ff683ff7",
        "WB 08000001 0000:0c000204 2 000001fe 00000001", "WB 08000001 ffff:f0000b00 3 e00ac4a2 00000013 00000015"}},
      // AES 1 (2x) on the AES card: the card's flags.
      {"TRV-8:1:card=2", 8,
       {"WB 08000001 ffff:f0000b00 4 e00ac4a2 00000025 00000000 fcffffff",
        "WB 08000001 ffff:f0000b00 4 e00ac4a2 00000010 00830000 ff683ff7",
        "WB 08000001 0000:0c000204 2 00000004 00000004", "WB 08000001 ffff:f0000b00 3 e00ac4a2 00000013 0000000a"}},
      // Internal: the rate again.
      {"TRV-8:1", 0,
       {"WB 08000001 ffff:f0000b00 4 e00ac4a2 00000010 00040000 ff683ff7",
        "WB 08000001 0000:0c000204 2 0000007e 0000007e", "WB 08000001 ffff:f0000b00 3 e00ac4a2 00000013 00000000",
        "WB 08000001 ffff:f0000b00 3 e00ac4a2 0000000b 00000000"}},
      // Firmware without command 19: the other writes still go.
      {"TRV-8:1:fw=1.2.9", 3,
       {"WB 08000001 ffff:f0000b00 4 e00ac4a2 00000010 00128000 ff683ff7",
        "WB 08000001 0000:0c000204 2 000001fe 00000001"}},
  };
  for (const Case& c : cases) {
    Start(c.box);
    Device* d = DriverOf(0);
    ASSERT_NE(d, nullptr) << c.box;
    const size_t mark = TraceLines().size();
    EXPECT_EQ(d->VXOSetClockSource(c.position), kIOReturnSuccess) << c.box;
    EXPECT_EQ(WritesFrom(mark), c.writes) << c.box;
    EXPECT_EQ(d->QueryCurrentClockSource(), c.position);
  }
  // The box keeps its option bits apart from the clock words.
  EXPECT_EQ(machine.boxes[0]->Control().clockWords, (std::array<uint32_t, 2>{510, 1}));
  // A position outside the type's list is refused, nothing sent.
  Start("TRV-8:1,0x0C:2");
  for (auto [box, position] : {std::pair<size_t, SInt32>{0, 19}, {0, -1}, {1, 0}}) {
    const size_t mark = TraceLines().size();
    EXPECT_EQ(DriverOf(box)->VXOSetClockSource(position), kIOReturnBadArgument) << box << " " << position;
    EXPECT_TRUE(WritesFrom(mark).empty());
  }
  EXPECT_EQ(DriverOf(0)->QueryCurrentClockSource(), 0);
}

TEST_F(KernelDriverTest, TheRateCheckReportsSixConsecutiveMismatches) {
  Start("TRV-8:1");
  Device* d = DriverOf(0);
  SettleRateCheck();
  ASSERT_EQ(EngineRate(d), 44100);
  const UInt32 k44 = machine.boxes[0]->Quad(kRateCounterQuad), k48 = 1302;
  // Five at 48 kHz, then one at 44.1 kHz: the run is broken.
  machine.boxes[0]->SetQuad(kRateCounterQuad, k48);
  Step(30);
  for (int i = 0; i < 4; i++) Step(6);
  machine.boxes[0]->SetQuad(kRateCounterQuad, k44);
  Step(6);
  machine.boxes[0]->SetQuad(kRateCounterQuad, k48);
  Step(30);
  for (int i = 0; i < 4; i++) Step(6);
  EXPECT_EQ(EngineRate(d), 44100);  // five again: not yet
  Step(6);
  EXPECT_EQ(EngineRate(d), 48000);  // the sixth in a row
  EXPECT_EQ(d->QueryCurrentSampleRate(), 48000);
  EXPECT_TRUE(Logged("hardwareSampleRateChanged to 48000"));
  // 150 ms on the checks agree again.
  ClearLog();
  Step(150);
  for (int i = 0; i < 10; i++) Step(30);
  EXPECT_FALSE(Logged("hardwareSampleRateChanged"));
  // An unreadable counter is looked at again only 10 s later.
  const std::string counterReads = "0000:0003400c";
  machine.boxes[0]->FailReadsOf(kRateCounterQuad, 1);
  Step(30);
  const size_t reads = Count(counterReads);
  Step(9900);
  EXPECT_EQ(Count(counterReads), reads);
  Step(100);
  EXPECT_EQ(Count(counterReads), reads + 1);
}

// A rate commanded while a run of mismatches is under way starts the run
// again: one reading of the rate from before the command (a counter read
// as the command went out) cannot complete the run and undo it.
TEST_F(KernelDriverTest, ARateCommandedDuringARunIsNotUndoneByAReadingFromBeforeIt) {
  Start("TRV-8:1");
  Device* d = DriverOf(0);
  SettleRateCheck();
  Engine* e = d->CopyEngine();
  ASSERT_NE(e, nullptr);
  auto command = [&](UInt32 hz) {  // as the HAL's rate change does
    IOAudioSampleRate r;
    r.whole = hz;
    ASSERT_EQ(e->performFormatChange(nullptr, nullptr, &r), kIOReturnSuccess);
    e->setSampleRate(&r);
  };
  command(48000);
  const UInt32 k48 = machine.boxes[0]->Quad(kRateCounterQuad);
  Step(30);
  for (int i = 0; i < 4; i++) Step(6);  // five readings of 48 kHz: a run, not yet reported
  command(96000);
  const UInt32 k96 = machine.boxes[0]->Quad(kRateCounterQuad);
  ASSERT_NE(k96, k48);
  machine.boxes[0]->SetQuad(kRateCounterQuad, k48);
  Step(6);
  machine.boxes[0]->SetQuad(kRateCounterQuad, k96);
  EXPECT_EQ(EngineRate(d), 96000);
  for (int i = 0; i < 8; i++) Step(6);
  Step(150);
  EXPECT_EQ(EngineRate(d), 96000);
  EXPECT_EQ(d->QueryCurrentSampleRate(), 96000);
  EXPECT_EQ(machine.boxes[0]->Quad(kRateCounterQuad), k96) << "the box was not sent back to 48 kHz";
  EXPECT_FALSE(Logged("hardwareSampleRateChanged to 48000"));
  e->release();
}

TEST_F(KernelDriverTest, TheRateCheckFollowsTheClockSourceAtTheBox) {
  Start("TRV-8:1");
  Device* d = DriverOf(0);
  SettleRateCheck();
  Engine* e = d->CopyEngine();
  IOAudioSelectorControl* selector = e->QueryClockSelector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->Selections().size(), 19u);
  EXPECT_EQ(selector->Selections()[3].second, "WC (176/192)");
  // Chosen by the driver: the box shows it, and the check finds nothing new.
  ASSERT_EQ(d->VXOSetClockSource(3), kIOReturnSuccess);
  Step(30);
  EXPECT_FALSE(Logged("New Clock Source"));
  // Chosen at the box (as the console's direct path does): found, and the
  // selector told.
  const UInt32 frame[] = {0xE00AC4A2, 19, 9};  // AES 1 (1x), position 7
  ASSERT_EQ(d->VXOSendFCPCommand(frame, sizeof frame), kIOReturnSuccess);
  Step(30);
  EXPECT_TRUE(Logged("New Clock Source: 3 -> 7"));
  EXPECT_EQ(selector->getIntValue(), 7);
  EXPECT_EQ(d->QueryCurrentClockSource(), 7);
  e->release();
}

TEST_F(KernelDriverTest, LoggingFollowsTheLevelProperty) {
  Start("TRV-8:1");
  Device* d = DriverOf(0);
  auto setLevel = [&](unsigned level) {
    OSDictionary* dict = OSDictionary::withCapacity(1);
    OSNumber* n = OSNumber::withNumber(level, 32);
    dict->setObject("DriverLoggingLevel", n);
    EXPECT_EQ(d->setProperties(dict), kIOReturnSuccess);
    n->release();
    dict->release();
  };
  EXPECT_FALSE(Logged("VandorixAudioDevice::createAudioEngine()"));  // level 2 at start, level 0 then
  ClearLog();
  VXOdlog(2, "a lifecycle line\n");
  d->DoReadQuadFromMemorySync(0xD000);
  EXPECT_FALSE(Logged("a lifecycle line"));
  setLevel(2);
  EXPECT_TRUE(Logged("VXO Driver: Setting Logging Level to: 2"));
  EXPECT_EQ(NumberProperty(d, "DriverLoggingLevel"), 2u);
  VXOdlog(2, "a lifecycle line\n");
  d->DoReadQuadFromMemorySync(0xD000);
  EXPECT_TRUE(Logged("a lifecycle line"));
  EXPECT_FALSE(Logged("Reading 4 [0x4] bytes from 53248"));
  setLevel(5);
  d->DoReadQuadFromMemorySync(0xD000);
  EXPECT_TRUE(Logged("Reading 4 [0x4] bytes from 53248 [0xd000]:"));
  // A message is cut to 1023 characters.
  ClearLog();
  VXOdlog(0, "%s", std::string(2000, 'x').c_str());
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0].size(), 1023u);
}

TEST_F(KernelDriverTest, ActiveChannelsAreSetThroughTheRegistry) {
  Start("TRV-8:1");
  Device* d = DriverOf(0);
  auto set = [&](const char* key, unsigned v) {
    OSDictionary* dict = OSDictionary::withCapacity(1);
    OSNumber* n = OSNumber::withNumber(v, 32);
    dict->setObject(key, n);
    const IOReturn result = d->setProperties(dict);
    n->release();
    dict->release();
    return result;
  };
  auto outputs = [&] {
    Engine* e = d->CopyEngine();
    size_t n = 0;
    for (IOAudioStream* s : e->Streams()) n += s->getDirection() == kIOAudioStreamDirectionOutput;
    e->release();
    return n;
  };
  Engine* first = d->CopyEngine();
  EXPECT_EQ(set("NumActiveOutputs", 30), kIOReturnSuccess);  // more than the box has: kept, nothing changes
  EXPECT_EQ(NumberProperty(d, "NumActiveOutputs"), 30u);
  EXPECT_EQ(set("NumActiveOutputs", 0), kIOReturnSuccess);   // none at all: the same
  Engine* same = d->CopyEngine();
  EXPECT_EQ(same, first);
  EXPECT_EQ(outputs(), 20u);
  same->release();
  EXPECT_EQ(set("NumActiveOutputs", 8), kIOReturnSuccess);
  EXPECT_EQ(outputs(), 8u);
  EXPECT_EQ(d->QueryNumberOfOutputStreams(), 8u);
  EXPECT_TRUE(first->isInactive());  // deactivated, a new one made
  first->release();
  // Anything but a dictionary is refused.
  OSString* wrong = OSString::withCString("NumActiveOutputs");
  EXPECT_EQ(d->setProperties(wrong), kIOReturnBadArgument);
  wrong->release();
}

TEST_F(KernelDriverTest, LatenciesAndOffsetsFollowTheRate) {
  Start("TRV-8:1,4774:2");
  Engine* trv8 = DriverOf(0)->CopyEngine();
  Engine* other = DriverOf(1)->CopyEngine();
  EXPECT_EQ(other->getInputSampleLatency(), 40u);
  EXPECT_EQ(other->getOutputSampleLatency(), 59u);
  EXPECT_EQ(other->getInputSampleOffset(), 21u);
  IOAudioSampleRate rate;
  rate.whole = 96000;
  EXPECT_EQ(trv8->performFormatChange(nullptr, nullptr, &rate), kIOReturnSuccess);
  EXPECT_EQ(trv8->getInputSampleLatency(), 63u);
  EXPECT_EQ(trv8->getOutputSampleLatency(), 96u);
  EXPECT_EQ(trv8->getOutputSampleOffset(), 42u);
  EXPECT_EQ(trv8->QueryTicksPerFrame(), 10416u);
  trv8->release();
  other->release();
}

TEST_F(KernelDriverTest, FirmwareThatCannotChangeChannelsGetsNoEngine) {
  Start("TRV-8:1:fw=1.3.0,TRV-8:2:fw=1.3.1");
  Device* old = DriverOf(0);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->CopyEngine(), nullptr);
  EXPECT_EQ(StringProperty(old->getProvider()->getProvider(), "QVAudioDeviceGUID"), "");
  Engine* e = DriverOf(1)->CopyEngine();
  ASSERT_NE(e, nullptr);
  e->release();
}

TEST_F(KernelDriverTest, SessionIDIsTheOpenersHandleAMillisecondAfterTheOpen) {
  Start("TRV-8:1");
  Device* d = DriverOf(0);
  IOService* unit = d->getProvider();
  auto* device = OSDynamicCast(IOFireWireDevice, unit->getProvider());
  unsigned bits = 0;
  EXPECT_EQ(NumberProperty(unit, "SessionID", &bits), 0u);
  EXPECT_EQ(bits, 64u);
  IOFireWireUserClient* client = IOFireWireUserClient::withDevice(device);
  ASSERT_EQ(client->userOpen(), kIOReturnSuccess);
  EXPECT_EQ(NumberProperty(unit, "SessionID"), 0u);
  Step(1);
  EXPECT_EQ(NumberProperty(unit, "SessionID"), client->getHandle());
  EXPECT_EQ(NumberProperty(device, "SessionID"), client->getHandle());
  client->userRelease();
  client->release();
}

TEST_F(KernelDriverTest, ABusResetPausesAndResumes) {
  Start("TRV-8:1");
  machine.bus->ResetBus();
  EXPECT_TRUE(Logged("posting pause engine"));
  EXPECT_TRUE(Logged("posting resume engine"));
  // A box that leaves for good takes its driver with it.
  ASSERT_NE(DriverOf(0), nullptr);
  machine.boxes[0]->Depart();
  Step(3000);
  EXPECT_EQ(DriverOf(0), nullptr);
  EXPECT_TRUE(Logged("VandorixAudioEngine["));
}

}  // namespace

// --- Streaming ------------------------------------------------------------

namespace {

constexpr UInt64 kStreamMillis = 1000000ull;

// Starts the box's engine at a rate, with the streaming threads run for
// ms; the engine is returned retained.
Engine* StartStreaming(Device* device, UInt32 rate, UInt64 ms) {
  Engine* engine = device->CopyEngine();
  if (engine == nullptr) return nullptr;
  IOAudioSampleRate r;
  r.whole = rate;
  EXPECT_EQ(engine->performFormatChange(nullptr, nullptr, &r), kIOReturnSuccess);
  engine->setSampleRate(&r);
  EXPECT_EQ(engine->startAudioEngine(), kIOReturnSuccess);
  vxo::kernel::StepKernelThreads(ms * kStreamMillis);
  return engine;
}

}  // namespace

TEST_F(KernelDriverTest, PacketSizesAndChannelsFollowTheBoxTypeAndRate) {
  struct Case {
    const char* box;
    UInt32 rate, outputs, outputBytes, inputBytes;
  } cases[] = {
      {"4774:1", 48000, 18, 18 * 4 * 9 + 12, 24 * 18 + 8},
      {"4774:1", 96000, 14, 14 * 4 * 15 + 12, 48 * 14 + 8},
      {"4774:1:opt=0x200", 192000, 8, 8 * 4 * 25 + 12, 96 * 8 + 8},
      {"TRV-8:1", 44100, 20, 20 * 4 * 8 + 12, 24 * 20 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " at " + std::to_string(c.rate));
    Start(c.box);
    Engine* engine = StartStreaming(DriverOf(0), c.rate, 100);
    ASSERT_NE(engine, nullptr);
    const VXOStreamCounters counters = DriverOf(0)->QueryStreamCounters();
    EXPECT_EQ(counters.outputChannels, c.outputs);
    EXPECT_EQ(counters.outputPacketSize, c.outputBytes);
    EXPECT_EQ(counters.inputPacketSize, c.inputBytes);
    const vxo::sim::BoxStreamCounters box = machine.boxes[0]->Stream().Counters();
    EXPECT_EQ(box.q0, 0x0AC4A201u);
    EXPECT_EQ(box.q1 >> 16, c.outputs);
    EXPECT_EQ(box.length, c.outputBytes);
    EXPECT_EQ(box.missingCycles, 0u);
    EXPECT_EQ(counters.sequenceMismatches, 0u);
    engine->stopAudioEngine();
    engine->release();
  }
}

TEST_F(KernelDriverTest, AStartThatFailsLeavesNothingForTheNextStart) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
  ASSERT_NE(engine, nullptr);
  engine->stopAudioEngine();
  // Every channel but the box's own is taken: the start fails.
  std::vector<uint32_t> taken;
  for (uint32_t channel = vxo::sim::kIsochAnyChannel;
       machine.bus->Isoch().AllocateChannel(&channel, ~uint64_t(3), 4) == 0; channel = vxo::sim::kIsochAnyChannel) {
    taken.push_back(channel);
  }
  ASSERT_FALSE(taken.empty());
  EXPECT_NE(engine->startAudioEngine(), kIOReturnSuccess);
  for (uint32_t channel : taken) machine.bus->Isoch().ReleaseChannel(channel);
  // The next start, at another rate, streams at that rate.
  engine->release();
  engine = StartStreaming(DriverOf(0), 96000, 50);
  ASSERT_NE(engine, nullptr);
  const VXOStreamCounters counters = DriverOf(0)->QueryStreamCounters();
  EXPECT_EQ(counters.maxFramesPerPacket, 15u);
  EXPECT_EQ(counters.outputPacketSize, counters.outputChannels * 4 * 15 + 12);
  EXPECT_GT(machine.boxes[0]->Stream().Counters().packetsHeard, 0u);
  engine->stopAudioEngine();
  engine->release();
}

TEST_F(KernelDriverTest, StreamingNamesChannelsOfItsOwnAndStopSendsTheBoxBack) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
  ASSERT_NE(engine, nullptr);
  std::vector<std::vector<uint32_t>> channels;
  for (const vxo::sim::FcpFrame& f : machine.boxes[0]->Frames()) {
    if (f.Code() == 20 || f.Code() == 21) channels.push_back({f.Code(), f.Arguments()[0], f.Arguments()[1]});
  }
  ASSERT_EQ(channels.size(), 2u);
  for (auto& c : channels) {
    EXPECT_GT(c[1], 1u);
    EXPECT_EQ(c[2], 2u);  // S400
  }
  machine.boxes[0]->ClearFrames();
  engine->stopAudioEngine();
  std::vector<std::vector<uint32_t>> back;
  for (const vxo::sim::FcpFrame& f : machine.boxes[0]->Frames()) back.push_back(f.Arguments());
  // The output channel goes first: the box listens on 1 again, then talks on 0.
  EXPECT_EQ(back, (std::vector<std::vector<uint32_t>>{{1, 2}, {0, 2}}));
  EXPECT_EQ(machine.boxes[0]->Stream().Counters().talkChannel, 0u);
  engine->release();
}

TEST_F(KernelDriverTest, MalformedFrameCountsAreCountedAndLimited) {
  struct Case {
    uint32_t frames;
    UInt64 taken;  // frames the rings take of it
  } cases[] = {{26, 25}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    Start("TRV-8:1");
    Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
    ASSERT_NE(engine, nullptr);
    ClearLog();
    engine->forceInputCycle();
    const VXOStreamCounters before = DriverOf(0)->QueryStreamCounters();
    const UInt64 talked = machine.boxes[0]->Stream().Counters().framesTalked;
    machine.boxes[0]->Stream().InjectFrames({c.frames});
    vxo::kernel::StepKernelThreads(20 * kStreamMillis);
    engine->forceInputCycle();
    const VXOStreamCounters after = DriverOf(0)->QueryStreamCounters();
    const UInt64 box = machine.boxes[0]->Stream().Counters().framesTalked - talked;
    EXPECT_TRUE(Logged("Packet is malformed? numFramesInPacket: " + std::to_string(c.frames)));
    EXPECT_EQ(after.malformedPackets - before.malformedPackets, 1u);
    // Whatever else the box sent went in whole; the malformed one as far as it may.
    EXPECT_EQ(after.framesReceived - before.framesReceived, box - c.frames + c.taken);
    engine->stopAudioEngine();
    engine->release();
  }
}

TEST_F(KernelDriverTest, OutputPacketSizesFollowTheReceivedOnes) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
  ASSERT_NE(engine, nullptr);
  machine.boxes[0]->Stream().InjectFrames({5, 6, 6, 5, 5, 6, 6, 5});
  vxo::kernel::StepKernelThreads(200 * kStreamMillis);
  const std::vector<uint32_t> sizes = machine.boxes[0]->Stream().HeardSizes();
  const std::vector<uint32_t> run = {5, 6, 6, 5, 5, 6, 6, 5};
  EXPECT_NE(std::search(sizes.begin(), sizes.end(), run.begin(), run.end()), sizes.end());
  engine->stopAudioEngine();
  engine->release();
}

TEST_F(KernelDriverTest, FramesAboveTheOutputPacketsMaximumGoOutInTheNextPacket) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
  ASSERT_NE(engine, nullptr);
  com_quorva_driver_VXOgLoggingLevelImpl = 1;
  // At 48 kHz the box sends 6 frames a packet, an output packet holds at
  // most 9: each 10, 2 goes out as 9, 3, wherever the watchdog's calls
  // begin and end (the spacing moves the pairs across them).
  constexpr int kTens = 30;
  std::vector<uint32_t> injected;
  for (int i = 0; i < kTens; i++) {
    injected.insert(injected.end(), {10, 2});
    injected.insert(injected.end(), 11, 6);
  }
  const UInt64 stale = machine.boxes[0]->Stream().Counters().stalePackets;
  machine.boxes[0]->Stream().InjectFrames(injected);
  vxo::kernel::StepKernelThreads(300 * kStreamMillis);
  const std::vector<uint32_t> sizes = machine.boxes[0]->Stream().HeardSizes();
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 9u), kTens);
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 3u), kTens);
  EXPECT_EQ(std::count_if(sizes.begin(), sizes.end(), [](uint32_t f) { return f != 6 && f != 3 && f != 9; }), 0);
  EXPECT_EQ(machine.boxes[0]->Stream().Counters().stalePackets, stale);
  EXPECT_TRUE(Logged("Adding 1 frames to extra Frames. Total now: 1"));
  EXPECT_TRUE(Logged("Adding Extra Frame"));
  engine->stopAudioEngine();
  engine->release();
}

TEST_F(KernelDriverTest, TheFirstOutputCallAfterAStartLogsItsReset) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
  ASSERT_NE(engine, nullptr);
  // At level 0, in this order.
  const std::vector<std::string> lines = {
      "isochOffset: ", "iosd: ", "would try to set plr to: ", "Initial Output Reset", "sd: ", "cosi: ",
      "ProcessOutputPackets (FORCED): Reset Out Packet to: ", "inppn: ", "VXO Stream Reset: HW: "};
  const std::vector<std::string> log = LogLines();
  auto at = log.begin();
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    at = std::find_if(at, log.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; });
    ASSERT_NE(at, log.end());
  }
  // The packet length queue is read 1048576 / 1536 + 30 packets behind where the input writes.
  int readIndex = -2, writeIndex = -2, was = 0;
  for (const std::string& l : log) {
    std::sscanf(l.c_str(), "would try to set plr to: %d [cplw: %d, cplr: %d]", &readIndex, &writeIndex, &was);
  }
  EXPECT_EQ(was, -1);
  EXPECT_EQ(readIndex, (writeIndex + 3200 - 712) % 3200);
  engine->stopAudioEngine();
  engine->release();
}

TEST_F(KernelDriverTest, ThePositionComesFromTheWrapStamps) {
  Start("TRV-8:1");
  Engine* engine = DriverOf(0)->CopyEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->getCurrentSampleFrame(), 0u);  // no wrap yet
  const UInt64 stamp = vxo::clock::Now() - 100 * engine->QueryTicksPerFrame();
  engine->takeTimeStamp(true, &stamp);
  EXPECT_EQ(engine->getCurrentSampleFrame(), 7268u);
  UInt32 loop = 0, frame = 0;
  engine->getActualCurrentSampleFrame(&loop, &frame);
  EXPECT_EQ(loop, 1u);
  EXPECT_EQ(frame, 100u);
  engine->release();
}

TEST_F(KernelDriverTest, ABusResetRestartsStreaming) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 100);
  ASSERT_NE(engine, nullptr);
  ClearLog();
  machine.bus->ResetBus();
  for (int i = 0; i < 40 && !Logged("Initial Output Reset"); i++) {
    vxo::kernel::StepKernelThreads(10 * kStreamMillis);
    vxo::kernel::server::SettleTimers();
  }
  EXPECT_TRUE(Logged("VandorixAudioEngine[") && Logged("performAudioEngineStart()"));
  const UInt64 heard = machine.boxes[0]->Stream().Counters().packetsHeard;
  vxo::kernel::StepKernelThreads(100 * kStreamMillis);
  const vxo::sim::BoxStreamCounters box = machine.boxes[0]->Stream().Counters();
  EXPECT_GT(box.packetsHeard, heard + 700);
  EXPECT_EQ(box.q0, 0x0AC4A201u);
  engine->stopAudioEngine();
  engine->release();
}

TEST_F(KernelDriverTest, TwoBoxesStreamWithoutAMissedCycleOrAnAllocation) {
  constexpr UInt64 kSeconds = 60;
  Start("TRV-8:1,TRV-8:2");
  Engine* engines[2] = {StartStreaming(DriverOf(0), 48000, 200), StartStreaming(DriverOf(1), 48000, 200)};
  ASSERT_NE(engines[0], nullptr);
  ASSERT_NE(engines[1], nullptr);
  VXOStreamCounters before[2];
  vxo::sim::BoxStreamCounters boxBefore[2];
  for (int b = 0; b < 2; b++) {
    before[b] = DriverOf(b)->QueryStreamCounters();
    boxBefore[b] = machine.boxes[b]->Stream().Counters();
  }
  gKernelAllocations = 0;
  gCountKernelAllocations = true;
  for (UInt64 s = 0; s < kSeconds; s++) vxo::kernel::StepKernelThreads(1000 * kStreamMillis);
  gCountKernelAllocations = false;
  EXPECT_EQ(gKernelAllocations.load(), 0u);
  // Read before either stops: a stop's bus traffic moves the clock past
  // the other box's sleeping threads.
  VXOStreamCounters afterAll[2];
  vxo::sim::BoxStreamCounters boxAll[2];
  for (int b = 0; b < 2; b++) {
    afterAll[b] = DriverOf(b)->QueryStreamCounters();
    boxAll[b] = machine.boxes[b]->Stream().Counters();
  }
  for (int b = 0; b < 2; b++) {
    SCOPED_TRACE(b);
    const VXOStreamCounters& after = afterAll[b];
    const vxo::sim::BoxStreamCounters& box = boxAll[b];
    // Every cycle of the ten minutes heard at the box, none stale or missing.
    EXPECT_GE(box.packetsHeard - boxBefore[b].packetsHeard, kSeconds * 8000u - 8u);
    EXPECT_EQ(box.stalePackets, boxBefore[b].stalePackets);
    EXPECT_EQ(box.missingCycles, 0u);
    EXPECT_EQ(box.malformedPackets, 0u);
    EXPECT_EQ(after.sequenceMismatches, before[b].sequenceMismatches);
    EXPECT_EQ(after.malformedPackets, before[b].malformedPackets);
    EXPECT_EQ(after.underruns, before[b].underruns);
    EXPECT_EQ(after.queueOverruns, before[b].queueOverruns);
    EXPECT_EQ(after.lateWakeups, before[b].lateWakeups);
    EXPECT_GE(after.framesReceived - before[b].framesReceived, kSeconds * 48000u - 48u);
    engines[b]->stopAudioEngine();
    engines[b]->release();
  }
}

namespace {

using UserClient = com_quorva_driver_VandorixAudioEngineUserClient_10_6;

UInt64 Packetised(Engine* engine) {
  return UInt64(engine->fClippedFromLoop) * kVXOEngineBufferFrames + UInt32(engine->fClippedFrom);
}

// A client of the engine's own kind, or null.
UserClient* NewUserClient(Engine* engine) {
  IOAudioEngineUserClient* handler = nullptr;
  if (engine->createUserClient(nullptr, nullptr, 0, &handler) != kIOReturnSuccess) return nullptr;
  auto* client = OSDynamicCast(UserClient, handler);
  if (client == nullptr) handler->release();
  return client;
}

}  // namespace

TEST_F(KernelDriverTest, AWatchdogCallDuringTheClientsOwnOutputOnlyRecordsItsTime) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
  ASSERT_NE(engine, nullptr);
  UserClient* client = NewUserClient(engine);
  ASSERT_NE(client, nullptr);
  IOAudioClientBufferSet set;
  set.generationCount = 1;
  // A late write waits to be packetised again: a watchdog output that runs
  // the output cycle refills it.
  IOAudioEnginePosition late;
  late.fSampleFrame = UInt32(engine->fClippedFrom + kVXOEngineBufferFrames - 20) % kVXOEngineBufferFrames;
  late.fLoopCount = engine->fClippedFromLoop - (UInt32(engine->fClippedFrom) < 20 ? 1 : 0);
  DriverOf(0)->RecordLateWrite(late);
  com_quorva_driver_VXOgLoggingLevelImpl = 2;
  ClearLog();
  // The client is inside its output (held at the buffers' lock).
  client->lockBuffers();
  std::thread output([&] { client->performClientOutput(100, 1, &set, 0, 0); });
  for (vxo::test::Patience p; p.Left() && !client->QueryInOutput();) std::this_thread::yield();
  ASSERT_TRUE(client->QueryInOutput());
  client->performWatchdogOutput(&set, 1);
  EXPECT_EQ(client->QueryLastWatchdogTime(), vxo::clock::Now());
  EXPECT_EQ(client->QueryWatchdogCount(), 0u);
  EXPECT_FALSE(Logged("Repackizing from:"));
  client->unlockBuffers();
  output.join();
  EXPECT_FALSE(Logged("did "));
  // Outside the client's output the watchdog does the output cycle, and
  // the client's next output tells how many it did.
  client->performWatchdogOutput(&set, 1);
  EXPECT_EQ(client->QueryWatchdogCount(), 1u);
  EXPECT_TRUE(Logged("Repackizing from:"));
  // A buffer set of another generation ends the call after its time.
  client->performWatchdogOutput(&set, 2);
  EXPECT_EQ(client->QueryWatchdogCount(), 1u);
  client->performClientOutput(100, 1, &set, 0, 0);
  // Named after the process that opened it (the HAL's side runs in this one).
  char name[64];
  proc_selfname(name, sizeof name);
  const std::string creator = "pid " + std::to_string(proc_selfpid()) + ", " + name;
  EXPECT_EQ(client->clientName(), creator);
  EXPECT_TRUE(Logged("did 1 watchdogs for " + creator + " (1, 100)")) << creator;
  EXPECT_EQ(client->QueryWatchdogCount(), 0u);
  // A client of no name is called unknown in the lines.
  client->removeProperty("IOUserClientCreator");
  client->performClientOutput(150, 1, &set, 0, 0);  // on time: a new episode follows
  client->performWatchdogOutput(&set, set.generationCount);
  client->performClientOutput(200, 1, &set, 0, 0);
  EXPECT_EQ(client->clientName(), "unknown");
  EXPECT_TRUE(Logged("did 1 watchdogs for unknown (1, 200)"));
  client->stop(engine);
  client->release();
  engine->stopAudioEngine();
  engine->release();
}

TEST_F(KernelDriverTest, TheFirstClientOutputAfterAStartSetsThePacketisedPosition) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 50);
  ASSERT_NE(engine, nullptr);
  UserClient* client = NewUserClient(engine);
  ASSERT_NE(client, nullptr);
  // As between the input's first packets and the watchdog's first look
  // (the streaming threads sleep while the test runs).
  engine->fClippedFrom = -1;
  engine->fClippedFromLoop = 0;
  IOAudioClientBufferSet set;
  client->performClientOutput(1234, 3, &set, 0, 0);
  EXPECT_EQ(engine->fClippedFrom.load(), 1234);
  EXPECT_EQ(engine->fClippedFromLoop.load(), 3u);
  // Known, it moves only as packets are built.
  client->performClientOutput(2000, 3, &set, 0, 0);
  EXPECT_EQ(engine->fClippedFrom.load(), 1234);
  client->stop(engine);
  client->release();
  engine->stopAudioEngine();
  engine->release();
}

TEST_F(KernelDriverTest, OutputWrittenBehindThePacketsIsPacketisedAgainAndReachesTheBox) {
  Start("TRV-8:1");
  Engine* engine = StartStreaming(DriverOf(0), 48000, 100);
  ASSERT_NE(engine, nullptr);
  machine.boxes[0]->Stream().KeepHeard(48000);
  // The watchdog has built packets of silence up to 2.5 ms ahead of where
  // the engine is; the bus has sent the first few of them. Written into
  // the last 60 frames of them, the output is built again before it goes.
  UInt32 loop = 0, frame = 0;
  engine->getActualCurrentSampleFrame(&loop, &frame);
  const UInt64 now = UInt64(loop) * kVXOEngineBufferFrames + frame;
  ASSERT_GT(Packetised(engine), now + 100);
  const UInt32 frames = 60;
  const std::vector<float> late(frames, 0.25f);
  const float* channels[1] = {late.data()};
  com_quorva_driver_VXOgLoggingLevelImpl = 2;
  ClearLog();
  const UInt64 at = engine->getSampleFrameBase() + Packetised(engine) - frames;
  ASSERT_EQ(engine->clientOutputCycle(at, frames, channels, 1), kIOReturnSuccess);
  EXPECT_TRUE(Logged("Found Packet"));
  EXPECT_TRUE(Logged("Repackizing from:"));
  vxo::kernel::StepKernelThreads(50 * kStreamMillis);
  const std::vector<int32_t> heard = machine.boxes[0]->Stream().Heard(0);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), int32_t(0x20000000)), long(frames));
  EXPECT_EQ(machine.boxes[0]->Stream().Counters().missingCycles, 0u);
  engine->stopAudioEngine();
  engine->release();
}
