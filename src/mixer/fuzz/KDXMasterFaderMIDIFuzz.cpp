// Fuzz target over the MIDI bytes a master strip's fader controller reads:
// the input is split into packets (the first byte of each chunk its
// length), laid into a packet list as CoreMIDI lays them, and walked by
// the read procedure, then the values it posted are delivered on this
// (the main) thread. Any bytes are walked within their packets and leave
// no event behind for a pane that is not listening, never a crash, a hang
// or a leak.
#include <cstdint>
#include <vector>

#include "mixer/KDXMixerStripPane.h"
#include "platform/carbon/CarbonEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KDXMixerStripPane* pane =
      new KDXMixerStripPane(KDXRect(0, 0, 51, 345), KDXString("MixerStrip"), nullptr, kMixerMasterStrip, 0, false);
  std::vector<UInt8> buffer(4096 + sizeof(MIDIPacketList));
  auto* list = reinterpret_cast<MIDIPacketList*>(buffer.data());
  MIDIPacket* packet = MIDIPacketListInit(list);
  MIDITimeStamp time = 0;
  for (size_t i = 0; i < size && packet != nullptr;) {
    const size_t n = std::min<size_t>(data[i], size - i - 1);
    packet = MIDIPacketListAdd(list, buffer.size(), packet, ++time, n, data + i + 1);
    i += 1 + n;
  }
  KDXMixerStripPane::MyReadProc(list, pane, nullptr);
  vxo::carbon::DispatchPostedEvents(1 << 20);
  return 0;
}
