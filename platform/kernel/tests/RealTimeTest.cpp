// Real-time scheduling asked of rtkit when the process may not take it
// itself: a private bus daemon with a stand-in rtkit of the test's own, and
// no bus at all (normal priority, one line logged).
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/IOLib.h"
#include "platform/kernel/RealTime.h"
#include "tests/support/VXOTestSupport.h"

extern char** environ;

namespace {

constexpr dbus_int32_t kMaxPriority = 17;
constexpr dbus_int64_t kRTTimeMicros = 150000;
// The computation is a quarter of the period: 4 times 312500 is 1250000.
constexpr uint32_t kPeriod = 1250000, kComputation = 312500;

// rtkit's side of the conversation: its two properties, and thread
// requests recorded and, where this process may, carried out.
class RtkitStandIn {
 public:
  struct Request {
    dbus_uint64_t process, thread;
    dbus_uint32_t priority;
    bool applied;
  };
  explicit RtkitStandIn(const std::string& address) : fThread([this, address] { Serve(address); }) {}
  // Serve looks at the flag between waits of at most 20 ms, so once it is serving the join is
  // short.
  ~RtkitStandIn() {
    fQuit = true;
    fThread.join();
  }
  // False when it could not take rtkit's name on the bus.
  bool WaitReady() {
    // Ends when Serve has set either outcome. If patience runs out first the state is still 0,
    // which also counts as not ready.
    for (vxo::test::Patience p; p.Left() && fState == 0;) std::this_thread::yield();
    return fState == 1;
  }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRequests;
  }

 private:
  void Serve(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = nullptr;
    for (vxo::test::Patience p; p.Left() && bus == nullptr;) {
      // A private connection, because libdbus lets its user close only those; a shared one may not
      // be closed. The error is freed on every round so that the next attempt can use it again.
      bus = dbus_connection_open_private(address.c_str(), &error);
      dbus_error_free(&error);
      if (bus == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the daemon is starting
    }
    // Each step runs only if the one before it succeeded, so the connection may be null inside.
    // Without queueing, a name owned by another fails at once instead of leaving this thread in
    // line for it.
    if (bus == nullptr || !dbus_bus_register(bus, &error) ||
        dbus_bus_request_name(bus, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      dbus_error_free(&error);
      fState = 2;
      if (bus != nullptr) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
      }
      return;
    }
    fState = 1;
    // Waits up to 20 ms for traffic and returns false once the bus is gone. One read can bring
    // several messages, so the inner loop empties the queue before waiting again.
    while (!fQuit && dbus_connection_read_write(bus, 20)) {
      while (DBusMessage* m = dbus_connection_pop_message(bus)) {
        Answer(bus, m);
        dbus_message_unref(m);
      }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }

  void Answer(DBusConnection* bus, DBusMessage* m) {
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
      const char* interface = nullptr;
      const char* name = nullptr;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
      // The name stays null when the arguments are not two strings; the property is then empty and
      // gets the answer of the else branch.
      const std::string property = name != nullptr ? name : "";
      reply = dbus_message_new_method_return(m);
      DBusMessageIter it, variant;
      dbus_message_iter_init_append(reply, &it);
      if (property == "MaxRealtimePriority") {
        // The signature given to the variant must fit the value appended: "i" is a 32-bit integer,
        // "x" a 64-bit one.
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &kMaxPriority);
      } else {
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "x", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &kRTTimeMicros);
      }
      dbus_message_iter_close_container(&it, &variant);
    } else if (dbus_message_is_method_call(m, "org.freedesktop.RealtimeKit1", "MakeThreadRealtimeWithPID")) {
      Request r{};
      dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT64, &r.process, DBUS_TYPE_UINT64, &r.thread, DBUS_TYPE_UINT32,
                            &r.priority, DBUS_TYPE_INVALID);
      // rtkit serves only processes whose real-time time is bounded.
      rlimit limit{};
      getrlimit(RLIMIT_RTTIME, &limit);
      sched_param param{};
      param.sched_priority = int(r.priority);
      // An unlimited hard limit is the largest rlim_t, so the comparison fails and the scheduler
      // is not called. On Linux the call takes a thread id, so it is the asking thread that
      // changes, not this one.
      r.applied = limit.rlim_max <= rlim_t(kRTTimeMicros) && sched_setscheduler(pid_t(r.thread), SCHED_RR, &param) == 0;
      {
        // Recorded before the reply goes out, so a caller that has its answer finds the request in
        // Requests().
        std::lock_guard<std::mutex> lock(fMutex);
        fRequests.push_back(r);
      }
      reply = r.applied ? dbus_message_new_method_return(m)
                        : dbus_message_new_error(m, "org.freedesktop.DBus.Error.AccessDenied", "not permitted here");
    }
    if (reply == nullptr) return;  // the bus's own signals
    dbus_connection_send(bus, reply, nullptr);
    dbus_connection_flush(bus);
    dbus_message_unref(reply);
  }

  std::atomic<bool> fQuit{false};
  std::atomic<int> fState{0};  // 1 ready, 2 failed
  std::mutex fMutex;
  std::vector<Request> fRequests;
  // Declared last, so that the flags, the mutex and the list exist before Serve starts using them.
  std::thread fThread;
};

class RealTime : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    fHadAddress = old != nullptr;
    if (fHadAddress) fOldAddress = old;
    // Shuts off the direct way, so that a process with the privilege still goes through rtkit.
    vxo::kernel::SkipDirectRealTime(true);
    // A refusal is remembered across calls; one from an earlier test would keep rtkit from being
    // asked here.
    vxo::kernel::ForgetRealTimeRefusal();
    vxo::kernel::SetKernelLogTap([this](const char* line) {
      // The line may come from the thread that Ask starts, while Refusals reads the log on the
      // test's own.
      std::lock_guard<std::mutex> lock(fMutex);
      fLog.emplace_back(line);
    });
  }
  void TearDown() override {
    // The tap captures this fixture, so it goes before the fixture does.
    vxo::kernel::SetKernelLogTap(nullptr);
    vxo::kernel::SkipDirectRealTime(false);
    vxo::kernel::ForgetRealTimeRefusal();
    // A pid of 0 means no daemon was started, and kill with 0 would signal the test's whole
    // process group. The wait reaps the child.
    if (fDaemon > 0) {
      kill(fDaemon, SIGTERM);
      waitpid(fDaemon, nullptr, 0);
    }
    if (fHadAddress) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", fOldAddress.c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }
  // A bus daemon of the test's own as the system bus; false without one.
  bool StartBus() {
    const std::string address = "unix:path=" + fFolder / "bus";
    const std::string option = "--address=" + address;
    // Without a fork the daemon keeps the pid that posix_spawnp returns, the one TearDown signals.
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", option.c_str(), nullptr};
    if (posix_spawnp(&fDaemon, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      // After a failed spawn the pid is unspecified, so it is set back for TearDown's check.
      fDaemon = 0;
      return false;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    // The daemon has been started but may not be listening yet; Serve's retries bridge that gap.
    return true;
  }
  // The policy a new thread asking with that period runs under, and its id.
  static std::pair<integer_t, pid_t> Ask(uint32_t period) {
    // A fresh thread for each request keeps the test's own thread at its policy and lets no
    // earlier grant carry over. The join makes the result complete before it is returned.
    std::pair<integer_t, pid_t> got;
    std::thread t([&] {
      got.second = pid_t(syscall(SYS_gettid));
      got.first = vxo::kernel::RequestRealTime(period, kComputation, period);
    });
    t.join();
    return got;
  }
  size_t Refusals() {
    std::lock_guard<std::mutex> lock(fMutex);
    size_t n = 0;
    for (const std::string& l : fLog) n += l.find("run at normal priority") != std::string::npos;
    return n;
  }

  vxo::test::TempFolder fFolder{"rt"};
  pid_t fDaemon = 0;
  bool fHadAddress = false;
  std::string fOldAddress;
  std::mutex fMutex;
  std::vector<std::string> fLog;
};

TEST_F(RealTime, WithoutASystemBusThreadsRunAtNormalPriorityWithOneLine) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + fFolder / "none").c_str(), 1);
  EXPECT_EQ(Ask(kPeriod).first, POLICY_TIMESHARE);
  EXPECT_EQ(Ask(kPeriod).first, POLICY_TIMESHARE);
  // Two requests, one line: the second finds the refusal remembered.
  EXPECT_EQ(Refusals(), 1u);
}

TEST_F(RealTime, RtkitIsAskedForTheThreadWithinItsLimits) {
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon";
  RtkitStandIn rtkit(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"));
  ASSERT_TRUE(rtkit.WaitReady());
  const auto fast = Ask(kPeriod);
  // Once rtkit has refused, it is not asked again; granted, it is.
  const bool granted = fast.first == POLICY_FIFO;
  const auto slow = Ask(10 * kPeriod);
  const std::vector<RtkitStandIn::Request> asked = rtkit.Requests();
  ASSERT_EQ(asked.size(), granted ? 2u : 1u);
  EXPECT_EQ(asked[0].process, dbus_uint64_t(getpid()));
  EXPECT_EQ(asked[0].thread, dbus_uint64_t(fast.second));
  // The streaming period at the top of what rtkit allows, a longer one below it.
  EXPECT_EQ(asked[0].priority, dbus_uint32_t(kMaxPriority));
  EXPECT_EQ(asked[0].applied, granted);
  if (granted) {
    EXPECT_EQ(asked[1].thread, dbus_uint64_t(slow.second));
    EXPECT_LT(asked[1].priority, asked[0].priority);
    EXPECT_EQ(slow.first, POLICY_FIFO);
  }
  EXPECT_EQ(Refusals(), granted ? 0u : 1u);
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  // Holds in both outcomes, since the limit has to be lowered before rtkit is asked.
  EXPECT_LE(limit.rlim_max, rlim_t(kRTTimeMicros));
}

}  // namespace
