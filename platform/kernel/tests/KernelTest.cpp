// The kernel side below the driver: timers of work loops on the virtual
// clock, matching that starts and stops drivers with their providers,
// exclusive opens announced to interested parties, and the numbers and
// dictionaries properties are made of.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOService.h"
#include "platform/kernel/IOWorkLoop.h"

namespace {

// The virtual clock is on for one test at a time: TearDown turns it off again, so tests outside
// this fixture do not inherit it.
class VirtualClock : public testing::Test {
 protected:
  void SetUp() override { vxo::clock::UseVirtualClock(true); }
  void TearDown() override { vxo::clock::UseVirtualClock(false); }
  // Takes milliseconds and hands Advance nanoseconds, so Step(29) moves the clock by 29,000,000.
  // Settling comes after the move, so that the expectations that follow see the actions that came
  // due.
  static void Step(uint64_t ms) {
    vxo::clock::Advance(ms * 1000000ull);
    vxo::kernel::SettleWorkLoops();
  }
};

// Both the timer's owner and the test's counter: Action is static and finds its object again
// through owner. The count is atomic, so the test can read it whichever thread runs the action.
struct Fired : OSObject {
  std::atomic<int> count{0};
  bool rearm = false;
  static void Action(OSObject* owner, IOTimerEventSource* timer) {
    auto* f = static_cast<Fired*>(owner);
    f->count++;
    // 6000 microseconds equal the Step(6) of the test, so every such step lands on the next
    // deadline.
    if (f->rearm) timer->setTimeoutUS(6000);
  }
};

TEST_F(VirtualClock, TimersFireOnceTheClockHasPassedThem) {
  IOWorkLoop* loop = IOWorkLoop::workLoop();
  auto* fired = new Fired;
  IOTimerEventSource* timer = IOTimerEventSource::timerEventSource(fired, Fired::Action);
  EXPECT_EQ(timer->setTimeoutUS(30000), kIOReturnNoResources);  // on no work loop yet
  ASSERT_EQ(loop->addEventSource(timer), kIOReturnSuccess);
  ASSERT_EQ(timer->setTimeoutUS(30000), kIOReturnSuccess);
  // The deadline is 30 ms: 29 ms fall one short, and the next step lands exactly on it, which must
  // already count as passed.
  Step(29);
  EXPECT_EQ(fired->count, 0);
  Step(1);
  EXPECT_EQ(fired->count, 1);
  Step(100);
  EXPECT_EQ(fired->count, 1);  // once a time it is armed
  // An action that arms its timer again: once for every step past it.
  fired->rearm = true;
  timer->setTimeoutMS(6);
  for (int i = 0; i < 5; i++) Step(6);
  // One firing from the first part plus five from the loop.
  EXPECT_EQ(fired->count, 6);
  // The last firing armed the timer again, so a deadline is pending here. If it survived the
  // cancel, the 100 ms step would raise the count.
  timer->cancelTimeout();
  Step(100);
  EXPECT_EQ(fired->count, 6);
  timer->setTimeoutMS(1);
  // Disabled after arming, so the 1 ms deadline passes while the timer may not run its action.
  timer->disable();
  Step(10);
  EXPECT_EQ(fired->count, 6);
  EXPECT_EQ(loop->removeEventSource(timer), kIOReturnSuccess);
  EXPECT_EQ(loop->removeEventSource(timer), kIOReturnNotFound);
  timer->release();
  loop->release();
  fired->release();
}

TEST(CommandGate, RunsItsActionUnderTheLoopsGate) {
  IOWorkLoop* loop = IOWorkLoop::workLoop();
  IOCommandGate* gate = IOCommandGate::commandGate(nullptr);
  // The action would return success, so kIOReturnNotReady can only come from the gate, which is on
  // no loop yet.
  EXPECT_EQ(gate->runAction([](OSObject*, void*, void*, void*, void*) { return kIOReturnSuccess; }), kIOReturnNotReady);
  loop->addEventSource(gate);
  int value = 0;
  EXPECT_EQ(gate->runAction(
                [](OSObject*, void* v, void*, void*, void*) {
                  *static_cast<int*>(v) = 7;
                  // An error on purpose: it shows that the caller gets the action's own result and
                  // not merely word that it ran.
                  return kIOReturnError;
                },
                &value),
            kIOReturnError);
  EXPECT_EQ(value, 7);
  loop->removeEventSource(gate);
  gate->release();
  loop->release();
}

// A nub and a driver of its own for the catalogue.
struct TestNub : IOService {
  OSDeclareDefaultStructors(TestNub)
};

// Filled by TestDriver and cleared before each stretch under test, so a comparison covers only the
// calls since the last clear.
std::vector<std::string> gEvents;

struct TestDriver : IOService {
  OSDeclareDefaultStructors(TestDriver)
 public:
  // Static because the driver is made through MakeTestDriver during matching: the test holds no
  // instance it could set up before start runs.
  static bool sFailStart;
  bool start(IOService* provider) override {
    // Recorded before the flag is looked at, so a start that fails leaves an entry too.
    gEvents.push_back("start");
    return !sFailStart && IOService::start(provider);
  }
  void stop(IOService* provider) override {
    gEvents.push_back("stop");
    IOService::stop(provider);
  }
};
bool TestDriver::sFailStart = false;

IOService* MakeTestDriver() { return new TestDriver; }

// The ref is the last argument given to registerInterest, here the test's vector; of each message
// only the type is kept.
IOReturn Interested(void*, void* ref, UInt32 type, IOService*, void*, vm_size_t) {
  static_cast<std::vector<UInt32>*>(ref)->push_back(type);
  return kIOReturnSuccess;
}

// The caller owns the nub's creation reference and decides when to register it, which is what sets
// off matching.
TestNub* MakeNub(unsigned key) {
  auto* nub = new TestNub;
  nub->init();
  nub->setProperty("Key", key, 32);
  nub->attachToParent(IORegistryEntry::getRegistryRoot());
  return nub;
}

TEST(Catalogue, MatchingStartsAndStopsDriversWithTheirProviders) {
  gEvents.clear();
  TestNub* present = MakeNub(1);
  // Registered before the catalogue knows the driver, so addDriver itself has to find nubs that
  // are already there.
  present->registerService();
  OSDictionary* personality = OSDictionary::withCapacity(3);
  OSString* cls = OSString::withCString("TestDriver");
  OSString* provider = OSString::withCString("TestNub");
  OSNumber* key = OSNumber::withNumber(1, 32);
  personality->setObject("IOClass", cls);
  personality->setObject("IOProviderClass", provider);
  // Compared with the nub's own "Key": 1 fits MakeNub(1), while MakeNub(2) fails on this alone.
  personality->setObject("Key", key);
  ASSERT_TRUE(IOCatalogue::addDriver(personality, MakeTestDriver));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"start"}));  // the nub there already
  auto* driver = OSDynamicCast(TestDriver, present->getClient());
  ASSERT_NE(driver, nullptr);
  OSObject* copied = driver->copyProperty("IOClass");  // its personality is its own
  EXPECT_TRUE(copied != nullptr && copied->isEqualTo(cls));
  copied->release();
  // A nub that does not match gets none; one whose driver fails to start keeps none.
  TestNub* other = MakeNub(2);
  other->registerService();
  EXPECT_EQ(other->getClient(), nullptr);
  TestDriver::sFailStart = true;
  TestNub* failing = MakeNub(1);
  failing->registerService();
  TestDriver::sFailStart = false;
  EXPECT_EQ(failing->getClient(), nullptr);
  // Terminating a nub stops its driver before the nub's parties hear of it.
  std::vector<UInt32> messages;
  IONotifier* notifier = present->registerInterest(gIOGeneralInterest, Interested, nullptr, &messages);
  // Drops the start entries so far, the failed one included, so that only the stop is left to
  // compare.
  gEvents.clear();
  present->terminate();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"stop"}));
  EXPECT_EQ(messages, (std::vector<UInt32>{kIOMessageServiceIsTerminated}));
  EXPECT_EQ(present->getClient(), nullptr);
  EXPECT_FALSE(present->terminate());
  // The handler writes to the vector on this stack, so the notifier goes before the vector does.
  notifier->remove();
  // Removing the personality terminates what it made.
  TestNub* late = MakeNub(1);
  late->registerService();
  ASSERT_NE(late->getClient(), nullptr);
  gEvents.clear();
  // Goes by the class name. Only late still has a driver by now, hence a single stop.
  IOCatalogue::removeDrivers("TestDriver");
  EXPECT_EQ(gEvents, (std::vector<std::string>{"stop"}));
  EXPECT_EQ(late->getClient(), nullptr);
  for (TestNub* n : {present, other, failing, late}) {
    // For present this is a repeated terminate, which returns false and does no harm.
    n->terminate();
    n->release();
  }
  for (OSObject* o : std::initializer_list<OSObject*>{personality, cls, provider, key}) o->release();
}

TEST(Service, OneClientHasItOpenAndEveryAttemptIsAnnounced) {
  TestNub* nub = MakeNub(3);
  // These two are never registered or attached; they serve as two distinct clients for open and
  // close.
  auto* a = new TestNub;
  auto* b = new TestNub;
  std::vector<UInt32> messages;
  IONotifier* notifier = nub->registerInterest(gIOGeneralInterest, Interested, nullptr, &messages);
  EXPECT_EQ(nub->registerInterest("IOBusyInterest", Interested, nullptr, &messages), nullptr);
  EXPECT_TRUE(nub->open(a));
  EXPECT_FALSE(nub->open(b));
  EXPECT_TRUE(nub->isOpen(a));
  EXPECT_FALSE(nub->isOpen(b));
  nub->close(a);
  EXPECT_TRUE(nub->open(b));
  // Three attempts: a's, b's refused one, and b's after a has closed. Closing adds no message.
  EXPECT_EQ(messages, std::vector<UInt32>(3, kIOMessageServiceIsAttemptingOpen));
  notifier->remove();
  nub->close(b);
  nub->terminate();
  for (TestNub* n : {nub, a, b}) n->release();
}

TEST(Exporter, HandsOutHandlesFromOne) {
  IOFWUserObjectExporter* exporter = IOFWUserObjectExporter::create();
  OSString* s = OSString::withCString("a");
  UInt32 first = 0, second = 0;
  ASSERT_EQ(exporter->addObject(s, &first), kIOReturnSuccess);
  // The same object again gets a new handle: handles count additions, not distinct objects. The
  // reverse lookup then gives the first of them.
  ASSERT_EQ(exporter->addObject(s, &second), kIOReturnSuccess);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(exporter->lookupHandle(s), 1u);
  // The lookup hands out a reference of its own, which the caller must release.
  OSObject* found = exporter->lookupObject(2);
  EXPECT_EQ(found, s);
  found->release();
  exporter->removeObject(1);
  exporter->removeObject(2);
  EXPECT_EQ(exporter->lookupHandle(s), 0u);
  EXPECT_EQ(exporter->lookupObject(2), nullptr);
  // Only the creation reference is left, so the exporter has given back whatever it held for both
  // handles.
  EXPECT_EQ(s->getRetainCount(), 1);
  s->release();
  exporter->release();
}

TEST(Properties, NumbersKeepTheirWidthAndDictionariesTheirKeys) {
  // The value needs 25 bits; kept to 24, it loses its top digit and 0x1234567 becomes 0x234567.
  OSNumber* serial = OSNumber::withNumber(0x1234567, 24);
  EXPECT_EQ(serial->unsigned64BitValue(), 0x234567u);
  EXPECT_EQ(serial->numberOfBits(), 24u);
  EXPECT_EQ(OSNumber::withNumber(1, 65), nullptr);
  // The capacity is no limit: a second key goes in beside the first.
  OSDictionary* d = OSDictionary::withCapacity(1);
  d->setObject("b", serial);
  d->setObject("a", serial);
  d->setObject("b", serial);  // replaced, not added
  EXPECT_EQ(d->getCount(), 2u);
  OSCollectionIterator* it = OSCollectionIterator::withCollection(d);
  // The order is that of insertion, not of the alphabet, and replacing the value of "b" left the
  // key in its first place.
  EXPECT_TRUE(OSDynamicCast(OSString, it->getNextObject())->isEqualTo("b"));
  EXPECT_TRUE(OSDynamicCast(OSString, it->getNextObject())->isEqualTo("a"));
  EXPECT_EQ(it->getNextObject(), nullptr);
  it->release();
  d->removeObject("b");
  EXPECT_EQ(d->getObject("b"), nullptr);
  d->release();
  EXPECT_EQ(serial->getRetainCount(), 1);
  serial->release();
}

}  // namespace
