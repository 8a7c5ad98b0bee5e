// Packet lists: packets of one time join, a new time starts a packet, a
// full list refuses and keeps what it had. Endpoints: sends and received
// data reach the read procedures on the MIDI thread in order, disposing
// waits for a running read procedure, and a client takes its objects along.
#include "platform/coremidi/MIDIServices.h"

#include "MIDICollector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each add returns the packet that took the bytes, and that packet goes into the next add as the
// current one. A null result means the list was full.
TEST(MIDIPacketList, AddsJoinsAndRefusesWhenFull) {
  alignas(MIDIPacketList) UInt8 buffer[64];
  auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
  MIDIPacket* p = MIDIPacketListInit(list);
  EXPECT_EQ(list->numPackets, 0u);
  const UInt8 on[3] = {0x90, 0x3C, 0x40};
  p = MIDIPacketListAdd(list, sizeof buffer, p, 5, 3, on);
  ASSERT_NE(p, nullptr);
  // The 2 bytes go behind the first 3, so the packet grows to 5 and the count stays 1.
  p = MIDIPacketListAdd(list, sizeof buffer, p, 5, 2, on + 1);  // same time: same packet
  ASSERT_EQ(list->numPackets, 1u);
  EXPECT_EQ(std::vector<UInt8>(p->data, p->data + p->length), (std::vector<UInt8>{0x90, 0x3C, 0x40, 0x3C, 0x40}));
  // Time 6 differs from 5, so a second packet starts right behind the first.
  MIDIPacket* q = MIDIPacketListAdd(list, sizeof buffer, p, 6, 1, on);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q, MIDIPacketNext(p));
  EXPECT_EQ(list->numPackets, 2u);
  EXPECT_EQ(q->timeStamp, 6u);
  // No room for 40 more bytes in 64.
  EXPECT_EQ(MIDIPacketListAdd(list, sizeof buffer, q, 7, 40, std::vector<UInt8>(40).data()), nullptr);
  // The null result was not stored in q, so q can still show that the last packet kept its single
  // byte.
  EXPECT_EQ(list->numPackets, 2u);
  EXPECT_EQ(q->length, 1u);
}

using miditest::Collector;

// A packet list with its own storage, one packet for each vector given. The packets must fit into
// the 128 bytes, headers included.
struct List {
  alignas(MIDIPacketList) UInt8 buffer[128];
  MIDIPacketList* get() { return reinterpret_cast<MIDIPacketList*>(buffer); }
  explicit List(std::vector<std::vector<UInt8>> packets) {
    MIDIPacket* p = MIDIPacketListInit(get());
    MIDITimeStamp t = 0;
    // The time goes up with each packet (1, 2, 3), because packets of equal time would be joined
    // into one.
    for (auto& bytes : packets) p = MIDIPacketListAdd(get(), sizeof buffer, p, ++t, bytes.size(), bytes.data());
  }
};

// The caller owns the string and must release it.
CFStringRef Name(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8); }

// Ties a client to a scope. The name is made before the constructor's body uses it and is released
// only after the client is gone; tests also use it to name ports and endpoints.
struct Client {
  MIDIClientRef ref = 0;
  CFStringRef name = Name("test");
  Client() { EXPECT_EQ(MIDIClientCreate(name, nullptr, nullptr, &ref), noErr); }
  ~Client() {
    MIDIClientDispose(ref);
    CFRelease(name);
  }
};

// Two lists go out back to back, the first with two packets. The bytes must arrive in sending
// order, on a thread other than the test's.
TEST(MIDIEndpoints, SendsReachTheDestinationOnTheMIDIThreadInOrder) {
  Client c;
  Collector got;
  MIDIEndpointRef dest = 0;
  MIDIPortRef out = 0;
  ASSERT_EQ(MIDIDestinationCreate(c.ref, c.name, &Collector::Read, &got, &dest), noErr);
  ASSERT_EQ(MIDIOutputPortCreate(c.ref, c.name, &out), noErr);
  List a({{0x90, 0x3C, 0x40}, {0xF8}}), b({{0x80, 0x3C, 0}});
  EXPECT_EQ(MIDISend(out, dest, a.get()), noErr);
  EXPECT_EQ(MIDISend(out, dest, b.get()), noErr);
  // All 3 + 1 + 3 bytes are in, so the last read has finished and the fields below can be read
  // without the lock.
  EXPECT_EQ(got.WaitFor(7), (std::vector<UInt8>{0x90, 0x3C, 0x40, 0xF8, 0x80, 0x3C, 0}));
  EXPECT_NE(got.thread, std::this_thread::get_id());
  // One entry for each list, not for each packet; they are null because a destination has no
  // connection to take a reference from.
  EXPECT_EQ(got.connRefs, (std::vector<void*>{nullptr, nullptr}));
  // Found among the destinations by name; wrong kinds are refused.
  bool listed = false;
  for (ItemCount i = 0; i < MIDIGetNumberOfDestinations(); ++i) listed |= MIDIGetDestination(i) == dest;
  EXPECT_TRUE(listed);
  // A live object of the wrong kind: an endpoint used as a port is an invalid port, while a port
  // used as an endpoint is a wrong type and not an unknown one.
  EXPECT_EQ(MIDISend(dest, dest, a.get()), kMIDIInvalidPort);
  EXPECT_EQ(MIDISend(out, out, a.get()), kMIDIWrongEndpointType);
  EXPECT_EQ(MIDIReceived(dest, a.get()), kMIDIWrongEndpointType);
}

TEST(MIDIEndpoints, ReceivedOnASourceReachesTheConnectedPorts) {
  Client c;
  Collector got;
  MIDIEndpointRef src = 0;
  MIDIPortRef in = 0;
  ASSERT_EQ(MIDISourceCreate(c.ref, c.name, &src), noErr);
  ASSERT_EQ(MIDIInputPortCreate(c.ref, c.name, &Collector::Read, &got, &in), noErr);
  List a({{0xB0, 7, 100}}), b({{0xC0, 5}});
  EXPECT_EQ(MIDIReceived(src, a.get()), noErr);  // nobody listens yet
  // Only the address matters: it is the reference that must come back with the data.
  int conn = 0;
  ASSERT_EQ(MIDIPortConnectSource(in, src, &conn), noErr);
  EXPECT_EQ(MIDIReceived(src, b.get()), noErr);
  // Just the second list is here, so the one received before the connection was dropped and not
  // held back.
  EXPECT_EQ(got.WaitFor(2), (std::vector<UInt8>{0xC0, 5}));
  EXPECT_EQ(got.connRefs, (std::vector<void*>{&conn}));
  CFStringRef name = nullptr;
  ASSERT_EQ(MIDIObjectGetName(src, &name), noErr);
  char text[16];
  EXPECT_TRUE(CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8));
  EXPECT_STREQ(text, "test");
  CFRelease(name);
  EXPECT_EQ(MIDIPortDisconnectSource(in, src), noErr);
  // The first call removed the connection, so the second finds none.
  EXPECT_EQ(MIDIPortDisconnectSource(in, src), kMIDIObjectNotFound);
}

// The read procedure writes into an object the test frees as soon as the
// dispose returns: had the dispose not waited, the sanitizer would see it.
TEST(MIDIEndpoints, DisposeWaitsForTheReadProcedureThatRuns) {
  Client c;
  // entered tells the test that the first read is running, and disposing lets that read go on.
  // disposed is set once the dispose has returned, so finishedFirst becomes true only if the read
  // ended before that.
  struct Slow {
    std::atomic<bool> entered{false}, disposing{false}, disposed{false}, finishedFirst{false};
    std::unique_ptr<std::vector<int>> scratch = std::make_unique<std::vector<int>>();
    static void Read(const MIDIPacketList*, void* refCon, void*) {
      auto* s = static_cast<Slow*>(refCon);
      s->entered = true;
      while (!s->disposing) std::this_thread::yield();
      // Many small steps with a yield in each give the dispose time to begin while the read is
      // still writing.
      for (int i = 0; i < 2000; ++i) {
        s->scratch->push_back(i);
        std::this_thread::yield();
      }
      s->finishedFirst = !s->disposed;
    }
  } slow;
  MIDIEndpointRef dest = 0;
  MIDIPortRef out = 0;
  ASSERT_EQ(MIDIDestinationCreate(c.ref, c.name, &Slow::Read, &slow, &dest), noErr);
  ASSERT_EQ(MIDIOutputPortCreate(c.ref, c.name, &out), noErr);
  List a({std::vector<UInt8>{0xFE}});
  ASSERT_EQ(MIDISend(out, dest, a.get()), noErr);
  ASSERT_EQ(MIDISend(out, dest, a.get()), noErr);  // dropped by the dispose
  while (!slow.entered) std::this_thread::yield();
  // Must be set before the dispose: the read spins until it sees this flag, and a dispose that
  // waits for the read would never return.
  slow.disposing = true;
  EXPECT_EQ(MIDIEndpointDispose(dest), noErr);
  slow.disposed = true;
  EXPECT_TRUE(slow.finishedFirst);
  // From here on, a late call of the read procedure would write through a null pointer, so the
  // second list must not be delivered any more.
  slow.scratch.reset();
  EXPECT_EQ(MIDISend(out, dest, a.get()), kMIDIUnknownEndpoint);
  EXPECT_EQ(MIDIEndpointDispose(dest), kMIDIUnknownEndpoint);
}

// A read procedure may dispose its own endpoint; a disposed client takes
// its endpoints and ports along.
TEST(MIDIEndpoints, SelfDisposeAndClientDispose) {
  // The dispose runs inside the read procedure of the endpoint it disposes, so waiting for that
  // read to end would hang. result starts at 1, which is not noErr and means that the read has not
  // run yet.
  struct Self {
    MIDIEndpointRef dest = 0;
    std::atomic<OSStatus> result{1};
    static void Read(const MIDIPacketList*, void* refCon, void*) {
      auto* s = static_cast<Self*>(refCon);
      s->result = MIDIEndpointDispose(s->dest);
    }
  } self;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(nullptr, nullptr, nullptr, &client), noErr);
  MIDIPortRef out = 0;
  MIDIEndpointRef src = 0;
  // The ref is written into self before anything is sent, so the read procedure finds it there.
  ASSERT_EQ(MIDIDestinationCreate(client, nullptr, &Self::Read, &self, &self.dest), noErr);
  ASSERT_EQ(MIDIOutputPortCreate(client, nullptr, &out), noErr);
  ASSERT_EQ(MIDISourceCreate(client, nullptr, &src), noErr);
  List a({std::vector<UInt8>{0xFE}});
  ASSERT_EQ(MIDISend(out, self.dest, a.get()), noErr);
  while (self.result == 1) std::this_thread::yield();
  EXPECT_EQ(self.result, noErr);
  // The destination is already gone; the source and the output port are still there and go with
  // the client.
  EXPECT_EQ(MIDIClientDispose(client), noErr);
  EXPECT_EQ(MIDIReceived(src, a.get()), kMIDIUnknownEndpoint);
  EXPECT_EQ(MIDIPortDispose(out), kMIDIInvalidPort);
  // The client's own ref is dead as well and can make no new objects.
  EXPECT_EQ(MIDISourceCreate(client, nullptr, &src), kMIDIInvalidClient);
}

}  // namespace
