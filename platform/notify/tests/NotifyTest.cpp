/*
 * Drives posting, registering and cancelling within one process, with a runtime folder for each
 * test so that the socket files in it can be counted. A Listener joins a CFMachPort, its
 * registration and the current run loop; a post then travels through the socket and the loop to
 * Count, which updates the Listener's Counter. Nothing is counted until the loop runs, so tests
 * use RunUntil for what must arrive and a fixed run for what must not. Callbacks run on the test's
 * own thread, so the Counter needs no lock.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "tests/support/VXOTestSupport.h"
#include "platform/cf/CFMachPort.h"
#include "platform/notify/notify.h"

namespace {

// A private runtime folder for the test's sockets.
class NotifyTest : public ::testing::Test {
 protected:
  // Leaves out names with a leading dot, among them the folder's own "." and "..". A folder that
  // cannot be opened gives an empty list as well.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    DIR* d = opendir(fRun.Path().c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr)
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    if (d != nullptr) closedir(d);
    return names;
  }

  vxo::test::RuntimeFolder fRun;
};

struct Counter {
  int count = 0;
  std::string last;
};

void Count(CFMachPortRef, void* msg, CFIndex size, void* info) {
  auto* c = static_cast<Counter*>(info);
  c->count++;
  // A post sends the name without its terminating zero, so the length has to come from size.
  c->last.assign(static_cast<const char*>(msg), size_t(size));
}

// Runs the current loop until the counter reaches n or patience ends.
void RunUntil(const Counter& c, int n) {
  // The loop returns after each handled source, so the count is looked at between deliveries.
  // Running out of patience is no failure here; the caller's expectation has to catch it.
  for (vxo::test::Patience p; p.Left() && c.count < n;)
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
}

struct Listener {
  explicit Listener(const char* name) {
    // The port keeps a pointer to the counter inside this object, so a Listener must stay where it
    // was built.
    CFMachPortContext context{0, &counter, nullptr, nullptr, nullptr};
    port = CFMachPortCreate(nullptr, Count, &context, nullptr);
    mach_port_t p = CFMachPortGetPort(port);
    status = notify_register_mach_port(name, &p, NOTIFY_REUSE, &token);
    source = CFMachPortCreateRunLoopSource(nullptr, port, 0);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  }
  ~Listener() {
    // Only a registration that is still held is cancelled, and before its port is invalidated, so
    // the socket file is gone first.
    if (status == NOTIFY_STATUS_OK) notify_cancel(token);
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
    CFRelease(source);
    CFMachPortInvalidate(port);
    CFRelease(port);
  }
  Counter counter;
  CFMachPortRef port;
  CFRunLoopSourceRef source;
  int token = 0;
  uint32_t status;
};

TEST_F(NotifyTest, EachPostReachesEveryListenerOfItsNameOnce) {
  Listener a("com.example.one"), b("com.example.one"), other("com.example.two");
  ASSERT_EQ(a.status, NOTIFY_STATUS_OK);
  ASSERT_EQ(b.status, NOTIFY_STATUS_OK);
  ASSERT_EQ(other.status, NOTIFY_STATUS_OK);
  EXPECT_EQ(notify_post("com.example.one"), NOTIFY_STATUS_OK);
  EXPECT_EQ(notify_post("com.example.one"), NOTIFY_STATUS_OK);
  RunUntil(a.counter, 2);
  RunUntil(b.counter, 2);
  // A little longer: nothing more may come.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
  EXPECT_EQ(a.counter.count, 2);
  EXPECT_EQ(b.counter.count, 2);
  EXPECT_EQ(a.counter.last, "com.example.one");
  // The other name hashes to another socket prefix, so posts to the first pass this listener by.
  EXPECT_EQ(other.counter.count, 0);
}

TEST_F(NotifyTest, CancelledRegistrationHearsNothingAndItsSocketGoes) {
  Listener a("com.example.one");
  ASSERT_EQ(a.status, NOTIFY_STATUS_OK);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(notify_cancel(a.token), NOTIFY_STATUS_OK);
  EXPECT_EQ(notify_cancel(a.token), NOTIFY_STATUS_INVALID_TOKEN);
  // Keeps the destructor from cancelling the same token a second time.
  a.status = NOTIFY_STATUS_FAILED;  // cancelled already
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(notify_post("com.example.one"), NOTIFY_STATUS_OK);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
  EXPECT_EQ(a.counter.count, 0);
}

TEST_F(NotifyTest, PostDropsTheSocketOfAnEndedListener) {
  {
    Listener alive("com.example.one");
    ASSERT_EQ(alive.status, NOTIFY_STATUS_OK);
    // An ended process leaves its socket file behind without a reader.
    mach_port_t port = MACH_PORT_NULL;
    int token = 0;
    ASSERT_EQ(notify_register_mach_port("com.example.one", &port, 0, &token), NOTIFY_STATUS_OK);
    // Closing the descriptor does not remove the file, and the token stays registered. The next
    // post is refused there and unlinks the file, which takes the count from two to one.
    close(int(port));
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(notify_post("com.example.one"), NOTIFY_STATUS_OK);
    EXPECT_EQ(Entries().size(), 1u);
    RunUntil(alive.counter, 1);
    EXPECT_EQ(alive.counter.count, 1);
    // The file is gone already; this still drops the token from the process's table.
    notify_cancel(token);
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(NotifyTest, RefusesBadNamesPortsAndAForeignRuntimeFolder) {
  mach_port_t port = MACH_PORT_NULL;
  int token = 0;
  EXPECT_EQ(notify_post(""), NOTIFY_STATUS_INVALID_NAME);
  EXPECT_EQ(notify_register_mach_port(nullptr, &port, 0, &token), NOTIFY_STATUS_INVALID_NAME);
  port = MACH_PORT_NULL;
  // Reuse with no port to reuse is refused before any socket is made.
  EXPECT_EQ(notify_register_mach_port("n", &port, NOTIFY_REUSE, &token), NOTIFY_STATUS_INVALID_PORT);
  {
    // A port serves one registration.
    Listener a("com.example.one");
    ASSERT_EQ(a.status, NOTIFY_STATUS_OK);
    port = CFMachPortGetPort(a.port);
    // The port's socket is already bound to the first name's path, and that is how a second
    // registration is recognized.
    EXPECT_EQ(notify_register_mach_port("com.example.two", &port, NOTIFY_REUSE, &token), NOTIFY_STATUS_INVALID_PORT);
  }
  // Others may enter the folder: nothing is posted or registered there.
  ASSERT_EQ(chmod(fRun.Path().c_str(), 0755), 0);
  EXPECT_EQ(notify_post("com.example.one"), NOTIFY_STATUS_FAILED);
  port = MACH_PORT_NULL;
  EXPECT_EQ(notify_register_mach_port("com.example.one", &port, 0, &token), NOTIFY_STATUS_FAILED);
  chmod(fRun.Path().c_str(), 0700);
}

}  // namespace
