// The master strip's MIDI fader: a controller of MIDI channel 1 moves the
// master fader. CoreMIDI calls the read procedure on its own thread; the
// procedure only decodes and posts each value as an event to the main
// queue, where the pane (when it still exists) applies it. The model and
// the widgets are never touched off the main thread.
#include <atomic>
#include <cmath>
#include <map>

#include "mixer/KDXMixerStripPane.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFPreferences.h"

namespace {

constexpr UInt32 kMasterFaderEventClass = 'MSfd';
constexpr UInt32 kMasterFaderEventKind = 1;
constexpr EventParamName kPaneParam = 'pane';
constexpr EventParamName kValueParam = 'valu';
constexpr EventParamName kSerialParam = 'sern';
constexpr EventParamType kPointerType = 'ptr ';

// The master panes that listen, each with its serial number, main thread
// only; a value posted for a pane that went is dropped, also when a new
// pane took its address.
std::map<KDXMixerStripPane*, UInt32>& LivePanes() {
  static std::map<KDXMixerStripPane*, UInt32> panes;
  return panes;
}
std::atomic<UInt32> sNextSerial{1};

OSStatus HandleMasterFaderEvent(EventHandlerCallRef, EventRef event, void*) {
  KDXMixerStripPane* pane = nullptr;
  SInt32 value = 0;
  UInt32 serial = 0;
  GetEventParameter(event, kPaneParam, kPointerType, nullptr, sizeof pane, nullptr, &pane);
  GetEventParameter(event, kValueParam, typeSInt32, nullptr, sizeof value, nullptr, &value);
  GetEventParameter(event, kSerialParam, typeUInt32, nullptr, sizeof serial, nullptr, &serial);
  auto live = LivePanes().find(pane);
  if (live == LivePanes().end() || live->second != serial) return noErr;
  pane->HandleMasterFaderValue(value);
  return noErr;
}

void InstallHandlerOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  const EventTypeSpec spec = {kMasterFaderEventClass, kMasterFaderEventKind};
  InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(HandleMasterFaderEvent), 1, &spec, nullptr,
                      nullptr);
}

// A number preference as a 32-bit integer; false when absent or not a number.
bool NumberPreference(CFStringRef key, SInt32& out) {
  CFPropertyListRef value = CFPreferencesCopyAppValue(key, kCFPreferencesCurrentApplication);
  if (value == nullptr) return false;
  bool ok = false;
  if (CFGetTypeID(value) == CFNumberGetTypeID())
    ok = CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &out);
  CFRelease(value);
  return ok;
}

}  // namespace

void KDXForgetMasterFaderPane(KDXMixerStripPane* pane) { LivePanes().erase(pane); }

void KDXMixerStripPane::InitializeMIDI() {
  SInt32 enabled = 0;
  if (!NumberPreference(CFSTR("EnableMasterFaderCC"), enabled) || enabled == 0) return;
  fMIDIEnabled = enabled;
  SInt32 cc = 7;
  if (NumberPreference(CFSTR("MasterFaderCC"), cc)) fMasterFaderCC = cc;
  InstallHandlerOnce();
  fMIDISerial = sNextSerial++;
  LivePanes()[this] = fMIDISerial;
  if (MIDIClientCreate(CFSTR("MasterStrip"), nullptr, nullptr, &fMIDIClient) != noErr) {
    fMIDIClient = 0;
    return;
  }
  if (MIDIInputPortCreate(fMIDIClient, CFSTR("Input port"), MyReadProc, this, &fMIDIPort) == noErr) {
    const ItemCount n = MIDIGetNumberOfSources();
    for (ItemCount i = 0; i < n; ++i) MIDIPortConnectSource(fMIDIPort, MIDIGetSource(i), nullptr);
  }
}

double KDXMixerStripPane::MasterFaderGainForValue(long value) {
  if (value <= 4) return 0.0;
  const float difference = float(1.0 - std::sqrt(double(value) / 127.0));
  return std::pow(10.0, -3.0 * double(difference));
}

void KDXMixerStripPane::MyReadProc(const MIDIPacketList* packets, void* reference, void*) {
  auto* pane = static_cast<KDXMixerStripPane*>(reference);
  if (packets == nullptr || pane == nullptr) return;
  // The controller number and serial were fixed before the port existed:
  // reading them here races with nothing.
  const long cc = pane->fMasterFaderCC;
  const MIDIPacket* packet = &packets->packet[0];
  for (UInt32 k = 0; k < packets->numPackets; ++k, packet = MIDIPacketNext(packet)) {
    const UInt16 length = packet->length;
    for (UInt16 i = 0; i < length;) {
      const UInt8 b = packet->data[i];
      const bool three = length - i >= 3;
      if (b == 0xB0 && three) {
        if (packet->data[i + 1] == cc) {
          EventRef event = nullptr;
          if (CreateEvent(nullptr, kMasterFaderEventClass, kMasterFaderEventKind, 0, kEventAttributeUserEvent,
                          &event) == noErr) {
            const SInt32 value = packet->data[i + 2];
            SetEventParameter(event, kPaneParam, kPointerType, sizeof pane, &pane);
            SetEventParameter(event, kValueParam, typeSInt32, sizeof value, &value);
            SetEventParameter(event, kSerialParam, typeUInt32, sizeof pane->fMIDISerial, &pane->fMIDISerial);
            PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
            ReleaseEvent(event);
          }
        }
        i += 3;
      } else if (b == 0x90 && three) {
        i += 3;
      } else {
        ++i;
      }
    }
  }
}

void KDXMixerStripPane::HandleMasterFaderValue(long value) { SetFaderGain(MasterFaderGainForValue(value), true); }
