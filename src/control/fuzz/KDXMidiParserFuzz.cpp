// Fuzz target over what a MIDI source sends: the input is cut into
// packets (the first byte of each chunk its length), laid into packet
// lists of at most 4 KiB as the MIDI layer lays them, and parsed one list
// after another by one parser with timecode provision on, whose handler
// logs what it hears, and by a control-surface unit's parser, whose words
// the controller handles at once on an empty surface (no units, no
// windows). Any bytes are parsed within their packets, never a crash, a
// hang or a leak, and the timecode record stays whole.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "control/KDXMidiManager.h"
#include "control/KDXMidiMessageHandler.h"
#include "control/KDXMidiParser.h"
#include "control/VXOGlobalControllerImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KDXMidiManager* manager = new KDXMidiManager('vxoC');
  KDXLoggingMidiMessageHandler handler;
  KDXMidiParser parser(&handler);
  parser.SetProvideTimecodeToManager(true);
  // Made on this thread, so its words are handled during the parse.
  static VXOGlobalControllerImpl* controller = new VXOGlobalControllerImpl;
  KDXMidiParser* unit = controller->QueryParser(0);
  std::vector<UInt8> buffer(4096 + sizeof(MIDIPacketList));
  auto* list = reinterpret_cast<MIDIPacketList*>(buffer.data());
  size_t i = 0;
  MIDITimeStamp time = 0;
  while (i < size) {
    MIDIPacket* packet = MIDIPacketListInit(list);
    while (i < size) {
      const size_t n = std::min<size_t>(data[i], size - i - 1);
      MIDIPacket* next = MIDIPacketListAdd(list, buffer.size(), packet, ++time, n, data + i + 1);
      if (next == nullptr) break;  // full: parsed, then the next list
      packet = next;
      i += 1 + n;
    }
    if (list->numPackets == 0) ++i;  // nothing fitted: step on
    parser.ParsePackets(manager, list);
    unit->ParsePackets(manager, list);
  }
  const KDXMidiTimecode t = manager->QueryLastTimecode();
  if (t.framesPerSecond != 0 && t.framesPerSecond != 24 && t.framesPerSecond != 25 && t.framesPerSecond != 30)
    std::abort();
  return 0;
}
