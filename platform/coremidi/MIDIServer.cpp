// The in-process MIDI server: every client's and device's objects, the
// queue of packet lists on their way to read procedures, and the MIDI
// thread that delivers them.
#include "platform/coremidi/MIDIServer.h"

#include <algorithm>
#include <cstring>

namespace vxo::coremidi {

std::string NameOf(CFStringRef name) { return name == nullptr ? std::string() : vxo::cf::UTF8Of(name); }

// The thread may enter Run before the constructor ends, so the members Run uses have to be
// declared ahead of fThread.
Server::Server() : fThread([this] { Run(); }) {}

Server::~Server() {
  {
    std::lock_guard lock(fMutex);
    // Set under the lock, so the MIDI thread cannot miss it between testing its condition and
    // falling asleep. Lists still queued are dropped, since Run looks at fStop first.
    fStop = true;
  }
  fWork.notify_all();
  fThread.join();
}

// Takes the next reference and appends it to fOrder, which therefore stays in creation order; the
// index-based lookups rely on that. Reference 5 gets the unique ID 0x10000005.
MIDIObjectRef Server::Add(Object o) {
  const MIDIObjectRef ref = fNext++;
  // Unique in the process, never 0, and not a small number that a caller
  // could mistake for an index.
  o.uniqueID = MIDIUniqueID(0x10000000u + ref);
  fObjects.emplace(ref, std::move(o));
  fOrder.push_back(ref);
  return ref;
}

// Null also for an object of another kind, so callers check existence and kind in one step.
Object* Server::Find(MIDIObjectRef ref, Kind kind) {
  auto it = fObjects.find(ref);
  return it != fObjects.end() && it->second.kind == kind ? &it->second : nullptr;
}

Object* Server::Find(MIDIObjectRef ref) {
  auto it = fObjects.find(ref);
  return it != fObjects.end() ? &it->second : nullptr;
}

// Null for a client's virtual endpoint, which has no parent; callers use this to tell whether a
// device stands behind an endpoint.
Object* Server::DeviceOf(const Object& endpoint) {
  Object* entity = endpoint.parent != 0 ? Find(endpoint.parent, Kind::kEntity) : nullptr;
  return entity != nullptr ? Find(entity->parent, Kind::kDevice) : nullptr;
}

// Copies the list, so the caller may reuse its memory at once. Storage in UInt64 units keeps the
// copy aligned for the packet list, and the size is rounded up: 13 bytes take two units. The
// caller holds the lock.
void Server::Enqueue(MIDIObjectRef target, void* conn, const MIDIPacketList* list) {
  const ByteCount size = MIDIPacketListSize(list);
  Delivery d{target, conn, std::vector<UInt64>((size + 7) / 8)};
  std::memcpy(d.list.data(), list, size);
  fQueue.push_back(std::move(d));
  fWork.notify_one();
}

// Queues a copy of the list for each input port connected to the source, with the value given when
// that port was connected. No read procedure runs here; that is left to the MIDI thread.
void Server::Received(MIDIEndpointRef source, const MIDIPacketList* list) {
  for (MIDIObjectRef r : fOrder) {
    const Object& o = fObjects.at(r);
    if (o.kind != Kind::kInputPort) continue;
    auto c = o.sources.find(source);
    if (c != o.sources.end()) Enqueue(r, c->second, list);
  }
}

bool Server::Listened(MIDIEndpointRef source) const {
  for (const auto& [ref, o] : fObjects)
    if (o.kind == Kind::kInputPort && o.sources.count(source) != 0) return true;
  return false;
}

// Removes the objects and what they own, tells the backends, and returns when no read procedure of
// a removed object is running. The lock may be released during that last wait, so a caller must
// not rely on pointers or iterators into the objects afterwards.
void Server::Remove(std::unique_lock<std::mutex>& lock, std::set<MIDIObjectRef> gone) {
  // Whatever the objects own goes with them: a client's objects, a
  // device's entities, an entity's endpoints.
  for (bool grew = true; grew;) {
    // Repeats until a pass finds nothing new, since ownership has several levels: a device brings
    // in its entities, and these bring in their endpoints.
    grew = false;
    for (const auto& [ref, o] : fObjects) {
      if (gone.count(ref) != 0) continue;
      if ((o.client != 0 && gone.count(o.client) != 0) || (o.parent != 0 && gone.count(o.parent) != 0)) {
        gone.insert(ref);
        grew = true;
      }
    }
  }
  // The device sources that lose their last listener with these ports.
  std::set<MIDIEndpointRef> quieted;
  for (MIDIObjectRef ref : gone) {
    const Object* o = Find(ref, Kind::kInputPort);
    if (o == nullptr) continue;
    for (const auto& [source, conn] : o->sources) quieted.insert(source);
  }
  for (MIDIObjectRef ref : gone) {
    Object* o = Find(ref);
    // A client of 0 marks a device's own endpoint, for which the backend made no virtual port.
    if (o == nullptr || fBackend == nullptr || o->client == 0) continue;
    if (o->kind == Kind::kSource || o->kind == Kind::kDestination) fBackend->VirtualEndpointDisposed(ref);
  }
  for (MIDIObjectRef ref : gone) fObjects.erase(ref);
  // fOrder must lose the same references as fObjects: the walks over it use at(), which throws for
  // a missing one.
  std::erase_if(fOrder, [&](MIDIObjectRef r) { return gone.count(r) != 0; });
  // Input ports that stay lose their connections to the sources that went.
  for (auto& [ref, o] : fObjects)
    for (MIDIObjectRef g : gone) o.sources.erase(g);
  // Checked after the erasures, so that Listened sees only the ports that remain. A source that
  // went itself is no longer found and is passed over.
  for (MIDIEndpointRef source : quieted) {
    Object* s = Find(source, Kind::kSource);
    Object* device = s != nullptr ? DeviceOf(*s) : nullptr;
    if (device != nullptr && device->backend != nullptr && !Listened(source))
      device->backend->SourceListened(source, false);
  }
  // With the waiting lists gone as well, no later delivery can start for a removed object.
  std::erase_if(fQueue, [&](const Delivery& d) { return gone.count(d.target) != 0; });
  // A read procedure may dispose of its own port or client; the MIDI thread would then wait here
  // for itself and never wake.
  if (std::this_thread::get_id() == fThread.get_id()) return;
  // After this the owner may free what refCon points to. Deliveries to other objects do not hold
  // the caller up.
  fIdle.wait(lock, [&] { return fRunning == 0 || gone.count(fRunning) == 0; });
}

// The MIDI thread's loop. Deliveries run one at a time in the order they were queued, so a slow
// read procedure delays the ones behind it.
void Server::Run() {
  std::unique_lock lock(fMutex);
  for (;;) {
    fWork.wait(lock, [this] { return fStop || !fQueue.empty(); });
    if (fStop) return;
    Delivery d = std::move(fQueue.front());
    fQueue.pop_front();
    auto it = fObjects.find(d.target);
    // Nothing to call: the target has gone or has no read procedure.
    if (it == fObjects.end() || it->second.read == nullptr) continue;
    // Both are copied while the lock is held, because the iterator may not be used once other
    // threads can change the map.
    const MIDIReadProc read = it->second.read;
    void* refCon = it->second.refCon;
    // Set before the lock is released, so that a Remove from another thread sees the call in
    // progress and waits for it.
    fRunning = d.target;
    // The read procedure runs without the lock, so it can call MIDI functions that take it, such
    // as MIDISend.
    lock.unlock();
    read(reinterpret_cast<const MIDIPacketList*>(d.list.data()), refCon, d.connRefCon);
    lock.lock();
    fRunning = 0;
    fIdle.notify_all();
  }
}

// Built on first use, which starts the MIDI thread; its destructor at exit joins it.
Server& TheServer() {
  static Server server;
  return server;
}

}  // namespace vxo::coremidi

using vxo::coremidi::Kind;
using vxo::coremidi::NameOf;
using vxo::coremidi::Object;
using vxo::coremidi::Server;
using vxo::coremidi::TheServer;

namespace {

// The shared path for creating endpoints and ports of a client. On an error past the null check,
// out holds 0.
OSStatus CreateIn(MIDIClientRef client, Kind kind, CFStringRef name, MIDIReadProc read, void* refCon,
                  MIDIObjectRef* out) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  if (out == nullptr) return paramErr;
  *out = 0;
  if (s.Find(client, Kind::kClient) == nullptr) return kMIDIInvalidClient;
  // These two kinds receive lists and need a procedure to hand them to; sources and output ports
  // are created without one.
  if ((kind == Kind::kDestination || kind == Kind::kInputPort) && read == nullptr) return paramErr;
  Object o{kind};
  o.client = client;
  o.name = NameOf(name);
  o.read = read;
  o.refCon = refCon;
  *out = s.Add(std::move(o));
  if (s.fBackend != nullptr && (kind == Kind::kSource || kind == Kind::kDestination))
    s.fBackend->VirtualEndpointCreated(*out, kind == Kind::kSource, NameOf(name));
  return noErr;
}

// Removes an object if its kind is among those given, else returns the caller's error. Thus a port
// passed to MIDIEndpointDispose is refused as an unknown endpoint.
OSStatus Dispose(MIDIObjectRef ref, std::initializer_list<Kind> kinds, OSStatus missing) {
  Server& s = TheServer();
  std::unique_lock lock(s.fMutex);
  Object* o = s.Find(ref);
  // A device's endpoints go with their device only.
  if (o == nullptr || std::find(kinds.begin(), kinds.end(), o->kind) == kinds.end() ||
      ((o->kind == Kind::kSource || o->kind == Kind::kDestination) && o->client == 0))
    return missing;
  s.Remove(lock, {ref});
  return noErr;
}

// The listed (not external) endpoints of a kind.
bool Listed(Server& s, MIDIObjectRef r, Kind kind) {
  const Object& o = s.fObjects.at(r);
  return o.kind == kind && !o.external;
}

ItemCount CountOf(Kind kind) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  // Walks fOrder with the same test as NthOf, so count and index agree as long as no object comes
  // or goes between the calls.
  return ItemCount(std::count_if(s.fOrder.begin(), s.fOrder.end(), [&](MIDIObjectRef r) { return Listed(s, r, kind); }));
}

// The index is counted down only at listed endpoints, as && skips it for the rest: index 2 returns
// the third one. Past the end the result is 0.
MIDIEndpointRef NthOf(Kind kind, ItemCount index) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  for (MIDIObjectRef r : s.fOrder)
    if (Listed(s, r, kind) && index-- == 0) return r;
  return 0;
}

// The n-th child of a kind of a parent, in creation order.
MIDIObjectRef NthChild(MIDIObjectRef parent, Kind kind, ItemCount index, ItemCount* count) {
  // Walks on after the match, so that count gets the full number of children. External children
  // are included here, unlike in CountOf.
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  ItemCount n = 0;
  MIDIObjectRef found = 0;
  for (MIDIObjectRef r : s.fOrder) {
    const Object& o = s.fObjects.at(r);
    if (parent == 0 || o.parent != parent || o.kind != kind) continue;
    if (n++ == index) found = r;
  }
  if (count != nullptr) *count = n;
  return found;
}

ItemCount CountChildren(MIDIObjectRef parent, Kind kind) {
  ItemCount n = 0;
  // The index does not matter here, only the count is used.
  NthChild(parent, kind, 0, &n);
  return n;
}

// The external flag is added for devices, entities and endpoints; clients and ports are reported
// as plain Other.
MIDIObjectType TypeOf(const Object& o) {
  MIDIObjectType type = kMIDIObjectType_Other;
  switch (o.kind) {
    case Kind::kDevice: type = kMIDIObjectType_Device; break;
    case Kind::kEntity: type = kMIDIObjectType_Entity; break;
    case Kind::kSource: type = kMIDIObjectType_Source; break;
    case Kind::kDestination: type = kMIDIObjectType_Destination; break;
    default: return kMIDIObjectType_Other;
  }
  return o.external ? type | kMIDIObjectType_ExternalMask : type;
}

bool Is(CFStringRef property, CFStringRef name) { return property != nullptr && CFEqual(property, name); }

}  // namespace

const CFStringRef kMIDIPropertyName = vxo::cf::MakeConstantString("name");
const CFStringRef kMIDIPropertyUniqueID = vxo::cf::MakeConstantString("uniqueID");
const CFStringRef kMIDIPropertyConnectionUniqueID = vxo::cf::MakeConstantString("connUniqueID");

OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc, void*, MIDIClientRef* outClient) {
  if (outClient == nullptr) return paramErr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  Object o{Kind::kClient};
  o.name = NameOf(name);
  *outClient = s.Add(std::move(o));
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
  const Object* o = s.Find(src, Kind::kSource);
  // Tells a reference of the wrong kind from one that names nothing.
  if (o == nullptr) return s.Exists(src) ? OSStatus(kMIDIWrongEndpointType) : OSStatus(kMIDIUnknownEndpoint);
  s.Received(src, pktlist);
  // A client's own source also goes out to the system. A device's source does not: its data
  // belongs to the other side.
  if (s.fBackend != nullptr && o->client != 0) s.fBackend->VirtualSourceReceived(src, pktlist);
  return noErr;
}

// Routes by the kind of destination. A client's virtual one is queued for its read procedure, one
// on a backend's device is sent before this returns, and the others are handled in the server
// itself.
OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist) {
  if (pktlist == nullptr) return paramErr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  if (s.Find(port, Kind::kOutputPort) == nullptr) return kMIDIInvalidPort;
  const Object* d = s.Find(dest, Kind::kDestination);
  if (d == nullptr) return s.Exists(dest) ? OSStatus(kMIDIWrongEndpointType) : OSStatus(kMIDIUnknownEndpoint);
  if (d->client != 0) {
    s.Enqueue(dest, nullptr, pktlist);
    return noErr;
  }
  Object* device = s.DeviceOf(*d);
  // The backend is called with the server's lock held, and its status becomes the result.
  if (device != nullptr && device->backend != nullptr) return device->backend->Send(dest, pktlist);
  // A test device's entity is a loopback cable: what goes out of its
  // destination comes back in at its source. An external one leads nowhere.
  if (d->external) return noErr;
  for (const auto& [ref, o] : s.fObjects)
    if (o.kind == Kind::kSource && o.parent == d->parent) {
      s.Received(ref, pktlist);
      break;
    }
  return noErr;
}

OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  Object* p = s.Find(port, Kind::kInputPort);
  if (p == nullptr) return kMIDIInvalidPort;
  Object* src = s.Find(source, Kind::kSource);
  if (src == nullptr || src->external) return kMIDIUnknownEndpoint;
  // Asked before the new connection is stored, as the answer would otherwise be true every time.
  const bool first = !s.Listened(source);
  // Connecting the same source again replaces its value and adds no second delivery.
  p->sources[source] = connRefCon;
  Object* device = s.DeviceOf(*src);
  if (first && device != nullptr && device->backend != nullptr) device->backend->SourceListened(source, true);
  return noErr;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  Object* p = s.Find(port, Kind::kInputPort);
  if (p == nullptr) return kMIDIInvalidPort;
  // The port is known but was not connected to this source.
  if (p->sources.erase(source) == 0) return kMIDIObjectNotFound;
  Object* src = s.Find(source, Kind::kSource);
  Object* device = src != nullptr ? s.DeviceOf(*src) : nullptr;
  // Asked after the connection is gone, so the backend is told only when no other input port still
  // listens.
  if (device != nullptr && device->backend != nullptr && !s.Listened(source))
    device->backend->SourceListened(source, false);
  return noErr;
}

ItemCount MIDIGetNumberOfDestinations() { return CountOf(Kind::kDestination); }
MIDIEndpointRef MIDIGetDestination(ItemCount index) { return NthOf(Kind::kDestination, index); }
ItemCount MIDIGetNumberOfSources() { return CountOf(Kind::kSource); }
MIDIEndpointRef MIDIGetSource(ItemCount index) { return NthOf(Kind::kSource, index); }

OSStatus MIDIObjectGetName(MIDIObjectRef object, CFStringRef* outName) {
  // Takes no lock here, since the called function locks the server itself.
  return MIDIObjectGetStringProperty(object, kMIDIPropertyName, outName);
}

OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, CFStringRef property, CFStringRef* outString) {
  if (outString == nullptr) return paramErr;
  *outString = nullptr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  const Object* o = s.Find(object);
  if (o == nullptr) return kMIDIObjectNotFound;
  // A property that exists with another type gives a different error from one that does not exist.
  // Data properties are looked up by the UTF-8 text of their name.
  if (Is(property, kMIDIPropertyUniqueID) || (property != nullptr && o->data.count(NameOf(property)) != 0))
    return kMIDIWrongPropertyType;
  if (!Is(property, kMIDIPropertyName)) return kMIDIUnknownProperty;
  *outString = CFStringCreateWithCString(nullptr, o->name.c_str(), kCFStringEncodingUTF8);
  return noErr;
}

OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef object, CFStringRef property, SInt32* outValue) {
  if (outValue == nullptr) return paramErr;
  *outValue = 0;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  const Object* o = s.Find(object);
  if (o == nullptr) return kMIDIObjectNotFound;
  // The mirror of the string case: here the name is the property of the wrong type.
  if (Is(property, kMIDIPropertyName) || (property != nullptr && o->data.count(NameOf(property)) != 0))
    return kMIDIWrongPropertyType;
  if (!Is(property, kMIDIPropertyUniqueID)) return kMIDIUnknownProperty;
  *outValue = o->uniqueID;
  return noErr;
}

OSStatus MIDIObjectGetDataProperty(MIDIObjectRef object, CFStringRef property, CFDataRef* outData) {
  if (outData == nullptr) return paramErr;
  *outData = nullptr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  const Object* o = s.Find(object);
  if (o == nullptr) return kMIDIObjectNotFound;
  // The two built-in properties are never data, and MIDIObjectSetDataProperty refuses them too, so
  // o->data cannot shadow them.
  if (Is(property, kMIDIPropertyName) || Is(property, kMIDIPropertyUniqueID)) return kMIDIWrongPropertyType;
  auto it = property != nullptr ? o->data.find(NameOf(property)) : o->data.end();
  if (it == o->data.end()) return kMIDIUnknownProperty;
  *outData = CFDataCreate(nullptr, it->second.data(), CFIndex(it->second.size()));
  return noErr;
}

OSStatus MIDIObjectSetDataProperty(MIDIObjectRef object, CFStringRef property, CFDataRef data) {
  if (property == nullptr) return paramErr;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  Object* o = s.Find(object);
  if (o == nullptr) return kMIDIObjectNotFound;
  if (Is(property, kMIDIPropertyName) || Is(property, kMIDIPropertyUniqueID)) return kMIDIWrongPropertyType;
  // Null data removes the property, and succeeds even if it was not set.
  if (data == nullptr) {
    o->data.erase(NameOf(property));
    return noErr;
  }
  const UInt8* bytes = CFDataGetBytePtr(data);
  // The bytes are copied, so the object keeps no hold on the caller's data; an earlier value is
  // replaced.
  o->data[NameOf(property)] = std::vector<UInt8>(bytes, bytes + CFDataGetLength(data));
  return noErr;
}

// Either output may be null when the caller does not need it. Both are reset first, so a failed
// search leaves 0 and Other.
OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID id, MIDIObjectRef* outObject, MIDIObjectType* outType) {
  if (outObject != nullptr) *outObject = 0;
  if (outType != nullptr) *outType = kMIDIObjectType_Other;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  for (const auto& [ref, o] : s.fObjects) {
    // An ID of 0 matches nothing.
    if (o.uniqueID != id || id == 0) continue;
    if (outObject != nullptr) *outObject = ref;
    if (outType != nullptr) *outType = TypeOf(o);
    return noErr;
  }
  return kMIDIObjectNotFound;
}

OSStatus MIDIEndpointGetEntity(MIDIEndpointRef endpoint, MIDIEntityRef* outEntity) {
  if (outEntity == nullptr) return paramErr;
  *outEntity = 0;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  const Object* o = s.Find(endpoint);
  if (o == nullptr || (o->kind != Kind::kSource && o->kind != Kind::kDestination)) return kMIDIUnknownEndpoint;
  // A virtual endpoint is valid but belongs to no entity, hence a different error from that for an
  // unknown reference.
  if (o->parent == 0) return kMIDIObjectNotFound;
  *outEntity = o->parent;
  return noErr;
}

OSStatus MIDIEntityGetDevice(MIDIEntityRef entity, MIDIDeviceRef* outDevice) {
  if (outDevice == nullptr) return paramErr;
  *outDevice = 0;
  Server& s = TheServer();
  std::lock_guard lock(s.fMutex);
  const Object* o = s.Find(entity, Kind::kEntity);
  if (o == nullptr || o->parent == 0) return kMIDIObjectNotFound;
  *outDevice = o->parent;
  return noErr;
}

// The functions from here on treat an unknown parent as one without children: the count is 0, and
// so is the reference, as for an index past the end.
ItemCount MIDIDeviceGetNumberOfEntities(MIDIDeviceRef device) { return CountChildren(device, Kind::kEntity); }
MIDIEntityRef MIDIDeviceGetEntity(MIDIDeviceRef device, ItemCount index) {
  return NthChild(device, Kind::kEntity, index, nullptr);
}
ItemCount MIDIEntityGetNumberOfSources(MIDIEntityRef entity) { return CountChildren(entity, Kind::kSource); }
MIDIEndpointRef MIDIEntityGetSource(MIDIEntityRef entity, ItemCount index) {
  return NthChild(entity, Kind::kSource, index, nullptr);
}
ItemCount MIDIEntityGetNumberOfDestinations(MIDIEntityRef entity) { return CountChildren(entity, Kind::kDestination); }
MIDIEndpointRef MIDIEntityGetDestination(MIDIEntityRef entity, ItemCount index) {
  return NthChild(entity, Kind::kDestination, index, nullptr);
}
