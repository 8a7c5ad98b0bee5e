/*
 * Packs a strip position and a value into a flat byte message, hands it to the base class's
 * SendMessage, and unpacks it again in HandleMessage. The two bus messages go to the shared
 * controller; the others become a setter call on a mixer window. That window is looked up when the
 * message is handled, so an action follows the target current then, not the one at posting.
 */
#include "control/VXOChannelStripThreadSwitcher.h"

#include <cstring>

#include "control/KDXEuConController.h"
#include "mixer/KDXMixerPaneWindow.h"

std::atomic<bool> gSwitchingBus{false};

namespace {
std::atomic<VXOChannelStripThreadSwitcher*> gChannelStripThreadSwitcher{nullptr};
}  // namespace

VXOChannelStripThreadSwitcher::VXOChannelStripThreadSwitcher() : VXOThreadSwitcher(KDXString("SharedChannelStripTS")) {}

void VXOChannelStripThreadSwitcher::Post(long message, int32_t position, double value) {
  // Position fills bytes 0 to 3 and value bytes 4 to 11; memcpy avoids a misaligned access to the
  // double at offset 4.
  UInt8 payload[kPayloadLength];
  std::memcpy(payload, &position, 4);
  std::memcpy(payload + 4, &value, 8);
  SendMessage(message, kPayloadLength, payload);
}

void VXOChannelStripThreadSwitcher::HandleMessage(long message, long length, const void* bytes) {
  if (length != kPayloadLength || bytes == nullptr) return;
  int32_t position = 0;
  double value = 0;
  std::memcpy(&position, bytes, 4);
  std::memcpy(&value, static_cast<const UInt8*>(bytes) + 4, 8);
  // Tested before the window lookup, so a bus switch works with no mixer window open; position and
  // value are ignored.
  if (message == kSends || message == kMain) {
    HandleSelectTargetBus(message == kSends ? 1 : 0);
    return;
  }
  KDXMixerPaneWindow* window = QueryMixerWindow(gCurrentMixerTarget);
  if (window == nullptr) return;
  const bool on = value != 0.0;
  switch (message) {
    case kFader: window->SetMixFader(0, 0, position, value); break;
    case kInputGain: window->SetInputGain(0, 0, position, value); break;
    case kMute: window->SetMute(0, 0, position, on); break;
    case kSolo: window->SetSolo(0, 0, position, on); break;
    case kRecordEnable: window->SetRecordEnable(0, 0, position, on); break;
    case kPhaseInvert: window->SetPhaseInvert(0, 0, position, on); break;
    case kPan: window->SetMixPan(0, 0, position, value); break;
    default: break;
  }
}

void VXOChannelStripThreadSwitcher::HandleSelectTargetBus(long target) {
  // The flag covers only what SetCurrentTarget does before it returns.
  gSwitchingBus = true;
  KDXEuConController::SharedController()->SetCurrentTarget(target);
  gSwitchingBus = false;
}

VXOChannelStripThreadSwitcher* GetGlobalChannelStripThreadSwitcher() {
  // The test and the store are separate steps, so first calls must stay on one thread.
  if (gChannelStripThreadSwitcher.load() == nullptr)
    gChannelStripThreadSwitcher = new VXOChannelStripThreadSwitcher;  // lives to the end of the process
  return gChannelStripThreadSwitcher;
}

VXOChannelStripThreadSwitcher* QueryGlobalChannelStripThreadSwitcher() { return gChannelStripThreadSwitcher; }
