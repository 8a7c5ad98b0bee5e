#include "platform/kernel/RealTime.h"

#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/core/Clock.h"
#include "platform/kernel/IOLib.h"
#include "platform/kernel/KernelThread.h"

namespace vxo::kernel {
namespace {

// The 1.25 ms streaming threads run above the console's own fixed
// priorities; each doubling of the period is one step lower.
constexpr int kTopPriority = 70;
constexpr int kLowestPriority = 50;
constexpr uint64_t kTopPeriodNanos = 1250000;

constexpr const char* kSystemBus = "unix:path=/var/run/dbus/system_bus_socket";
constexpr const char* kRtkitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";
constexpr int kBusTimeoutMillis = 1000;  // the thread's start waits at most this long for each answer
// What rtkit allows when it does not say (its own defaults).
constexpr dbus_int32_t kRtkitDefaultMaxPriority = 20;
constexpr dbus_int64_t kRtkitDefaultRTTimeMicros = 200000;

std::mutex gMutex;  // everything below
bool gSkipDirect = false;
bool gRtkitRefused = false;  // not asked again
bool gRefusalLogged = false;

// Asked of the kernel for the calling thread: the C library keeps what it
// saw first, and rtkit changes the policy behind its back.
bool RunsRealTime() {
  const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

// A method call to rtkit with its arguments appended by fill; the reply,
// or null with why set.
template <class Fill>
DBusMessage* Call(DBusConnection* bus, const char* interface, const char* method, Fill fill, std::string* why) {
  DBusMessage* call = dbus_message_new_method_call(kRtkitName, kRtkitPath, interface, method);
  if (call == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  fill(call);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMillis, &error);
  dbus_message_unref(call);
  if (reply == nullptr) {
    *why = std::string(error.name != nullptr ? error.name : "no answer") + ": " +
           (error.message != nullptr ? error.message : "");
    dbus_error_free(&error);
  }
  return reply;
}

// One of rtkit's properties of that D-Bus type, or false.
bool GetProperty(DBusConnection* bus, const char* name, int type, void* value, std::string* why) {
  DBusMessage* reply = Call(
      bus, "org.freedesktop.DBus.Properties", "Get",
      [&](DBusMessage* m) {
        const char* interface = kRtkitName;
        dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
      },
      why);
  if (reply == nullptr) return false;
  DBusMessageIter it, variant;
  bool ok = dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT;
  if (ok) {
    dbus_message_iter_recurse(&it, &variant);
    ok = dbus_message_iter_get_arg_type(&variant) == type;
    if (ok) dbus_message_iter_get_basic(&variant, value);
  }
  dbus_message_unref(reply);
  return ok;
}

// Asks rtkit to make the calling thread real-time at the priority (scaled
// into what rtkit allows); false with why set when it will not.
bool AskRtkit(int priority, std::string* why) {
  static std::once_flag threads;
  std::call_once(threads, [] { dbus_threads_init_default(); });
  // The bus's address is read at each request (the library keeps the
  // first one it reads for the process).
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_connection_open_private(address != nullptr ? address : kSystemBus, &error);
  if (bus != nullptr) {
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    if (!dbus_bus_register(bus, &error)) {
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
      bus = nullptr;
    }
  }
  if (bus == nullptr) {
    *why = std::string(error.name != nullptr ? error.name : "no system bus") + ": " +
           (error.message != nullptr ? error.message : "");
    dbus_error_free(&error);
    return false;
  }
  bool done = false;
  dbus_int32_t maxPriority = kRtkitDefaultMaxPriority;
  dbus_int64_t rtTime = kRtkitDefaultRTTimeMicros;
  std::string ignored;
  if (!GetProperty(bus, "MaxRealtimePriority", DBUS_TYPE_INT32, &maxPriority, why) &&
      why->find("ServiceUnknown") != std::string::npos) {
    // No rtkit on this bus.
  } else {
    GetProperty(bus, "RTTimeUSecMax", DBUS_TYPE_INT64, &rtTime, &ignored);
    // rtkit serves only a process whose real-time threads cannot run away:
    // one whose CPU time without a blocking call is bounded.
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    const rlim_t most = rtTime > 0 ? rlim_t(rtTime) : rlim_t(kRtkitDefaultRTTimeMicros);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > most) {
      limit.rlim_max = most;
      if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > most) limit.rlim_cur = most;
      setrlimit(RLIMIT_RTTIME, &limit);
    }
    const dbus_uint64_t process = dbus_uint64_t(getpid()), thread = dbus_uint64_t(syscall(SYS_gettid));
    const int top = maxPriority > 0 ? int(maxPriority) : 1;
    const dbus_uint32_t asked = dbus_uint32_t(std::max(1, top - (kTopPriority - priority)));
    DBusMessage* reply = Call(
        bus, kRtkitName, "MakeThreadRealtimeWithPID",
        [&](DBusMessage* m) {
          dbus_message_append_args(m, DBUS_TYPE_UINT64, &process, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &asked,
                                   DBUS_TYPE_INVALID);
        },
        why);
    if (reply != nullptr) {
      done = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
      dbus_message_unref(reply);
      if (done && !RunsRealTime()) {
        *why = "rtkit answered, but the thread's policy did not change";
        done = false;
      }
    }
  }
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return done;
}

}  // namespace

int RealTimePriorityFor(uint32_t periodNanos) {
  int priority = kTopPriority;
  for (uint64_t span = kTopPeriodNanos; span < periodNanos && priority > kLowestPriority; span *= 2) priority--;
  return priority;
}

integer_t RequestRealTime(uint32_t periodNanos, uint32_t computationNanos, uint32_t constraintNanos) {
  thread_time_constraint_policy policy{periodNanos, computationNanos, constraintNanos, 0};
  thread_policy_set(mach_thread_self(), THREAD_TIME_CONSTRAINT_POLICY, reinterpret_cast<thread_policy_t>(&policy),
                    THREAD_TIME_CONSTRAINT_POLICY_COUNT);
  // On the virtual clock (the tests) threads keep time sharing: a real-time
  // thread there would run ahead of every other process on the machine.
  if (clock::IsVirtual()) return POLICY_TIMESHARE;
  const int priority = RealTimePriorityFor(periodNanos);
  bool skipDirect = false, askRtkit = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    skipDirect = gSkipDirect;
    askRtkit = !gRtkitRefused;
  }
  if (!skipDirect) {
    sched_param fifo{};
    fifo.sched_priority = priority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);  // refused without the right: checked below
  }
  std::string why = "not asked again";
  if (!RunsRealTime() && askRtkit && !AskRtkit(priority, &why)) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRtkitRefused = true;
  }
  if (RunsRealTime()) {
    detail::NoteKernelThreadPolicy(POLICY_FIFO);
    return POLICY_FIFO;
  }
  bool log = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    log = !gRefusalLogged;
    gRefusalLogged = true;
  }
  if (log) {
    rlimit limit{};
    getrlimit(RLIMIT_RTPRIO, &limit);
    IOLog("Real-time scheduling not permitted (RLIMIT_RTPRIO %llu; rtkit: %s): streaming threads run at normal "
          "priority\n",
          static_cast<unsigned long long>(limit.rlim_cur), why.c_str());
  }
  return POLICY_TIMESHARE;
}

void SkipDirectRealTime(bool skip) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSkipDirect = skip;
}

void ForgetRealTimeRefusal() {
  std::lock_guard<std::mutex> lock(gMutex);
  gRtkitRefused = false;
  gRefusalLogged = false;
}

}  // namespace vxo::kernel
