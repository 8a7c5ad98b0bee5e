// The front-process record our programs share, and the activation events
// this program posts as it becomes or stops being front.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Processes.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Gives each test its own runtime folder and a handler that records the kind of every activation
// event: 1 when this program becomes front, 2 when it stops being front.
class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = run_.Path();
    static const EventTypeSpec kinds[] = {{kEventClassApplication, 1}, {kEventClassApplication, 2}};
    InstallApplicationEventHandler(NewEventHandlerUPP(Heard), 2, kinds, this, &handler_);
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    RemoveEventHandler(handler_);
  }
  // Static because the event API takes a plain function; the fixture arrives through the user data
  // pointer given at installation.
  static OSStatus Heard(EventHandlerCallRef, EventRef e, void* self) {
    static_cast<ProcessesTest*>(self)->heard_.push_back(GetEventKind(e));
    return noErr;
  }
  void Write(const std::string& bytes) { vxo::test::WriteFile(folder_ + "/vxo-front-process", bytes); }
  // The low half of the serial number carries the pid here, which is why the tests compare it with
  // getpid().
  UInt32 FrontPid() {
    ProcessSerialNumber front{};
    EXPECT_EQ(GetFrontProcess(&front), noErr);
    return front.lowLongOfPSN;
  }
  // Delivers the posted events first, then empties the record, so each call reports only what
  // happened since the previous one.
  std::vector<UInt32> Heard() {
    vxo::carbon::DispatchPostedEvents(100);
    std::vector<UInt32> h = heard_;
    heard_.clear();
    return h;
  }

  vxo::test::RuntimeFolder run_;
  std::string folder_;
  EventHandlerRef handler_ = nullptr;
  std::vector<UInt32> heard_;
};

TEST_F(ProcessesTest, TheRecordNamesTheFrontProcessWhileItsProcessLives) {
  const UInt32 self = UInt32(getpid());
  // An ended process: its pid is free again once reaped.
  const pid_t gone = fork();
  // _exit skips the exit handlers and stream flushing that the child inherited from the test
  // runner.
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  struct Case {
    const char* what;
    std::string bytes;
    UInt32 front;
  };
  // The newline is optional. A record that is not a usable pid, including the thirty-digit number
  // that overflows, falls back to this process.
  const std::vector<Case> cases = {
      {"init", "1\n", 1},
      {"without newline", "1", 1},
      {"ourselves", std::to_string(self) + "\n", self},
      {"an ended process", std::to_string(gone) + "\n", self},  // the headless desktop has the focus
      {"garbage", "twelve\n", self},
      {"negative", "-1\n", self},
      {"too long", "123456789012345678901234567890\n", self},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    EXPECT_EQ(FrontPid(), c.front);
  }
}

TEST_F(ProcessesTest, SetFrontProcessWritesTheRecordAndActivationIsAnnounced) {
  // A low half of 2 stands for the calling process, while 1 is taken as the pid of init, a process
  // that is sure to be alive.
  ProcessSerialNumber self{}, current{0, 2}, other{0, 1};
  GetCurrentProcess(&self);
  EXPECT_EQ(self.lowLongOfPSN, UInt32(getpid()));
  Boolean same = false;
  SameProcess(&self, &current, &same);
  EXPECT_TRUE(same);  // kCurrentProcess is this one
  SameProcess(&self, &other, &same);
  EXPECT_FALSE(same);

  ASSERT_EQ(SetFrontProcess(&self), noErr);
  // Discards whatever the first switch posted, so the next check sees only the effect of giving up
  // the front.
  Heard();
  ASSERT_EQ(SetFrontProcess(&other), noErr);
  EXPECT_EQ(vxo::test::ReadFile(folder_ + "/vxo-front-process"), "1\n");
  EXPECT_EQ(Heard(), std::vector<UInt32>{2});  // no longer front
  // A click on one of our windows: front again, said once.
  vxo::carbon::BringThisProcessToFront();
  EXPECT_EQ(FrontPid(), UInt32(getpid()));
  EXPECT_EQ(Heard(), std::vector<UInt32>{1});
  // Already front, so nothing changes and no second event may be posted.
  vxo::carbon::BringThisProcessToFront();
  EXPECT_TRUE(Heard().empty());
}

}  // namespace
