// The 'DTSK' Apple-event suite: sixteen handler objects, built during
// static initialisation in the order below, so that a DAW session can
// steer the console from before the first event loop until quit.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boxaccess/VXOFrontPanel.h"
#include "console/KDXVXOConsoleWindow.h"
#include "control/KDXAppleEventHandler.h"
#include "control/VXODeskTether.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/QVStream.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/VXOSystemDocument.h"
#include "monitor/VXOMonitorController.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "model/VXOSystemModel.h"

namespace {

constexpr UInt32 kSuite = 'DTSK';
constexpr UInt32 kConsoleKind = 'vxDT';
constexpr UInt32 kCommandKeysKind = 'ckwL';
constexpr UInt32 kUtilityClass = 8;
constexpr UInt32 kFloatingClass = 5;

TWind* ConsoleWindow() { return gWindowServer.FindFrontWind(kConsoleKind); }

// Every window, the floating layer first, then the document layer.
void MakeAllSystemGlobal(bool global) {
  TWind* w = gWindowServer.FloatingLayer();
  if (w == nullptr) w = gWindowServer.DocumentLayer();
  while (w != nullptr) {
    TWind* next = w->NextWindow(0);
    w->MakeSystemGlobal(global);
    w = next;
  }
}

void SetCommandKeysWindowGlobal(bool global) {
  if (gCommandKeyServer != nullptr && gCommandKeysWindowKeyIndex >= 0)
    gCommandKeyServer->SetNthEntryGlobal(UInt32(gCommandKeysWindowKeyIndex), global);
}

// A window that changes class comes to the front of its layer: the switch
// in and out of plug-in mode puts back the stacking the user had, from the
// back window forwards.
class VXOKeepWindowOrder {
 public:
  VXOKeepWindowOrder() {
    for (WindowRef w = GetFrontWindowOfClass(kAllWindowClasses, false); w != nullptr; w = GetNextWindow(w))
      fOrder.push_back(w);
  }
  void Restore() {
    for (auto it = fOrder.rbegin(); it != fOrder.rend(); ++it) BringToFront(*it);
  }

 private:
  std::vector<WindowRef> fOrder;
};

void SetConsoleUtilityState(bool on) {
  if (auto* console = dynamic_cast<KDXVXOConsoleWindow*>(ConsoleWindow())) console->SetUtilityWindowState(on);
}

class VXOShowConsoleWindowHandler : public KDXAppleEventHandler {
 public:
  VXOShowConsoleWindowHandler() : KDXAppleEventHandler(kSuite, 'SHOW') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    if (TWind* w = ConsoleWindow()) w->Show();
    return 0;
  }
};

class VXOHideConsoleWindowHandler : public KDXAppleEventHandler {
 public:
  VXOHideConsoleWindowHandler() : KDXAppleEventHandler(kSuite, 'HIDE') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    if (TWind* w = ConsoleWindow()) w->Hide();
    return 0;
  }
};

class VXOSwitchToPluginHandler : public KDXAppleEventHandler {
 public:
  VXOSwitchToPluginHandler() : KDXAppleEventHandler(kSuite, 'SWTP') {}
  SInt16 HandleEvent(const AEDesc* event, AEDesc*) override {
    ProcessSerialNumber sender{};
    DescType type;
    Size size = 0;
    const bool known = AEGetAttributePtr(event, keyAddressAttr, typeProcessSerialNumber, &type, &sender,
                                         sizeof sender, &size) == noErr &&
                       size == Size(sizeof sender);
    KDXScreenUpdateHold hold;
    // The sender is recorded even where plug-in mode is not allowed.
    if (known) gWindowServer.SetHostingApp(sender);
    if (gSupportPluginMode != 0) {
      VXOKeepWindowOrder order;
      gWindowServer.SetFloatingAppMode(true);
      SetConsoleUtilityState(true);
      if (TWind* keys = gWindowServer.FindFrontWind(kCommandKeysKind)) keys->SetWindowClass(kUtilityClass);
      SetCommandKeysWindowGlobal(true);
      MakeAllSystemGlobal(true);
      order.Restore();
      InitDeskTetherMenu();
    }
    return 0;
  }
};

class VXOSwitchToNormalHandler : public KDXAppleEventHandler {
 public:
  VXOSwitchToNormalHandler() : KDXAppleEventHandler(kSuite, 'SWTN') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    KDXScreenUpdateHold hold;
    VXOKeepWindowOrder order;
    gWindowServer.SetFloatingAppMode(false);  // the hosting application stays recorded
    SetConsoleUtilityState(false);
    if (TWind* keys = gWindowServer.FindFrontWind(kCommandKeysKind)) keys->SetWindowClass(kFloatingClass);
    SetCommandKeysWindowGlobal(false);
    MakeAllSystemGlobal(false);
    order.Restore();
    RemoveDeskTetherMenu();
    return 0;
  }
};

class VXOGetStateDataHandler : public KDXAppleEventHandler {
 public:
  VXOGetStateDataHandler() : KDXAppleEventHandler(kSuite, 'GSTD') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc* reply) override {
    if (gVXOSystemModel == nullptr) return errAEEventNotHandled;
    QVMemoryStream stream(0);
    // Not marked saved yet: only a sender that takes the reply has the state.
    if (!gVXOSystemModel->WriteModelToStream(stream, false, false)) return errAEEventNotHandled;
    const OSErr err = AEPutParamPtr(reply, 'SDAT', 'SDAT', stream.GetBuffer(false), Size(stream.GetStreamLength()));
    if (err == noErr)
      vxo::ae::WhenReplyDelivered([](bool delivered) {
        if (delivered && gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelClean();
      });
    return err;
  }
};

class VXOSetStateDataHandler : public KDXAppleEventHandler {
 public:
  VXOSetStateDataHandler() : KDXAppleEventHandler(kSuite, 'SSTD') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    long size = 0;
    OSErr err = SizeOfParameter('SDAT', 'SDAT', &size);
    if (err != noErr) return err;
    std::vector<UInt8> buffer(size_t(size > 0 ? size : 1));
    err = GetParameterOfSize('SDAT', 'SDAT', buffer.data(), size);
    if (err != noErr) return err;
    QVMemoryStream stream(buffer.data(), size);  // reads the bytes in place
    TWind* console = ConsoleWindow();
    auto* document = console != nullptr ? dynamic_cast<VXOSystemDocument*>(console->QueryDocument()) : nullptr;
    if (document == nullptr) return 0;
    static const KDXString sName("DeskTether");
    document->ForgetFileRefererence();
    document->DoRead(&stream);
    // The document has told the user; the sender learns it from the result.
    if (document->QueryLastReadUnreadable()) return errAECorruptData;
    document->SetFilenameForWindows(sName);
    if (gVXOSystemModel != nullptr) gVXOSystemModel->AutoChooseConsoleStateForConsoleSync();
    return 0;
  }
};

TWind* gNormalUI = nullptr;
TWind* gMiniUI = nullptr;

void FindMonitorWindows() {
  if (gMiniUI == nullptr) gMiniUI = gWindowServer.FindFrontWind(kVXOMiniMonitorControllerWindowKind);
  if (gNormalUI == nullptr) gNormalUI = gWindowServer.FindFrontWind(kVXOMonitorControllerWindowKind);
}

// Each monitor window that exists, full first: the events act through them
// as a user would, and the current controller follows.
template <class Act>
void ForEachMonitorWindow(Act act) {
  FindMonitorWindows();
  for (TWind* w : {gNormalUI, gMiniUI})
    if (auto* window = dynamic_cast<VXOMonitorControllerWindow*>(w)) act(w, window);
}

// SSRC and SDST: one 4-byte index, handed to each monitor window.
template <void (VXOMonitorControllerWindow::*kSelect)(long)>
class VXOSelectMonitorPathHandler : public KDXAppleEventHandler {
 public:
  explicit VXOSelectMonitorPathHandler(UInt32 id) : KDXAppleEventHandler(kSuite, id) {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    SInt32 n = 0;
    long size = 0;
    if (SizeOfParameter('SSEL', typeSInt32, &size) != noErr || size != 4) return 0;
    if (GetParameterOfSize('SSEL', typeSInt32, &n, 4) != noErr || n < 0) return 0;
    ForEachMonitorWindow([n](TWind*, VXOMonitorControllerWindow* window) { (window->*kSelect)(long(n)); });
    return 0;
  }
};

// SMON: the level control of each window takes the value as from the user
// (the controller follows), and the window is on the screen at once.
class VXOSelectMonitorGainHandler : public KDXAppleEventHandler {
 public:
  VXOSelectMonitorGainHandler() : KDXAppleEventHandler(kSuite, 'SMON') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    Float32 value = 0;
    long size = 0;
    if (SizeOfParameter('GAIN', typeIEEE32BitFloatingPoint, &size) != noErr || size != 4) return 0;
    if (GetParameterOfSize('GAIN', typeIEEE32BitFloatingPoint, &value, 4) != noErr) return 0;
    if (!std::isfinite(value)) return paramErr;
    ForEachMonitorWindow([value](TWind* w, VXOMonitorControllerWindow* window) {
      window->SetLevelControlValue(Float64(value), 1);
      HIWindowFlush(w->GetWindowRef());
    });
    return 0;
  }
};

enum class MonitorQuery { kSource, kDestination, kGain };

// GSRC, GDST and GMON answer for the controller of the box the monitor
// windows show; without one the event is not handled.
class VXOGetMonitorHandler : public KDXAppleEventHandler {
 public:
  VXOGetMonitorHandler(UInt32 id, MonitorQuery what) : KDXAppleEventHandler(kSuite, id), fWhat(what) {}
  SInt16 HandleEvent(const AEDesc*, AEDesc* reply) override {
    VXOMonitorController* monitor = gCurrentTargetMC;
    if (monitor == nullptr) return errAEEventNotHandled;
    if (fWhat == MonitorQuery::kGain) {
      const Float32 gain = Float32(monitor->QueryGlobalVolume());
      return AEPutParamPtr(reply, 'GAIN', typeIEEE32BitFloatingPoint, &gain, 4);
    }
    const SInt32 path =
        fWhat == MonitorQuery::kSource ? monitor->QueryCurrentInputPath() : monitor->QueryCurrentOutputPath();
    return AEPutParamPtr(reply, 'SSEL', typeSInt32, &path, 4);
  }

 private:
  MonitorQuery fWhat;
};

// BRIG and INTS: a level 0..1 ('BRIG') for box 'BOXN'.
class VXOFrontPanelLevelHandler : public KDXAppleEventHandler {
 public:
  explicit VXOFrontPanelLevelHandler(UInt32 id) : KDXAppleEventHandler(kSuite, id) {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    long valueSize = 0, boxSize = 0;
    OSErr err = SizeOfParameter('BRIG', typeIEEE32BitFloatingPoint, &valueSize);
    if (err != noErr) return err;
    err = SizeOfParameter('BOXN', typeSInt32, &boxSize);
    if (err != noErr) return err;
    if (valueSize != 4 || boxSize != 4) return 0;
    Float32 value = 0;
    SInt32 box = 0;
    err = GetParameterOfSize('BRIG', typeIEEE32BitFloatingPoint, &value, 4);
    if (err != noErr) return err;
    err = GetParameterOfSize('BOXN', typeSInt32, &box, 4);
    if (err != noErr) return err;
    // A NaN would survive the clamp, and NaN x 7 into an integer is undefined.
    if (!std::isfinite(value)) return paramErr;
    if (value < 0) value = 0;
    if (value > 1) value = 1;
    return SInt16(Apply(UInt32(box), value));
  }

 protected:
  virtual OSStatus Apply(UInt32 box, Float32 level) = 0;
};

class VXOSetFPDimHandler : public VXOFrontPanelLevelHandler {
 public:
  VXOSetFPDimHandler() : VXOFrontPanelLevelHandler('BRIG') {}
  OSStatus Apply(UInt32 box, Float32 level) override { return VXOBoxSetFPBrightness(box, UInt32(level * 7.0)); }
};

class VXOSetFPIntensityHandler : public VXOFrontPanelLevelHandler {
 public:
  VXOSetFPIntensityHandler() : VXOFrontPanelLevelHandler('INTS') {}
  OSStatus Apply(UInt32 box, Float32 a) override {
    // The second display half a turn on from the first, within 0..1.
    Float32 b = a - 0.5f;
    if (b < 0) b += 1.0f;
    return VXOBoxSetFPIntensities(box, a, b);
  }
};

class VXOOpenPlugInUIHandler : public KDXAppleEventHandler {
 public:
  VXOOpenPlugInUIHandler() : KDXAppleEventHandler(kSuite, 'OPUI') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    unsigned long strip = 0, slot = 0;
    OSErr err = GetParameter('STRP', strip);
    if (err != noErr) return err;
    err = GetParameter('SLOT', slot);
    if (err != noErr) return err;
    if (KDXMixerPaneWindow* mixer = QueryMixerWindow(0)) mixer->FocusPluginUI(long(strip), long(slot));
    return 0;
  }
};

class VXOBypassPlugInHandler : public KDXAppleEventHandler {
 public:
  VXOBypassPlugInHandler() : KDXAppleEventHandler(kSuite, 'BYPS') {}
  SInt16 HandleEvent(const AEDesc*, AEDesc*) override {
    unsigned long strip = 0, slot = 0, state = 0;
    OSErr err = GetParameter('STRP', strip);
    if (err != noErr) return err;
    err = GetParameter('SLOT', slot);
    if (err != noErr) return err;
    err = GetParameter('STAT', state);
    if (err != noErr) return err;
    if (KDXMixerPaneWindow* mixer = QueryMixerWindow(0)) mixer->SetPluginBypass(long(strip), long(slot), state != 0);
    return 0;
  }
};

VXOShowConsoleWindowHandler gShowConsoleWindowHandler;
VXOHideConsoleWindowHandler gHideConsoleWindowHandler;
VXOSwitchToPluginHandler gSwitchToPluginHandler;
VXOSwitchToNormalHandler gSwitchToNormalHandler;
VXOGetStateDataHandler gGetStateDataHandler;
VXOSetStateDataHandler gSetStateDataHandler;
VXOSelectMonitorPathHandler<&VXOMonitorControllerWindow::SelectNthInput> gVXOSelectMonitorSourceHandler('SSRC');
VXOSelectMonitorPathHandler<&VXOMonitorControllerWindow::SelectNthMonitorOutput> gVXOSelectMonitorDestinationHandler('SDST');
VXOSelectMonitorGainHandler gVXOSelectMonitorGainHandler;
VXOGetMonitorHandler gVXOGetMonitorSourceHandler('GSRC', MonitorQuery::kSource);
VXOGetMonitorHandler gVXOGetMonitorDestHandler('GDST', MonitorQuery::kDestination);
VXOGetMonitorHandler gVXOGetMonitorGainHandler('GMON', MonitorQuery::kGain);
VXOSetFPDimHandler gVXOSetFPDimHandler;
VXOSetFPIntensityHandler gVXOSetFPIntensityHandler;
VXOOpenPlugInUIHandler gVXOOpenPlugInUIHandler;
VXOBypassPlugInHandler gVXOBypassPlugInHandler;

}  // namespace

// The handlers' file must be linked wherever the suite is wanted: the
// console's start-up calls this.
void VXOLinkDeskTetherHandlers() {}
