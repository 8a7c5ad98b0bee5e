#include "hosting/VXORecordPanelTracks.h"

#include <map>
#include <utility>

namespace {
struct Tracks {
  std::map<std::pair<uint32_t, int32_t>, bool> states;
  long calls = 0;
};
Tracks& TheTracks() {
  static auto* tracks = new Tracks;
  return *tracks;
}
}  // namespace

void VXOSetRecordPanelTrackEnable(uint32_t boxUID, int32_t track, bool enable) {
  TheTracks().states[{boxUID, track}] = enable;
  TheTracks().calls++;
}

bool VXOQueryRecordPanelTrackEnable(uint32_t boxUID, int32_t track) {
  auto it = TheTracks().states.find({boxUID, track});
  return it != TheTracks().states.end() && it->second;
}

long VXOQueryRecordPanelTrackCalls() { return TheTracks().calls; }

void VXOResetRecordPanelTracks() {
  TheTracks().states.clear();
  TheTracks().calls = 0;
}
