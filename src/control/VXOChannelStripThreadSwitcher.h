// Carries the EuCon strips' surface actions from the library's thread to
// the main thread, where each acts on the strip at its position in the
// mixer window the surface follows, and switches the surface between the
// main mix and the sends. Posting on any thread; the rest on the main one.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/VXOThreadSwitcher.h"

class VXOChannelStripThreadSwitcher : public VXOThreadSwitcher {
 public:
  // Messages; each carries 12 bytes: the strip's position (32-bit) and a
  // value (64-bit float, flags 0.0 or 1.0), in the machine's own order.
  enum : long {
    kFader = 0,        // gain factor
    kInputGain = 1,    // dB
    kMute = 2,
    kSolo = 3,
    kRecordEnable = 4,
    kPhaseInvert = 6,
    kPan = 7,          // left-right 0..1
    kSends = 9,        // the send mixer
    kMain = 10,        // the main mixer
  };
  static constexpr long kPayloadLength = 12;

  // Named "SharedChannelStripTS".
  VXOChannelStripThreadSwitcher();

  void Post(long message, int32_t position, double value);
  void SetMute(int32_t strip, bool on) { Post(kMute, strip, on ? 1.0 : 0.0); }
  void SetSolo(int32_t strip, bool on) { Post(kSolo, strip, on ? 1.0 : 0.0); }
  void SetRecordEnable(int32_t strip, bool on) { Post(kRecordEnable, strip, on ? 1.0 : 0.0); }
  void SetPhaseInvert(int32_t strip, bool on) { Post(kPhaseInvert, strip, on ? 1.0 : 0.0); }
  void SetTargetBusToSends() { Post(kSends, 0, 0.0); }
  void SetTargetBusToMain() { Post(kMain, 0, 0.0); }

  // A message whose bytes are not 12, or of another number, is dropped.
  void HandleMessage(long message, long length, const void* bytes) override;
  // Sets gSwitchingBus around the controller's switch to the target.
  static void HandleSelectTargetBus(long target);
};

// The one switcher, made on the first call (on the main thread: the first
// strip processor's construction makes it); kept until the process ends.
VXOChannelStripThreadSwitcher* GetGlobalChannelStripThreadSwitcher();
// The switcher when it has been made, else null; any thread.
VXOChannelStripThreadSwitcher* QueryGlobalChannelStripThreadSwitcher();

// True while a surface-requested switch of the followed mixer window is
// applied on the main thread; read by the strips on the library's thread.
extern std::atomic<bool> gSwitchingBus;
