// The system ports on the ALSA sequencer (see MIDISystemPorts.h). Two
// locks: the server's, which guards the objects and every map here, and
// the sequencer handle's own, taken after the server's or alone, never the
// other way round. The reader thread drains the sequencer with only the
// handle's lock held, then delivers with only the server's.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/SystemLog.h"
#include "platform/coremidi/AlsaEvents.h"
#include "platform/coremidi/MIDIServer.h"
#include "platform/coremidi/MIDISystemPorts.h"

namespace vxo::coremidi {
namespace {

// Others read from a source, so it needs both bits: readable, and open to subscriptions.
constexpr unsigned kSourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
// The encoder's buffer: a longer system exclusive leaves in several events.
constexpr size_t kEncoderBytes = 256;
// A full output queue is waited on this long, a few times, before a send
// is given up.
constexpr int kOutputWaitMillis = 20;
constexpr int kOutputAttempts = 5;

// Packs client and port into one map key: client 20, port 1 gives 5121. Users take it apart again
// with >> 8 and & 0xFF, which holds for ports below 256.
int Address(int client, int port) { return client << 8 | port; }

void Log(const std::string& line) { SystemLogWrite(LOG_ERR, line.c_str()); }

struct PortInfo {
  int port;
  std::string name;
  unsigned caps;
};
struct ClientInfo {
  int client;
  std::string name;
  std::vector<PortInfo> ports;
};

// One received event with a copy of its system-exclusive data.
struct Received {
  // For system exclusive the pointer inside this event refers to the library's memory, not to
  // data; Deliver points it at data before use.
  snd_seq_event_t event;
  std::vector<UInt8> data;
};

// Joins the server's objects to sequencer ports in both directions. Ports of other clients appear
// as devices, entities and endpoints, kept up to date by Reconcile; the program's own virtual
// endpoints each get a port of this client. Subscribed device sources arrive at fPort, while
// events for a virtual destination arrive at that destination's own port, which is how Deliver
// tells them apart.
class AlsaPorts final : public PortBackend {
 public:
  bool Open(const char* clientName);
  void Close();
  int ClientNumber() const { return fClient; }

  void VirtualEndpointCreated(MIDIEndpointRef endpoint, bool source, const std::string& name) override;
  void VirtualEndpointDisposed(MIDIEndpointRef endpoint) override;
  void VirtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) override;
  void SourceListened(MIDIEndpointRef source, bool listened) override;
  OSStatus Send(MIDIEndpointRef destination, const MIDIPacketList* list) override;

 private:
  void Read();
  std::vector<ClientInfo> Query();
  // Server lock held for these.
  void Reconcile(std::unique_lock<std::mutex>& lock, const std::vector<ClientInfo>& clients);
  void AddPort(MIDIDeviceRef device, int client, const PortInfo& port);
  void Forget(MIDIEndpointRef endpoint);
  void Deliver(const Received& r);
  // Encodes the list into events, addressed by address, out direct.
  // Handle lock held.
  OSStatus Output(MIDIEndpointRef encoderOf, const MIDIPacketList* list, void (*address)(snd_seq_event_t&, int, int),
                  int a, int b);

  snd_seq_t* fSeq = nullptr;
  std::mutex fSeqLock;
  int fClient = -1;
  int fPort = -1;  // ours: subscriptions arrive here, sends leave from here
  // A pipe that ends the reader: Close writes a byte to [1], and Read polls [0] beside the
  // sequencer's descriptors.
  int fWake[2] = {-1, -1};
  std::thread fReader;
  // Touched by the reader thread alone, so it needs no lock.
  bool fOverrunLogged = false;

  // Server lock held.
  std::map<int, MIDIDeviceRef> fDevices;           // by client number
  std::map<int, MIDIEntityRef> fEntities;          // by address
  // The capabilities seen when the port was added; Reconcile compares them with a new scan to
  // notice a change.
  std::map<int, unsigned> fCaps;                   // by address
  std::map<int, MIDIEndpointRef> fSourceAt;        // device source by address
  std::map<MIDIEndpointRef, int> fAddressOf;       // device endpoint's address
  std::map<MIDIEndpointRef, int> fVirtualPort;     // a client's virtual endpoint's port of ours
  std::map<int, MIDIEndpointRef> fDestinationAt;   // a virtual destination by its port of ours
  // One encoder per endpoint, because it remembers an unfinished message from one packet to the
  // next; sharing one would mix the bytes of different endpoints.
  std::map<MIDIEndpointRef, snd_midi_event_t*> fEncoders;
};

bool AlsaPorts::Open(const char* clientName) {
  // Non-blocking mode is what lets Read drain the input until nothing is left, and lets Output see
  // -EAGAIN when the queue is full, without getting stuck while holding the handle's lock.
  if (snd_seq_open(&fSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
    fSeq = nullptr;
    Log("MIDI: the ALSA sequencer cannot be opened: the machine's MIDI ports are not offered");
    return false;
  }
  snd_seq_set_client_name(fSeq, clientName != nullptr && clientName[0] != '\0' ? clientName : "VXO");
  fClient = snd_seq_client_id(fSeq);
  // Ours only: not offered to others (no export), written to by the
  // sources we subscribe to and by the system's announcements.
  fPort = snd_seq_create_simple_port(fSeq, "VXO listener",
                                     SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                     kPortType);
  // The announcements are subscribed to before the first Query, so a port that appears between the
  // scan and the reader's start still causes a rescan later.
  if (fClient < 0 || fPort < 0 || pipe(fWake) != 0 ||
      snd_seq_connect_from(fSeq, fPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
    Log("MIDI: the ALSA sequencer client cannot be set up: the machine's MIDI ports are not offered");
    Close();
    return false;
  }
  Server& s = TheServer();
  const std::vector<ClientInfo> clients = Query();
  {
    std::unique_lock lock(s.fMutex);
    // Set under the same lock as the loop below, so each virtual endpoint gets its port once:
    // those made earlier from the loop, later ones through CreateIn.
    s.fBackend = this;
    // Virtual endpoints made before the start get their ports now.
    for (MIDIObjectRef r : s.fOrder) {
      const Object& o = s.fObjects.at(r);
      if (o.client != 0 && (o.kind == Kind::kSource || o.kind == Kind::kDestination))
        VirtualEndpointCreated(r, o.kind == Kind::kSource, o.name);
    }
    Reconcile(lock, clients);
  }
  // Started last, when the maps it reads are filled.
  fReader = std::thread([this] { Read(); });
  return true;
}

void AlsaPorts::Close() {
  // The reader must end before the handle is closed. No lock may be held at the join, since the
  // reader may need both to finish its pass. After a failed Open there is no thread to join.
  if (fReader.joinable()) {
    const char byte = 0;
    (void)!write(fWake[1], &byte, 1);
    fReader.join();
  }
  Server& s = TheServer();
  {
    std::unique_lock lock(s.fMutex);
    // Cleared before Remove, so that new calls no longer reach this object. The virtual endpoints
    // themselves stay in the server; their ports go when the handle is closed.
    if (s.fBackend == this) s.fBackend = nullptr;
    std::set<MIDIObjectRef> devices;
    for (const auto& [client, device] : fDevices) devices.insert(device);
    // Takes the entities and endpoints along with the devices, and may release the lock while it
    // waits for a running read procedure.
    if (!devices.empty()) s.Remove(lock, devices);
    for (auto& [endpoint, encoder] : fEncoders) snd_midi_event_free(encoder);
    fDevices.clear();
    fEntities.clear();
    fCaps.clear();
    fSourceAt.clear();
    fAddressOf.clear();
    fVirtualPort.clear();
    fDestinationAt.clear();
    fEncoders.clear();
  }
  std::lock_guard hold(fSeqLock);
  if (fSeq != nullptr) snd_seq_close(fSeq);
  fSeq = nullptr;
  for (int& fd : fWake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  snd_config_update_free_global();
}

// Takes a snapshot of the other clients and their usable ports with only the handle's lock,
// leaving the server free during the scan.
std::vector<ClientInfo> AlsaPorts::Query() {
  std::vector<ClientInfo> clients;
  std::lock_guard hold(fSeqLock);
  snd_seq_client_info_t* client = nullptr;
  snd_seq_port_info_t* port = nullptr;
  snd_seq_client_info_malloc(&client);
  snd_seq_port_info_malloc(&port);
  // The query returns the next number above the one set, so -1 starts before client 0; the ports
  // below start the same way.
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(fSeq, client) >= 0) {
    const int number = snd_seq_client_info_get_client(client);
    // The system's own ports (timer, announcements) and ours are no devices.
    if (number == SND_SEQ_CLIENT_SYSTEM || number == fClient) continue;
    ClientInfo info{number, snd_seq_client_info_get_name(client), {}};
    snd_seq_port_info_set_client(port, number);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(fSeq, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) continue;
      // A direction counts only if both its bits are set: a port that can be read but not
      // subscribed to is no source. Other bits are dropped here, so a change in them does not look
      // like a new port to Reconcile.
      const unsigned kept = ((caps & kSourceCaps) == kSourceCaps ? kSourceCaps : 0) |
                            ((caps & kDestinationCaps) == kDestinationCaps ? kDestinationCaps : 0);
      if (kept != 0) info.ports.push_back({snd_seq_port_info_get_port(port), snd_seq_port_info_get_name(port), kept});
    }
    // Added even when no port was kept; such a client becomes a device without entities.
    clients.push_back(std::move(info));
  }
  snd_seq_port_info_free(port);
  snd_seq_client_info_free(client);
  return clients;
}

// Makes one entity for the port with a source, a destination or both below it. The two endpoints
// of a two-way port share one address, but only the source enters fSourceAt, where incoming events
// are looked up.
void AlsaPorts::AddPort(MIDIDeviceRef device, int client, const PortInfo& port) {
  Server& s = TheServer();
  const int address = Address(client, port.port);
  Object entity{Kind::kEntity};
  entity.name = port.name;
  entity.parent = device;
  const MIDIEntityRef ref = s.Add(std::move(entity));
  fEntities[address] = ref;
  fCaps[address] = port.caps;
  for (Kind kind : {Kind::kSource, Kind::kDestination}) {
    if ((port.caps & (kind == Kind::kSource ? kSourceCaps : kDestinationCaps)) == 0) continue;
    Object endpoint{kind};
    endpoint.name = port.name;
    endpoint.parent = ref;
    const MIDIEndpointRef e = s.Add(std::move(endpoint));
    fAddressOf[e] = address;
    if (kind == Kind::kSource) fSourceAt[address] = e;
  }
}

// Drops what is kept here about an endpoint that is going. Virtual endpoints have no entry in
// fAddressOf but may have an encoder, so the two parts are independent.
void AlsaPorts::Forget(MIDIEndpointRef endpoint) {
  auto a = fAddressOf.find(endpoint);
  if (a != fAddressOf.end()) {
    auto s = fSourceAt.find(a->second);
    // A destination shares its address with the source of the same port, so the entry goes only if
    // it names this endpoint.
    if (s != fSourceAt.end() && s->second == endpoint) fSourceAt.erase(s);
    fAddressOf.erase(a);
  }
  auto e = fEncoders.find(endpoint);
  if (e != fEncoders.end()) {
    snd_midi_event_free(e->second);
    fEncoders.erase(e);
  }
}

// Brings the maps and the server's objects in line with a scan, removals first. A port whose
// capabilities changed is removed and then added again, so it returns with new references, while
// an unchanged port keeps its own.
void AlsaPorts::Reconcile(std::unique_lock<std::mutex>& lock, const std::vector<ClientInfo>& clients) {
  Server& s = TheServer();
  std::set<MIDIObjectRef> gone;
  std::map<int, const ClientInfo*> now;
  for (const ClientInfo& c : clients) now[c.client] = &c;
  // Clients that left, and ports that left or changed their capabilities.
  for (const auto& [client, device] : fDevices)
    if (now.count(client) == 0) gone.insert(device);
  for (const auto& [address, entity] : fEntities) {
    auto c = now.find(address >> 8);
    bool kept = false;
    if (c != now.end())
      for (const PortInfo& p : c->second->ports) kept |= Address(c->first, p.port) == address && p.caps == fCaps[address];
    if (!kept) gone.insert(entity);
  }
  if (!gone.empty()) {
    // The endpoints are found through their parent or grandparent, so this walk has to come before
    // Remove erases the objects.
    for (const auto& [ref, o] : s.fObjects)
      if ((o.kind == Kind::kSource || o.kind == Kind::kDestination) &&
          (gone.count(o.parent) != 0 || (s.Find(o.parent) != nullptr && gone.count(s.Find(o.parent)->parent) != 0)))
        Forget(ref);
    // Devices go first, because the test for entities below asks whether their device is still in
    // the map.
    std::erase_if(fDevices, [&](const auto& d) { return gone.count(d.second) != 0; });
    std::erase_if(fEntities, [&](const auto& e) {
      const bool drop = gone.count(e.second) != 0 || fDevices.count(e.first >> 8) == 0;
      if (drop) fCaps.erase(e.first);
      return drop;
    });
    // Called once the maps are consistent: Remove may release the lock while it waits, and a Send
    // in that time must no longer find the old addresses.
    s.Remove(lock, gone);
  }
  // New clients and ports; renamed clients keep their device.
  for (const ClientInfo& c : clients) {
    auto d = fDevices.find(c.client);
    MIDIDeviceRef device = d != fDevices.end() ? d->second : 0;
    if (device == 0) {
      Object o{Kind::kDevice};
      o.name = c.name;
      o.backend = this;
      device = fDevices[c.client] = s.Add(std::move(o));
    } else if (Object* o = s.Find(device)) {
      o->name = c.name;
    }
    for (const PortInfo& p : c.ports)
      if (fEntities.count(Address(c.client, p.port)) == 0) AddPort(device, c.client, p);
  }
}

// Runs with the server's lock held and takes the handle's after it. If no port can be made, the
// endpoint still works inside the program, as the other methods skip one without an entry in
// fVirtualPort.
void AlsaPorts::VirtualEndpointCreated(MIDIEndpointRef endpoint, bool source, const std::string& name) {
  std::lock_guard hold(fSeqLock);
  if (fSeq == nullptr) return;
  const int port = snd_seq_create_simple_port(fSeq, name.empty() ? "port" : name.c_str(),
                                              source ? kSourceCaps : kDestinationCaps, kPortType);
  if (port < 0) return;
  fVirtualPort[endpoint] = port;
  if (!source) fDestinationAt[port] = endpoint;
}

void AlsaPorts::VirtualEndpointDisposed(MIDIEndpointRef endpoint) {
  auto p = fVirtualPort.find(endpoint);
  if (p == fVirtualPort.end()) return;
  {
    std::lock_guard hold(fSeqLock);
    if (fSeq != nullptr) snd_seq_delete_simple_port(fSeq, p->second);
  }
  // Both erasures need p, so the entry it points to is the last to go.
  fDestinationAt.erase(p->second);
  fVirtualPort.erase(p);
  Forget(endpoint);
}

// Packets are encoded in order, and address writes the route into each finished event. A failed
// event does not stop those after it, but the result then reports the failure.
OSStatus AlsaPorts::Output(MIDIEndpointRef encoderOf, const MIDIPacketList* list,
                           void (*address)(snd_seq_event_t&, int, int), int a, int b) {
  // A reference into the map, so creating the encoder stores it at once. On failure the entry is
  // erased again, leaving no null for Close to free.
  snd_midi_event_t*& encoder = fEncoders[encoderOf];
  if (encoder == nullptr && snd_midi_event_new(kEncoderBytes, &encoder) < 0) {
    encoder = nullptr;
    fEncoders.erase(encoderOf);
    return kMIDIUnknownEndpoint;
  }
  std::lock_guard hold(fSeqLock);
  if (fSeq == nullptr) return kMIDIUnknownEndpoint;
  OSStatus result = noErr;
  const MIDIPacket* p = &list->packet[0];
  for (UInt32 i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
    long at = 0;
    // One packet can hold several messages and one call encodes at most one event, so the loop
    // goes on from the bytes used.
    while (at < p->length) {
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      const long used = snd_midi_event_encode(encoder, p->data + at, p->length - at, &event);
      if (used <= 0) {
        // Drops the rest of this packet and any half-read message, so that the next packet starts
        // afresh.
        snd_midi_event_reset_encode(encoder);
        break;
      }
      at += used;
      // The bytes were taken but complete no event yet; the encoder keeps them for the following
      // call, perhaps for the next packet.
      if (event.type == SND_SEQ_EVENT_NONE) continue;
      address(event, a, b);
      snd_seq_ev_set_direct(&event);
      int err = snd_seq_event_output_direct(fSeq, &event);
      // Five waits of 20 ms bound the delay to about 100 ms for an event. The handle's lock stays
      // held meanwhile, and so does the server's when MIDISend or MIDIReceived led here.
      for (int attempt = 0; err == -EAGAIN && attempt < kOutputAttempts; ++attempt) {
        pollfd fd{};
        if (snd_seq_poll_descriptors(fSeq, &fd, 1, POLLOUT) == 1) poll(&fd, 1, kOutputWaitMillis);
        err = snd_seq_event_output_direct(fSeq, &event);
      }
      if (err < 0) result = kMIDIUnknownEndpoint;
    }
  }
  return result;
}

void AlsaPorts::VirtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) {
  auto p = fVirtualPort.find(source);
  if (p == fVirtualPort.end()) return;
  Output(source, list,
         [](snd_seq_event_t& e, int port, int) {
           snd_seq_ev_set_source(&e, port);
           // Addressed to whoever subscribed to the port, where Send names one destination.
           snd_seq_ev_set_subs(&e);
         },
         p->second, 0);
}

OSStatus AlsaPorts::Send(MIDIEndpointRef destination, const MIDIPacketList* list) {
  auto a = fAddressOf.find(destination);
  if (a == fAddressOf.end()) return kMIDIUnknownEndpoint;
  return Output(destination, list,
                [](snd_seq_event_t& e, int from, int to) {
                  snd_seq_ev_set_source(&e, from);
                  snd_seq_ev_set_dest(&e, to >> 8, to & 0xFF);
                },
                fPort, a->second);
}

// Subscribes to the device's port while some input port is connected to the source. The server
// calls it for the first listener and after the last, so repeated connections do not subscribe
// again.
void AlsaPorts::SourceListened(MIDIEndpointRef source, bool listened) {
  auto a = fAddressOf.find(source);
  if (a == fAddressOf.end()) return;
  std::lock_guard hold(fSeqLock);
  if (fSeq == nullptr) return;
  if (listened)
    snd_seq_connect_from(fSeq, fPort, a->second >> 8, a->second & 0xFF);
  else
    snd_seq_disconnect_from(fSeq, fPort, a->second >> 8, a->second & 0xFF);
}

struct Target {
  Server* server;
  MIDIObjectRef ref;
  bool source;  // a device source's listeners, else a virtual destination
};

// The list lies in the writer's buffer, which is reused after this returns; both ways end in
// Enqueue, which copies it.
void FlushTo(const MIDIPacketList* list, void* refCon) {
  const auto* t = static_cast<const Target*>(refCon);
  if (t->source)
    t->server->Received(t->ref, list);
  else
    t->server->Enqueue(t->ref, nullptr, list);
}

// An event for a port or source that is no longer known is dropped.
void AlsaPorts::Deliver(const Received& r) {
  Server& s = TheServer();
  Target target{&s, 0, false};
  if (r.event.dest.port == fPort) {
    auto src = fSourceAt.find(Address(r.event.source.client, r.event.source.port));
    if (src == fSourceAt.end()) return;
    target = {&s, src->second, true};
  } else {
    auto d = fDestinationAt.find(r.event.dest.port);
    if (d == fDestinationAt.end()) return;
    target.ref = d->second;
  }
  snd_seq_event_t event = r.event;
  // The event was copied while its pointer still led into the library's buffer; from here it leads
  // to the copy in r, which outlives the writer's use of it.
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    event.data.ext.len = unsigned(r.data.size());
    event.data.ext.ptr = const_cast<UInt8*>(r.data.data());
  }
  alsa::PacketListWriter writer(FlushTo, &target);
  // Stamped with the time of delivery; the event's own sequencer time is not used.
  alsa::AppendEvent(event, vxo::clock::Now(), writer);
  writer.Finish();
}

// The reader thread's loop: sleep in poll, drain the input into local copies, deliver them, then
// rescan if the ports changed. The handle's lock is released before the server's is taken, as the
// reverse nesting is the one used elsewhere.
void AlsaPorts::Read() {
  std::vector<pollfd> fds;
  {
    std::lock_guard hold(fSeqLock);
    const int n = snd_seq_poll_descriptors_count(fSeq, POLLIN);
    fds.resize(size_t(n > 0 ? n : 0));
    if (n > 0) snd_seq_poll_descriptors(fSeq, fds.data(), unsigned(n), POLLIN);
  }
  // Added last, so that fds.back() is the wake pipe however many descriptors the sequencer has.
  fds.push_back({fWake[0], POLLIN, 0});
  for (;;) {
    if (poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR) return;
    // The wake byte is looked at before the input, so events still waiting at Close are not
    // delivered.
    if (fds.back().revents != 0) return;
    std::vector<Received> events;
    bool rescan = false;
    {
      std::lock_guard hold(fSeqLock);
      for (;;) {
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(fSeq, &event);
        if (result == -ENOSPC) {
          if (!fOverrunLogged) Log("MIDI: the ALSA sequencer's input overran; events were lost");
          fOverrunLogged = true;
          // An overrun is reported once and does not end the drain: the events still queued behind
          // it are read.
          continue;
        }
        if (result < 0 || event == nullptr) break;
        if (event->source.client == SND_SEQ_CLIENT_SYSTEM && event->source.port == SND_SEQ_PORT_SYSTEM_ANNOUNCE) {
          // However many announcements one drain holds, they cause a single rescan after it.
          rescan = true;
          continue;
        }
        // Copied at once, because the library may reuse the event's memory at the next input call.
        Received r{*event, {}};
        if (event->type == SND_SEQ_EVENT_SYSEX &&
            (event->flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE &&
            event->data.ext.ptr != nullptr) {
          const auto* data = static_cast<const UInt8*>(event->data.ext.ptr);
          r.data.assign(data, data + event->data.ext.len);
        }
        events.push_back(std::move(r));
      }
    }
    Server& s = TheServer();
    if (!events.empty()) {
      // Delivered before the rescan, so events from a port that has just left still find its
      // source.
      std::lock_guard lock(s.fMutex);
      for (const Received& r : events) Deliver(r);
    }
    if (rescan) {
      const std::vector<ClientInfo> clients = Query();
      std::unique_lock lock(s.fMutex);
      Reconcile(lock, clients);
    }
  }
}

// Guards gPorts and keeps starting and stopping from overlapping.
std::mutex gStartLock;
AlsaPorts* gPorts = nullptr;

}  // namespace

// True if the ports run, also when an earlier call started them. False leaves the in-process
// server usable without system ports, as when VXO_MIDI is "none".
bool StartSystemMIDI(const char* clientName) {
  std::lock_guard hold(gStartLock);
  if (gPorts != nullptr) return true;
  const char* mode = std::getenv("VXO_MIDI");
  if (mode != nullptr && std::strcmp(mode, "none") == 0) return false;
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
    Log("MIDI: no ALSA sequencer (/dev/snd/seq): only the program's own MIDI ports exist");
    return false;
  }
  TheServer();  // made first, so that it outlives the ports at exit
  auto* ports = new AlsaPorts;
  if (!ports->Open(clientName)) {
    delete ports;
    return false;
  }
  gPorts = ports;
  // The static makes the registration happen once, however often the ports are stopped and
  // started. Exit handlers run in reverse order, so this one runs before the server made above is
  // destroyed.
  static const bool registered = [] { return std::atexit(StopSystemMIDI) == 0; }();
  (void)registered;
  return true;
}

void StopSystemMIDI() {
  std::lock_guard hold(gStartLock);
  // Makes a second call harmless, such as the one at exit after an explicit stop.
  if (gPorts == nullptr) return;
  gPorts->Close();
  delete gPorts;
  gPorts = nullptr;
}

// The sequencer's number for this client, or -1 while the ports are not running.
int SystemMIDIClientNumber() {
  std::lock_guard hold(gStartLock);
  return gPorts != nullptr ? gPorts->ClientNumber() : -1;
}

}  // namespace vxo::coremidi
