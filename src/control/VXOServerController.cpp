/*
 * Starts the UDP remote, holds the one controller that joins its parts, and routes traffic both
 * ways. A received datagram goes from the server to the packet handler, which calls back into the
 * controller to move the global transport or, through the thread switcher, the monitor. Transport
 * events, monitor changes and time texts go out through the sender, whose target is the server.
 * VXOLaunchServer has to succeed before the controller exists; until then a running time is only
 * remembered.
 */
#include "control/VXOServerController.h"

#include <netinet/in.h>

#include "control/VXOGlobalTransport.h"
#include "framework/KDXAutoPool.h"
#include "monitor/VXOMonitorController.h"
#include "monitor/VXOMonitorControllerThreadSwitcher.h"
#include "platform/cf/CFPreferences.h"
#include "platform/cocoa/NSApplication.h"
#include "platform/cocoa/NSLog.h"

namespace {

// Allocated once and not deleted, so the controller is not torn down by static destruction at
// exit; VXOShutDownServer is what ends it.
std::unique_ptr<VXOServerController>& Server() {
  static auto* server = new std::unique_ptr<VXOServerController>;
  return *server;
}

bool sLaunchTried = false;  // a failed start is not tried again

// Kept outside the controller, so the text is there to query when no server runs and survives a
// shutdown.
KDXString& LastRunningTime() {
  static auto* text = new KDXString("");
  return *text;
}

// The user default "RemoteBindAddress"; loopback when it is missing or
// makes no sense (logged).
QVBindAddresses BindAddresses() {
  QVBindAddresses addresses = QVBindAddresses::Loopback();
  CFPropertyListRef value = CFPreferencesCopyAppValue(CFSTR("RemoteBindAddress"), kCFPreferencesCurrentApplication);
  if (value == nullptr) return addresses;
  // CFStringGetCString fails when the text and its terminator do not fit, so a setting of 64 bytes
  // or more ends in the warning below.
  char text[64] = "";
  // A user default can hold a number, array or other type, so the type is tested before the cast
  // to a string.
  const bool isText = CFGetTypeID(value) == CFStringGetTypeID() &&
                      CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text, kCFStringEncodingUTF8);
  // The Copy call handed over a reference. It is released here, once the text is in the buffer, so
  // that every later path is covered.
  CFRelease(value);
  if (!isText || !QVBindAddresses::FromSetting(text, &addresses)) {
    NSLog("RemoteBindAddress is not \"loopback\", \"any\" or an address: the remote listens on loopback");
    // Set again so that the result does not depend on what a failed FromSetting left in the
    // variable.
    addresses = QVBindAddresses::Loopback();
  }
  return addresses;
}

// Runs one send inside an autorelease pool.
template <class F>
void Pooled(F send) {
  KDXAutoPool pool;
  send();
}

}  // namespace

// ---- the transport listener

VXOServerTransportListener::VXOServerTransportListener(VXOProtocolSender* sender)
    : fSender(sender), fTransport(QueryGlobalTransport()) {
  fTransport->AddTransportEventListener(this);
}

VXOServerTransportListener::~VXOServerTransportListener() { fTransport->RemoveTransportEventListener(this); }

void VXOServerTransportListener::Play() { Pooled([&] { fSender->sendPlayStatus(true); }); }
// Stop sends the same status, so a remote cannot tell the two events apart.
void VXOServerTransportListener::StopPlay() { Pooled([&] { fSender->sendStopStatus(true); }); }
void VXOServerTransportListener::Record() { Pooled([&] { fSender->sendRecordStatus(true); }); }
void VXOServerTransportListener::Stop() { Pooled([&] { fSender->sendStopStatus(true); }); }

// ---- the controller

std::unique_ptr<VXOServerController> VXOServerController::Create() {
  // The constructor is private, which rules out make_unique. When init fails, the destructor still
  // runs and stops whatever was started.
  std::unique_ptr<VXOServerController> controller(new VXOServerController);
  if (!controller->init()) return nullptr;
  return controller;
}

bool VXOServerController::init() {
  // The delegate and the addresses are in place before the start, which is when the server begins
  // to need them.
  fServer.setDelegate(this);
  fServer.setBindAddresses(BindAddresses());
  NSError error = NSError::errorWithDomain("", 0);
  if (!fServer.startServerWithProtocol(IPPROTO_UDP, 0, &error)) {
    NSLog("Failed creating server: %s", error.description().c_str());
    return false;
  }
  const std::string type = QVNetworkServer::bonjourTypeFromIdentifier("VXOConsole", IPPROTO_UDP);
  // A refusal reported here fails the launch, whereas one reported later to
  // serverDidNotEnableBonjour leaves the server running.
  if (!fServer.enableBonjourWithDomain("local", type, "")) {
    NSLog("Failed advertising server");
    return false;
  }
  // Remotes that cannot browse for the service find the port here.
  NSLog("Network remote listening on UDP port %d", int(fServer.port()));
  fPacketHandler.setDelegate(this);
  // The target comes before the listener, which registers with the transport as it is built and
  // may send from then on.
  fSender.setTarget(&fServer);
  fListener = std::make_unique<VXOServerTransportListener>(&fSender);
  return true;
}

// The global pointer is cleared first, if it is still this object. The listener goes before the
// server stops, so no transport event is sent through a stopped server, and the delegate is
// removed so that stop cannot call back into a half-destroyed controller.
VXOServerController::~VXOServerController() {
  if (QueryRemoteServer() == this) SetRemoteServer(nullptr);
  fListener.reset();
  fServer.setDelegate(nullptr);
  fServer.stop();
}

void VXOServerController::updateRunningTime(const KDXString& text) {
  // Repeated text is not sent again. The stored text starts empty, so an empty first update sends
  // nothing either.
  if (text == fLastRunningTime) return;
  fLastRunningTime = text;
  fSender.sendRecordTimeStatus(text);
}

void VXOServerController::updateRemainingTime(const KDXString& text) {
  if (text == fLastAvailTime) return;
  fLastAvailTime = text;
  fSender.sendTimeAvailableStatus(text);
}

void VXOServerController::handlePacket(const NSData& packet, QVNetworkConnection* connection) {
  fPacketHandler.handlePacket(packet, connection);
}

void VXOServerController::serverDidNotEnableBonjour(QVNetworkServer*, const std::string& error) {
  // The remote still answers on its port; only the advertisement is missing.
  NSLog("The network remote is not advertised: %s", error.c_str());
}

void VXOServerController::play() { QueryGlobalTransport()->Play(); }
void VXOServerController::stop() { QueryGlobalTransport()->Stop(); }
void VXOServerController::record() { QueryGlobalTransport()->Record(); }

void VXOServerController::setMonitorInputSource(int32_t index) {
  // The index comes straight from a packet. With three input paths 0 to 2 pass, while -1 and 3 are
  // dropped without a reply.
  if (gCurrentTargetMC == nullptr || index < 0 || index >= gCurrentTargetMC->QueryNumberOfInputPaths()) return;
  GetMonitorControllerThreadSwitcher()->SetSource(index);
}

void VXOServerController::setMonitorOutputDestination(int32_t index) {
  if (gCurrentTargetMC == nullptr || index < 0 || index >= gCurrentTargetMC->QueryNumberOfOutputPaths()) return;
  GetMonitorControllerThreadSwitcher()->SetDest(index);
}

void VXOServerController::setMonitorVolume(float dB) {
  // No range check is needed for packets: the handler has already dropped non-finite values and
  // clamped the rest.
  GetMonitorControllerThreadSwitcher()->SetControlRoomKnob_dB(double(dB));
}

void VXOServerController::setMonitorMute(uint8_t flag) { GetMonitorControllerThreadSwitcher()->SetMute(flag != 0); }
void VXOServerController::setMonitorDim(uint8_t flag) { GetMonitorControllerThreadSwitcher()->SetDim(flag != 0); }

void VXOServerController::SendMonitorMute(bool on) { Pooled([&] { sendMonitorMute(on); }); }
void VXOServerController::SendMonitorDim(bool on) { Pooled([&] { sendMonitorDim(on); }); }
void VXOServerController::SendMonitorVolume(double dB) { Pooled([&] { sendMonitorVolume(dB); }); }
void VXOServerController::SendMonitorInputSource(long index) { Pooled([&] { sendMonitorInputSource(index); }); }
void VXOServerController::SendMonitorOutputDestination(long index) {
  Pooled([&] { sendMonitorOutputDestination(index); });
}
void VXOServerController::UpdateRemainingTime(const KDXString& text) { Pooled([&] { updateRemainingTime(text); }); }

// ---- the console's calls

VXOServerController* VXOQueryServerController() { return Server().get(); }

void VXOShutDownServer() {
  // The reset runs the destructor, which also withdraws the global remote pointer.
  Server().reset();
  sLaunchTried = false;
}

bool VXOLaunchServer() {
  if (sLaunchTried) return Server() != nullptr;
  // Set before the attempt, so a failure counts too and later calls just report the first outcome.
  sLaunchTried = true;
  NSApplicationLoad();
  Server() = VXOServerController::Create();
  if (Server()) SetRemoteServer(Server().get());
  return Server() != nullptr;
}

void VXOServerUpdateRunningTime(const KDXString& text) {
  // Stored before the server test, so the text is kept even when there is nobody to send it to.
  LastRunningTime() = text;
  if (Server()) Pooled([&] { Server()->updateRunningTime(text); });
}

const KDXString& VXOServerQueryLastRunningTime() { return LastRunningTime(); }
