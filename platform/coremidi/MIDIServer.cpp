// The in-process MIDI server: every client's objects, the queue of packet
// lists on their way to read procedures, and the MIDI thread that delivers
// them.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/coremidi/MIDIServices.h"

namespace {

enum class Kind { kClient, kSource, kDestination, kInputPort, kOutputPort };

struct Object {
  Kind kind;
  MIDIClientRef client = 0;  // the owner (0 for a client)
  std::string name;
  MIDIReadProc read = nullptr;
  void* refCon = nullptr;
  std::map<MIDIEndpointRef, void*> sources;  // input port: connected sources
};

struct Delivery {
  MIDIObjectRef target;  // destination or input port
  void* connRefCon;
  std::vector<UInt64> list;  // the copied packet list, 8-byte aligned
};

std::string NameOf(CFStringRef name) {
  if (name == nullptr) return {};
  char buffer[256];
  return CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

class Server {
 public:
  Server() : fThread([this] { Run(); }) {}
  ~Server() {
    {
      std::lock_guard lock(fMutex);
      fStop = true;
    }
    fWork.notify_all();
    fThread.join();
  }

  std::mutex fMutex;
  std::map<MIDIObjectRef, Object> fObjects;
  std::vector<MIDIObjectRef> fOrder;  // creation order

  MIDIObjectRef Add(Object o) {
    const MIDIObjectRef ref = fNext++;
    fObjects.emplace(ref, std::move(o));
    fOrder.push_back(ref);
    return ref;
  }
  Object* Find(MIDIObjectRef ref, Kind kind) {
    auto it = fObjects.find(ref);
    return it != fObjects.end() && it->second.kind == kind ? &it->second : nullptr;
  }
  bool Exists(MIDIObjectRef ref) const { return fObjects.count(ref) != 0; }

  // Lock held.
  void Enqueue(MIDIObjectRef target, void* conn, const MIDIPacketList* list) {
    const ByteCount size = MIDIPacketListSize(list);
    Delivery d{target, conn, std::vector<UInt64>((size + 7) / 8)};
    std::memcpy(d.list.data(), list, size);
    fQueue.push_back(std::move(d));
    fWork.notify_one();
  }

  // Removes the objects (lock held through the lock given), drops what is
  // queued for them and waits for a read procedure of theirs that runs.
  void Remove(std::unique_lock<std::mutex>& lock, const std::set<MIDIObjectRef>& gone) {
    for (MIDIObjectRef ref : gone) fObjects.erase(ref);
    std::erase_if(fOrder, [&](MIDIObjectRef r) { return gone.count(r) != 0; });
    for (auto& [ref, o] : fObjects)
      for (MIDIObjectRef g : gone) o.sources.erase(g);
    std::erase_if(fQueue, [&](const Delivery& d) { return gone.count(d.target) != 0; });
    if (std::this_thread::get_id() == fThread.get_id()) return;
    fIdle.wait(lock, [&] { return fRunning == 0 || gone.count(fRunning) == 0; });
  }

 private:
  void Run() {
    std::unique_lock lock(fMutex);
    for (;;) {
      fWork.wait(lock, [this] { return fStop || !fQueue.empty(); });
      if (fStop) return;
      Delivery d = std::move(fQueue.front());
      fQueue.pop_front();
      auto it = fObjects.find(d.target);
      if (it == fObjects.end() || it->second.read == nullptr) continue;
      const MIDIReadProc read = it->second.read;
      void* refCon = it->second.refCon;
      fRunning = d.target;
      lock.unlock();
      read(reinterpret_cast<const MIDIPacketList*>(d.list.data()), refCon, d.connRefCon);
      lock.lock();
      fRunning = 0;
      fIdle.notify_all();
    }
  }

  std::condition_variable fWork, fIdle;
  std::deque<Delivery> fQueue;
  MIDIObjectRef fNext = 1;
  MIDIObjectRef fRunning = 0;
  bool fStop = false;
  std::thread fThread;  // last: starts once the rest is made
};

Server& TheServer() {
  static Server server;
  return server;
}

OSStatus CreateIn(MIDIClientRef client, Kind kind, CFStringRef name, MIDIReadProc read, void* refCon,
                  MIDIObjectRef* out) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  if (out == nullptr) return paramErr;
  *out = 0;
  if (s.Find(client, Kind::kClient) == nullptr) return kMIDIInvalidClient;
  if ((kind == Kind::kDestination || kind == Kind::kInputPort) && read == nullptr) return paramErr;
  *out = s.Add(Object{kind, client, NameOf(name), read, refCon, {}});
  return noErr;
}

OSStatus Dispose(MIDIObjectRef ref, std::initializer_list<Kind> kinds, OSStatus missing) {
  Server& s = TheServer();
  std::unique_lock lock(s.fMutex);
  auto it = s.fObjects.find(ref);
  if (it == s.fObjects.end() || std::find(kinds.begin(), kinds.end(), it->second.kind) == kinds.end())
    return missing;
  std::set<MIDIObjectRef> gone{ref};
  if (it->second.kind == Kind::kClient)
    for (auto& [r, o] : s.fObjects)
      if (o.client == ref) gone.insert(r);
  s.Remove(lock, gone);
  return noErr;
}

ItemCount CountOf(Kind kind) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  return ItemCount(std::count_if(s.fOrder.begin(), s.fOrder.end(),
                                 [&](MIDIObjectRef r) { return s.fObjects.at(r).kind == kind; }));
}

MIDIEndpointRef NthOf(Kind kind, ItemCount index) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  for (MIDIObjectRef r : s.fOrder)
    if (s.fObjects.at(r).kind == kind && index-- == 0) return r;
  return 0;
}

}  // namespace

OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc, void*, MIDIClientRef* outClient) {
  if (outClient == nullptr) return paramErr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  *outClient = s.Add(Object{Kind::kClient, 0, NameOf(name), nullptr, nullptr, {}});
  return noErr;
}

OSStatus MIDIClientDispose(MIDIClientRef client) { return Dispose(client, {Kind::kClient}, kMIDIInvalidClient); }

OSStatus MIDIDestinationCreate(MIDIClientRef client, CFStringRef name, MIDIReadProc readProc, void* refCon,
                               MIDIEndpointRef* outDest) {
  return CreateIn(client, Kind::kDestination, name, readProc, refCon, outDest);
}

OSStatus MIDISourceCreate(MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc) {
  return CreateIn(client, Kind::kSource, name, nullptr, nullptr, outSrc);
}

OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort) {
  return CreateIn(client, Kind::kInputPort, portName, readProc, refCon, outPort);
}

OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort) {
  return CreateIn(client, Kind::kOutputPort, portName, nullptr, nullptr, outPort);
}

OSStatus MIDIEndpointDispose(MIDIEndpointRef endpoint) {
  return Dispose(endpoint, {Kind::kSource, Kind::kDestination}, kMIDIUnknownEndpoint);
}

OSStatus MIDIPortDispose(MIDIPortRef port) {
  return Dispose(port, {Kind::kInputPort, Kind::kOutputPort}, kMIDIInvalidPort);
}

OSStatus MIDIReceived(MIDIEndpointRef src, const MIDIPacketList* pktlist) {
  if (pktlist == nullptr) return paramErr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  if (s.Find(src, Kind::kSource) == nullptr) return s.Exists(src) ? OSStatus(kMIDIWrongEndpointType) : OSStatus(kMIDIUnknownEndpoint);
  for (MIDIObjectRef r : s.fOrder) {
    const Object& o = s.fObjects.at(r);
    auto c = o.sources.find(src);
    if (o.kind == Kind::kInputPort && c != o.sources.end()) s.Enqueue(r, c->second, pktlist);
  }
  return noErr;
}

OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist) {
  if (pktlist == nullptr) return paramErr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  if (s.Find(port, Kind::kOutputPort) == nullptr) return kMIDIInvalidPort;
  if (s.Find(dest, Kind::kDestination) == nullptr)
    return s.Exists(dest) ? OSStatus(kMIDIWrongEndpointType) : OSStatus(kMIDIUnknownEndpoint);
  s.Enqueue(dest, nullptr, pktlist);
  return noErr;
}

OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  Object* p = s.Find(port, Kind::kInputPort);
  if (p == nullptr) return kMIDIInvalidPort;
  if (s.Find(source, Kind::kSource) == nullptr) return kMIDIUnknownEndpoint;
  p->sources[source] = connRefCon;
  return noErr;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  Object* p = s.Find(port, Kind::kInputPort);
  if (p == nullptr) return kMIDIInvalidPort;
  return p->sources.erase(source) ? OSStatus(noErr) : OSStatus(kMIDIObjectNotFound);
}

ItemCount MIDIGetNumberOfDestinations() { return CountOf(Kind::kDestination); }
MIDIEndpointRef MIDIGetDestination(ItemCount index) { return NthOf(Kind::kDestination, index); }
ItemCount MIDIGetNumberOfSources() { return CountOf(Kind::kSource); }
MIDIEndpointRef MIDIGetSource(ItemCount index) { return NthOf(Kind::kSource, index); }

OSStatus MIDIObjectGetName(MIDIObjectRef object, CFStringRef* outName) {
  if (outName == nullptr) return paramErr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  auto it = s.fObjects.find(object);
  *outName = nullptr;
  if (it == s.fObjects.end()) return kMIDIObjectNotFound;
  *outName = CFStringCreateWithCString(nullptr, it->second.name.c_str(), kCFStringEncodingUTF8);
  return noErr;
}
