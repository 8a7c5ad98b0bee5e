// The registry follows the simulated bus: services appear and terminate
// with the boxes, matching notifications arm only once drained, and the
// FireWire device plug-in opens, shares an open box and moves quadlets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/cf/CFNumber.h"
#include "platform/core/ByteOrder.h"
#include "platform/iokit/IOFireWireLib.h"
#include "sim/box/BoxConfig.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// The record a callback writes to through its ref pointer, so it has to outlive the notification
// it was registered with. Each handle in matched carries a reference that the test must release at
// its end.
struct Seen {
  std::vector<io_service_t> matched;
  std::vector<natural_t> messages;
  int callbacks = 0;
};

// IOIteratorNext gives 0 at the end, and reaching that end is what arms the notification again;
// stopping early would leave it silent. The references are not released here but pass to
// seen->matched.
void Drain(Seen* seen, io_iterator_t it) {
  while (io_service_t s = IOIteratorNext(it)) seen->matched.push_back(s);
}
// Draining inside the callback re-arms it for the next service. callbacks counts deliveries, not
// services, as one delivery may bring several.
void Matched(void* ref, io_iterator_t it) {
  auto* seen = static_cast<Seen*>(ref);
  seen->callbacks++;
  Drain(seen, it);
}
void Interest(void* ref, io_service_t, natural_t message, void*) {
  static_cast<Seen*>(ref)->messages.push_back(message);
}

// Builds a new dictionary on each call because the IOKit matching calls consume a reference to the
// one they are given. 705698 is 0x0AC4A2, the unit spec ID the last test reads back from the
// config directory.
CFMutableDictionaryRef UnitMatching() {
  CFMutableDictionaryRef m = IOServiceMatching("IOFireWireUnit");
  SInt32 spec = 705698, version = 1;
  CFNumberRef a = CFNumberCreate(nullptr, kCFNumberSInt32Type, &spec);
  CFNumberRef b = CFNumberCreate(nullptr, kCFNumberSInt32Type, &version);
  CFStringRef ka = CFStringCreateWithCString(nullptr, "Unit_Spec_ID", kCFStringEncodingUTF8);
  CFStringRef kb = CFStringCreateWithCString(nullptr, "Unit_SW_Version", kCFStringEncodingUTF8);
  CFDictionarySetValue(m, ka, a);
  CFDictionarySetValue(m, kb, b);
  CFRelease(a);
  CFRelease(b);
  CFRelease(ka);
  CFRelease(kb);
  return m;
}

// Looks at the last message alone, since a suspension comes before the termination; an empty list
// counts as not terminated.
bool Terminated(const Seen& seen) {
  return !seen.messages.empty() && seen.messages.back() == kIOMessageServiceIsTerminated;
}

// Runs the current run loop until it has nothing to do for a moment.
void Spin() {
  // A zero timeout keeps the call from waiting, and true makes it return after one source, so the
  // loop goes round once per handled source and ends at the first pass that handles none.
  while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.0, true) == kCFRunLoopRunHandledSource) {
  }
}

// Runs the run loop until done() (the registry's reaper works in real time).
template <class F>
bool SpinUntil(F done) {
  // Callbacks arrive only while this thread runs its run loop, hence Spin on each round. Virtual
  // time cannot hurry the reaper, so the short sleep gives it time to work.
  for (vxo::test::Patience p; p.Left() && !done();) {
    Spin();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked once more, so that a condition met just as the patience ran out still counts.
  return done();
}

// Gives 0 both for no units and for a failed lookup, so only a count above zero is a sure answer.
size_t CountUnits() {
  io_iterator_t it = 0;
  if (IOServiceGetMatchingServices(kIOMasterPortDefault, UnitMatching(), &it) != 0) return 0;
  size_t n = 0;
  while (io_service_t s = IOIteratorNext(it)) {
    IOObjectRelease(s);
    n++;
  }
  IOObjectRelease(it);
  return n;
}

class IOKitTest : public testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock lets a test step over the departure grace time with Advance instead of
    // waiting it out.
    vxo::clock::UseVirtualClock(true);
    machine = vxo::sim::BuildSimMachine("TRV-8:1234,4774:7", nullptr);
    vxo::iokit::UseBus(machine.bus);
    port = IONotificationPortCreate(kIOMasterPortDefault);
    // Spin runs this same run loop in this same mode; a source added elsewhere would not deliver
    // its callbacks to the tests.
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port), kCFRunLoopDefaultMode);
  }
  void TearDown() override {
    // The port goes first, then the registry lets go of the bus, while machine, a member of the
    // fixture, is still alive.
    IONotificationPortDestroy(port);
    vxo::iokit::UseBus(nullptr);
    vxo::clock::UseVirtualClock(false);
  }
  vxo::sim::SimMachine machine;
  IONotificationPortRef port = nullptr;
};

TEST_F(IOKitTest, OneMatchingServicePerBoxAndArmingByDraining) {
  Seen devices, units;
  io_iterator_t devIt = 0, unitIt = 0;
  CFMutableDictionaryRef dev = IOServiceMatching("IOFireWireDevice");
  SInt32 vendor = 705698;
  CFNumberRef v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &vendor);
  CFStringRef k = CFStringCreateWithCString(nullptr, "Vendor_ID", kCFStringEncodingUTF8);
  CFDictionarySetValue(dev, k, v);
  CFRelease(v);
  CFRelease(k);
  ASSERT_EQ(IOServiceAddMatchingNotification(port, kIOMatchedNotification, dev, Matched, &devices, &devIt), 0);
  ASSERT_EQ(IOServiceAddMatchingNotification(port, kIOMatchedNotification, UnitMatching(), Matched, &units, &unitIt),
            0);
  // Drained directly and not through Matched, so callbacks stays 0 and later counts only what the
  // run loop delivers.
  Drain(&devices, devIt);
  Drain(&units, unitIt);
  EXPECT_TRUE(devices.matched.empty());  // each box is one service: its unit
  ASSERT_EQ(units.matched.size(), 2u);
  EXPECT_EQ(vxo::iokit::GuidOfService(units.matched[0]), machine.boxes[0]->NodeGuid());

  // The unit's provider is the box's device, with the node's GUID; no
  // driver is loaded, so the unit has no child, and a property set from
  // user space is refused by entries that take none.
  io_registry_entry_t device = 0, child = 0;
  ASSERT_EQ(IORegistryEntryGetParentEntry(units.matched[0], kIOServicePlane, &device), 0);
  io_name_t name;
  IOObjectGetClass(device, name);
  EXPECT_STREQ(name, "IOFireWireDevice");
  CFStringRef key = CFStringCreateWithCString(nullptr, "GUID", kCFStringEncodingUTF8);
  CFTypeRef guid = IORegistryEntryCreateCFProperty(device, key, nullptr, 0);
  ASSERT_NE(guid, nullptr);
  SInt64 g = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(guid), kCFNumberSInt64Type, &g);
  EXPECT_EQ(uint64_t(g), machine.boxes[0]->NodeGuid());
  EXPECT_EQ(vxo::iokit::GuidOfService(device), machine.boxes[0]->NodeGuid());
  EXPECT_EQ(IORegistryEntrySetCFProperty(units.matched[0], key, guid), kIOReturnUnsupported);
  CFRelease(guid);
  CFRelease(key);
  EXPECT_EQ(IORegistryEntryGetChildEntry(units.matched[0], kIOServicePlane, &child), kIOReturnNotFound);
  IOObjectRelease(device);

  io_object_t interest = 0;
  ASSERT_EQ(IOServiceAddInterestNotification(port, units.matched[1], kIOGeneralInterest, Interest, &units, &interest),
            0);
  // A box away for less than the grace time keeps its service: suspended,
  // then resumed.
  machine.boxes[1]->Depart();
  // No virtual time passes between the two calls; the Advance after them shows that the return
  // cancelled the pending termination.
  machine.boxes[1]->Arrive();
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos);
  Spin();
  EXPECT_EQ(units.messages, (std::vector<natural_t>{kIOMessageServiceIsSuspended, kIOMessageServiceIsResumed}));
  EXPECT_EQ(units.callbacks, 0);
  units.messages.clear();
  // One that stays away is terminated; its return publishes a new service.
  machine.boxes[1]->Depart();
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos);
  ASSERT_TRUE(SpinUntil([&] { return Terminated(units); }));
  EXPECT_EQ(units.messages[0], kIOMessageServiceIsSuspended);
  machine.boxes[1]->Arrive();
  Spin();
  // The first Drain had armed the notification, so the return is told once: two units at the start
  // and one new make three.
  EXPECT_EQ(units.callbacks, 1);
  ASSERT_EQ(units.matched.size(), 3u);
  EXPECT_NE(units.matched[2], units.matched[1]);
  IOObjectRelease(interest);

  IOObjectRelease(unitIt);
  IOObjectRelease(devIt);
  for (io_service_t s : units.matched) IOObjectRelease(s);
}

TEST_F(IOKitTest, NotDrainedIteratorIsNotCalledAgain) {
  Seen units;
  io_iterator_t it = 0;
  ASSERT_EQ(IOServiceAddMatchingNotification(port, kIOMatchedNotification, UnitMatching(), Matched, &units, &it), 0);
  Seen gone;
  io_iterator_t first = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, UnitMatching(), &first), 0);
  // The comma runs left to right: the first box's service is taken and released, then the second
  // one is kept. The separate iterator leaves the notification's own undrained.
  io_service_t box1 = (IOObjectRelease(IOIteratorNext(first)), IOIteratorNext(first));
  IOObjectRelease(first);
  io_object_t interest = 0;
  ASSERT_EQ(IOServiceAddInterestNotification(port, box1, kIOGeneralInterest, Interest, &gone, &interest), 0);
  machine.boxes[1]->Depart();
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos);
  // Arriving before the termination would only resume the old service, and no successor would be
  // published.
  ASSERT_TRUE(SpinUntil([&] { return Terminated(gone); }));
  machine.boxes[1]->Arrive();
  Spin();
  EXPECT_EQ(units.callbacks, 0);  // not armed: the first two were never taken
  Drain(&units, it);
  ASSERT_EQ(units.matched.size(), 2u);  // the terminated one is skipped, its successor is there
  EXPECT_NE(units.matched[1], box1);
  machine.boxes[0]->Depart();
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos);
  // No interest is registered on the first box, so its end is seen by the unit count falling from
  // 2 to 1.
  ASSERT_TRUE(SpinUntil([&] { return CountUnits() == 1; }));
  machine.boxes[0]->Arrive();
  ASSERT_TRUE(SpinUntil([&] { return units.callbacks == 1; }));
  IOObjectRelease(interest);
  IOObjectRelease(box1);
  IOObjectRelease(it);
  for (io_service_t s : units.matched) IOObjectRelease(s);
}

TEST_F(IOKitTest, DeviceOpensSharesAnOpenBoxAndMovesQuadlets) {
  io_iterator_t it = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, UnitMatching(), &it), 0);
  io_service_t service = IOIteratorNext(it);
  IOObjectRelease(it);
  ASSERT_NE(service, 0u);

  auto makeDevice = [&](IOCFPlugInInterface*** plugIn) {
    SInt32 score = 0;
    IOFireWireLibDeviceRef device = nullptr;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda
    // returns one. The caller has to release the device and destroy the plug-in.
    EXPECT_EQ(IOCreatePlugInInterfaceForService(service, kIOFireWireLibTypeID, kIOCFPlugInInterfaceID, plugIn, &score),
              0);
    EXPECT_EQ((**plugIn)->QueryInterface(*plugIn, CFUUIDGetUUIDBytes(kIOFireWireDeviceInterfaceIDNewest),
                                         reinterpret_cast<LPVOID*>(&device)),
              S_OK);
    return device;
  };
  // The first opens plainly; the second shares only under the first's handle.
  IOCFPlugInInterface** firstPlugIn = nullptr;
  IOFireWireLibDeviceRef first = makeDevice(&firstPlugIn);
  ASSERT_EQ((*first)->Open(first), kIOReturnSuccess);
  const IOFireWireSessionRef handle = (*first)->GetSessionRef(first);
  EXPECT_NE(handle, 0u);
  IOCFPlugInInterface** plugIn = nullptr;
  IOFireWireLibDeviceRef device = makeDevice(&plugIn);
  EXPECT_EQ((*device)->Open(device), kIOReturnExclusiveAccess);
  // A handle one off from the open session is refused like a plain open, which shows that the
  // value itself is compared.
  EXPECT_EQ((*device)->OpenWithSessionRef(device, handle + 1), kIOReturnExclusiveAccess);
  ASSERT_EQ((*device)->OpenWithSessionRef(device, handle), kIOReturnSuccess);
  EXPECT_EQ((*device)->GetSessionRef(device), handle);
  // Once the first has closed, a plain open goes again.
  (*first)->Close(first);
  (*first)->Release(first);
  IODestroyPlugInInterface(firstPlugIn);
  IOCFPlugInInterface** thirdPlugIn = nullptr;
  IOFireWireLibDeviceRef third = makeDevice(&thirdPlugIn);
  // Succeeds though device is still open under the shared handle, and the new session gets a
  // reference of its own.
  EXPECT_EQ((*third)->Open(third), kIOReturnSuccess);
  EXPECT_NE((*third)->GetSessionRef(third), handle);
  (*third)->Close(third);
  (*third)->Release(third);
  IODestroyPlugInInterface(thirdPlugIn);

  // Quadlets travel as wire bytes.
  FWAddress firmware = FWAddressMake(0, 0xD000 * 4);
  UInt32 wire = 0;
  ASSERT_EQ((*device)->ReadQuadlet(device, service, &firmware, &wire, false, 0), 0);
  // Quad takes a quadlet index while the address counts bytes: 0xD000 * 4 = 0x34000. The read
  // leaves big-endian bytes in wire, hence the swap to host order.
  EXPECT_EQ(EndianU32_BtoN(wire), machine.boxes[0]->Quad(0xD000));

  // A block read command with a retry count and a small maximum packet.
  UInt8 bytes[16] = {};
  FWAddress rom = FWAddressMake(0, 0xD000 * 4);
  IOFireWireLibCommandRef read = (*device)->CreateReadCommand(device, service, &rom, bytes, sizeof bytes, nullptr,
                                                              false, 0, nullptr,
                                                              CFUUIDGetUUIDBytes(kIOFireWireReadCommandInterfaceID));
  ASSERT_NE(read, nullptr);
  (*read)->SetMaxRetryCount(read, 5);
  EXPECT_EQ((*read)->SetMaxPacket(read, 8), kIOReturnSuccess);
  // Two conflicts fit within the five retries allowed above.
  machine.boxes[0]->InjectError(kIOFireWireResponseConflict, 2, vxo::sim::InjectOn::kReads);
  EXPECT_EQ((*read)->Submit(read), kIOReturnSuccess);  // busy twice, then answered
  EXPECT_EQ(vxo::LoadBE32(bytes), machine.boxes[0]->Quad(0xD000));
  // Only one timeout is injected: a second try would succeed, so getting the timeout back proves
  // that there was none.
  machine.boxes[0]->InjectError(kIOReturnTimeout, 1, vxo::sim::InjectOn::kReads);
  EXPECT_EQ((*read)->Submit(read), kIOReturnTimeout);  // a node that does not answer is not asked again
  (*read)->Release(read);

  IOFireWireLibConfigDirectoryRef dir =
      (*device)->GetConfigDirectory(device, CFUUIDGetUUIDBytes(kIOFireWireConfigDirectoryInterfaceID));
  ASSERT_NE(dir, nullptr);
  UInt32 spec = 0;
  EXPECT_EQ((*dir)->GetKeyValue_UInt32(dir, kConfigUnitSpecIdKey, &spec), 0);
  EXPECT_EQ(spec, 0x0AC4A2u);
  (*dir)->Release(dir);

  (*device)->Close(device);
  (*device)->Release(device);
  IODestroyPlugInInterface(plugIn);
  IOObjectRelease(service);
}

}  // namespace
