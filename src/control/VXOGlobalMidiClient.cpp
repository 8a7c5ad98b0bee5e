#include "control/VXOGlobalMidiClient.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/coremidi/MIDIServices.h"

namespace {

struct BoxEndpoints {
  std::string name;
  VXOBoxMIDIReadProc read;
  void* reference;
  std::vector<UInt8> received;
};

std::mutex gMutex;
std::vector<std::unique_ptr<BoxEndpoints>> gEndpoints;

BoxEndpoints* Find(uintptr_t id) {
  for (auto& e : gEndpoints)
    if (reinterpret_cast<uintptr_t>(e.get()) == id) return e.get();
  return nullptr;
}

class Endpoints : public VXOMIDIEndpointServices {
 public:
  uintptr_t CreateBoxEndpoints(const char* name, VXOBoxMIDIReadProc read, void* reference) override {
    std::lock_guard lock(gMutex);
    gEndpoints.push_back(std::make_unique<BoxEndpoints>(BoxEndpoints{name ? name : "", read, reference, {}}));
    return reinterpret_cast<uintptr_t>(gEndpoints.back().get());
  }
  void ReceivedFromBox(uintptr_t id, const MIDIPacketList* packets) override {
    std::lock_guard lock(gMutex);
    BoxEndpoints* e = Find(id);
    if (e == nullptr || packets == nullptr) return;
    const MIDIPacket* p = &packets->packet[0];
    for (UInt32 i = 0; i < packets->numPackets; ++i, p = MIDIPacketNext(p))
      e->received.insert(e->received.end(), p->data, p->data + p->length);
  }
  void DisposeBoxEndpoints(uintptr_t id) override {
    std::lock_guard lock(gMutex);
    std::erase_if(gEndpoints, [id](const auto& e) { return reinterpret_cast<uintptr_t>(e.get()) == id; });
  }
};

}  // namespace

VXOMIDIEndpointServices* VXOGlobalMidiClientEndpoints() {
  static Endpoints endpoints;
  return &endpoints;
}

uintptr_t VXOFindBoxMIDIEndpoints(const std::string& name) {
  std::lock_guard lock(gMutex);
  for (auto& e : gEndpoints)
    if (e->name == name) return reinterpret_cast<uintptr_t>(e.get());
  return 0;
}

void VXOSendToBoxMIDIDestination(uintptr_t id, const MIDIPacketList* packets) {
  VXOBoxMIDIReadProc read = nullptr;
  void* reference = nullptr;
  {
    std::lock_guard lock(gMutex);
    if (BoxEndpoints* e = Find(id)) {
      read = e->read;
      reference = e->reference;
    }
  }
  if (read) read(packets, reference);
}

std::vector<UInt8> VXOReadBoxMIDISource(uintptr_t id) {
  std::lock_guard lock(gMutex);
  BoxEndpoints* e = Find(id);
  return e ? e->received : std::vector<UInt8>();
}
