/*
 * Exercises the Apple Event Manager from single descriptors up to events that cross a Unix socket.
 * Descriptor tests work in memory; dispatch tests send to this process or post a launch event;
 * transport tests listen under a signature and are reached by a second thread, the command-line
 * tool or bare sockets. Where a sender waits on the listening program, it runs off the main thread
 * while the main thread pumps events, since the handlers run from that loop. The transport tests
 * that open the listener share one private runtime directory through XDG_RUNTIME_DIR, and handlers
 * are process-wide, so each test takes down what it installed.
 */
#include "platform/carbon/AppleEvents.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/carbon/AETransport.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// The value starts zeroed, so a failed read gives 0. Pass err wherever 0 could also be a real
// answer.
template <class T>
T ParamOf(const AppleEvent* e, AEKeyword key, DescType type, OSErr* err = nullptr) {
  T v{};
  OSErr e2 = AEGetParamPtr(e, key, type, nullptr, &v, sizeof v, nullptr);
  if (err != nullptr) *err = e2;
  return v;
}

// Sizes the string from the descriptor first, then copies exactly that many bytes; no terminator
// is expected in the data.
std::string TextOf(const AEDesc& d) {
  std::string s(size_t(AEGetDescDataSize(&d)), '\0');
  AEGetDescData(&d, s.data(), Size(s.size()));
  return s;
}

// A private runtime directory per test program, so that sockets of
// parallel test runs do not meet.
struct RuntimeDir {
  std::string path;
  RuntimeDir() {
    // mkdtemp writes the chosen name into this array, so it must be writable, not a string
    // literal. The directory it makes is open to its owner only, which the transport insists on.
    char templ[] = "/tmp/vxoae-XXXXXX";
    path = mkdtemp(templ);
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeDir() {
    vxo::test::RemoveTree(path);
  }
};
// Made on the first call and removed at exit. A test must call this before it listens or connects,
// because making the directory is also what sets XDG_RUNTIME_DIR.
RuntimeDir& Dir() {
  static RuntimeDir dir;
  return dir;
}

// One pass of an application's event loop, as the console runs it.
void Pump(int passes) {
  // Each pass waits at most one tick (1/60 s) and runs the handler on the calling thread.
  EventRecord r;
  for (int i = 0; i < passes; ++i)
    if (WaitNextEvent(everyEvent, &r, 1, nullptr) && r.what == kHighLevelEvent) AEProcessAppleEvent(&r);
}

// Tests the condition before each pass, so nothing is pumped once it holds. The steady clock keeps
// the limit true when the system time is changed. Returns false on running out of time, leaving
// the caller to report it.
template <class Pred>
bool PumpUntil(Pred done, std::chrono::seconds limit = vxo::test::kPatience) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(1);
  }
  return true;
}

// Echo handler: answers the direct object back and notes what it saw.
struct Seen {
  // Raised last in Echo, after the other fields are filled in. It is atomic; the plain fields are
  // not, so read them on the thread that pumps.
  std::atomic<int> calls{0};
  SInt32 senderPid = 0;
  std::string text;
};
// The refcon carries the address of the test's Seen, which therefore has to outlive the installed
// handler.
OSErr Echo(const AppleEvent* event, AppleEvent* reply, long refcon) {
  auto* seen = reinterpret_cast<Seen*>(refcon);
  AEDesc direct;
  if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) == noErr) {
    seen->text = TextOf(direct);
    // A null reply descriptor means there is no reply to fill in, so the parameter is put only
    // into a real one.
    if (reply->descriptorType != typeNull) AEPutParamDesc(reply, keyDirectObject, &direct);
    AEDisposeDesc(&direct);
  }
  // Starts from 9 so that a failed read leaves a value the comparison with getpid() will show up.
  // The second word of the serial number carries the sender's pid.
  UInt32 psn[2] = {9, 9};
  AEGetAttributePtr(event, keyAddressAttr, typeProcessSerialNumber, nullptr, psn, sizeof psn, nullptr);
  seen->senderPid = SInt32(psn[1]);
  seen->calls++;
  return noErr;
}
// The result does not come back from AESend: it travels in the reply as keyErrorNumber, while the
// send itself reports noErr.
OSErr Fails(const AppleEvent*, AppleEvent*, long) { return -42; }

// Addresses the program listening under a signature. The target descriptor can be disposed at once
// because the event keeps its own copy; the caller disposes the event.
AppleEvent EventTo(OSType signature, AEEventClass c, AEEventID id) {
  AEAddressDesc target;
  AECreateDesc(typeApplSignature, &signature, 4, &target);
  AppleEvent e;
  AECreateAppleEvent(c, id, &target, kAutoGenerateReturnID, kAnyTransactionID, &e);
  AEDisposeDesc(&target);
  return e;
}

// The serial number {0, kCurrentProcess} names the calling process, so the event needs neither a
// listener nor a runtime directory.
AppleEvent EventToSelf(AEEventClass c, AEEventID id) {
  UInt32 psn[2] = {0, kCurrentProcess};
  AEAddressDesc target;
  AECreateDesc(typeProcessSerialNumber, psn, sizeof psn, &target);
  AppleEvent e;
  AECreateAppleEvent(c, id, &target, kAutoGenerateReturnID, kAnyTransactionID, &e);
  AEDisposeDesc(&target);
  return e;
}

// Builds the message without the Apple Event Manager, as a separate peer would have it. Class and
// ID are copied as they lie in memory, in the host's byte order.
vxo::ae::wire::Message WireEvent(UInt32 c, UInt32 id, const std::string& text) {
  using namespace vxo::ae::wire;
  auto scalar = [](DescType t, const void* p, size_t n) {
    Node node;
    node.type = t;
    node.bytes.assign(static_cast<const UInt8*>(p), static_cast<const UInt8*>(p) + n);
    return node;
  };
  Message m;
  m.wantsReply = true;
  m.event.type = typeAppleEvent;
  m.event.attrs.push_back(Item{keyEventClassAttr, scalar(typeType, &c, 4), false});
  m.event.attrs.push_back(Item{keyEventIDAttr, scalar(typeType, &id, 4), false});
  m.event.items.push_back(Item{keyDirectObject, scalar(typeUTF8Text, text.data(), text.size()), false});
  return m;
}

}  // namespace

TEST(AEDescriptors, ListsAndCoercions) {
  AEDescList list;
  ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
  SInt32 seven = 7, minus = -3;
  double half = 0.5, two = 2.0;
  // Index 0 appends. After the five puts that succeed the items are 7, -3, 0.5, 2.0 and "abc", in
  // the order the table below refers to by number.
  EXPECT_EQ(AEPutPtr(&list, 0, typeSInt32, &seven, 4), noErr);
  EXPECT_EQ(AEPutPtr(&list, 2, typeSInt32, &minus, 4), noErr);  // count + 1 appends
  EXPECT_EQ(AEPutPtr(&list, 0, typeIEEE64BitFloatingPoint, &half, 8), noErr);
  EXPECT_EQ(AEPutPtr(&list, 0, typeIEEE64BitFloatingPoint, &two, 8), noErr);
  EXPECT_EQ(AEPutPtr(&list, 0, typeUTF8Text, "abc", 3), noErr);
  // With five items the highest index that can be put is 6. The refused put must leave the list as
  // it was, which the count confirms.
  EXPECT_EQ(AEPutPtr(&list, 9, typeSInt32, &seven, 4), errAEIllegalIndex);
  long count = 0;
  AECountItems(&list, &count);
  EXPECT_EQ(count, 5);

  // A number converts only when its value survives: 7 fits each numeric type asked for, -3 has no
  // unsigned form, and 0.5 would lose its fraction. Indexes run from 1 to 5, so 0 and 6 are both
  // out of range.
  const struct {
    long index;
    DescType desired;
    OSErr result;
    Size size;
  } cases[] = {
      {1, typeUInt32, noErr, 4},           {1, typeSInt16, noErr, 2},
      {1, typeIEEE32BitFloatingPoint, noErr, 4},
      {2, typeUInt32, errAECoercionFail, 0},  // negative
      {3, typeSInt32, errAECoercionFail, 0},  // 0.5 is no integer
      {4, typeSInt32, noErr, 4},              // 2.0 is
      {5, typeChar, noErr, 3},             {5, typeSInt32, errAECoercionFail, 0},
      {5, typeAEList, errAECoercionFail, 0},  // a list cannot be read as bytes
      {0, typeSInt32, errAEIllegalIndex, 0}, {6, typeSInt32, errAEIllegalIndex, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    UInt8 buffer[8];
    Size size = 0;
    DescType type = 0;
    // The type that comes back is the one asked for, not the one stored, and the size is that of
    // the converted data: 2 for item 1 read as typeSInt16.
    EXPECT_EQ(AEGetNthPtr(&list, c.index, c.desired, nullptr, &type, buffer, sizeof buffer, &size), c.result);
    if (c.result == noErr) {
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(type, c.desired);
    }
  }
  // A single descriptor asked for as a list is a list of one.
  AEDesc one, asList;
  AECreateDesc(typeSInt32, &seven, 4, &one);
  ASSERT_EQ(AECoerceDesc(&one, typeAEList, &asList), noErr);
  AECountItems(&asList, &count);
  EXPECT_EQ(count, 1);
  AEDesc dup;
  AEDuplicateDesc(&list, &dup);
  // Deleting from the original after the copy was made shows that the two share no items: the
  // duplicate still counts five.
  AEDeleteItem(&list, 1);
  AECountItems(&dup, &count);
  EXPECT_EQ(count, 5);  // the duplicate is a deep copy
  for (AEDesc* d : {&list, &one, &asList, &dup}) AEDisposeDesc(d);
  // Disposing also resets the descriptor to typeNull.
  EXPECT_EQ(list.descriptorType, typeNull);
  // A list cannot be made from raw bytes; AECreateList is the way to get one.
  EXPECT_EQ(AECreateDesc(typeAEList, "x", 1, &one), errAEWrongDataType);
}

TEST(AEDescriptors, ParametersAttributesAndTheMissedKeyword) {
  AppleEvent e = EventToSelf('tEST', 'prm1');
  SInt32 n = 5;
  AEPutParamPtr(&e, keyDirectObject, typeUTF8Text, "doc", 3);
  AEPutParamPtr(&e, 'SSEL', typeSInt32, &n, 4);

  Size size = 0;
  DescType type = 0;
  EXPECT_EQ(AESizeOfParam(&e, 'SSEL', &type, &size), noErr);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(type, typeSInt32);
  OSErr err;
  // This read also counts as fetching 'SSEL', which leaves the direct object as the only parameter
  // not yet read.
  EXPECT_EQ(ParamOf<UInt32>(&e, 'SSEL', typeUInt32, &err), 5u);
  EXPECT_EQ(err, noErr);
  ParamOf<SInt32>(&e, 'none', typeSInt32, &err);
  EXPECT_EQ(err, errAEDescNotFound);

  // '----' has not been read yet.
  AEKeyword missed = 0;
  // The attribute is worked out from what has been read so far, so the order matters here: asking
  // after the direct object was fetched finds nothing, as the second query below shows.
  EXPECT_EQ(AEGetAttributePtr(&e, keyMissedKeywordAttr, typeWildCard, nullptr, &missed, 4, nullptr), noErr);
  EXPECT_EQ(missed, keyDirectObject);
  AEDesc direct;
  EXPECT_EQ(AEGetParamDesc(&e, keyDirectObject, typeChar, &direct), noErr);
  EXPECT_EQ(TextOf(direct), "doc");
  AEDisposeDesc(&direct);
  EXPECT_EQ(AEGetAttributePtr(&e, keyMissedKeywordAttr, typeWildCard, nullptr, &missed, 4, nullptr),
            errAEDescNotFound);

  AEEventClass c = 0;
  AEEventID id = 0;
  EXPECT_EQ(AEGetAttributePtr(&e, keyEventClassAttr, typeType, nullptr, &c, 4, nullptr), noErr);
  EXPECT_EQ(AEGetAttributePtr(&e, keyEventIDAttr, typeType, nullptr, &id, 4, nullptr), noErr);
  EXPECT_EQ(c, 'tEST');
  EXPECT_EQ(id, 'prm1');
  AEDesc notAnEvent;
  AECreateList(nullptr, 0, false, &notAnEvent);
  // Parameters go into events only; a plain list is refused even though it can hold items.
  EXPECT_EQ(AEPutParamPtr(&notAnEvent, 'x   ', typeSInt32, &n, 4), errAEWrongDataType);
  AEDisposeDesc(&notAnEvent);
  AEDisposeDesc(&e);
}

TEST(AEDispatch, EventsToThisProcessReachTheirHandlersWithReplies) {
  Seen seen;
  // The refcon is a pointer to a local, so the handler has to be removed before this test returns.
  AEInstallEventHandler('tEST', 'echo', NewAEEventHandlerUPP(Echo), reinterpret_cast<long>(&seen), false);
  AEInstallEventHandler('tEST', 'fail', Fails, 0, false);

  AppleEvent e = EventToSelf('tEST', 'echo'), reply;
  AEPutParamPtr(&e, keyDirectObject, typeUTF8Text, "hi", 2);
  // Nothing pumps events here: an event sent to this process is dispatched within AESend, and the
  // reply is ready when it returns.
  ASSERT_EQ(AESend(&e, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
  AEDesc answer;
  ASSERT_EQ(AEGetParamDesc(&reply, keyDirectObject, typeUTF8Text, &answer), noErr);
  EXPECT_EQ(TextOf(answer), "hi");
  EXPECT_EQ(seen.senderPid, getpid());
  AEDisposeDesc(&answer);
  OSErr err;
  // A handler that succeeds leaves no error number in the reply, so the keyword being absent is
  // what success looks like.
  ParamOf<SInt32>(&reply, keyErrorNumber, typeSInt32, &err);
  EXPECT_EQ(err, errAEDescNotFound);  // no error reported
  AEDisposeDesc(&reply);
  AEDisposeDesc(&e);

  // One event whose handler fails and one with no handler at all. Both sends succeed, and the
  // reason is found in the reply's error number.
  const struct {
    AEEventID id;
    SInt32 errn;
  } cases[] = {{'fail', -42}, {'nohd', errAEEventNotHandled}};
  for (const auto& c : cases) {
    e = EventToSelf('tEST', c.id);
    ASSERT_EQ(AESend(&e, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
    EXPECT_EQ(ParamOf<SInt32>(&reply, keyErrorNumber, typeSInt32), c.errn);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&e);
  }
  e = EventToSelf('tEST', 'echo');
  // Of the reply modes, kAEQueueReply is refused outright and not treated as kAEWaitReply.
  EXPECT_EQ(AESend(&e, &reply, kAEQueueReply, kAENormalPriority, 60, nullptr, nullptr), errAEUnknownSendMode);
  AEDisposeDesc(&e);
  // Removal has to name the handler that is installed. The mismatch leaves Echo in place, so the
  // next line can still remove it, by its plain name although it was installed through
  // NewAEEventHandlerUPP.
  EXPECT_EQ(AERemoveEventHandler('tEST', 'echo', Fails, false), errAEHandlerNotFound);
  EXPECT_EQ(AERemoveEventHandler('tEST', 'echo', Echo, false), noErr);
  EXPECT_EQ(AERemoveEventHandler('tEST', 'fail', Fails, false), noErr);
}

TEST(AEDispatch, LaunchEventReachesTheFirstWait) {
  // Static, so that lambdas without captures can reach them; only such lambdas convert to the
  // plain function pointer a handler must be.
  static Seen seen;
  static std::string files;
  AEInstallEventHandler(
      kCoreEventClass, kAEOpenDocuments,
      [](const AppleEvent* e, AppleEvent*, long) -> OSErr {
        AEDescList list;
        OSErr err = AEGetParamDesc(e, keyDirectObject, typeAEList, &list);
        if (err != noErr) return err;
        long n = 0;
        AECountItems(&list, &n);
        for (long i = 1; i <= n; ++i) {
          char path[256];
          Size size = 0;
          AEGetNthPtr(&list, i, typeUTF8Text, nullptr, nullptr, path, sizeof path, &size);
          // The data has no terminator, so the returned size sets the length. The semicolon marks
          // where each path ends in the comparison below.
          files += std::string(path, size_t(size)) + ";";
        }
        AEDisposeDesc(&list);
        seen.calls++;
        return noErr;
      },
      0, false);
  AEInstallEventHandler(
      kCoreEventClass, kAEOpenApplication,
      [](const AppleEvent*, AppleEvent*, long) -> OSErr {
        // Adds 10 where the other handler adds 1, so the total tells which of them ran: 11 is one
        // of each.
        seen.calls += 10;
        return noErr;
      },
      0, false);
  const char* argv[] = {"vxoconsole", "/abs/a.cnsl", "rel.cnsl"};
  // The first argument, the program's name, is skipped; the rest become the documents, with a
  // relative path completed from the current directory.
  ASSERT_EQ(vxo::ae::PostLaunchEvent(3, argv), noErr);
  EventRecord r;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  EXPECT_EQ(r.what, kHighLevelEvent);
  EXPECT_EQ(r.message, kCoreEventClass);
  // The event record has no field for an event ID, so it sits in the point: the upper half in v,
  // the lower in h. 'odoc' is 0x6F646F63, hence v 0x6F64 and h 0x6F63. The casts to UInt16 keep a
  // negative half from spreading its sign into the other one.
  EXPECT_EQ((UInt32(UInt16(r.where.v)) << 16) | UInt16(r.where.h), kAEOpenDocuments);
  EXPECT_EQ(AEProcessAppleEvent(&r), noErr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(files, "/abs/a.cnsl;" + std::string(cwd) + "/rel.cnsl;");
  // A record stands for one delivery. Using it again finds no event and does not run the handler a
  // second time.
  EXPECT_EQ(AEProcessAppleEvent(&r), errAEEventNotHandled);  // already processed

  // With only the program's name there is nothing to open, so the open-application event is posted
  // instead.
  vxo::ae::PostLaunchEvent(1, argv);
  Pump(1);
  EXPECT_EQ(seen.calls.load(), 11);
  // The handlers are unnamed lambdas, so null is passed to remove whichever handler is installed
  // for the event.
  AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments, nullptr, false);
  AERemoveEventHandler(kCoreEventClass, kAEOpenApplication, nullptr, false);
}

TEST(AETransport, EventsRoundTripBetweenTwoEndpoints) {
  Dir();
  Seen seen;
  AEInstallEventHandler('tEST', 'echo', Echo, reinterpret_cast<long>(&seen), false);
  AEInstallEventHandler('tEST', 'fail', Fails, 0, false);
  ASSERT_EQ(vxo::ae::ListenAs('tstA'), noErr);
  EXPECT_EQ(vxo::ae::ListeningSignature(), OSType('tstA'));

  // The sending end runs on its own thread, as another program would.
  std::atomic<bool> done{false};
  // Preset to -1, so a send that was never reached cannot pass for noErr.
  OSErr sendErr = -1, failErr = -1, missing = -1;
  std::string echoed;
  SInt32 failErrn = 0;
  OSErr socketErr = -1;
  vxo::ae::wire::Message wireReply;
  // These variables are plain and written by the thread; the main thread reads them only after
  // join. Until then it looks at the atomic flag alone.
  std::thread sender([&] {
    AppleEvent e = EventTo('tstA', 'tEST', 'echo'), reply;
    std::string big(200000, 'x');  // larger than one socket buffer
    AEPutParamPtr(&e, keyDirectObject, typeUTF8Text, big.data(), Size(big.size()));
    // AESend counts its timeout in ticks of 1/60 s: 600 is ten seconds.
    sendErr = AESend(&e, &reply, kAEWaitReply, kAENormalPriority, 600, nullptr, nullptr);
    AEDesc d;
    if (AEGetParamDesc(&reply, keyDirectObject, typeUTF8Text, &d) == noErr) echoed = TextOf(d);
    AEDisposeDesc(&d);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&e);

    e = EventTo('tstA', 'tEST', 'fail');
    failErr = AESend(&e, &reply, kAEWaitReply, kAENormalPriority, 600, nullptr, nullptr);
    failErrn = ParamOf<SInt32>(&reply, keyErrorNumber, typeSInt32);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&e);

    e = EventTo('nOne', 'tEST', 'echo');
    // No program listens as 'nOne', so the send fails itself and does not report through a reply.
    missing = AESend(&e, &reply, kAEWaitReply, kAENormalPriority, 60, nullptr, nullptr);
    AEDisposeDesc(&e);

    // The same over the socket, as another process sends it.
    socketErr = vxo::ae::transport::SendMessage(vxo::ae::transport::SocketNameForSignature('tstA'),
                                                WireEvent('tEST', 'echo', "wire"), 10 * 1000000000ull, &wireReply);
    done = true;
  });
  // This loop is what answers the sender: its events are handled here, on the main thread.
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  sender.join();
  EXPECT_EQ(sendErr, noErr);
  EXPECT_EQ(echoed.size(), 200000u);
  EXPECT_EQ(seen.senderPid, getpid());  // from the socket's credentials
  EXPECT_EQ(failErr, noErr);
  EXPECT_EQ(failErrn, -42);
  EXPECT_EQ(missing, procNotFound);
  EXPECT_EQ(socketErr, noErr);
  EXPECT_EQ(wireReply.kind, vxo::ae::wire::kKindReply);
  // The direct object alone, with no error number beside it, since Echo returned noErr.
  ASSERT_EQ(wireReply.event.items.size(), 1u);
  EXPECT_EQ(wireReply.event.items[0].key, keyDirectObject);
  EXPECT_EQ(std::string(wireReply.event.items[0].node.bytes.begin(), wireReply.event.items[0].node.bytes.end()),
            "wire");

  // Nobody serves the queue: senders give up after their timeouts.
  AppleEvent e = EventTo('tstA', 'tEST', 'echo'), reply;
  auto begin = std::chrono::steady_clock::now();
  OSErr timeoutErr = noErr, socketTimeout = noErr;
  // The main thread goes straight to join and pumps nothing, so neither event can be answered.
  // Both limits are a quarter of a second: 15 ticks for AESend, 250000000 ns for the transport.
  std::thread impatient([&] {
    timeoutErr = AESend(&e, &reply, kAEWaitReply, kAENormalPriority, 15, nullptr, nullptr);
    socketTimeout = vxo::ae::transport::SendMessage(vxo::ae::transport::SocketNameForSignature('tstA'),
                                                    WireEvent('tEST', 'echo', "late"), 250000000ull, &wireReply);
  });
  impatient.join();
  EXPECT_EQ(timeoutErr, errAETimeout);
  EXPECT_EQ(socketTimeout, errAETimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, vxo::test::kPatience);  // gave up, did not hang
  AEDisposeDesc(&e);
  Pump(4);  // the late events are served; their replies find the senders gone

  // Stop listening and remove the handlers before returning: Echo holds a pointer to the local
  // Seen.
  vxo::ae::StopListening();
  AERemoveEventHandler('tEST', 'echo', Echo, false);
  AERemoveEventHandler('tEST', 'fail', Fails, false);
}

TEST(AETransport, TheCommandLineToolDrivesAListeningProgram) {
  char exe[4096];
  // readlink adds no terminator, so one byte of the buffer is kept free and the end is marked by
  // hand.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  // Looks for the tool beside the test binary: /build/test gives /build/vxo-ae.
  std::string tool = std::string(exe).substr(0, std::string(exe).rfind('/')) + "/vxo-ae";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "vxo-ae not built";
  Dir();
  static std::string opened;
  AEInstallEventHandler(
      kCoreEventClass, kAEOpenDocuments,
      [](const AppleEvent* e, AppleEvent* reply, long) -> OSErr {
        AEDescList list;
        if (AEGetParamDesc(e, keyDirectObject, typeAEList, &list) != noErr) return errAEParamMissed;
        long count = 0;
        AECountItems(&list, &count);
        AEDesc item;
        AEGetNthDesc(&list, 1, typeUTF8Text, nullptr, &item);
        opened = TextOf(item);
        // The count goes back as the direct object, which the tool prints below its "ok". With
        // only the first path noted, this number is what shows that both documents arrived.
        AEPutParamPtr(reply, keyDirectObject, typeSInt32, &count, 4);
        AEDisposeDesc(&item);
        AEDisposeDesc(&list);
        return noErr;
      },
      0, false);
  ASSERT_EQ(vxo::ae::ListenAs('tstB'), noErr);

  // The tool's exit status tells the cases apart: 0 for a handled event, 1 for an error number in
  // the reply (-1708 when no handler is installed, as for pdoc), 2 for arguments it cannot use,
  // such as a class of five characters, and 3 when no program listens under the signature.
  struct Run {
    std::string args;
    int expectedStatus;
    std::string expectedOutput;
    int status;
    std::string output;
  } runs[] = {
      {"tstB aevt odoc /x/one.cnsl /x/two.cnsl", 0, "ok\n2\n", -1, ""},
      {"tstB aevt pdoc", 1, "error -1708\n", -1, ""},
      {"tstB aevtx odoc", 2, "", -1, ""},
      {"nOne aevt odoc", 3, "", -1, ""},
  };
  for (auto& run : runs) {
    std::atomic<bool> finished{false};
    // Runs the tool off the main thread, because the tool waits for a reply that only the pumping
    // below can produce. It finds the listener through the XDG_RUNTIME_DIR it inherits.
    std::thread child([&] {
      FILE* p = popen((tool + " " + run.args + " 2>/dev/null").c_str(), "r");
      std::string out;
      char buf[256];
      size_t got;
      while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
      // Called once the output has been read to its end. It gives a wait status, from which the
      // exit code has to be extracted; death by a signal is recorded as -1.
      int status = pclose(p);
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.output = out;
      finished = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    child.join();
    EXPECT_EQ(run.status, run.expectedStatus) << run.args;
    EXPECT_EQ(run.output, run.expectedOutput) << run.args;
  }
  EXPECT_EQ(opened, "/x/one.cnsl");
  vxo::ae::StopListening();
  AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments, nullptr, false);
}

TEST(AETransport, PeersOfAnotherUserAreRefused) {
  // The two user IDs must be equal. There is no exception for root: 0 against 1000 is refused as
  // well.
  EXPECT_TRUE(vxo::ae::transport::PeerUidAllowed(1000, 1000));
  EXPECT_FALSE(vxo::ae::transport::PeerUidAllowed(0, 1000));
  EXPECT_FALSE(vxo::ae::transport::PeerUidAllowed(1001, 1000));

  int pair[2];
  // Both ends belong to this process, so the peer must pass and its pid must be our own.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  pid_t pid = 0;
  EXPECT_TRUE(vxo::ae::transport::PeerAllowed(pair[0], &pid));
  EXPECT_EQ(pid, getpid());
  close(pair[0]);
  close(pair[1]);

  if (geteuid() != 0) GTEST_SKIP() << "a peer of another uid needs root to make";
  // A listening socket in a folder others may enter, reached by a child
  // that has become another user before it connects.
  char templ[] = "/tmp/vxoae-open-XXXXXX";
  std::string dir = mkdtemp(templ);
  // mkdtemp leaves the folder closed to others. The child must be able to enter it and, by the
  // socket's own mode, to connect, so that the uid check is what refuses it and not the file
  // system.
  chmod(dir.c_str(), 0755);
  std::string path = dir + "/s.sock";
  int lfd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  chmod(path.c_str(), 0777);
  // Listening starts before the fork, so the child's connection is queued even if accept has not
  // been called yet.
  listen(lfd, 1);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the uid is no longer root, the process may not change its gid.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // _exit skips the destructors of static objects. A normal exit in the child could remove the
    // runtime directory the parent still uses.
    _exit(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : 1);
  }
  int fd = accept(lfd, nullptr, nullptr);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GE(fd, 0);
  // The child has exited by now; the credentials are those the kernel recorded when it connected.
  EXPECT_FALSE(vxo::ae::transport::PeerAllowed(fd, &pid));
  close(fd);
  close(lfd);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(AETransport, RuntimeDirectoryMustBePrivateAndNamesCannotEscapeIt) {
  Dir();
  char templ[] = "/tmp/vxoae-shared-XXXXXX";
  std::string shared = mkdtemp(templ);
  // Mode 0755 lets other users look inside, which is enough for the directory to be refused, both
  // when asked for and when listening.
  chmod(shared.c_str(), 0755);
  setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
  std::string got;
  EXPECT_EQ(vxo::ae::transport::RuntimeDirectory(&got), connectionInvalid);
  EXPECT_EQ(vxo::ae::ListenAs('tstC'), connectionInvalid);
  // Has to be put back by hand: Dir() sets the variable only once, and later tests rely on it.
  setenv("XDG_RUNTIME_DIR", Dir().path.c_str(), 1);
  rmdir(shared.c_str());
  EXPECT_EQ(vxo::ae::transport::RuntimeDirectory(&got), noErr);
  EXPECT_EQ(got, Dir().path);

  EXPECT_EQ(vxo::ae::transport::SocketNameForSignature('vCon'), "vxo-ae-vCon.sock");
  // Characters that could act in a path are written as percent codes: each dot becomes %2E and the
  // slash %2F, so the result stays a single file name. Spaces become %20.
  EXPECT_EQ(vxo::ae::transport::SocketNameForSignature('../x'), "vxo-ae-%2E%2E%2Fx.sock");
  EXPECT_EQ(vxo::ae::transport::SocketNameForSignature('ok  '), "vxo-ae-ok%20%20.sock");
}

namespace {
// A bare connection that sends nothing by itself, for peers that misbehave. Gives -1 when nobody
// accepts; otherwise the caller closes the descriptor.
int ConnectTo(OSType signature) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = Dir().path + "/" + vxo::ae::transport::SocketNameForSignature(signature);
  std::strcpy(addr.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the listener has closed fd (reads end of file or a reset).
bool ClosedByListener(int fd, int waitMs) {
  // A timeout counts as still open. The listener sends these peers no data, so a readable socket
  // means its end is closed; recv then gives 0 for end of file or -1 for a reset.
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}
}  // namespace

// Idle, slow and oversized peers: none of them delays an honest sender, the
// number of open peers is bounded (the longest idle goes first), and a peer
// that does not finish its frame in time is dropped.
TEST(AETransport, IdleSlowAndOversizedPeersHoldUpNobody) {
  Dir();
  Seen seen;
  AEInstallEventHandler('tEST', 'echo', Echo, reinterpret_cast<long>(&seen), false);
  ASSERT_EQ(vxo::ae::ListenAs('tstD'), noErr);

  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    int fd = ConnectTo('tstD');
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  // A slow peer that has sent half its prefix.
  int slow = ConnectTo('tstD');
  ASSERT_GE(slow, 0);
  // Two of the prefix's four bytes: the listener cannot know the frame's length yet and has to
  // keep waiting for the rest.
  const UInt8 half[2] = {0, 0};
  ASSERT_EQ(send(slow, half, 2, 0), 2);
  // A frame longer than the bound is refused as soon as its prefix is in.
  int huge = ConnectTo('tstD');
  ASSERT_GE(huge, 0);
  // One byte past the longest frame. Only the prefix is sent, so the refusal cannot depend on the
  // frame's contents.
  const UInt32 length = UInt32(vxo::ae::wire::kMaxFrameBytes + 1);
  const UInt8 prefix[4] = {UInt8(length >> 24), UInt8(length >> 16), UInt8(length >> 8), UInt8(length)};
  ASSERT_EQ(send(huge, prefix, 4, 0), 4);

  std::atomic<bool> done{false};
  OSErr err = -1;
  vxo::ae::wire::Message reply;
  std::thread sender([&] {
    err = vxo::ae::transport::SendMessage(vxo::ae::transport::SocketNameForSignature('tstD'),
                                          WireEvent('tEST', 'echo', "through"), 5 * 1000000000ull, &reply);
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  sender.join();
  EXPECT_EQ(err, noErr);
  // Through while the slow peer still holds its half prefix: the listener
  // served the honest sender without waiting for the slow one's deadline.
  EXPECT_FALSE(ClosedByListener(slow, 0));
  EXPECT_EQ(seen.text, "through");
  EXPECT_TRUE(ClosedByListener(huge, 1000));

  // The table holds a bounded number of peers: the first ones connected,
  // idle the longest, were dropped to make room.
  int dropped = 0;
  // A closed socket stays readable, so the peers dropped earlier are still found here with no
  // waiting.
  for (int fd : idle) dropped += ClosedByListener(fd, 0) ? 1 : 0;
  // 40 idle peers, the slow one and the huge one make 42; with room for 32, at least 10 idle ones
  // must have gone. It is a lower bound because the honest sender takes a place too and the
  // deadline may already have claimed more.
  EXPECT_GE(dropped, 40 + 2 - 32);
  EXPECT_TRUE(ClosedByListener(idle[0], 0));
  // Past the peer deadline every unfinished peer is gone.
  EXPECT_TRUE(ClosedByListener(slow, 4000));
  // No events are pumped from here on, nor for the wait on the slow peer above, so the listener
  // enforces its deadline without help from the application's event loop.
  for (int fd : idle) EXPECT_TRUE(ClosedByListener(fd, 1000));
  // Closed only after all the checks, so that no descriptor number is reused while the list is
  // still being examined.
  for (int fd : idle) close(fd);
  close(slow);
  close(huge);
  vxo::ae::StopListening();
  AERemoveEventHandler('tEST', 'echo', Echo, false);
}
