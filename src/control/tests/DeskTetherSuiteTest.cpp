// The 'DTSK' Apple-event suite as a peer reaches it, on an emulated TRV-8
// with the console window on the headless desktop: events sent to this
// process, served on the main thread; what reached the box is read from
// its front-panel block. Also the console's notification services and
// the shared memory of the analyser stream, with Python as the other
// process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXVXOConsoleWindow.h"
#include "control/KDXAppleEventHandler.h"
#include "control/KDXNotificationService.h"
#include "control/KDXSharedMemory.h"
#include "control/VXODeskTether.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/QVStream.h"
#include "framework/TWindManager.h"
#include "monitor/VXOMonitorController.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/display/Display.h"
#include "platform/notify/notify.h"
#include "sim/box/Box.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Indexes of words in the box's front-panel block; the intensities take five words from 76 on.
constexpr uint32_t kBrightnessWord = 7, kIntensityWords = 76;

// Holds raw bytes beside the declared type, so a test can send a parameter whose size does not
// match its type.
struct Param {
  AEKeyword key;
  DescType type;
  std::vector<UInt8> bytes;
};
// The byte count follows the C++ type of the value, not the event type. Passing 0.5f gives four
// bytes but 1.0 gives eight, so the suffix on a literal matters.
template <class T>
Param P(AEKeyword key, DescType type, T value) {
  const UInt8* p = reinterpret_cast<const UInt8*>(&value);
  return Param{key, type, std::vector<UInt8>(p, p + sizeof value)};
}

// Builds an event of the 'DTSK' suite addressed to this very process. The caller owns the result
// and must dispose of it.
AppleEvent MakeEvent(AEEventID id, const std::vector<Param>& params) {
  ProcessSerialNumber self{0, kCurrentProcess};
  AEAddressDesc target;
  AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target);
  AppleEvent event;
  AECreateAppleEvent('DTSK', id, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  // The event keeps its own copy of the address, so the descriptor can go at once.
  AEDisposeDesc(&target);
  for (const Param& p : params) AEPutParamPtr(&event, p.key, p.type, p.bytes.data(), Size(p.bytes.size()));
  return event;
}

// The handler's result (0 when the reply holds no error).
SInt32 Send(AEEventID id, const std::vector<Param>& params = {}, AppleEvent* replyOut = nullptr) {
  AppleEvent event = MakeEvent(id, params), reply;
  // This checks delivery only. An error from the handler itself travels inside the reply.
  EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
  AEDisposeDesc(&event);
  // Stays 0 when the reply has no error parameter, as the failed lookup writes nothing.
  SInt32 err = 0;
  AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &err, 4, nullptr);
  // With replyOut the reply passes to the caller, who disposes of it; otherwise it is disposed of
  // here.
  if (replyOut != nullptr)
    *replyOut = reply;
  else
    AEDisposeDesc(&reply);
  return err;
}

// Gives each test a started desktop and one emulated box, already taken up by the model. The box
// pointer is borrowed from the emulated machine, so it is only good while the fixture is up.
class DeskTetherSuiteTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    // Set before the base set-up and StartDesktop, so that whatever opens the display finds the
    // headless choice.
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    vxo::events::Reset();
    Arrive("TRV-8:1");
    // Fatal, because the tests address box 0 and would say nothing useful without it.
    ASSERT_EQ(model->GetNumberOfUnits(), 1u);
    box = machine.boxes[0].get();
  }
  void TearDown() override {
    // Tests point this global at a controller on their own stack, which is gone by now; it must
    // not leak into the next test.
    gCurrentTargetMC = nullptr;
    SystemModelTest::TearDown();
  }
  // Reads the emulated box itself, so a passing check shows that the value crossed to the hardware
  // side and was not just stored in the model.
  uint32_t Word(uint32_t offset) const { return box->PanelWord(offset); }

  vxo::sim::Box* box = nullptr;
};

TEST_F(DeskTetherSuiteTest, BrightnessAndIntensitiesReachTheFrontPanel) {
  struct Case {
    float value;
    uint32_t brightness;
    std::vector<uint32_t> intensities;  // words 76-80
  };
  // Clamped to 0..1, times 7 truncated; the second intensity half a turn on.
  const Case cases[] = {
      {1.5f, 7, {0xB0, 5, 0x30, 1, 0xF}},
      {-0.2f, 0, {0x30, 1, 0xA0, 4, 0xF}},  // intensities at 0 and 0.5
      {0.5f, 3, {0x70, 3, 0, 0, 0xF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // For 0.5 the product with 7 is 3.5, which truncates to 3; 1.5 is first clamped to 1 and gives
    // 7.
    EXPECT_EQ(Send('BRIG', {P('BRIG', typeIEEE32BitFloatingPoint, c.value), P('BOXN', typeSInt32, SInt32(0))}), 0);
    EXPECT_EQ(Word(kBrightnessWord), c.brightness);
  }
  struct Intensity {
    float value;
    std::vector<uint32_t> words;
  };
  // The second intensity wraps round: the pair 0x30, 1 comes first for 0.2 and second for 0.75,
  // whose half turn on passes 1. The fifth word is 0xF throughout.
  const Intensity intensities[] = {
      {0.2f, {0x30, 1, 0xA0, 4, 0xF}},
      {0.75f, {0xB0, 5, 0x30, 1, 0xF}},
      {0.5f, {0x70, 3, 0, 0, 0xF}},
  };
  for (const Intensity& c : intensities) {
    SCOPED_TRACE(c.value);
    // The intensity event also carries its value under the key 'BRIG'; only the event ID tells the
    // two apart.
    EXPECT_EQ(Send('INTS', {P('BRIG', typeIEEE32BitFloatingPoint, c.value), P('BOXN', typeSInt32, SInt32(0))}), 0);
    std::vector<uint32_t> words;
    // All five words are gathered before comparing, so a failure prints the whole group.
    for (uint32_t i = 0; i < 5; ++i) words.push_back(Word(kIntensityWords + i));
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(DeskTetherSuiteTest, FrontPanelEventsRefuseWhatTheyCannotApply) {
  // Sets a known brightness of 3 first. The cases that carry 1.0 would turn it into 7 if they were
  // applied by mistake.
  EXPECT_EQ(Send('BRIG', {P('BRIG', typeIEEE32BitFloatingPoint, 0.5f), P('BOXN', typeSInt32, SInt32(0))}), 0);
  ASSERT_EQ(Word(kBrightnessWord), 3u);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<Param> params;
    SInt32 result;
  };
  // Refusal does not always mean an error. Bad numbers, missing parameters and a box that cannot
  // be coerced are reported, while an eight-byte float and a box number with no box return 0 and
  // still change nothing.
  const Case cases[] = {
      {"NaN", {P('BRIG', typeIEEE32BitFloatingPoint, nan), P('BOXN', typeSInt32, SInt32(0))}, paramErr},
      {"infinite", {P('BRIG', typeIEEE32BitFloatingPoint, inf), P('BOXN', typeSInt32, SInt32(0))}, paramErr},
      {"no box", {P('BRIG', typeIEEE32BitFloatingPoint, 1.0f)}, errAEDescNotFound},
      {"no value", {P('BOXN', typeSInt32, SInt32(0))}, errAEDescNotFound},
      {"2-byte box", {P('BRIG', typeIEEE32BitFloatingPoint, 1.0f), P('BOXN', 'rawd', UInt16(0))}, errAECoercionFail},
      {"8 bytes as a float", {P('BRIG', typeIEEE32BitFloatingPoint, 1.0), P('BOXN', typeSInt32, SInt32(0))}, 0},
      {"unknown box", {P('BRIG', typeIEEE32BitFloatingPoint, 1.0f), P('BOXN', typeSInt32, SInt32(9))}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both events take the same parameters and must give the same result for each case.
    for (AEEventID id : {AEEventID('BRIG'), AEEventID('INTS')}) {
      EXPECT_EQ(Send(id, c.params), c.result);
    }
    // Read after both events, so neither may have touched the brightness.
    EXPECT_EQ(Word(kBrightnessWord), 3u);
  }
}

// A monitor controller of three sources and two outputs, made current as
// the monitor windows make the controller of their box.
struct MonitorFixture {
  MonitorFixture() {
    // Paths are numbered from 0 in the order they are added, so "Cue" is input 2.
    for (const char* output : {"Main", "Alt"}) mc.AddNewOutputPath(KDXString(output), kVXOPathStereo, 1);
    for (const char* source : {"Mix", "Phones", "Cue"}) mc.AddNewInputPath(KDXString(source), kVXOPathStereo);
    mc.SelectNthInputPath(2);
    // -12.5 is exact in a 32-bit float, so the later comparison of a reply with the stored volume
    // needs no tolerance.
    mc.SetGlobalVolume(-12.5);
  }
  VXOMonitorController mc{nullptr};
};

// The three queries are sent first without a current controller, where they must go unhandled, and
// then with one, where each reply must match what the controller itself reports.
TEST_F(DeskTetherSuiteTest, MonitorQueriesAnswerForTheCurrentControllerOnly) {
  // A controller left over from elsewhere would make the first half meaningless.
  ASSERT_EQ(gCurrentTargetMC, nullptr);
  for (AEEventID id : {AEEventID('GSRC'), AEEventID('GDST'), AEEventID('GMON')})
    EXPECT_EQ(Send(id), errAEEventNotHandled);
  MonitorFixture monitor;
  gCurrentTargetMC = &monitor.mc;
  AppleEvent reply;
  // Starts at a value that is no path, so a reply without the parameter cannot pass for an answer.
  SInt32 path = -1;
  ASSERT_EQ(Send('GSRC', {}, &reply), 0);
  EXPECT_EQ(AEGetParamPtr(&reply, 'SSEL', typeSInt32, nullptr, &path, 4, nullptr), noErr);
  EXPECT_EQ(path, monitor.mc.QueryCurrentInputPath());
  // Pins the actual number; the line before would also hold if the fixture's selection had failed.
  EXPECT_EQ(path, 2);
  AEDisposeDesc(&reply);
  ASSERT_EQ(Send('GDST', {}, &reply), 0);
  EXPECT_EQ(AEGetParamPtr(&reply, 'SSEL', typeSInt32, nullptr, &path, 4, nullptr), noErr);
  EXPECT_EQ(path, monitor.mc.QueryCurrentOutputPath());
  AEDisposeDesc(&reply);
  Float32 gain = 0;
  DescType type = 0;
  ASSERT_EQ(Send('GMON', {}, &reply), 0);
  // The wildcard type asks for the data as it stands, without coercion, so the type checked next
  // is the one the console really put in the reply.
  EXPECT_EQ(AEGetParamPtr(&reply, 'GAIN', typeWildCard, &type, &gain, 4, nullptr), noErr);
  EXPECT_EQ(type, DescType(typeIEEE32BitFloatingPoint));
  EXPECT_EQ(gain, Float32(monitor.mc.QueryGlobalVolume()));
  AEDisposeDesc(&reply);
}

TEST_F(DeskTetherSuiteTest, MonitorSelectionsNeedOneFourByteIndexAndAWindow) {
  MonitorFixture monitor;
  gCurrentTargetMC = &monitor.mc;
  // Taken before any event is sent, for comparison once every case has run.
  const SInt32 source = monitor.mc.QueryCurrentInputPath(), output = monitor.mc.QueryCurrentOutputPath();
  const Float64 volume = monitor.mc.QueryGlobalVolume();
  struct Case {
    const char* what;
    AEEventID id;
    std::vector<Param> params;
  };
  // Three kinds of request: malformed ones, a value that is not a number, and well-formed ones
  // with no window to act on. None may alter the controller.
  const Case cases[] = {
      {"SSRC without SSEL", 'SSRC', {}},
      {"SSRC with 2 raw bytes", 'SSRC', {P('SSEL', 'rawd', UInt16(1))}},
      {"SSRC as a 2-byte long", 'SSRC', {P('SSEL', typeSInt32, UInt16(1))}},
      {"SSRC negative", 'SSRC', {P('SSEL', typeSInt32, SInt32(-1))}},
      {"SDST without SSEL", 'SDST', {}},
      {"SMON NaN", 'SMON', {P('GAIN', typeIEEE32BitFloatingPoint, std::numeric_limits<float>::quiet_NaN())}},
      // Well formed, but there are no monitor windows to act through.
      {"SSRC 1", 'SSRC', {P('SSEL', typeSInt32, SInt32(1))}},
      {"SDST 1", 'SDST', {P('SSEL', typeSInt32, SInt32(1))}},
      {"SMON -10", 'SMON', {P('GAIN', typeIEEE32BitFloatingPoint, -10.0f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SInt32 result = Send(c.id, c.params);
    // NaN is the one case that reports an error; the others, malformed or not, return 0.
    if (std::string(c.what) == "SMON NaN")
      EXPECT_EQ(result, paramErr);
    else
      EXPECT_EQ(result, 0);
  }
  // Checked once at the end, which is enough because any case that took effect would leave one of
  // these changed.
  EXPECT_EQ(monitor.mc.QueryCurrentInputPath(), source);
  EXPECT_EQ(monitor.mc.QueryCurrentOutputPath(), output);
  EXPECT_EQ(monitor.mc.QueryGlobalVolume(), volume);
}

TEST_F(DeskTetherSuiteTest, ShowAndHideWithoutAConsoleWindowDoNothing) {
  // Establishes the condition under test: no console window is open.
  ASSERT_EQ(gWindowServer.FindFrontWind('vxDT'), nullptr);
  EXPECT_EQ(Send('SHOW'), 0);
  EXPECT_EQ(Send('HIDE'), 0);
  EXPECT_EQ(Send('SSTD', {P('SDAT', 'SDAT', UInt32(0))}), 0);  // no document to read it
  EXPECT_EQ(Send('OPUI', {P('STRP', typeSInt32, SInt32(0)), P('SLOT', typeSInt32, SInt32(0))}), 0);
  // With SLOT missing the event fails even though there is no window, so the parameters are still
  // checked in that state.
  EXPECT_EQ(Send('OPUI', {P('STRP', typeSInt32, SInt32(0))}), errAEDescNotFound);
}

// Runs through the preference pairs, entering plug-in mode and leaving it again each time. Window
// class, window level, menu item and recorded host must follow on the way in, and all but the host
// must go back on the way out.
TEST_F(DeskTetherSuiteTest, PluginModeMakesTheConsoleAUtilityWindowAndRecordsTheHost) {
  auto console = std::make_unique<KDXVXOConsoleWindow>(1);
  console->DrawAndShow();
  WindowRef w = console->GetWindowRef();
  auto classOf = [&] {
    WindowClass c = 0;
    GetWindowClass(w, &c);
    return c;
  };
  // The level belongs to the window's group, not to the window, so it is looked up through the
  // group each time.
  auto levelOf = [&] {
    CGWindowLevel level = 0;
    GetWindowGroupLevel(GetWindowGroup(w), &level);
    return level;
  };
  // Recorded from the fresh window rather than assumed, as the class to return to.
  const WindowClass normal = classOf();
  struct Case {
    int support, floats;
    bool pluginMode;
    CGWindowLevelKey level;
  };
  const Case cases[] = {
      {1, 1, true, kCGFloatingWindowLevelKey},
      {1, 0, true, kCGNormalWindowLevelKey},  // the DAW's windows may cover it
      {0, 1, false, kCGNormalWindowLevelKey},  // only the sender is recorded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dtCD " << c.support << " dtFL " << c.floats);
    gSupportPluginMode = c.support;
    gPluginModeDoesFloat = c.floats;
    // Clears the host, so that a process recorded by an earlier case cannot satisfy the check
    // below.
    ProcessSerialNumber none{0, 0};
    gWindowServer.SetHostingApp(none);
    EXPECT_EQ(Send('SWTP'), 0);
    const ProcessSerialNumber host = gWindowServer.QueryHostingApp();
    // The test sends the event to itself, so the recorded sender has to be this process.
    EXPECT_EQ(host.lowLongOfPSN, UInt32(getpid()));
    EXPECT_EQ(gWindowServer.QueryFloatingAppMode(), c.pluginMode);
    EXPECT_EQ(classOf(), c.pluginMode ? WindowClass(8) : normal);
    // The level is compared only where plug-in mode was entered.
    if (c.pluginMode) { EXPECT_EQ(levelOf(), CGWindowLevelForKey(c.level)); }
    EXPECT_EQ(gDeskTetherMenu != nullptr, c.pluginMode);
    EXPECT_TRUE(IsWindowVisible(w));
    // Back to normal whatever the preference says; the host stays known.
    EXPECT_EQ(Send('SWTN'), 0);
    EXPECT_FALSE(gWindowServer.QueryFloatingAppMode());
    EXPECT_EQ(classOf(), normal);
    EXPECT_EQ(gDeskTetherMenu, nullptr);
    EXPECT_EQ(gWindowServer.QueryHostingApp().lowLongOfPSN, UInt32(getpid()));
    EXPECT_TRUE(IsWindowVisible(w));
  }
  // The last case left the mode switched off; both globals go back to 1 so that the next SWTP
  // takes effect.
  gSupportPluginMode = gPluginModeDoesFloat = 1;
  // A second SWTP installs no second item.
  EXPECT_EQ(Send('SWTP'), 0);
  NSStatusItem* item = gDeskTetherMenu;
  EXPECT_EQ(Send('SWTP'), 0);
  // The same pointer shows that the first item was kept, not replaced.
  EXPECT_EQ(gDeskTetherMenu, item);
  EXPECT_EQ(Send('SWTN'), 0);
  EXPECT_EQ(Send('SWTN'), 0);  // harmless in normal mode
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);  // the window's refresh timer, before it goes
}

// Built from pointer and length, because the stream contains zero bytes that would end a C string
// early.
std::string BytesOf(QVMemoryStream& s) {
  return std::string(static_cast<const char*>(s.GetBuffer(false)), size_t(s.GetStreamLength()));
}

TEST_F(DeskTetherSuiteTest, StateDataIsTheWholeConsoleStreamAndMarksSavedOnlyWhenTaken) {
  // Marked dirty first, so that a clean state afterwards can only come from the request.
  model->SetSystemModelDirty();
  AppleEvent reply;
  ASSERT_EQ(Send('GSTD', {}, &reply), 0);
  Size size = 0;
  DescType type = 0;
  // The size is asked for first, as the stream has no fixed length, and the buffer is then made to
  // fit.
  ASSERT_EQ(AESizeOfParam(&reply, 'SDAT', &type, &size), noErr);
  EXPECT_EQ(type, DescType('SDAT'));
  std::string got(size_t(size), '\0');
  AEGetParamPtr(&reply, 'SDAT', 'SDAT', nullptr, got.data(), size, nullptr);
  AEDisposeDesc(&reply);
  QVMemoryStream expected(0);
  ASSERT_TRUE(model->WriteModelToStream(expected, true, false));
  // The explicit length of 8 is needed: without it the string would stop at the first zero and
  // hold only "mcns".
  EXPECT_EQ(got.substr(0, 8), std::string("mcns\0\0\0\1", 8));
  EXPECT_EQ(got, BytesOf(expected));
  // A sender that waited for the reply has it: the console is saved.
  EXPECT_FALSE(model->QuerySystemModelDirty());

  // A sender that gave up before the console answered has nothing: the
  // mark stays, so the change is not lost unnoticed.
  model->SetSystemModelDirty();
  // Sent from a second thread while this one waits in join, so nobody serves the event and the
  // one-tick timeout must run out.
  std::thread impatient([] {
    AppleEvent event = MakeEvent('GSTD', {}), r;
    EXPECT_EQ(AESend(&event, &r, kAEWaitReply, kAENormalPriority, 1, nullptr, nullptr), errAETimeout);
    AEDisposeDesc(&event);
  });
  // Joined before any event is taken, which guarantees that the sender has given up by the time
  // the console answers.
  impatient.join();
  EventRecord e{};
  bool handled = false;
  // The abandoned request is still in the queue. It is taken out and handled by hand, with a limit
  // on the waiting so that a lost event fails the test instead of hanging it.
  for (vxo::test::Patience p; p.Left() && !handled;)
    if (WaitNextEvent(highLevelEventMask, &e, 1, nullptr) && e.what == kHighLevelEvent)
      handled = AEProcessAppleEvent(&e) == noErr;
  ASSERT_TRUE(handled);
  EXPECT_TRUE(model->QuerySystemModelDirty());
}

// Installs a handler of its own under an unused event ID, so that GetParameterOfSize can be called
// directly with buffers of chosen sizes.
TEST_F(DeskTetherSuiteTest, ParameterLargerThanItsBufferIsADistinctErrorAndLeftUnread) {
  struct Probe : KDXAppleEventHandler {
    Probe() : KDXAppleEventHandler('DTSK', 'tPRB') {}
    SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
      // Filled with 9, which does not begin the parameter sent in either byte order, so that a
      // write into the buffer shows.
      UInt8 buffer[4] = {9, 9, 9, 9};
      tooLarge = GetParameterOfSize('SDAT', 'SDAT', buffer, 4);
      untouched = buffer[0] == 9;
      fits = GetParameterOfSize('SDAT', 'SDAT', big, sizeof big);
      missing = GetParameterOfSize('none', 'SDAT', buffer, 4);
      return 0;
    }
    // Each starts at a value the test would reject, so a handler that never ran cannot pass.
    OSErr tooLarge = 0, fits = -1, missing = 0;
    bool untouched = false;
    UInt8 big[8] = {};
  } probe;
  ASSERT_EQ(probe.QueryInstallStatus(), noErr);
  // Eight bytes: too large for the four-byte buffer, an exact fit for the second.
  EXPECT_EQ(Send('tPRB', {P('SDAT', 'SDAT', UInt64(0x0102030405060708ull))}), 0);
  EXPECT_EQ(probe.tooLarge, kKDXParameterTooLarge);
  EXPECT_TRUE(probe.untouched);
  EXPECT_EQ(probe.fits, noErr);
  // Still 8 after the failed lookup of 'none', which the handler makes last.
  EXPECT_EQ(probe.QueryLastParameterSize(), 8);
  EXPECT_EQ(probe.missing, errAEDescNotFound);
}

// ---- notifications and shared memory

void CountCall(void* context) { ++*static_cast<int*>(context); }

// Runs the loop in short slices until the count arrives or patience ends. It does not fail by
// itself; callers check the count afterwards.
void RunLoopUntil(const int& count, int n) {
  for (vxo::test::Patience p; p.Left() && count < n;) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
}

TEST(DeskTetherNotifications, EachNotificationIsAnsweredWithOnePing) {
  vxo::test::RuntimeFolder run;
  EXPECT_EQ(VXOSendPingToPlugin(), 0);  // no services yet: nothing posted
  // The plug-in's side: a listener on its name counting the console's pings.
  int pings = 0, received = 0;
  KDXNotificationService plugin(kNotifyPluginPort, true, true);
  plugin.SetCallback(CountCall, &pings);
  // Gives the ping sent before any service existed a chance to arrive; the count must stay at 0.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  EXPECT_EQ(pings, 0);
  ASSERT_EQ(VXOInitializeDeskTether(), 0);
  // The console's answer as DeskTetherNotificationCallback gives it.
  struct Answer {
    // A pointer to the test's counter, since the callback is a static function and sees only its
    // context.
    int* received;
    static void Call(void* self) {
      auto* a = static_cast<Answer*>(self);
      ++*a->received;
      VXOSendPingToPlugin();
    }
  } answer{&received};
  // Takes the place of the console's own callback, so that the notifications received can be
  // counted as well as answered.
  gRecievePluginNotification->SetCallback(Answer::Call, &answer);
  KDXNotificationService poster(kNotifyConsolePort, false, true);
  EXPECT_EQ(poster.SendNotification(), 0);
  // Two posts in a row, without running the loop between them, must still count as two.
  EXPECT_EQ(poster.SendNotification(), 0);
  RunLoopUntil(pings, 2);
  // Runs on after the second ping, so that a surplus one would be counted too.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
  EXPECT_EQ(received, 2);
  EXPECT_EQ(pings, 2);
  // The service is global and outlives this test, while the answer object it points to does not.
  gRecievePluginNotification->SetCallback(nullptr, nullptr);
}

TEST(DeskTetherNotifications, ListenerOnItsOwnThreadAndAPosterThatRegistersNothing) {
  vxo::test::RuntimeFolder run;
  // Atomic because the callback runs on the listener's thread while this one reads the count.
  std::atomic<int> calls{0};
  {
    KDXNotificationService posterOnly("com.example.vxo.test", false, false);
    EXPECT_EQ(posterOnly.SendNotification(), 0);  // nobody listens: still posted
  }
  auto listener = std::make_unique<KDXNotificationService>("com.example.vxo.test", true, false);
  listener->SetCallback([](void* c) { ++*static_cast<std::atomic<int>*>(c); }, &calls);
  KDXNotificationService poster("com.example.vxo.test", false, true);
  // The thread may not have put its port on its loop yet: post until heard.
  for (vxo::test::Patience p; p.Left() && calls == 0;) {
    poster.SendNotification();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(calls.load(), 0);
  listener.reset();  // cancels and stops its thread
  // Read after the listener has gone, so a call still under way during the reset is not mistaken
  // for a late one.
  const int before = calls;
  poster.SendNotification();
  // Time for a wrongly delivered notification to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.load(), before);
}

TEST(DeskTetherSharedMemory, AttachesToAnObjectAnotherProcessMadeAndNeverShrinksIt) {
  // The process ID keeps test runs side by side from sharing an object; the leading slash is the
  // POSIX form of such a name.
  const std::string name = "/vxo-dt-test-" + std::to_string(getpid());
  // Linux keeps POSIX shared memory as files under /dev/shm, so Python can make the object with
  // plain file calls, here 12288 bytes long.
  const std::string made = "/usr/bin/python3 -c \"import os; fd = os.open('/dev/shm" + name +
                           "', os.O_RDWR | os.O_CREAT, 0o600); os.ftruncate(fd, 12288)\"";
  ASSERT_EQ(std::system(made.c_str()), 0);
  testing::internal::CaptureStderr();
  // Size 0 asks for no size of its own; the object's existing 12288 bytes are to be found and
  // used. Stderr is captured only around this call.
  auto attached = std::make_unique<KDXSharedMemory>(name.c_str(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(attached->QuerySharedPointer(), nullptr);
  EXPECT_EQ(attached->QuerySize(), 12288u);
  EXPECT_NE(said.find("Detected Buffer Size = 12288\n"), std::string::npos) << said;
  struct stat info;
  // The semaphore that goes with the memory appears as "sem." and the name without its slash. Only
  // the owner may have access to it.
  ASSERT_EQ(stat(("/dev/shm/sem." + name.substr(1)).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A smaller size keeps the other process's object whole.
  {
    KDXSharedMemory smaller(name.c_str(), 4096);
    ASSERT_NE(smaller.QuerySharedPointer(), nullptr);
  }
  ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 12288);
  // Writes the last byte, at 12288 - 1. Had the smaller attachment cut the object to 4096 bytes,
  // this access would fault.
  static_cast<char*>(attached->QuerySharedPointer())[12287] = 1;  // still mapped whole
  attached.reset();
  // Named objects outlast the process, so both the memory and its semaphore are removed here.
  shm_unlink(name.c_str());
  sem_unlink(name.c_str());
}

}  // namespace
