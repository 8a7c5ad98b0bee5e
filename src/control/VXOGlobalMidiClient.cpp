#include "control/VXOGlobalMidiClient.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "control/KDXMidiManager.h"
#include "control/VXOGlobalControllerImpl.h"
#include "framework/KDXDebug.h"
#include "platform/coremidi/MIDIServices.h"

namespace {

// One box's endpoints; it is the destination's reference, so it lives until
// the destination is gone (disposing waits for a read procedure running).
struct BoxEndpoints {
  VXOBoxMIDIReadProc read;
  void* reference;
  MIDIEndpointRef destination = 0;
  MIDIEndpointRef source = 0;
};

std::vector<std::unique_ptr<BoxEndpoints>> gEndpoints;

BoxEndpoints* Find(uintptr_t id) {
  for (auto& e : gEndpoints)
    if (reinterpret_cast<uintptr_t>(e.get()) == id) return e.get();
  return nullptr;
}

void DestinationRead(const MIDIPacketList* packets, void* refCon, void*) {
  auto* e = static_cast<BoxEndpoints*>(refCon);
  if (packets != nullptr && packets->numPackets > 0) e->read(packets, e->reference);
}

class Endpoints : public VXOMIDIEndpointServices {
 public:
  uintptr_t CreateBoxEndpoints(const char* name, VXOBoxMIDIReadProc read, void* reference) override {
    const MIDIClientRef client = gMidiManager ? gMidiManager->QueryMidiClientRef() : 0;
    if (client == 0 || read == nullptr) return 0;
    auto e = std::make_unique<BoxEndpoints>(BoxEndpoints{read, reference});
    CFStringRef s = CFStringCreateWithCString(nullptr, name ? name : "", kCFStringEncodingUTF8);
    OSStatus err = MIDIDestinationCreate(client, s, DestinationRead, e.get(), &e->destination);
    if (err == noErr) err = MIDISourceCreate(client, s, &e->source);
    if (s) CFRelease(s);
    if (err != noErr) {
      if (e->destination != 0) MIDIEndpointDispose(e->destination);
      return 0;
    }
    gEndpoints.push_back(std::move(e));
    dprintf_level(3, "MIDI endpoints made for %s\n", name ? name : "");
    const uintptr_t id = reinterpret_cast<uintptr_t>(gEndpoints.back().get());
    // Surfaces and the transport stored on these ports take them now.
    VXOConnectStoredControlPorts();
    return id;
  }

  void ReceivedFromBox(uintptr_t id, const MIDIPacketList* packets) override {
    BoxEndpoints* e = Find(id);
    if (e != nullptr && packets != nullptr) MIDIReceived(e->source, packets);
  }

  void DisposeBoxEndpoints(uintptr_t id) override {
    BoxEndpoints* e = Find(id);
    if (e == nullptr) return;
    // Both may be gone with the client already; then these only answer an error.
    MIDIEndpointDispose(e->destination);
    MIDIEndpointDispose(e->source);
    std::erase_if(gEndpoints, [e](const auto& p) { return p.get() == e; });
  }
};

}  // namespace

VXOMIDIEndpointServices* VXOGlobalMidiClientEndpoints() {
  static Endpoints endpoints;
  return &endpoints;
}
