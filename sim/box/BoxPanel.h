// Layout of the blocks an emulated box serves to the console's polls: the
// front-panel block (word offsets from its base) with the HID words a
// panel event changes, the meter block and the MIDI rings. Constants only;
// the box's hooks (Box.h) change them as a panel, a meter source or a
// MIDI cable would.
#pragma once

#include <cstdint>

namespace vxo::sim {

namespace panel {
constexpr uint32_t kHIDWord0 = 0;  // changes with each knob or button event
constexpr uint32_t kHIDWord1 = 1;  // changes with each HID value event (value at quad 0x300008F)
constexpr uint32_t kHIDBits = 2;   // knob n turned: bit n; knob n pushed: bit 9 + n; button n: bit 18 + n
constexpr uint32_t kHIDWord3 = 3;  // the event's argument (a turn's steps)
constexpr uint32_t kModeWord1 = 4;
constexpr uint32_t kModeWord2 = 5;
constexpr uint32_t kMonitorMuteDim = 11;  // bit 0 mute, bit 1 dim
constexpr uint32_t kGains = 46;            // the gains record, 27 words
constexpr uint32_t kGainsRecordWords = 27;
constexpr uint32_t kTurnShift = 0, kPushShift = 9, kButtonShift = 18;
constexpr uint32_t kControls = 8;  // knobs, and buttons, the bits can name
}  // namespace panel

// The panel's own gains record as its knobs and switches leave it: what
// the console reads back to mirror the panel.
struct PanelGains {
  uint32_t phantomMask = 0;      // bit n: input n
  int32_t selector[8] = {};      // 0 line, 1 microphone, 2 microphone with pad
  float inputDB[8] = {};
  float outputDB[8] = {};
  float headphoneDB = 0;
  float monitorVolume = 0;
  bool mute = false, dim = false;
};

// A write that reached the MIDI output quad.
struct MIDIOutByte {
  uint8_t byte;
  uint64_t time;  // platform clock
};

}  // namespace vxo::sim
