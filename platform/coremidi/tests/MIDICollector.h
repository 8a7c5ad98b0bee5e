// What the MIDI tests hear: a read procedure that keeps every list's bytes,
// the packets' stamps, the connection references and the thread it ran
// on, and a wait for a number of bytes (generous: the machine is shared).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/coremidi/MIDIServices.h"

namespace miditest {

struct Collector {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<UInt8> bytes;
  std::vector<MIDITimeStamp> stamps;
  std::vector<void*> connRefs;
  std::thread::id thread;

  static void Read(const MIDIPacketList* list, void* refCon, void* conn) {
    auto* c = static_cast<Collector*>(refCon);
    std::lock_guard lock(c->mutex);
    c->thread = std::this_thread::get_id();
    c->connRefs.push_back(conn);
    const MIDIPacket* p = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
      c->bytes.insert(c->bytes.end(), p->data, p->data + p->length);
      c->stamps.push_back(p->timeStamp);
    }
    c->cv.notify_all();
  }
  // The bytes so far once there are at least n (or the wait ran out).
  std::vector<UInt8> WaitFor(size_t n) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return bytes.size() >= n; });
    return bytes;
  }
};

}  // namespace miditest
