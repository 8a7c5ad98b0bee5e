// Inside the MIDI layer: the one server that keeps every client's and
// device's objects under one lock, the queue of packet lists on their way
// to read procedures and the MIDI thread that delivers them. The system
// ports (the ALSA sequencer) and the test devices build on it; nothing
// outside platform/coremidi includes this.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/coremidi/MIDIServices.h"

namespace vxo::coremidi {

enum class Kind { kClient, kSource, kDestination, kInputPort, kOutputPort, kDevice, kEntity };

// A backend of the machine's ports: told, with the server's lock held, what
// the clients do that it must carry out. It must not take the server's lock
// from these calls, nor call them with a lock of its own that it also holds
// while taking the server's.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // A client made or disposed a virtual endpoint (others may reach it).
  virtual void VirtualEndpointCreated(MIDIEndpointRef endpoint, bool source, const std::string& name) = 0;
  virtual void VirtualEndpointDisposed(MIDIEndpointRef endpoint) = 0;
  // A client reported data as received on its virtual source.
  virtual void VirtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) = 0;
  // A source of one of the backend's devices got its first connected input
  // port (listened) or lost its last.
  virtual void SourceListened(MIDIEndpointRef source, bool listened) = 0;
  // Data for a destination of one of the backend's devices.
  virtual OSStatus Send(MIDIEndpointRef destination, const MIDIPacketList* list) = 0;
};

struct Object {
  explicit Object(Kind k) : kind(k) {}
  Kind kind;
  MIDIClientRef client = 0;  // the owner of a client's object (0 otherwise)
  std::string name;
  MIDIReadProc read = nullptr;
  void* refCon = nullptr;
  std::map<MIDIEndpointRef, void*> sources;  // input port: connected sources
  MIDIObjectRef parent = 0;                  // an entity's device, a device endpoint's entity
  bool external = false;
  PortBackend* backend = nullptr;  // a device's (null: a test device, a loopback)
  MIDIUniqueID uniqueID = 0;
  std::map<std::string, std::vector<UInt8>> data;  // data properties
};

class Server {
 public:
  Server();
  ~Server();

  std::mutex fMutex;
  std::map<MIDIObjectRef, Object> fObjects;
  std::vector<MIDIObjectRef> fOrder;  // creation order
  PortBackend* fBackend = nullptr;    // the system ports' backend, when started

  // The rest: lock held.
  MIDIObjectRef Add(Object o);
  Object* Find(MIDIObjectRef ref, Kind kind);
  Object* Find(MIDIObjectRef ref);
  bool Exists(MIDIObjectRef ref) const { return fObjects.count(ref) != 0; }
  // The device behind a device endpoint, or null for a virtual one.
  Object* DeviceOf(const Object& endpoint);
  // Queues a copy of the list for the target's read procedure.
  void Enqueue(MIDIObjectRef target, void* conn, const MIDIPacketList* list);
  // Hands what a source received to every input port connected to it.
  void Received(MIDIEndpointRef source, const MIDIPacketList* list);
  // Removes the objects and whatever they own (a client's objects, a
  // device's entities and endpoints), drops what is queued for them, tells
  // the backends what changed and waits for a read procedure of theirs that
  // runs (unless on the MIDI thread). Takes the lock given.
  void Remove(std::unique_lock<std::mutex>& lock, std::set<MIDIObjectRef> gone);
  // Whether any input port is connected to the source.
  bool Listened(MIDIEndpointRef source) const;

 private:
  void Run();

  std::condition_variable fWork, fIdle;
  struct Delivery {
    MIDIObjectRef target;  // destination or input port
    void* connRefCon;
    std::vector<UInt64> list;  // the copied packet list, 8-byte aligned
  };
  std::deque<Delivery> fQueue;
  MIDIObjectRef fNext = 1;
  MIDIObjectRef fRunning = 0;
  bool fStop = false;
  std::thread fThread;  // last: starts once the rest is made
};

Server& TheServer();

// A string of the platform's as UTF-8 ("" for null).
std::string NameOf(CFStringRef name);

}  // namespace vxo::coremidi
