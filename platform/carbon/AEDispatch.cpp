// The Apple Event Manager's dispatch: the handlers, the events that come
// in from other processes and from threads of this one, sending, and the
// process's own end of the transport.
#include "platform/carbon/AppleEvents.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/carbon/AETransport.h"
#include "platform/carbon/ProcessManager.h"
#include "platform/carbon/AEWire.h"
#include "platform/carbon/AppleEventsInternal.h"
#include "platform/core/Clock.h"

using vxo::ae::wire::Item;
using vxo::ae::wire::Node;
using namespace vxo::ae::desc;

namespace {

// ---- handlers

struct HandlerEntry {
  AEEventHandlerUPP proc;
  long refcon;
};
std::mutex& HandlerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::pair<AEEventClass, AEEventID>, HandlerEntry>& Handlers() {
  static auto* table = new std::map<std::pair<AEEventClass, AEEventID>, HandlerEntry>;
  return *table;
}

std::optional<HandlerEntry> FindHandler(AEEventClass c, AEEventID id) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  auto& t = Handlers();
  for (auto key : {std::make_pair(c, id), std::make_pair(c, AEEventID(typeWildCard)),
                   std::make_pair(AEEventClass(typeWildCard), id),
                   std::make_pair(AEEventClass(typeWildCard), AEEventID(typeWildCard))}) {
    auto it = t.find(key);
    if (it != t.end()) return it->second;
  }
  return std::nullopt;
}

Node NewReply(const Node& event) {
  Node reply;
  reply.type = typeAppleEvent;
  reply.attrs.push_back(Item{keyEventClassAttr, ScalarOf<UInt32>(typeType, kCoreEventClass), false});
  reply.attrs.push_back(Item{keyEventIDAttr, ScalarOf<UInt32>(typeType, kAEAnswer), false});
  for (AEKeyword key : {keyReturnIDAttr, keyTransactionIDAttr})
    for (const auto& a : event.attrs)
      if (a.key == key) reply.attrs.push_back(Item{key, a.node, false});
  return reply;
}

// What the running handler asked to hear about its reply (main thread).
std::function<void(bool)> gWhenDelivered;

// Runs the handler of an event; fills *replyOut when a reply is wanted,
// and *whenDelivered with what the handler asked to hear of its reply.
OSErr Dispatch(Node&& eventNode, Node* replyOut, std::function<void(bool)>* whenDelivered = nullptr) {
  UInt32 eventClass = 0, eventID = 0;
  ReadCode(eventNode, keyEventClassAttr, &eventClass);
  ReadCode(eventNode, keyEventIDAttr, &eventID);
  AppleEvent reply = replyOut != nullptr ? MakeDesc(NewReply(eventNode)) : AEDesc{typeNull, nullptr};
  AppleEvent event = MakeDesc(std::move(eventNode));
  std::optional<HandlerEntry> handler = FindHandler(eventClass, eventID);
  std::function<void(bool)> outer = std::move(gWhenDelivered);  // a handler may send to itself
  gWhenDelivered = nullptr;
  OSErr err = handler ? handler->proc(&event, &reply, handler->refcon) : OSErr(errAEEventNotHandled);
  std::function<void(bool)> asked = std::move(gWhenDelivered);
  gWhenDelivered = std::move(outer);
  if (whenDelivered != nullptr)
    *whenDelivered = std::move(asked);
  else if (asked)
    asked(false);
  if (replyOut != nullptr) {
    Node* r = Event(&reply);
    if (r != nullptr) {
      if (err != noErr && FindKey(r->items, keyErrorNumber) == nullptr)
        r->items.push_back(Item{keyErrorNumber, ScalarOf<SInt32>(typeSInt32, err), false});
      *replyOut = *r;
    } else {
      // The handler replaced the reply with something that is no event.
      *replyOut = NewReply(*NodeOf(&event));
      replyOut->items.push_back(Item{keyErrorNumber, ScalarOf<SInt32>(typeSInt32, err != noErr ? err : OSErr(errAEReplyNotValid)), false});
    }
  }
  AEDisposeDesc(&event);
  AEDisposeDesc(&reply);
  return err;
}

// ---- incoming events

// The answer a thread of this process waits for when it sent an event to
// its own process from off the main thread.
struct LocalReply {
  std::mutex lock;
  std::condition_variable done;
  bool answered = false;
  bool gaveUp = false;  // the sender's wait ended before the answer
  Node reply;
};

struct Pending {
  Node event;
  int replyFd = -1;
  std::shared_ptr<LocalReply> local;
  bool wantsReply() const { return replyFd >= 0 || local != nullptr; }
};

// True when the reply reached a sender still waiting (with confirm, the
// sender said so; without, the reply was handed over).
bool Answer(Pending& p, vxo::ae::wire::Message&& reply, bool confirm = false) {
  if (p.local) {
    std::lock_guard<std::mutex> guard(p.local->lock);
    p.local->reply = std::move(reply.event);
    p.local->answered = true;
    p.local->done.notify_all();
    return !p.local->gaveUp;
  }
  if (p.replyFd >= 0) return vxo::ae::transport::SendReply(p.replyFd, reply, confirm);
  return false;
}

struct Incoming {
  std::mutex lock;
  std::deque<Pending> queue;
  std::optional<Pending> current;  // handed out by WaitNextEvent, not yet processed
};
Incoming& In() {
  static auto* in = new Incoming;
  return *in;
}

void AnswerUnhandled(Pending&& p) {
  if (!p.wantsReply()) return;
  vxo::ae::wire::Message reply;
  reply.kind = vxo::ae::wire::kKindReply;
  reply.event = NewReply(p.event);
  reply.event.items.push_back(Item{keyErrorNumber, ScalarOf<SInt32>(typeSInt32, errAEEventNotHandled), false});
  Answer(p, std::move(reply));
}

void Enqueue(Pending&& p) {
  {
    std::lock_guard<std::mutex> guard(In().lock);
    In().queue.push_back(std::move(p));
  }
  if (void (*notify)() = vxo::ae::detail::gArrivalNotifier.load()) notify();
}

std::atomic<OSType> gSignature{0};

bool IsMainThread() { return pid_t(syscall(SYS_gettid)) == getpid(); }

}  // namespace

// ---- sending

namespace {

enum class Route { kLocal, kSocket, kUnknown };

Route RouteOf(const Node& event, std::string* socketName, pid_t* peer) {
  const Item* addr = nullptr;
  for (const Item& a : event.attrs)
    if (a.key == keyAddressAttr) addr = &a;
  if (addr == nullptr) return Route::kUnknown;
  const Node& n = addr->node;
  const pid_t self = getpid();
  if (n.type == typeApplSignature && n.bytes.size() == 4) {
    OSType sig = Load<OSType>(n.bytes.data());
    if (sig != 0 && sig == gSignature.load()) return Route::kLocal;
    *socketName = vxo::ae::transport::SocketNameForSignature(sig);
    return Route::kSocket;
  }
  UInt32 pid;
  if (n.type == typeProcessSerialNumber && n.bytes.size() == 8) {
    UInt32 high = Load<UInt32>(n.bytes.data());
    pid = Load<UInt32>(n.bytes.data() + 4);
    if (high == 0 && pid == kCurrentProcess) return Route::kLocal;
    if (high != 0) return Route::kUnknown;
  } else if (n.type == typeKernelProcessID && n.bytes.size() == 4) {
    pid = Load<UInt32>(n.bytes.data());
  } else {
    return Route::kUnknown;
  }
  if (pid == UInt32(self)) return Route::kLocal;
  if (pid == 0 || pid > UInt32(std::numeric_limits<pid_t>::max())) return Route::kUnknown;
  *socketName = vxo::ae::transport::SocketNameForPid(pid_t(pid));
  *peer = pid_t(pid);
  return Route::kSocket;
}

// The receiver names the sender from the kernel's word for it (the socket's
// peer credentials), never from what the event says of itself.
void StampSender(Node* event, pid_t pid) {
  PutKey(event->attrs, keyAddressAttr, ProcessAddress(UInt32(pid)));
  PutKey(event->attrs, keySenderPIDAttr, ScalarOf<SInt32>(typeSInt32, SInt32(pid)));
}

}  // namespace

OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode, AESendPriority,
             long timeOutInTicks, void*, void*) {
  if (reply != nullptr) AEInitializeDesc(reply);
  if (theAppleEvent == nullptr) return paramErr;
  const Node* e = Event(theAppleEvent);
  if (e == nullptr) return errAENotAppleEvent;
  const AESendMode mode = sendMode & 3;
  if (mode != kAENoReply && mode != kAEWaitReply) return errAEUnknownSendMode;
  const bool wait = mode == kAEWaitReply;
  if (wait && reply == nullptr) return paramErr;

  std::string socketName;
  pid_t peer = 0;
  Route route = RouteOf(*e, &socketName, &peer);
  if (route == Route::kUnknown) return errAEUnknownAddressType;
  Node event = *e;
  for (Item& i : event.items) i.read = false;
  uint64_t timeout;
  if (timeOutInTicks == kNoTimeOut)
    timeout = std::numeric_limits<uint64_t>::max();
  else
    timeout = uint64_t(timeOutInTicks > 0 ? timeOutInTicks : kAEDefaultTimeoutTicks) * vxo::clock::kNanosPerTick;
  if (route == Route::kLocal) {
    StampSender(&event, getpid());
    if (IsMainThread()) {
      // Served at once, as the handlers' own thread is the caller.
      Node replyNode;
      std::function<void(bool)> delivered;
      Dispatch(std::move(event), wait ? &replyNode : nullptr, &delivered);
      if (wait) *reply = MakeDesc(std::move(replyNode));
      if (delivered) delivered(wait);
      return noErr;
    }
    // From another thread the event waits for the main thread's loop,
    // where every handler runs.
    Pending p;
    p.event = std::move(event);
    std::shared_ptr<LocalReply> local;
    if (wait) p.local = local = std::make_shared<LocalReply>();
    Enqueue(std::move(p));
    if (!wait) return noErr;
    std::unique_lock<std::mutex> lock(local->lock);
    // Real time, like a wait for another process.
    if (timeout == std::numeric_limits<uint64_t>::max())
      local->done.wait(lock, [&] { return local->answered; });
    else if (!local->done.wait_for(lock, std::chrono::nanoseconds(timeout), [&] { return local->answered; })) {
      local->gaveUp = true;
      return errAETimeout;
    }
    *reply = MakeDesc(std::move(local->reply));
    return noErr;
  }
  vxo::ae::wire::Message message, answer;
  message.kind = vxo::ae::wire::kKindEvent;
  message.wantsReply = wait;
  message.event = std::move(event);
  // A process addressed by its serial number may still be starting: while
  // it lives and its socket is not open yet, the send waits within its
  // time-out (real time, as the transport's); to an ended one it fails at once.
  const auto start = std::chrono::steady_clock::now();
  OSErr err;
  for (;;) {
    err = vxo::ae::transport::SendMessage(socketName, message, timeout, wait ? &answer : nullptr);
    if (err != procNotFound || peer == 0 || !vxo::process::IsLiveProcessOfOurs(peer)) break;
    const auto waited = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start).count());
    if (waited >= timeout) {
      err = errAETimeout;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (err == noErr && wait) *reply = MakeDesc(std::move(answer.event));
  return err;
}

// ---- handlers

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                            long handlerRefcon, Boolean) {
  if (handler == nullptr) return paramErr;
  std::lock_guard<std::mutex> guard(HandlerLock());
  Handlers()[{theAEEventClass, theAEEventID}] = HandlerEntry{handler, handlerRefcon};
  return noErr;
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                           Boolean) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  auto& t = Handlers();
  auto it = t.find({theAEEventClass, theAEEventID});
  // A null procedure removes whatever is installed, as the original allows.
  if (it == t.end() || (handler != nullptr && it->second.proc != handler)) return errAEHandlerNotFound;
  t.erase(it);
  return noErr;
}

OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP* handler,
                        long* handlerRefcon, Boolean) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  auto& t = Handlers();
  auto it = t.find({theAEEventClass, theAEEventID});
  if (it == t.end()) return errAEHandlerNotFound;
  if (handler != nullptr) *handler = it->second.proc;
  if (handlerRefcon != nullptr) *handlerRefcon = it->second.refcon;
  return noErr;
}

std::atomic<void (*)()> vxo::ae::detail::gArrivalNotifier{nullptr};

bool vxo::ae::detail::TakeIncomingEvent(EventRecord* out) {
  std::optional<Pending> abandoned;
  bool taken = false;
  {
    Incoming& in = In();
    std::lock_guard<std::mutex> guard(in.lock);
    if (!in.queue.empty()) {
      // A high-level event handed out before and never processed is answered
      // as not handled, so that its sender does not wait in vain.
      if (in.current) abandoned = std::move(in.current);
      in.current = std::move(in.queue.front());
      in.queue.pop_front();
      UInt32 eventClass = 0, eventID = 0;
      ReadCode(in.current->event, keyEventClassAttr, &eventClass);
      ReadCode(in.current->event, keyEventIDAttr, &eventID);
      *out = EventRecord{kHighLevelEvent, eventClass, 0,
                         Point{SInt16(UInt16(eventID >> 16)), SInt16(UInt16(eventID & 0xFFFF))}, 0};
      taken = true;
    }
  }
  if (abandoned) AnswerUnhandled(std::move(*abandoned));
  return taken;
}

OSErr AEProcessAppleEvent(const EventRecord* theEventRecord) {
  if (theEventRecord == nullptr || theEventRecord->what != kHighLevelEvent) return errAENotAppleEvent;
  std::optional<Pending> p;
  {
    Incoming& in = In();
    std::lock_guard<std::mutex> guard(in.lock);
    if (!in.current) return errAEEventNotHandled;
    UInt32 eventClass = 0, eventID = 0;
    ReadCode(in.current->event, keyEventClassAttr, &eventClass);
    ReadCode(in.current->event, keyEventIDAttr, &eventID);
    const UInt32 recordID = (UInt32(UInt16(theEventRecord->where.v)) << 16) | UInt16(theEventRecord->where.h);
    if (eventClass != theEventRecord->message || eventID != recordID) return errAEEventNotHandled;
    p = std::move(in.current);
    in.current.reset();
  }
  vxo::ae::wire::Message reply;
  reply.kind = vxo::ae::wire::kKindReply;
  const bool wants = p->wantsReply();
  std::function<void(bool)> delivered;
  OSErr err = Dispatch(std::move(p->event), wants ? &reply.event : nullptr, &delivered);
  const bool reached = wants && Answer(*p, std::move(reply), bool(delivered));
  if (delivered) delivered(reached);
  return err;
}

// ---- the process's own end

void vxo::ae::WhenReplyDelivered(std::function<void(bool)> done) { gWhenDelivered = std::move(done); }

OSErr vxo::ae::ListenAs(OSType signature) {
  OSErr err = vxo::ae::transport::StartListener(signature, [](vxo::ae::transport::Incoming&& in) {
    UInt32 c, id;
    if (!ReadCode(in.message.event, keyEventClassAttr, &c) || !ReadCode(in.message.event, keyEventIDAttr, &id)) {
      // Well-formed bytes but no event class or id: answer, do not queue.
      vxo::ae::wire::Message reply;
      reply.kind = vxo::ae::wire::kKindReply;
      reply.event = NewReply(in.message.event);
      reply.event.items.push_back(Item{keyErrorNumber, ScalarOf<SInt32>(typeSInt32, errAENotAppleEvent), false});
      vxo::ae::transport::SendReply(in.replyFd, reply);
      return;
    }
    Pending p;
    p.event = std::move(in.message.event);
    for (Item& i : p.event.items) i.read = false;
    StampSender(&p.event, in.senderPid);
    p.replyFd = in.replyFd;
    Enqueue(std::move(p));
  });
  gSignature = err == noErr ? signature : 0;
  return err;
}

void vxo::ae::StopListening() {
  vxo::ae::transport::StopListener();
  gSignature = 0;
}

OSType vxo::ae::ListeningSignature() { return gSignature.load(); }

namespace {
// Queues an event of ours, with its direct object when it has one, as if a
// peer had sent it without waiting for the reply.
void PostOwnEvent(AEEventClass eventClass, AEEventID eventID, std::optional<Node> direct = std::nullopt) {
  Node e;
  e.type = typeAppleEvent;
  e.attrs.push_back(Item{keyEventClassAttr, ScalarOf<UInt32>(typeType, eventClass), false});
  e.attrs.push_back(Item{keyEventIDAttr, ScalarOf<UInt32>(typeType, eventID), false});
  e.attrs.push_back(Item{keyReturnIDAttr, ScalarOf<SInt16>(typeSInt16, gNextReturnID.fetch_add(1)), false});
  e.attrs.push_back(Item{keyTransactionIDAttr, ScalarOf<SInt32>(typeSInt32, kAnyTransactionID), false});
  if (direct) e.items.push_back(Item{keyDirectObject, std::move(*direct), false});
  StampSender(&e, getpid());
  Pending p;
  p.event = std::move(e);
  Enqueue(std::move(p));
}
}  // namespace

namespace {
std::atomic<int> gTerminationSignal{0};
}  // namespace

OSErr vxo::ae::QuitOnTerminationSignals() {
  // Blocked in every thread made from here on; one thread takes them with
  // sigwait, so no handler runs in async-signal context and the quit goes
  // through the main thread's event loop, modal loops included.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);  // the session ended: the same orderly end
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return paramErr;
  std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      int none = 0;
      gTerminationSignal.compare_exchange_strong(none, signal);
      PostOwnEvent(kCoreEventClass, kAEQuitApplication);
    }
  }).detach();
  return noErr;
}

int vxo::ae::TerminationSignal() { return gTerminationSignal.load(); }

OSErr vxo::ae::PostLaunchEvent(int argc, const char* const* argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] == nullptr || argv[i][0] == '\0') continue;
    std::string path = argv[i];
    if (path[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd) == nullptr) return paramErr;
      path = std::string(cwd) + "/" + path;
    }
    files.push_back(path);
  }
  if (files.empty()) {
    PostOwnEvent(kCoreEventClass, kAEOpenApplication);
    return noErr;
  }
  Node list;
  list.type = typeAEList;
  for (const auto& f : files) list.items.push_back(Item{0, Scalar(typeUTF8Text, f.data(), Size(f.size())), false});
  PostOwnEvent(kCoreEventClass, kAEOpenDocuments, std::move(list));
  return noErr;
}
