// Datagram sockets on the run loop: the data callback's sender address and
// bytes, the 2 KiB limit, and a callback that ends its own socket.
#include "platform/cf/CFSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Logs each datagram a socket delivers. The callback finds this object through the context's info
// pointer, so it has to outlive the socket; the tests declare it before Bound, which is therefore
// destroyed first.
struct Received {
  std::vector<size_t> lengths;
  std::vector<int> senderPorts;
  bool invalidateOnFirst = false;
  static void CallBack(CFSocketRef s, CFSocketCallBackType type, CFDataRef address, const void* data, void* info) {
    auto* self = static_cast<Received*>(info);
    ASSERT_EQ(type, kCFSocketDataCallBack);
    // For a data callback the untyped pointer is itself a CFData with the payload, while the
    // address is a CFData wrapping a raw sockaddr.
    self->lengths.push_back(size_t(CFDataGetLength(static_cast<CFDataRef>(data))));
    const auto* from = reinterpret_cast<const sockaddr_in*>(CFDataGetBytePtr(address));
    self->senderPorts.push_back(ntohs(from->sin_port));
    if (self->invalidateOnFirst) CFSocketInvalidate(s);
  }
};

// A loopback UDP server on the current thread's run loop. It binds to port 0, so the kernel picks
// a free port, and reads the real one back from the socket's address.
struct Bound {
  CFSocketRef socket = nullptr;
  CFRunLoopSourceRef source = nullptr;
  int port = 0;
  explicit Bound(Received* r) {
    CFSocketContext ctx{0, r, nullptr, nullptr, nullptr};
    socket = CFSocketCreate(nullptr, PF_INET, SOCK_DGRAM, IPPROTO_UDP, kCFSocketDataCallBack, Received::CallBack, &ctx);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CFDataRef address = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&a), sizeof a);
    EXPECT_EQ(CFSocketSetAddress(socket, address), kCFSocketSuccess);
    CFRelease(address);
    CFDataRef bound = CFSocketCopyAddress(socket);
    port = ntohs(reinterpret_cast<const sockaddr_in*>(CFDataGetBytePtr(bound))->sin_port);
    CFRelease(bound);
    source = CFSocketCreateRunLoopSource(nullptr, socket, 0);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
  }
  ~Bound() {
    // A test may have invalidated the socket already, so this relies on a second invalidation
    // doing no harm.
    CFSocketInvalidate(socket);
    CFRelease(source);
    CFRelease(socket);
  }
};

// A plain socket of the test's own; its port.
int Sender(int* fd) {
  *fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding before the first send fixes the port, so the test knows which sender address to
  // expect.
  bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

void SendTo(int fd, int port, size_t length) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string bytes(length, 'x');
  ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(length));
}

// Runs the loop in short slices until done() holds or 60 seconds have passed. A run can return at
// once after serving a source, so the empty poll sleeps a millisecond to keep the loop from
// spinning. The final call to done() decides the result, even at the deadline.
template <class Done>
bool Serve(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < end) {
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, true);
    poll(nullptr, 0, 1);
  }
  return done();
}

}  // namespace

TEST(CFSocket, DatagramsReachTheCallbackWithTheirSenderUpToTwoKiB) {
  Received r;
  Bound server(&r);
  int fd;
  const int from = Sender(&fd);
  SendTo(fd, server.port, 2049);  // cut by the read: dropped
  SendTo(fd, server.port, 2048);
  SendTo(fd, server.port, 0);     // an empty datagram is still one
  ASSERT_TRUE(Serve([&] { return r.lengths.size() >= 2; }));
  // The 2049-byte datagram was sent first, so had it been delivered, whole or cut to 2048, it
  // would show up as an extra entry here.
  EXPECT_EQ(r.lengths, (std::vector<size_t>{2048, 0}));
  EXPECT_EQ(r.senderPorts, (std::vector<int>{from, from}));

  // Sending back to the sender's address; to nobody is an error.
  CFDataRef back = nullptr;
  {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(from));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    back = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&to), sizeof to);
  }
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("hi"), 2);
  EXPECT_EQ(CFSocketSendData(server.socket, back, data, 0), kCFSocketSuccess);
  char got[8] = {};
  EXPECT_EQ(recv(fd, got, sizeof got, 0), 2);
  CFSocketInvalidate(server.socket);
  // The address and data are the same as in the successful send above; only the invalidation makes
  // this one fail.
  EXPECT_EQ(CFSocketSendData(server.socket, back, data, 0), kCFSocketError);
  CFRelease(data);
  CFRelease(back);
  close(fd);
}

TEST(CFSocket, ACallbackMayEndItsOwnSocket) {
  Received r;
  r.invalidateOnFirst = true;
  Bound server(&r);
  int fd;
  Sender(&fd);
  SendTo(fd, server.port, 4);
  SendTo(fd, server.port, 5);
  ASSERT_TRUE(Serve([&] { return !r.lengths.empty(); }));
  // Gives the second datagram, already sent, up to 20 more runs in which to show up. The log must
  // still hold just the 4-byte one, because the first callback invalidated the socket.
  for (int i = 0; i < 20; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, true);
  EXPECT_EQ(r.lengths, std::vector<size_t>{4});
  EXPECT_FALSE(CFSocketIsValid(server.socket));
  // No run loop source can be made for a socket that is no longer valid.
  EXPECT_EQ(CFSocketCreateRunLoopSource(nullptr, server.socket, 0), nullptr);
  close(fd);
}

TEST(CFSocket, OnlyDatagramSocketsWithDataCallbacksAndIPv6TakesIPv6Only) {
  // A stream socket and a Unix-domain socket are both refused at creation.
  EXPECT_EQ(CFSocketCreate(nullptr, PF_INET, SOCK_STREAM, 0, kCFSocketDataCallBack, nullptr, nullptr), nullptr);
  EXPECT_EQ(CFSocketCreate(nullptr, PF_UNIX, SOCK_DGRAM, 0, kCFSocketDataCallBack, nullptr, nullptr), nullptr);
  CFSocketRef v6 = CFSocketCreate(nullptr, PF_INET6, SOCK_DGRAM, IPPROTO_UDP, kCFSocketDataCallBack, nullptr, nullptr);
  ASSERT_NE(v6, nullptr);
  // Starts at 0 so that the 1 expected below has to come from the socket. With this option on, the
  // socket takes no IPv4 traffic through mapped addresses.
  int only = 0;
  socklen_t n = sizeof only;
  getsockopt(CFSocketGetNative(v6), IPPROTO_IPV6, IPV6_V6ONLY, &only, &n);
  EXPECT_EQ(only, 1);
  CFSocketInvalidate(v6);
  // Invalidating twice is allowed. The object itself lives on until its release, so it can still
  // be asked for its descriptor, which is now -1.
  CFSocketInvalidate(v6);
  EXPECT_EQ(CFSocketGetNative(v6), -1);
  CFRelease(v6);
}
