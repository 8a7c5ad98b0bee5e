/*
 * Serves datagrams on an IPv4 and an IPv6 socket that share one port, and treats each sender
 * address as a connection. Packets come from the run loop into SocketCallBack, which drops empty
 * ones and passes the rest to handlePacket; that finds or makes the peer and calls the delegate.
 * Replies go out through the peer's own sendData, and a failed send removes the peer by way of
 * disconnect. Bonjour can be enabled only once the server has started, since it publishes the
 * bound port, and start, stop and the Bonjour calls belong on one thread because they use the
 * current run loop.
 */
#include "control/QVNetworkServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/QVLogLimiter.h"
#include "framework/KDXDebug.h"
#include "platform/cocoa/NSLog.h"
#include "platform/core/Clock.h"

// Counts in windows of one second, each opened by the first call after the last one ran out. With
// a limit of 5, a sixth call half a second into the window is refused, and a call one second after
// its start opens a new window with the count at 0. Refused calls do not lengthen the window.
bool QVLogLimiter::Allow() {
  const uint64_t now = vxo::clock::Now();
  if (!fStarted || now - fWindowStart >= 1000000000ull) {
    fStarted = true;
    fWindowStart = now;
    fCount = 0;
  }
  if (fCount >= fPerSecond) return false;
  ++fCount;
  return true;
}

// ---- peers

std::shared_ptr<QVNetworkConnection> QVNetworkConnection::connectionWithAddress(const NSData& address,
                                                                                uint16_t port) {
  return std::make_shared<QVNetworkConnection>(address, port, nullptr);
}

std::shared_ptr<QVNetworkConnection> QVNetworkConnection::connectionWithAddress(const NSData& address) {
  return connectionWithAddress(address, uint16_t(0));
}

// The port is 0 here because the socket address already contains the sender's port. Two peers made
// this way are told apart by their address bytes.
std::shared_ptr<QVNetworkConnection> QVNetworkConnection::connectionWithAddress(const NSData& address,
                                                                                CFSocketRef socket) {
  return std::make_shared<QVNetworkConnection>(address, 0, socket);
}

QVNetworkConnection::QVNetworkConnection(const NSData& address, uint16_t port, CFSocketRef socket)
    : fAddress(address), fPort(port), fSocket(socket) {
  // The peer keeps its own reference, so the socket object still exists for it after the server
  // has released its sockets.
  if (fSocket != nullptr) CFRetain(fSocket);
}

QVNetworkConnection::~QVNetworkConnection() {
  if (fSocket != nullptr) CFRelease(fSocket);
}

bool QVNetworkConnection::sendData(const NSData& data) {
  // Disconnecting may drop the server's reference to us.
  std::shared_ptr<QVNetworkConnection> keep = shared_from_this();
  // Success means only that the datagram was handed to the system, not that the peer received it.
  const CFSocketError err = CFSocketSendData(fSocket, fAddress.cfData(), data.cfData(), 0);
  if (err == kCFSocketSuccess) return true;
  NSLog("CFSocketSendData err=%d - disconnecting", int(err));
  if (fServer != nullptr) fServer->disconnect(this);
  return false;
}

bool QVNetworkConnection::isEqual(const QVNetworkConnection& other) const {
  return typeid(*this) == typeid(other) && fAddress.isEqualToData(other.fAddress) && fPort == other.fPort;
}

// Adds up the address in 4-byte words, wrapping on overflow and leaving out a tail shorter than 4
// bytes; a 16-byte IPv4 socket address gives four words. Equal addresses give equal sums, but
// different ones may too, so isEqual must confirm a match. The words are copied out because the
// bytes need not be aligned.
uint32_t QVNetworkConnection::hash() const {
  uint32_t sum = 0;
  const auto* bytes = static_cast<const unsigned char*>(fAddress.bytes());
  for (size_t i = 0; i + 4 <= fAddress.length(); i += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + i, 4);
    sum += word;
  }
  return sum;
}

// ---- bind addresses

QVBindAddresses QVBindAddresses::Loopback() {
  QVBindAddresses a{};
  a.ipv4.s_addr = htonl(INADDR_LOOPBACK);
  a.ipv6 = in6addr_loopback;
  return a;
}

QVBindAddresses QVBindAddresses::Any() {
  QVBindAddresses a{};
  a.ipv4.s_addr = htonl(INADDR_ANY);
  a.ipv6 = in6addr_any;
  return a;
}

// Null, empty and "loopback" give loopback for both families, and "any" opens both. A literal
// address replaces only its own family's entry, so an IPv4 literal leaves IPv6 on loopback. Other
// text, "Any" with a capital included, returns false and leaves the output as it was.
bool QVBindAddresses::FromSetting(const char* text, QVBindAddresses* out) {
  QVBindAddresses a = Loopback();
  if (text == nullptr || text[0] == 0 || std::strcmp(text, "loopback") == 0) {
    *out = a;
    return true;
  }
  if (std::strcmp(text, "any") == 0) {
    *out = Any();
    return true;
  }
  if (inet_pton(AF_INET, text, &a.ipv4) == 1 || inet_pton(AF_INET6, text, &a.ipv6) == 1) {
    *out = a;
    return true;
  }
  return false;
}

// ---- the server

QVNetworkServer::QVNetworkServer() = default;

QVNetworkServer::~QVNetworkServer() {
  stop();
  fConnections.clear();
}

void QVNetworkServer::setNetService(std::unique_ptr<NSNetService> service) {
  // A replaced service must not report to this server any more.
  if (fNetService) fNetService->setDelegate(nullptr);
  fNetService = std::move(service);
}

void QVNetworkServer::SocketCallBack(CFSocketRef s, CFSocketCallBackType type, CFDataRef address, const void* data,
                                     void* info) {
  // Only for this callback type is the data argument a CFData holding the packet.
  if (type != kCFSocketDataCallBack) return;
  auto* server = static_cast<QVNetworkServer*>(info);
  NSData packet(static_cast<CFDataRef>(data));
  // Anyone who can reach the port causes these lines: only at the finest
  // level, and only a few a second.
  static QVLogLimiter sLimiter;
  // The level is tested first, so that at lower levels no line is counted and no packet text is
  // built.
  if (gCurrentLoggingLevel >= kKDXMostVerboseLoggingLevel && sLimiter.Allow())
    dprintf_level(kKDXMostVerboseLoggingLevel, "Packet Data: %s\n", packet.description().c_str());
  // UDP allows empty datagrams; one of these neither creates a peer nor reaches the delegate.
  if (packet.isNil() || packet.length() == 0) return;
  server->handlePacket(packet, NSData(address), s);
}

namespace {
bool Bind(CFSocketRef socket, const void* address, size_t length) {
  return CFSocketSetAddress(socket, NSData::dataWithBytes(address, length).cfData()) == kCFSocketSuccess;
}
}  // namespace

// Works in stages, with code staying 0 until one fails and the later ones then being skipped. Only
// UDP creates sockets, so another protocol ends in kNoSocketsError. A server that is already
// running is stopped first.
bool QVNetworkServer::startServerWithProtocol(int protocol, uint16_t port, NSError* error) {
  stop();
  long code = 0;
  // The sockets hold a bare pointer to the server, so they must be invalidated before it goes; the
  // destructor does that through stop.
  CFSocketContext ctx{0, this, nullptr, nullptr, nullptr};
  if (protocol == IPPROTO_UDP) {
    fIPv4Socket = CFSocketCreate(nullptr, PF_INET, SOCK_DGRAM, IPPROTO_UDP, kCFSocketDataCallBack, SocketCallBack, &ctx);
    fIPv6Socket = CFSocketCreate(nullptr, PF_INET6, SOCK_DGRAM, IPPROTO_UDP, kCFSocketDataCallBack, SocketCallBack, &ctx);
  }
  if (fIPv4Socket == nullptr || fIPv6Socket == nullptr) code = kNoSocketsError;
  if (code == 0) {
    // Has an effect only if set before the bind. It lets the port be taken again soon after an
    // earlier socket on it.
    const int yes = 1;
    setsockopt(CFSocketGetNative(fIPv4Socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(CFSocketGetNative(fIPv6Socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr = fBind.ipv4;
    if (!Bind(fIPv4Socket, &v4, sizeof v4)) code = kIPv4BindError;
  }
  if (code == 0) {
    // With port 0 the system picks a port, so the real one is read back and used for IPv6 too. If
    // IPv4 was given 50123, fPort becomes 50123 and the IPv6 socket is bound to 50123.
    CFDataRef bound = CFSocketCopyAddress(fIPv4Socket);
    if (bound != nullptr && size_t(CFDataGetLength(bound)) >= sizeof(sockaddr_in)) {
      sockaddr_in got;
      std::memcpy(&got, CFDataGetBytePtr(bound), sizeof got);
      fPort = ntohs(got.sin_port);
    }
    if (bound != nullptr) CFRelease(bound);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(fPort);
    v6.sin6_addr = fBind.ipv6;
    if (!Bind(fIPv6Socket, &v6, sizeof v6)) code = kIPv6BindError;
  }
  if (code != 0) {
    if (error != nullptr) *error = NSError::errorWithDomain(kErrorDomain, code);
    // Both sockets go even when only IPv6 failed, so a start succeeds for both families or for
    // neither.
    ReleaseSockets();
    fPort = 0;
    return false;
  }
  // Packets are handled on the thread that started the server, while its loop runs in one of the
  // common modes.
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  fIPv4Source = CFSocketCreateRunLoopSource(nullptr, fIPv4Socket, 0);
  fIPv6Source = CFSocketCreateRunLoopSource(nullptr, fIPv6Socket, 0);
  CFRunLoopAddSource(rl, fIPv4Source, kCFRunLoopCommonModes);
  CFRunLoopAddSource(rl, fIPv6Source, kCFRunLoopCommonModes);
  return true;
}

// Invalidating stops the callbacks, which releasing alone would not do while someone else holds a
// reference. Null entries are skipped and released ones set to null, so this works after a partial
// start and when called twice.
void QVNetworkServer::ReleaseSockets() {
  for (CFRunLoopSourceRef* source : {&fIPv4Source, &fIPv6Source}) {
    if (*source == nullptr) continue;
    CFRunLoopSourceInvalidate(*source);
    CFRelease(*source);
    *source = nullptr;
  }
  for (CFSocketRef* socket : {&fIPv4Socket, &fIPv6Socket}) {
    if (*socket == nullptr) continue;
    CFSocketInvalidate(*socket);
    CFRelease(*socket);
    *socket = nullptr;
  }
}

bool QVNetworkServer::stop() {
  // The service is withdrawn first, so that it is not advertised after its port has closed.
  disableBonjour();
  ReleaseSockets();
  return true;
}

bool QVNetworkServer::enableBonjourWithDomain(const std::string& domain, const std::string& type,
                                              const std::string& name) {
  if (type.empty() || fIPv4Socket == nullptr || fIPv6Socket == nullptr) return false;
  setNetService(std::make_unique<NSNetService>(domain, type, name, fPort));
  fNetService->scheduleInRunLoop(CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
  // Set before publishing, so that the answer finds its receiver. The true returned below means
  // only that publishing was begun; the outcome comes through netServiceDidPublish or
  // netServiceDidNotPublish.
  fNetService->setDelegate(this);
  fNetService->publish();
  return true;
}

void QVNetworkServer::disableBonjour() {
  if (!fNetService) return;
  // Cleared first, so that stopping the service sends nothing more to this object.
  fNetService->setDelegate(nullptr);
  fNetService->stop();
  fNetService->removeFromRunLoop(CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
  fNetService.reset();
}

void QVNetworkServer::netServiceDidPublish(NSNetService* service) {
  if (fDelegate != nullptr) fDelegate->serverDidEnableBonjour(this, service->name());
}

void QVNetworkServer::netServiceDidNotPublish(NSNetService*, const std::map<std::string, long>& errorDict) {
  if (fDelegate == nullptr) return;
  auto it = errorDict.find("NSNetServicesErrorCode");
  fDelegate->serverDidNotEnableBonjour(this, "NSNetServicesErrorCode = " +
                                                 std::to_string(it != errorDict.end() ? it->second : 0));
}

// "remote" with UDP becomes "_remote._udp."; any protocol other than UDP gives the TCP form. An
// empty identifier gives an empty type, which enableBonjourWithDomain refuses.
std::string QVNetworkServer::bonjourTypeFromIdentifier(const std::string& identifier, int protocol) {
  if (identifier.empty()) return "";
  return "_" + identifier + (protocol == IPPROTO_UDP ? "._udp." : "._tcp.");
}

void QVNetworkServer::sendData(const NSData& data, QVNetworkConnection* connection) {
  // A null connection means all peers.
  if (connection != nullptr) {
    connection->sendData(data);
    return;
  }
  // A failed send drops its peer from the set as we go.
  const std::vector<std::shared_ptr<QVNetworkConnection>> peers = fConnections;
  for (const auto& peer : peers) peer->sendData(data);
}

// An unknown connection is ignored, so a second call for the same peer does nothing. The delegate
// is told while the peer is still in the set and still has its server.
void QVNetworkServer::disconnect(QVNetworkConnection* connection) {
  auto it = std::find_if(fConnections.begin(), fConnections.end(),
                         [&](const auto& c) { return c.get() == connection; });
  if (it == fConnections.end()) return;
  std::shared_ptr<QVNetworkConnection> keep = *it;
  if (fDelegate != nullptr) fDelegate->serverConnectionClosed(this, connection);
  // Looked up again because the delegate may have changed the set, which would make the old
  // iterator invalid.
  it = std::find(fConnections.begin(), fConnections.end(), keep);
  if (it != fConnections.end()) fConnections.erase(it);
  keep->setServer(nullptr);
}

// A sender is known by its address, so a new port on the same host makes a new peer. For a new
// peer the delegate hears of the connection before it gets the first packet.
void QVNetworkServer::handlePacket(const NSData& packet, const NSData& address, CFSocketRef socket) {
  std::shared_ptr<QVNetworkConnection> peer = QVNetworkConnection::connectionWithAddress(address, socket);
  std::shared_ptr<QVNetworkConnection> known;
  for (const auto& c : fConnections)
    if (c->hash() == peer->hash() && c->isEqual(*peer)) known = c;
  // Counts packets and serves as the clock for the peers' age, so no real time is needed.
  ++fHeard;
  if (known == nullptr) {
    // A full set gives up the peer that has been silent longest. With fLastHeard at 7, 3 and 9,
    // the one at 3 goes.
    if (fConnections.size() >= kMaxPeers) {
      auto oldest = std::min_element(fConnections.begin(), fConnections.end(),
                                     [](const auto& a, const auto& b) { return a->fLastHeard < b->fLastHeard; });
      disconnect(oldest->get());
    }
    known = peer;
    known->setServer(this);
    fConnections.push_back(known);
    if (fDelegate != nullptr) fDelegate->serverDidAcceptConnection(this, known.get());
  }
  known->fLastHeard = fHeard;
  // The local reference keeps the peer alive through this call even if the delegate disconnects
  // it.
  if (fDelegate != nullptr) fDelegate->handlePacket(packet, known.get());
}

std::string QVNetworkServer::description() const {
  char text[160];
  // Shows only the low 32 bits of the object's address. The service's text is appended afterwards
  // as a string, so the buffer's size does not cut it.
  std::snprintf(text, sizeof text, "<QVNetworkServer = 0x%08X | port %d | netService = ", unsigned(uintptr_t(this)),
                int(fPort));
  return text + (fNetService ? fNetService->description() : std::string("(null)")) + ">";
}
