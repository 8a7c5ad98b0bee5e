// The network remote's datagram server: one UDP port over IPv4 and IPv6 at
// once, published with Bonjour, remembering each peer it has heard from,
// handing each received datagram to its delegate and sending to one peer or
// to all. It binds to the loopback addresses unless told otherwise
// (setBindAddresses). The peer set holds at most kMaxPeers: a new peer
// beyond it takes the place of the one heard from longest ago. All on the
// run loop that started it (the main one). No locks.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cf/CFSocket.h"
#include "platform/cocoa/NSData.h"
#include "platform/cocoa/NSError.h"
#include "platform/cocoa/NSNetService.h"

class QVNetworkServer;

// One remembered peer: its socket address (port included) and the server
// socket it was heard on.
class QVNetworkConnection : public std::enable_shared_from_this<QVNetworkConnection> {
 public:
  static std::shared_ptr<QVNetworkConnection> connectionWithAddress(const NSData& address, uint16_t port);
  static std::shared_ptr<QVNetworkConnection> connectionWithAddress(const NSData& address);
  static std::shared_ptr<QVNetworkConnection> connectionWithAddress(const NSData& address, CFSocketRef socket);
  QVNetworkConnection(const NSData& address, uint16_t port, CFSocketRef socket);
  ~QVNetworkConnection();
  QVNetworkConnection(const QVNetworkConnection&) = delete;
  QVNetworkConnection& operator=(const QVNetworkConnection&) = delete;

  // Sends the block to the peer; a failed send is logged and the server
  // asked to disconnect the peer. False when it failed.
  bool sendData(const NSData& data);

  // Same class, equal address bytes, equal ports.
  bool isEqual(const QVNetworkConnection& other) const;
  // The wrapping sum of the address's whole 32-bit words (native order).
  uint32_t hash() const;

  const NSData& address() const { return fAddress; }
  void setAddress(const NSData& address) { fAddress = address; }
  uint16_t port() const { return fPort; }
  void setPort(uint16_t port) { fPort = port; }
  QVNetworkServer* server() const { return fServer; }
  void setServer(QVNetworkServer* server) { fServer = server; }
  CFSocketRef socket() const { return fSocket; }

 private:
  NSData fAddress;
  uint16_t fPort;
  CFSocketRef fSocket;     // retained
  QVNetworkServer* fServer = nullptr;
  uint64_t fLastHeard = 0;  // the server's count of datagrams when last heard
  friend class QVNetworkServer;
};

class QVNetworkServerDelegate {
 public:
  virtual ~QVNetworkServerDelegate() = default;
  virtual void handlePacket(const NSData& packet, QVNetworkConnection* connection) = 0;
  virtual void serverDidAcceptConnection(QVNetworkServer*, QVNetworkConnection*) {}
  virtual void serverDidEnableBonjour(QVNetworkServer*, const std::string& /*name*/) {}
  virtual void serverDidNotEnableBonjour(QVNetworkServer*, const std::string& /*error*/) {}
  virtual void serverConnectionClosed(QVNetworkServer*, QVNetworkConnection*) {}
};

// What takes a packet to send (the server, or a test's recorder).
class QVNetworkSendProtocol {
 public:
  virtual ~QVNetworkSendProtocol() = default;
  virtual void sendPacket(const NSData& packet) = 0;
};

// The addresses the two sockets bind to.
struct QVBindAddresses {
  in_addr ipv4;
  in6_addr ipv6;
  static QVBindAddresses Loopback();
  static QVBindAddresses Any();
  // A setting's text: missing, empty or "loopback" (127.0.0.1 and ::1),
  // "any" (0.0.0.0 and ::), or one local address of either family (the
  // other family keeps its loopback address). False for anything else.
  static bool FromSetting(const char* text, QVBindAddresses* out);
};

class QVNetworkServer : public QVNetworkSendProtocol, private NSNetServiceDelegate {
 public:
  static constexpr const char* kErrorDomain = "QVNetworkServerErrorDomain";
  // Codes of a failed start: 1 IPv4 bind, 2 IPv6 bind, 3 no sockets (or
  // a protocol other than UDP).
  enum : long { kIPv4BindError = 1, kIPv6BindError = 2, kNoSocketsError = 3 };
  static constexpr size_t kMaxPeers = 32;

  QVNetworkServer();
  ~QVNetworkServer() override;  // stop, then the peers go
  QVNetworkServer(const QVNetworkServer&) = delete;
  QVNetworkServer& operator=(const QVNetworkServer&) = delete;

  void setDelegate(QVNetworkServerDelegate* delegate) { fDelegate = delegate; }  // not owned
  QVNetworkServerDelegate* delegate() const { return fDelegate; }
  // Takes the service (may be null).
  void setNetService(std::unique_ptr<NSNetService> service);
  NSNetService* netService() const { return fNetService.get(); }
  // Before start; loopback until set.
  void setBindAddresses(const QVBindAddresses& addresses) { fBind = addresses; }

  // Protocol 17 (UDP) only; port 0 lets the system choose. On failure the
  // error (when asked for) carries the code, and nothing stays bound.
  bool startServerWithProtocol(int protocol, uint16_t port, NSError* error);
  // Withdraws the publication, then closes each socket that exists.
  bool stop();
  bool enableBonjourWithDomain(const std::string& domain, const std::string& type, const std::string& name);
  void disableBonjour();
  // "_ID._udp." for protocol 17, "_ID._tcp." for any other; "" for an
  // empty identifier.
  static std::string bonjourTypeFromIdentifier(const std::string& identifier, int protocol);

  void sendPacket(const NSData& packet) override { sendData(packet, nullptr); }
  // To the peer, or to every peer when it is null.
  void sendData(const NSData& data, QVNetworkConnection* connection);
  // Tells the delegate, then forgets the peer.
  void disconnect(QVNetworkConnection* connection);
  std::string description() const;

  uint16_t port() const { return fPort; }
  CFSocketRef ipv4Socket() const { return fIPv4Socket; }
  CFSocketRef ipv6Socket() const { return fIPv6Socket; }
  const std::vector<std::shared_ptr<QVNetworkConnection>>& connections() const { return fConnections; }

 private:
  static void SocketCallBack(CFSocketRef s, CFSocketCallBackType type, CFDataRef address, const void* data,
                             void* info);
  void handlePacket(const NSData& packet, const NSData& address, CFSocketRef socket);
  void ReleaseSockets();
  void netServiceDidPublish(NSNetService* service) override;
  void netServiceDidNotPublish(NSNetService* service, const std::map<std::string, long>& errorDict) override;

  QVNetworkServerDelegate* fDelegate = nullptr;
  uint16_t fPort = 0;
  CFSocketRef fIPv4Socket = nullptr;
  CFSocketRef fIPv6Socket = nullptr;
  CFRunLoopSourceRef fIPv4Source = nullptr;
  CFRunLoopSourceRef fIPv6Source = nullptr;
  std::unique_ptr<NSNetService> fNetService;
  std::vector<std::shared_ptr<QVNetworkConnection>> fConnections;
  QVBindAddresses fBind = QVBindAddresses::Loopback();
  uint64_t fHeard = 0;  // datagrams received so far
};
