#include "platform/carbon/AETransport.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/core/ByteOrder.h"
#include "platform/core/RuntimeDirectory.h"
#include "platform/core/SystemLog.h"

namespace vxo::ae::transport {
namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
// How long the listener gives a peer to deliver its frame, and the server
// a peer to take its reply: a stalled peer must not hold up the others.
constexpr uint64_t kPeerIONanos = 2ull * 1000000000ull;
// How long a sender that wants no reply gives the listener to take the frame.
constexpr uint64_t kNoReplySendNanos = 10ull * 1000000000ull;
// The byte a sender writes after a whole reply: it was still waiting and
// has the reply. The server may ignore it, so it is sent without waiting.
constexpr UInt8 kReceipt = 0x06;

// Waits between processes are real time even on the virtual clock: the
// other process does not share our virtual time.
uint64_t RealNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t DeadlineAfter(uint64_t nanos) {
  if (nanos == kNoLimit) return kNoLimit;
  uint64_t now = RealNow();
  return nanos > kNoLimit - now ? kNoLimit : now + nanos;
}

// 0 ready, 1 timed out, -1 error.
int WaitFd(int fd, short events, uint64_t deadline) {
  for (;;) {
    int ms = -1;
    if (deadline != kNoLimit) {
      uint64_t now = RealNow();
      if (now >= deadline) return 1;
      uint64_t left = (deadline - now + 999999) / 1000000;
      ms = left > 60000 ? 60000 : int(left);
    }
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, ms);
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0 && deadline == kNoLimit) continue;
  }
}

enum class IO { kOk, kTimeout, kClosed };

IO WriteAll(int fd, const UInt8* p, size_t n, uint64_t deadline) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int r = WaitFd(fd, POLLOUT, deadline);
      if (r == 1) return IO::kTimeout;
      if (r < 0) return IO::kClosed;
      continue;
    }
    return IO::kClosed;
  }
  return IO::kOk;
}

IO ReadAll(int fd, UInt8* p, size_t n, uint64_t deadline) {
  while (n > 0) {
    ssize_t r = recv(fd, p, n, MSG_DONTWAIT);
    if (r > 0) {
      p += r;
      n -= size_t(r);
      continue;
    }
    if (r == 0) return IO::kClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int w = WaitFd(fd, POLLIN, deadline);
      if (w == 1) return IO::kTimeout;
      if (w < 0) return IO::kClosed;
      continue;
    }
    return IO::kClosed;
  }
  return IO::kOk;
}

void SendReceipt(int fd) {
  ssize_t ignored = send(fd, &kReceipt, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
}

IO WriteFrame(int fd, const wire::Message& message, uint64_t deadline) {
  std::vector<UInt8> payload = wire::EncodeMessage(message);
  UInt8 prefix[4];
  StoreBE32(prefix, UInt32(payload.size()));
  IO io = WriteAll(fd, prefix, 4, deadline);
  return io == IO::kOk ? WriteAll(fd, payload.data(), payload.size(), deadline) : io;
}

// kOk with a decoded message; kClosed also for malformed bytes (*malformed set).
IO ReadFrame(int fd, wire::Message* message, uint64_t deadline, bool* malformed) {
  *malformed = false;
  UInt8 prefix[4];
  IO io = ReadAll(fd, prefix, 4, deadline);
  if (io != IO::kOk) return io;
  size_t length;
  if (wire::DecodeFrameLength(prefix, &length) != noErr) {
    *malformed = true;
    return IO::kClosed;
  }
  std::vector<UInt8> payload(length);
  io = ReadAll(fd, payload.data(), length, deadline);
  if (io != IO::kOk) return io;
  if (wire::DecodeMessage(payload.data(), length, message) != noErr) {
    *malformed = true;
    return IO::kClosed;
  }
  return IO::kOk;
}

void LogOnce(std::atomic<bool>& said, const char* text) {
  if (!said.exchange(true)) SystemLogWrite(LOG_WARNING, text);
}

bool MakeAddress(const std::string& name, sockaddr_un* addr, std::string* fullPath) {
  std::string dir;
  if (RuntimeDirectory(&dir) != noErr) return false;
  *fullPath = dir + "/" + name;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (fullPath->size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, fullPath->c_str(), fullPath->size() + 1);
  return true;
}

// ---- the listener
//
// One thread multiplexes every connection with non-blocking reads, so that
// an idle or slow peer holds up nobody: each peer has until its deadline
// (kPeerIONanos after it connected) to deliver its frame, and when
// kMaxPeers are open the one idle the longest makes room for a newcomer.

// More than any honest set of senders at once; each holds at most a frame.
constexpr size_t kMaxPeers = 32;
constexpr size_t kReadChunk = 64 * 1024;

struct Peer {
  int fd = -1;
  pid_t pid = 0;
  uint64_t deadline = 0;
  uint64_t lastActivity = 0;
  UInt8 prefix[4] = {};
  size_t prefixGot = 0;
  size_t length = 0;  // known once the prefix is in
  std::vector<UInt8> payload;  // grows as bytes arrive, never ahead of them
};

struct Listener {
  std::thread thread;
  int fds[2] = {-1, -1};
  std::string paths[2];
  int stopPipe[2] = {-1, -1};
  IncomingHandler handler;
  std::vector<Peer> peers;
};

std::mutex gListenerLock;
Listener* gListener = nullptr;
std::atomic<bool> gSaidRefused{false}, gSaidMalformed{false}, gSaidSlow{false}, gSaidCrowded{false};

int BindListening(const std::string& name, std::string* path) {
  sockaddr_un addr;
  if (!MakeAddress(name, &addr, path)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE) {
      close(fd);
      return -1;
    }
    // A socket file is there: in use by a live listener, or left behind.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (live) {
      close(fd);
      return -1;
    }
    unlink(path->c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return -1;
    }
  }
  chmod(path->c_str(), 0600);
  if (listen(fd, 64) != 0) {
    close(fd);
    unlink(path->c_str());
    return -1;
  }
  return fd;
}

void DropPeer(Listener* l, size_t index) {
  close(l->peers[index].fd);
  l->peers.erase(l->peers.begin() + long(index));
}

bool ReadPeer(Listener* l, size_t index);

// Takes every waiting connection; a full table loses its longest-idle peer.
void AcceptAll(Listener* l, int listenFd) {
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: none left; anything else: try again on the next wake
    }
    pid_t pid = 0;
    if (!PeerAllowed(fd, &pid)) {
      LogOnce(gSaidRefused, "Apple events: refused a connection from another user");
      close(fd);
      continue;
    }
    if (l->peers.size() >= kMaxPeers) {
      size_t oldest = 0;
      for (size_t i = 1; i < l->peers.size(); ++i)
        if (l->peers[i].lastActivity < l->peers[oldest].lastActivity) oldest = i;
      LogOnce(gSaidCrowded, "Apple events: too many open connections; dropped the one idle the longest");
      DropPeer(l, oldest);
    }
    Peer peer;
    peer.fd = fd;
    peer.pid = pid;
    peer.lastActivity = RealNow();
    peer.deadline = DeadlineAfter(kPeerIONanos);
    l->peers.push_back(std::move(peer));
    // A sender that does not wait has mostly written its whole event by
    // now: taken at once, it never holds a place in the table, so a burst
    // of such events does not push one another out unread.
    ReadPeer(l, l->peers.size() - 1);
  }
}

// Hands a whole frame on; the peer leaves the table either way.
void Deliver(Listener* l, size_t index) {
  Peer peer = std::move(l->peers[index]);
  l->peers.erase(l->peers.begin() + long(index));
  Incoming in;
  if (wire::DecodeMessage(peer.payload.data(), peer.payload.size(), &in.message) != noErr ||
      in.message.kind != wire::kKindEvent) {
    LogOnce(gSaidMalformed, "Apple events: refused a malformed event");
    close(peer.fd);
    return;
  }
  std::vector<UInt8>().swap(peer.payload);  // the tree holds the bytes now
  in.senderPid = peer.pid;
  if (in.message.wantsReply) {
    // Replies are written with blocking waits bounded by their deadline.
    fcntl(peer.fd, F_SETFL, fcntl(peer.fd, F_GETFL) & ~O_NONBLOCK);
    in.replyFd = peer.fd;
  } else {
    close(peer.fd);
  }
  l->handler(std::move(in));
}

// Reads what the peer has sent. False when the peer is done with (closed,
// malformed, delivered): it has then left the table.
bool ReadPeer(Listener* l, size_t index) {
  Peer& p = l->peers[index];
  for (;;) {
    UInt8* into;
    size_t want;
    if (p.prefixGot < 4) {
      into = p.prefix + p.prefixGot;
      want = 4 - p.prefixGot;
    } else {
      const size_t have = p.payload.size();
      want = std::min(kReadChunk, p.length - have);
      p.payload.resize(have + want);
      into = p.payload.data() + have;
    }
    ssize_t r = recv(p.fd, into, want, MSG_DONTWAIT);
    if (p.prefixGot >= 4) p.payload.resize(p.payload.size() - want + (r > 0 ? size_t(r) : 0));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (r <= 0) {
      DropPeer(l, index);  // gone before its frame was whole
      return false;
    }
    p.lastActivity = RealNow();
    if (p.prefixGot < 4) {
      p.prefixGot += size_t(r);
      if (p.prefixGot < 4) continue;
      if (wire::DecodeFrameLength(p.prefix, &p.length) != noErr) {
        LogOnce(gSaidMalformed, "Apple events: refused a malformed event");
        DropPeer(l, index);
        return false;
      }
    }
    if (p.prefixGot == 4 && p.payload.size() == p.length) {
      Deliver(l, index);
      return false;
    }
  }
}

void Run(Listener* l) {
  std::vector<pollfd> polled;
  for (;;) {
    polled.clear();
    polled.push_back({l->fds[0], POLLIN, 0});
    polled.push_back({l->fds[1], POLLIN, 0});
    polled.push_back({l->stopPipe[0], POLLIN, 0});
    uint64_t nearest = kNoLimit;
    for (const Peer& p : l->peers) {
      polled.push_back({p.fd, POLLIN, 0});
      nearest = std::min(nearest, p.deadline);
    }
    int ms = -1;
    if (nearest != kNoLimit) {
      const uint64_t now = RealNow();
      ms = nearest <= now ? 0 : int(std::min<uint64_t>((nearest - now + 999999) / 1000000, 60000));
    }
    int r = poll(polled.data(), nfds_t(polled.size()), ms);
    if (r < 0 && errno != EINTR) return;
    if (r > 0 && polled[2].revents != 0) return;
    // Peers first, by fd, as the table may change under the loop.
    if (r > 0) {
      for (size_t k = 3; k < polled.size(); ++k) {
        if (polled[k].revents == 0) continue;
        for (size_t i = 0; i < l->peers.size(); ++i) {
          if (l->peers[i].fd != polled[k].fd) continue;
          ReadPeer(l, i);
          break;
        }
      }
    }
    const uint64_t now = RealNow();
    for (size_t i = 0; i < l->peers.size();) {
      if (l->peers[i].deadline <= now) {
        LogOnce(gSaidSlow, "Apple events: a peer did not finish sending its event");
        DropPeer(l, i);
      } else {
        ++i;
      }
    }
    if (r > 0)
      for (int i = 0; i < 2; ++i)
        if (polled[size_t(i)].revents & POLLIN) AcceptAll(l, l->fds[i]);
  }
}

void Destroy(Listener* l) {
  if (l->thread.joinable()) {
    char c = 0;
    ssize_t ignored = write(l->stopPipe[1], &c, 1);
    (void)ignored;
    l->thread.join();
  }
  for (int i = 0; i < 2; ++i) {
    if (l->fds[i] >= 0) {
      close(l->fds[i]);
      unlink(l->paths[i].c_str());
    }
  }
  for (int fd : l->stopPipe)
    if (fd >= 0) close(fd);
  for (const Peer& p : l->peers) close(p.fd);
  delete l;
}

}  // namespace

OSErr RuntimeDirectory(std::string* path) { return vxo::RuntimeDirectory(path) ? OSErr(noErr) : OSErr(connectionInvalid); }

std::string SocketNameForSignature(OSType signature) {
  std::string name = "vxo-ae-";
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = (unsigned char)(signature >> shift);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      name += hex;
    }
  }
  return name + ".sock";
}

std::string SocketNameForPid(pid_t pid) { return "vxo-ae-pid-" + std::to_string(pid) + ".sock"; }

bool PeerUidAllowed(uid_t peer, uid_t self) { return peer == self; }

bool PeerAllowed(int fd, pid_t* peerPid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  if (!PeerUidAllowed(cred.uid, geteuid())) return false;
  if (peerPid != nullptr) *peerPid = cred.pid;
  return true;
}

OSErr StartListener(OSType signature, IncomingHandler handler) {
  StopListener();
  auto* l = new Listener;
  l->handler = std::move(handler);
  l->fds[0] = BindListening(SocketNameForSignature(signature), &l->paths[0]);
  l->fds[1] = BindListening(SocketNameForPid(getpid()), &l->paths[1]);
  if (l->fds[0] < 0 || l->fds[1] < 0 || pipe2(l->stopPipe, O_CLOEXEC) != 0) {
    SystemLogWrite(LOG_ERR, ("Apple events: cannot listen on " + l->paths[0]).c_str());
    Destroy(l);
    return connectionInvalid;
  }
  l->thread = std::thread(Run, l);
  std::lock_guard<std::mutex> guard(gListenerLock);
  gListener = l;
  return noErr;
}

void StopListener() {
  Listener* l;
  {
    std::lock_guard<std::mutex> guard(gListenerLock);
    l = gListener;
    gListener = nullptr;
  }
  if (l != nullptr) Destroy(l);
}

bool SendReply(int fd, const wire::Message& reply, bool confirm) {
  if (fd < 0) return false;
  const uint64_t deadline = DeadlineAfter(kPeerIONanos);
  bool delivered = WriteFrame(fd, reply, deadline) == IO::kOk;
  if (delivered && confirm) {
    // A sender that gave up has closed its end: its receipt never comes.
    UInt8 receipt = 0;
    delivered = ReadAll(fd, &receipt, 1, deadline) == IO::kOk && receipt == kReceipt;
  }
  close(fd);
  return delivered;
}

OSErr SendMessage(const std::string& socketName, const wire::Message& message, uint64_t timeoutNanos,
                  wire::Message* reply) {
  sockaddr_un addr;
  std::string path;
  if (!MakeAddress(socketName, &addr, &path)) return procNotFound;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return connectionInvalid;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return procNotFound;
  }
  const bool wait = message.wantsReply && reply != nullptr;
  const uint64_t deadline = DeadlineAfter(wait ? timeoutNanos : kNoReplySendNanos);
  IO io = WriteFrame(fd, message, deadline);
  OSErr err = noErr;
  if (io != IO::kOk) {
    err = io == IO::kTimeout ? errAETimeout : connectionInvalid;
  } else if (wait) {
    bool malformed = false;
    io = ReadFrame(fd, reply, deadline, &malformed);
    if (io == IO::kTimeout)
      err = errAETimeout;
    else if (io != IO::kOk || reply->kind != wire::kKindReply)
      err = connectionInvalid;
    else
      SendReceipt(fd);
  }
  close(fd);
  return err;
}

}  // namespace vxo::ae::transport
