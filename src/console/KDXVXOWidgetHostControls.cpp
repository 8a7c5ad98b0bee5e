// The I/O pane's control callbacks. Gains, phantom power and the box
// buttons reach the box through the selected box's backing data or the
// box access library; the mixer section's callbacks have no mixer to act
// on in this pane (its layout has no strips) and do nothing.
#include "console/KDXVXOWidgetHostControls.h"

#include <cstdint>
#include <cstdio>

#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOMeters.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "framework/KDXMenu.h"

namespace {

KDXVXOWidgetHost* PaneOf(void* reference) { return static_cast<KDXVXOWidgetHost*>(reference); }

KDXVXOChannelControlRef* RefOf(void* reference) { return static_cast<KDXVXOChannelControlRef*>(reference); }

UInt32 BoxOf(KDXVXOWidgetHost* pane) { return UInt32(pane->QueryCurrentBoxID()); }

long BuildLevelMenu(KDXMenu* menu, long channel, bool input) {
  if (menu == nullptr) return 0;
  KDXVXOWidgetHost* pane = nullptr;
  if (KDXVXOConsoleWindow* window = QueryVXOConsoleWindow()) pane = window->QueryIOPane();
  KDXVXOBackingData* unit =
      pane != nullptr ? pane->QueryCurrentBoxConfig() : KDXVXOConsoleWindow::QueryBoxBackingData(0);
  menu->TrimMenuTo(0);
  const SInt32 c = SInt32(channel);
  const SInt32 n = input ? unit->QueryNthNumInputPathIndicies(c) : unit->QueryNthNumOutputPathIndicies(c);
  for (SInt32 p = 0; p < n; ++p) {
    const SInt32 type =
        input ? unit->QueryNthInputPathTypeForIndex(c, p) : unit->QueryNthOutputPathTypeForIndex(c, p);
    const char* name = input ? unit->QueryNthInputPathTypeName(type) : unit->QueryNthOutputPathTypeName(type);
    menu->AddItem(short(p + 1), KDXString(name != nullptr ? name : ""), false);
  }
  return n;
}

}  // namespace

void sVXOInGainHelper(void* reference, double gain) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (ref == nullptr || ref->host == nullptr) return;
  ref->host->QueryCurrentBoxConfig()->SetNthPreampGain(SInt32(ref->index), gain);
  KDXVXOConsoleWindow::UpdateControlSurfaceInputGain(ref->host->QueryCurrentBoxID(), ref->index, gain);
}

void sVXOPPHelper(int state, void* reference) {
  KDXVXOChannelControlRef* ref = RefOf(reference);
  if (ref == nullptr || ref->host == nullptr) return;
  ref->host->QueryCurrentBoxConfig()->SetNthPhantomSwitch(SInt32(ref->index), state);
}

void sVXOPowerModeHelper(int state, void* reference) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference)) VXOSetBoxPowerMode(nullptr, BoxOf(pane), state != 0 ? 1 : 0);
}

void sVXOCansMuteHelper(int state, void* reference) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference)) VXOBoxSetCansMuteButtonState(nullptr, BoxOf(pane), state != 0);
}

void sVXOCansDimHelper(int state, void* reference) {
  if (KDXVXOWidgetHost* pane = PaneOf(reference)) VXOBoxSetCansDimButtonState(nullptr, BoxOf(pane), state != 0);
}

// The other channel, box and mixer controls come with the pane's channel
// and box controls; until then a click changes only the widget.
void sVXOOutGainHelper(void*, double) {}
void sVXOHeadphoneGainHelper(void*, double) {}
void sVXOLowCutFreqHelper(void*, double) {}
void sVXOMixFaderHelper(void*, double) {}
void sVXOMixPanHelper(void*, double) {}
void sVXOMixBusFaderHelper(void*, double) {}
void sMixerScrollHelper(void*, double) {}
void sVXOPhaseHelper(int, void*) {}
void sVXOLowCutEnableHelper(int, void*) {}
void sVXODISRCHelper(int, void*) {}
void sVXODIOverlayHelper(int, void*) {}
void sVXODirectMonitorHelper(int, void*) {}
void sVXOMuteBusHelper(int, void*) {}
void sVXOMuteChannelHelper(int, void*) {}
void sVXOSoloChannelHelper(int, void*) {}
void sHandleFireWireReturnSwitch(int, void*) {}
void sHandleOptoInSelSwitch(int, void*) {}
void sHandleOptoOutSelSwitch(int, void*) {}

long sBuildInputLevelPopup(KDXMenu* menu, void* channel) {
  return BuildLevelMenu(menu, long(reinterpret_cast<intptr_t>(channel)), true);
}

long sBuildOutputLevelPopup(KDXMenu* menu, void* channel) {
  return BuildLevelMenu(menu, long(reinterpret_cast<intptr_t>(channel)), false);
}

long VXOSampleRateMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  KDXVXOBackingData* unit = fPane->QueryCurrentBoxConfig();
  menu->TrimMenuTo(0);
  const SInt32 n = unit->QueryNumberOfSupportedSampleRates();
  for (SInt32 i = 0; i < n; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", KDXVXOBackingData::QueryNthSupportedSampleRate(i));
    menu->AddItem(short(i + 1), KDXString(text), false);
    menu->SetItemEnable(short(i + 1), true);
  }
  return n;
}

long VXOClockSourceMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  KDXVXOBackingData* unit = fPane->QueryCurrentBoxConfig();
  menu->TrimMenuTo(0);
  const SInt32 n = unit->QueryNumberOfClockSources();
  for (SInt32 i = 0; i < n; ++i) {
    char name[256] = {};
    unit->QueryNthClockSourceName(i, name);
    menu->AddItem(short(i + 1), KDXString(name), false);
    menu->SetItemEnable(short(i + 1), true);
  }
  return n;
}
