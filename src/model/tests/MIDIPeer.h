// Box MIDI as another program on the machine sees it: the console's MIDI
// manager and the box endpoint services installed, and a client of its
// own with an input port that collects what the box sources send and an
// output port that sends to the box destinations.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleNeighbours.h"
#include "model/VXOModelNeighbours.h"
#include "platform/coremidi/MIDIServices.h"

namespace modeltest {

inline std::string MIDIName(MIDIObjectRef object) {
  CFStringRef s = nullptr;
  if (MIDIObjectGetName(object, &s) != noErr || s == nullptr) return {};
  char buffer[256];
  const bool ok = CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
  CFRelease(s);
  return ok ? buffer : "";
}

// The machine's source (or destination) of that name; 0 when there is none.
inline MIDIEndpointRef FindMIDIEndpoint(bool source, const std::string& name) {
  const ItemCount n = source ? MIDIGetNumberOfSources() : MIDIGetNumberOfDestinations();
  for (ItemCount i = 0; i < n; ++i) {
    const MIDIEndpointRef e = source ? MIDIGetSource(i) : MIDIGetDestination(i);
    if (MIDIName(e) == name) return e;
  }
  return 0;
}

class MIDIPeer {
 public:
  MIDIPeer() {
    VXOSetMIDIEndpointServices(ConsoleMIDIEndpoints());
    CFStringRef name = CFStringCreateWithCString(nullptr, "peer", kCFStringEncodingUTF8);
    EXPECT_EQ(MIDIClientCreate(name, nullptr, nullptr, &fClient), noErr);
    EXPECT_EQ(MIDIInputPortCreate(fClient, name, Read, this, &fIn), noErr);
    EXPECT_EQ(MIDIOutputPortCreate(fClient, name, &fOut), noErr);
    CFRelease(name);
  }
  ~MIDIPeer() { MIDIClientDispose(fClient); }  // waits for a read of ours that runs

  void Listen(MIDIEndpointRef source) { EXPECT_EQ(MIDIPortConnectSource(fIn, source, nullptr), noErr); }

  // Sends the packets (one list, each packet a time of its own).
  void Send(MIDIEndpointRef destination, const std::vector<std::vector<UInt8>>& packets) {
    alignas(MIDIPacketList) UInt8 buffer[4096];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    MIDIPacket* p = MIDIPacketListInit(list);
    MIDITimeStamp t = 0;
    for (const auto& bytes : packets) p = MIDIPacketListAdd(list, sizeof buffer, p, ++t, bytes.size(), bytes.data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MIDISend(fOut, destination, list), noErr);
  }

  // The bytes received so far once there are at least n, in arrival order.
  std::vector<UInt8> WaitFor(size_t n) {
    std::unique_lock lock(fMutex);
    fArrived.wait(lock, [&] { return fBytes.size() >= n; });
    return fBytes;
  }
  // The data bytes of every list received, list by list.
  std::vector<size_t> ListSizes() {
    std::lock_guard lock(fMutex);
    return fListSizes;
  }

 private:
  static void Read(const MIDIPacketList* list, void* refCon, void*) {
    auto* peer = static_cast<MIDIPeer*>(refCon);
    std::lock_guard lock(peer->fMutex);
    size_t size = 0;
    const MIDIPacket* p = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
      peer->fBytes.insert(peer->fBytes.end(), p->data, p->data + p->length);
      size += p->length;
    }
    peer->fListSizes.push_back(size);
    peer->fArrived.notify_all();
  }

  std::shared_ptr<void> fManager = NewConsoleMidiManager();  // the global one
  MIDIClientRef fClient = 0;
  MIDIPortRef fIn = 0, fOut = 0;
  std::mutex fMutex;
  std::condition_variable fArrived;
  std::vector<UInt8> fBytes;
  std::vector<size_t> fListSizes;
};

}  // namespace modeltest
