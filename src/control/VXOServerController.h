// The network remote: the UDP server on a system-chosen port, advertised
// as "_VXOConsole._udp." in "local", whose received packets move the global
// transport and the targeted monitor controller, and which sends every
// peer the transport status, the running and remaining times and the
// monitor state. Started once at start-up (VXOLaunchServer); a start that
// fails leaves the remote off for the run. The sockets bind to the user
// default "RemoteBindAddress" (loopback unless it says "any" or names a
// local address). Main thread only.
#pragma once

#include <memory>

#include "console/VXOGlobalTransport.h"
#include "console/VXORemoteServer.h"
#include "control/QVNetworkServer.h"
#include "control/VXOProtocolSender.h"
#include "control/VXOServerPacketHandler.h"
#include "framework/KDXString.h"

// Tells the remote's peers of the transport's changes.
class VXOServerTransportListener final : public VXOTransportListener {
 public:
  // Adds itself to the global transport; the destructor removes it.
  explicit VXOServerTransportListener(VXOProtocolSender* sender);
  ~VXOServerTransportListener();
  void Play() override;
  void StopPlay() override;
  void Record() override;
  void Stop() override;
  void Pause() override {}
  void FastForward() override {}
  void FastRewind() override {}
  bool QueryCanRunOnThread() override { return false; }

 private:
  VXOProtocolSender* fSender;
  VXOGlobalTransport* fTransport;
};

class VXOServerController : public QVNetworkServerDelegate,
                            public VXOServerPacketHandlerDelegate,
                            public VXORemoteServer {
 public:
  // Null when the server could not start or be advertised (logged).
  static std::unique_ptr<VXOServerController> Create();
  ~VXOServerController() override;

  void updateRunningTime(const KDXString& text);
  void updateRemainingTime(const KDXString& text);
  void sendMonitorInputSource(long index) { fSender.sendMonitorInputSource(int32_t(index)); }
  void sendMonitorOutputDestination(long index) { fSender.sendMonitorOutputDestination(int32_t(index)); }
  void sendMonitorVolume(double dB) { fSender.sendMonitorVolume(dB); }
  void sendMonitorMute(bool on) { fSender.sendMonitorMute(on); }
  void sendMonitorDim(bool on) { fSender.sendMonitorDim(on); }

  // Server delegate.
  void handlePacket(const NSData& packet, QVNetworkConnection* connection) override;
  void serverDidNotEnableBonjour(QVNetworkServer*, const std::string& error) override;

  // Packet-handler delegate: the transport, and the monitor through its
  // thread switcher. A source or output index must name a path of the
  // targeted monitor controller.
  void play() override;
  void stop() override;
  void record() override;
  void setMonitorInputSource(int32_t index) override;
  void setMonitorOutputDestination(int32_t index) override;
  void setMonitorVolume(float dB) override;
  void setMonitorMute(uint8_t flag) override;
  void setMonitorDim(uint8_t flag) override;

  // The monitor controller's and the Record Panel's calls
  // (console/VXORemoteServer.h), each in an autorelease pool.
  void SendMonitorMute(bool on) override;
  void SendMonitorDim(bool on) override;
  void SendMonitorVolume(double dB) override;
  void SendMonitorInputSource(long index) override;
  void SendMonitorOutputDestination(long index) override;
  void UpdateRemainingTime(const KDXString& text) override;

  QVNetworkServer& server() { return fServer; }

 private:
  VXOServerController() = default;
  bool init();

  QVNetworkServer fServer;
  VXOServerPacketHandler fPacketHandler;
  VXOProtocolSender fSender;
  std::unique_ptr<VXOServerTransportListener> fListener;
  KDXString fLastRunningTime{""};
  KDXString fLastAvailTime{""};
};

// The one controller, null until VXOLaunchServer succeeds.
VXOServerController* VXOQueryServerController();
// Tests end the remote with this, and may launch it again (the console
// keeps it to the end).
void VXOShutDownServer();
