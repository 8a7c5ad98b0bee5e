#include "platform/carbon/AppleEvents.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/carbon/AETransport.h"
#include "platform/carbon/AEWire.h"
#include "platform/core/Clock.h"

using vxo::ae::wire::Item;
using vxo::ae::wire::Node;

namespace {

// ---- descriptors over nodes

Node* NodeOf(const AEDesc* d) { return reinterpret_cast<Node*>(d->dataHandle); }

AEDesc MakeDesc(Node&& node) {
  if (node.type == typeNull) return AEDesc{typeNull, nullptr};
  DescType type = node.type;
  return AEDesc{type, reinterpret_cast<AEDataStorage>(new Node(std::move(node)))};
}

Node CopyNode(const AEDesc* d) {
  if (d->dataHandle == nullptr) {
    Node n;
    n.type = d->descriptorType;
    return n;
  }
  return *NodeOf(d);
}

Node Scalar(DescType type, const void* data, Size size) {
  Node n;
  n.type = type;
  if (size > 0 && data != nullptr) {
    const auto* b = static_cast<const UInt8*>(data);
    n.bytes.assign(b, b + size);
  }
  return n;
}

// ---- coercion

std::mutex& CoercionLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::pair<DescType, DescType>, vxo::ae::CoercionProc>& Coercions() {
  static auto* table = new std::map<std::pair<DescType, DescType>, vxo::ae::CoercionProc>;
  return *table;
}

struct Number {
  bool isFloat = false;
  bool negative = false;
  uint64_t magnitude = 0;  // integers
  double real = 0;         // floats
};

template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Number FromSigned(int64_t v) {
  Number n;
  n.negative = v < 0;
  n.magnitude = n.negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  return n;
}
Number FromUnsigned(uint64_t v) {
  Number n;
  n.magnitude = v;
  return n;
}

bool ReadNumber(DescType type, const void* data, size_t size, Number* n) {
  auto exact = [&](size_t want) { return size == want; };
  switch (type) {
    case typeSInt16: if (!exact(2)) return false; *n = FromSigned(Load<int16_t>(data)); return true;
    case typeUInt16: if (!exact(2)) return false; *n = FromUnsigned(Load<uint16_t>(data)); return true;
    case typeSInt32: if (!exact(4)) return false; *n = FromSigned(Load<int32_t>(data)); return true;
    case typeUInt32: if (!exact(4)) return false; *n = FromUnsigned(Load<uint32_t>(data)); return true;
    case typeSInt64: if (!exact(8)) return false; *n = FromSigned(Load<int64_t>(data)); return true;
    case typeUInt64: if (!exact(8)) return false; *n = FromUnsigned(Load<uint64_t>(data)); return true;
    case typeBoolean: if (!exact(1)) return false; *n = FromUnsigned(Load<uint8_t>(data) != 0); return true;
    case typeTrue: *n = FromUnsigned(1); return size == 0;
    case typeFalse: *n = FromUnsigned(0); return size == 0;
    case typeIEEE32BitFloatingPoint:
      if (!exact(4)) return false;
      n->isFloat = true;
      n->real = Load<float>(data);
      return true;
    case typeIEEE64BitFloatingPoint:
      if (!exact(8)) return false;
      n->isFloat = true;
      n->real = Load<double>(data);
      return true;
    default:
      return false;
  }
}

template <class T>
void Store(std::vector<UInt8>* out, T v) {
  out->resize(sizeof v);
  std::memcpy(out->data(), &v, sizeof v);
}

bool WriteNumber(const Number& in, DescType type, std::vector<UInt8>* out) {
  Number n = in;
  if (n.isFloat && type != typeIEEE32BitFloatingPoint && type != typeIEEE64BitFloatingPoint) {
    // A real becomes an integer only when it is one.
    if (!std::isfinite(n.real) || std::trunc(n.real) != n.real || std::fabs(n.real) > 9.2e18) return false;
    n = FromSigned(int64_t(n.real));
  }
  auto fitsSigned = [&](int64_t lo, int64_t hi) {
    if (n.negative) return n.magnitude <= uint64_t(0) - uint64_t(lo);
    return n.magnitude <= uint64_t(hi);
  };
  auto fitsUnsigned = [&](uint64_t hi) { return !n.negative && n.magnitude <= hi; };
  auto signedValue = [&] { return n.negative ? int64_t(uint64_t(0) - n.magnitude) : int64_t(n.magnitude); };
  const double real = n.isFloat ? n.real : (n.negative ? -double(n.magnitude) : double(n.magnitude));
  switch (type) {
    case typeSInt16: if (!fitsSigned(INT16_MIN, INT16_MAX)) return false; Store(out, int16_t(signedValue())); return true;
    case typeUInt16: if (!fitsUnsigned(UINT16_MAX)) return false; Store(out, uint16_t(n.magnitude)); return true;
    case typeSInt32: if (!fitsSigned(INT32_MIN, INT32_MAX)) return false; Store(out, int32_t(signedValue())); return true;
    case typeUInt32: if (!fitsUnsigned(UINT32_MAX)) return false; Store(out, uint32_t(n.magnitude)); return true;
    case typeSInt64: if (!fitsSigned(INT64_MIN, INT64_MAX)) return false; Store(out, int64_t(signedValue())); return true;
    case typeUInt64: if (!fitsUnsigned(UINT64_MAX)) return false; Store(out, uint64_t(n.magnitude)); return true;
    case typeBoolean: if (!fitsUnsigned(1)) return false; Store(out, uint8_t(n.magnitude)); return true;
    case typeIEEE32BitFloatingPoint: Store(out, float(real)); return true;
    case typeIEEE64BitFloatingPoint: Store(out, real); return true;
    default: return false;
  }
}

bool IsText(DescType t) { return t == typeChar || t == typeUTF8Text; }

bool HasSelfCoercion(DescType t) {
  std::lock_guard<std::mutex> guard(CoercionLock());
  return Coercions().count({t, t}) != 0;
}
bool IsCode(DescType t) { return t == typeType || t == typeEnumerated || t == typeKeyword; }

// Coerces a node; a single descriptor asked for as a list becomes a
// one-item list.
OSErr CoerceNode(const Node& node, DescType to, Node* out) {
  // A scalar asked for as its own type still meets the check a coercion
  // of that type to itself makes (a file record from a peer).
  if (to == typeWildCard || (to == node.type && (vxo::ae::wire::IsContainer(to) || !HasSelfCoercion(to)))) {
    *out = node;
    return noErr;
  }
  if (to == typeAEList) {
    Node list;
    list.type = typeAEList;
    list.items.push_back(Item{0, node, false});
    *out = std::move(list);
    return noErr;
  }
  if (vxo::ae::wire::IsContainer(node.type) || vxo::ae::wire::IsContainer(to)) return errAECoercionFail;
  Node result;
  result.type = to;
  if (!vxo::ae::CoerceData(node.type, node.bytes.data(), node.bytes.size(), to, &result.bytes))
    return errAECoercionFail;
  *out = std::move(result);
  return noErr;
}

// Copies a scalar node's data out as the Ptr calls do.
OSErr CopyOut(const Node& node, DescType desired, DescType* typeCode, void* dataPtr, Size maximumSize,
              Size* actualSize) {
  Node coerced;
  OSErr err = CoerceNode(node, desired, &coerced);
  if (err != noErr) return err;
  if (vxo::ae::wire::IsContainer(coerced.type)) return errAECoercionFail;
  if (typeCode != nullptr) *typeCode = coerced.type;
  if (actualSize != nullptr) *actualSize = Size(coerced.bytes.size());
  if (dataPtr != nullptr && maximumSize > 0 && !coerced.bytes.empty())
    std::memcpy(dataPtr, coerced.bytes.data(), std::min<size_t>(size_t(maximumSize), coerced.bytes.size()));
  return noErr;
}

// ---- keyed items

Item* FindKey(std::vector<Item>& items, AEKeyword key) {
  for (auto& i : items)
    if (i.key == key) return &i;
  return nullptr;
}

void PutKey(std::vector<Item>& items, AEKeyword key, Node&& node) {
  if (Item* i = FindKey(items, key)) {
    i->node = std::move(node);
    i->read = false;
  } else {
    items.push_back(Item{key, std::move(node), false});
  }
}

Node* Keyed(const AEDesc* d) {
  if (d == nullptr || d->dataHandle == nullptr) return nullptr;
  Node* n = NodeOf(d);
  return n->type == typeAERecord || n->type == typeAppleEvent ? n : nullptr;
}
Node* Event(const AEDesc* d) {
  if (d == nullptr || d->dataHandle == nullptr) return nullptr;
  Node* n = NodeOf(d);
  return n->type == typeAppleEvent ? n : nullptr;
}
Node* Listish(const AEDesc* d) {
  if (d == nullptr || d->dataHandle == nullptr) return nullptr;
  Node* n = NodeOf(d);
  return vxo::ae::wire::IsContainer(n->type) ? n : nullptr;
}

template <class T>
Node ScalarOf(DescType type, T value) {
  return Scalar(type, &value, sizeof value);
}

bool ReadCode(const Node& event, AEKeyword key, UInt32* out) {
  for (const auto& a : event.attrs) {
    if (a.key == key && a.node.bytes.size() == 4 && !vxo::ae::wire::IsContainer(a.node.type)) {
      std::memcpy(out, a.node.bytes.data(), 4);
      return true;
    }
  }
  return false;
}

Node ProcessAddress(UInt32 pid) {
  UInt32 psn[2] = {0, pid};
  return Scalar(typeProcessSerialNumber, psn, sizeof psn);
}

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

// Runs the handler of an event; fills *replyOut when a reply is wanted.
OSErr Dispatch(Node&& eventNode, Node* replyOut) {
  UInt32 eventClass = 0, eventID = 0;
  ReadCode(eventNode, keyEventClassAttr, &eventClass);
  ReadCode(eventNode, keyEventIDAttr, &eventID);
  AppleEvent reply = replyOut != nullptr ? MakeDesc(NewReply(eventNode)) : AEDesc{typeNull, nullptr};
  AppleEvent event = MakeDesc(std::move(eventNode));
  std::optional<HandlerEntry> handler = FindHandler(eventClass, eventID);
  OSErr err = handler ? handler->proc(&event, &reply, handler->refcon) : OSErr(errAEEventNotHandled);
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
  Node reply;
};

struct Pending {
  Node event;
  int replyFd = -1;
  std::shared_ptr<LocalReply> local;
  bool wantsReply() const { return replyFd >= 0 || local != nullptr; }
};

void Answer(Pending& p, vxo::ae::wire::Message&& reply) {
  if (p.local) {
    std::lock_guard<std::mutex> guard(p.local->lock);
    p.local->reply = std::move(reply.event);
    p.local->answered = true;
    p.local->done.notify_all();
  } else if (p.replyFd >= 0) {
    vxo::ae::transport::SendReply(p.replyFd, reply);
  }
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
  vxo::events::detail::NotifyArrival();
}

std::atomic<OSType> gSignature{0};

bool IsMainThread() { return pid_t(syscall(SYS_gettid)) == getpid(); }
std::atomic<SInt16> gNextReturnID{1};

}  // namespace

// ---- coercion API

void vxo::ae::InstallCoercion(DescType fromType, DescType toType, CoercionProc proc) {
  std::lock_guard<std::mutex> guard(CoercionLock());
  if (proc == nullptr)
    Coercions().erase({fromType, toType});
  else
    Coercions()[{fromType, toType}] = proc;
}

bool vxo::ae::CoerceData(DescType fromType, const void* data, size_t size, DescType toType,
                         std::vector<UInt8>* out) {
  if (size > 0 && data == nullptr) return false;
  const auto* b = static_cast<const UInt8*>(data);
  if ((toType == fromType && !HasSelfCoercion(toType)) || toType == typeWildCard || (IsText(fromType) && IsText(toType)) ||
      (IsCode(fromType) && IsCode(toType) && size == 4)) {
    out->assign(b, b + size);
    return true;
  }
  CoercionProc proc = nullptr;
  {
    std::lock_guard<std::mutex> guard(CoercionLock());
    auto it = Coercions().find({fromType, toType});
    if (it == Coercions().end()) it = Coercions().find({typeWildCard, toType});
    if (it != Coercions().end()) proc = it->second;
  }
  if (proc != nullptr) return proc(fromType, data, size, toType, out);
  Number n;
  return ReadNumber(fromType, data, size, &n) && WriteNumber(n, toType, out);
}

// ---- descriptors

void AEInitializeDesc(AEDesc* desc) {
  if (desc != nullptr) *desc = AEDesc{typeNull, nullptr};
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
  if (result == nullptr || dataSize < 0 || (dataSize > 0 && dataPtr == nullptr)) return paramErr;
  AEInitializeDesc(result);
  if (vxo::ae::wire::IsContainer(typeCode)) return errAEWrongDataType;
  *result = MakeDesc(Scalar(typeCode, dataPtr, dataSize));
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* theAEDesc) {
  if (theAEDesc == nullptr) return paramErr;
  delete NodeOf(theAEDesc);
  AEInitializeDesc(theAEDesc);
  return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result) {
  if (theAEDesc == nullptr || result == nullptr) return paramErr;
  Node copy = CopyNode(theAEDesc);
  *result = MakeDesc(std::move(copy));
  return noErr;
}

Size AEGetDescDataSize(const AEDesc* theAEDesc) {
  if (theAEDesc == nullptr || theAEDesc->dataHandle == nullptr) return 0;
  return Size(NodeOf(theAEDesc)->bytes.size());
}

OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize) {
  if (theAEDesc == nullptr) return paramErr;
  if (theAEDesc->dataHandle == nullptr) return noErr;
  const Node* n = NodeOf(theAEDesc);
  if (vxo::ae::wire::IsContainer(n->type)) return errAEWrongDataType;
  if (dataPtr != nullptr && maximumSize > 0 && !n->bytes.empty())
    std::memcpy(dataPtr, n->bytes.data(), std::min<size_t>(size_t(maximumSize), n->bytes.size()));
  return noErr;
}

OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result) {
  if (theAEDesc == nullptr || result == nullptr) return paramErr;
  AEInitializeDesc(result);
  Node out;
  OSErr err = CoerceNode(CopyNode(theAEDesc), toType, &out);
  if (err == noErr) *result = MakeDesc(std::move(out));
  return err;
}

OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType, AEDesc* result) {
  if (result == nullptr || dataSize < 0 || (dataSize > 0 && dataPtr == nullptr)) return paramErr;
  AEInitializeDesc(result);
  Node out;
  OSErr err = CoerceNode(Scalar(typeCode, dataPtr, dataSize), toType, &out);
  if (err == noErr) *result = MakeDesc(std::move(out));
  return err;
}

// ---- lists and records

OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList) {
  if (resultList == nullptr) return paramErr;
  Node n;
  n.type = isRecord ? typeAERecord : typeAEList;
  *resultList = MakeDesc(std::move(n));
  return noErr;
}

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount) {
  if (theAEDescList == nullptr || theCount == nullptr) return paramErr;
  Node* n = Listish(theAEDescList);
  if (n == nullptr) return errAEWrongDataType;
  *theCount = long(n->items.size());
  return noErr;
}

OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc) {
  if (theAEDescList == nullptr || theAEDesc == nullptr) return paramErr;
  Node* n = Listish(theAEDescList);
  if (n == nullptr) return errAEWrongDataType;
  // Keyed containers take keyed puts only.
  if (n->type != typeAEList) return errAEWrongDataType;
  const long count = long(n->items.size());
  if (index < 0 || index > count + 1) return errAEIllegalIndex;
  Node value = CopyNode(theAEDesc);
  if (index == 0 || index == count + 1)
    n->items.push_back(Item{0, std::move(value), false});
  else
    n->items[size_t(index - 1)].node = std::move(value);
  return noErr;
}

OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize) {
  if (dataSize < 0 || (dataSize > 0 && dataPtr == nullptr)) return paramErr;
  if (vxo::ae::wire::IsContainer(typeCode)) return errAEWrongDataType;
  AEDesc d = MakeDesc(Scalar(typeCode, dataPtr, dataSize));
  OSErr err = AEPutDesc(theAEDescList, index, &d);
  AEDisposeDesc(&d);
  return err;
}

namespace {
OSErr NthItem(const AEDescList* list, long index, Item** out) {
  if (list == nullptr) return paramErr;
  Node* n = Listish(list);
  if (n == nullptr) return errAEWrongDataType;
  if (index < 1 || index > long(n->items.size())) return errAEIllegalIndex;
  *out = &n->items[size_t(index - 1)];
  return noErr;
}
}  // namespace

OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  Item* item;
  OSErr err = NthItem(theAEDescList, index, &item);
  if (err != noErr) return err;
  err = CopyOut(item->node, desiredType, typeCode, dataPtr, maximumSize, actualSize);
  if (err == noErr && theAEKeyword != nullptr) *theAEKeyword = item->key;
  return err;
}

OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                   AEDesc* result) {
  if (result == nullptr) return paramErr;
  AEInitializeDesc(result);
  Item* item;
  OSErr err = NthItem(theAEDescList, index, &item);
  if (err != noErr) return err;
  Node out;
  err = CoerceNode(item->node, desiredType, &out);
  if (err != noErr) return err;
  if (theAEKeyword != nullptr) *theAEKeyword = item->key;
  *result = MakeDesc(std::move(out));
  return noErr;
}

OSErr AESizeOfNthItem(const AEDescList* theAEDescList, long index, DescType* typeCode, Size* dataSize) {
  Item* item;
  OSErr err = NthItem(theAEDescList, index, &item);
  if (err != noErr) return err;
  if (typeCode != nullptr) *typeCode = item->node.type;
  if (dataSize != nullptr) *dataSize = Size(item->node.bytes.size());
  return noErr;
}

OSErr AEDeleteItem(AEDescList* theAEDescList, long index) {
  Item* item;
  OSErr err = NthItem(theAEDescList, index, &item);
  if (err != noErr) return err;
  NodeOf(theAEDescList)->items.erase(NodeOf(theAEDescList)->items.begin() + (index - 1));
  return noErr;
}

OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
  if (theAERecord == nullptr || theAEDesc == nullptr) return paramErr;
  Node* n = Keyed(theAERecord);
  if (n == nullptr) return errAEWrongDataType;
  PutKey(n->items, theAEKeyword, CopyNode(theAEDesc));
  return noErr;
}

OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                  Size dataSize) {
  if (theAERecord == nullptr || dataSize < 0 || (dataSize > 0 && dataPtr == nullptr)) return paramErr;
  if (vxo::ae::wire::IsContainer(typeCode)) return errAEWrongDataType;
  Node* n = Keyed(theAERecord);
  if (n == nullptr) return errAEWrongDataType;
  PutKey(n->items, theAEKeyword, Scalar(typeCode, dataPtr, dataSize));
  return noErr;
}

namespace {
OSErr KeyItem(const AERecord* record, AEKeyword key, Item** out) {
  if (record == nullptr) return paramErr;
  Node* n = Keyed(record);
  if (n == nullptr) return errAEWrongDataType;
  *out = FindKey(n->items, key);
  return *out == nullptr ? OSErr(errAEDescNotFound) : OSErr(noErr);
}
}  // namespace

OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize) {
  Item* item;
  OSErr err = KeyItem(theAERecord, theAEKeyword, &item);
  if (err != noErr) return err;
  err = CopyOut(item->node, desiredType, typeCode, dataPtr, maximumSize, actualSize);
  if (err == noErr) item->read = true;
  return err;
}

OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, AEDesc* result) {
  if (result == nullptr) return paramErr;
  AEInitializeDesc(result);
  Item* item;
  OSErr err = KeyItem(theAERecord, theAEKeyword, &item);
  if (err != noErr) return err;
  Node out;
  err = CoerceNode(item->node, desiredType, &out);
  if (err != noErr) return err;
  item->read = true;
  *result = MakeDesc(std::move(out));
  return noErr;
}

OSErr AESizeOfKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType* typeCode, Size* dataSize) {
  Item* item;
  OSErr err = KeyItem(theAERecord, theAEKeyword, &item);
  if (err != noErr) return err;
  if (typeCode != nullptr) *typeCode = item->node.type;
  if (dataSize != nullptr) *dataSize = Size(item->node.bytes.size());
  return noErr;
}

OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword) {
  Item* item;
  OSErr err = KeyItem(theAERecord, theAEKeyword, &item);
  if (err != noErr) return err;
  auto& items = NodeOf(theAERecord)->items;
  items.erase(items.begin() + (item - items.data()));
  return noErr;
}

// ---- Apple events

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result) {
  if (result == nullptr) return paramErr;
  AEInitializeDesc(result);
  if (returnID == kAutoGenerateReturnID) {
    SInt16 id = gNextReturnID.fetch_add(1);
    if (id <= 0) {  // wrapped: start again at 1
      gNextReturnID = 2;
      id = 1;
    }
    returnID = id;
  }
  Node e;
  e.type = typeAppleEvent;
  e.attrs.push_back(Item{keyEventClassAttr, ScalarOf<UInt32>(typeType, theAEEventClass), false});
  e.attrs.push_back(Item{keyEventIDAttr, ScalarOf<UInt32>(typeType, theAEEventID), false});
  e.attrs.push_back(Item{keyReturnIDAttr, ScalarOf<SInt16>(typeSInt16, returnID), false});
  e.attrs.push_back(Item{keyTransactionIDAttr, ScalarOf<SInt32>(typeSInt32, transactionID), false});
  if (target != nullptr) e.attrs.push_back(Item{keyAddressAttr, CopyNode(target), false});
  *result = MakeDesc(std::move(e));
  return noErr;
}

OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    Size dataSize) {
  if (Event(theAppleEvent) == nullptr) return theAppleEvent == nullptr ? OSErr(paramErr) : OSErr(errAEWrongDataType);
  return AEPutKeyPtr(theAppleEvent, theAEKeyword, typeCode, dataPtr, dataSize);
}

OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
  if (Event(theAppleEvent) == nullptr) return theAppleEvent == nullptr ? OSErr(paramErr) : OSErr(errAEWrongDataType);
  return AEPutKeyDesc(theAppleEvent, theAEKeyword, theAEDesc);
}

OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  if (Event(theAppleEvent) == nullptr) return theAppleEvent == nullptr ? OSErr(paramErr) : OSErr(errAEWrongDataType);
  return AEGetKeyPtr(theAppleEvent, theAEKeyword, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                     AEDesc* result) {
  if (Event(theAppleEvent) == nullptr) {
    AEInitializeDesc(result);
    return theAppleEvent == nullptr ? OSErr(paramErr) : OSErr(errAEWrongDataType);
  }
  return AEGetKeyDesc(theAppleEvent, theAEKeyword, desiredType, result);
}

OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode, Size* dataSize) {
  if (Event(theAppleEvent) == nullptr) return theAppleEvent == nullptr ? OSErr(paramErr) : OSErr(errAEWrongDataType);
  return AESizeOfKeyDesc(theAppleEvent, theAEKeyword, typeCode, dataSize);
}

OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword) {
  if (Event(theAppleEvent) == nullptr) return theAppleEvent == nullptr ? OSErr(paramErr) : OSErr(errAEWrongDataType);
  return AEDeleteKeyDesc(theAppleEvent, theAEKeyword);
}

OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
  if (theAppleEvent == nullptr || theAEDesc == nullptr) return paramErr;
  Node* e = Event(theAppleEvent);
  if (e == nullptr) return errAEWrongDataType;
  PutKey(e->attrs, theAEKeyword, CopyNode(theAEDesc));
  return noErr;
}

OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                        Size dataSize) {
  if (theAppleEvent == nullptr || dataSize < 0 || (dataSize > 0 && dataPtr == nullptr)) return paramErr;
  Node* e = Event(theAppleEvent);
  if (e == nullptr) return errAEWrongDataType;
  PutKey(e->attrs, theAEKeyword, Scalar(typeCode, dataPtr, dataSize));
  return noErr;
}

namespace {
// The attribute as a node; the missed-keyword attribute is computed.
OSErr AttributeNode(const AppleEvent* event, AEKeyword key, Node* out) {
  if (event == nullptr) return paramErr;
  Node* e = Event(event);
  if (e == nullptr) return errAEWrongDataType;
  if (key == keyMissedKeywordAttr) {
    for (const Item& i : e->items) {
      if (!i.read) {
        *out = ScalarOf<UInt32>(typeKeyword, i.key);
        return noErr;
      }
    }
    return errAEDescNotFound;
  }
  Item* a = FindKey(e->attrs, key);
  if (a == nullptr) return errAEDescNotFound;
  *out = a->node;
  return noErr;
}
}  // namespace

OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  Node n;
  OSErr err = AttributeNode(theAppleEvent, theAEKeyword, &n);
  return err != noErr ? err : CopyOut(n, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                         AEDesc* result) {
  if (result == nullptr) return paramErr;
  AEInitializeDesc(result);
  Node n, out;
  OSErr err = AttributeNode(theAppleEvent, theAEKeyword, &n);
  if (err == noErr) err = CoerceNode(n, desiredType, &out);
  if (err == noErr) *result = MakeDesc(std::move(out));
  return err;
}

OSErr AESizeOfAttribute(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                        Size* dataSize) {
  Node n;
  OSErr err = AttributeNode(theAppleEvent, theAEKeyword, &n);
  if (err != noErr) return err;
  if (typeCode != nullptr) *typeCode = n.type;
  if (dataSize != nullptr) *dataSize = Size(n.bytes.size());
  return noErr;
}

// ---- sending

namespace {

enum class Route { kLocal, kSocket, kUnknown };

Route RouteOf(const Node& event, std::string* socketName) {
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
  Route route = RouteOf(*e, &socketName);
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
      Dispatch(std::move(event), wait ? &replyNode : nullptr);
      if (wait) *reply = MakeDesc(std::move(replyNode));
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
    else if (!local->done.wait_for(lock, std::chrono::nanoseconds(timeout), [&] { return local->answered; }))
      return errAETimeout;
    *reply = MakeDesc(std::move(local->reply));
    return noErr;
  }
  vxo::ae::wire::Message message, answer;
  message.kind = vxo::ae::wire::kKindEvent;
  message.wantsReply = wait;
  message.event = std::move(event);
  OSErr err = vxo::ae::transport::SendMessage(socketName, message, timeout, wait ? &answer : nullptr);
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
  OSErr err = Dispatch(std::move(p->event), wants ? &reply.event : nullptr);
  if (wants) Answer(*p, std::move(reply));
  return err;
}

// ---- the process's own end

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
  Node e;
  e.type = typeAppleEvent;
  e.attrs.push_back(Item{keyEventClassAttr, ScalarOf<UInt32>(typeType, kCoreEventClass), false});
  e.attrs.push_back(
      Item{keyEventIDAttr, ScalarOf<UInt32>(typeType, files.empty() ? kAEOpenApplication : kAEOpenDocuments), false});
  e.attrs.push_back(Item{keyReturnIDAttr, ScalarOf<SInt16>(typeSInt16, gNextReturnID.fetch_add(1)), false});
  e.attrs.push_back(Item{keyTransactionIDAttr, ScalarOf<SInt32>(typeSInt32, kAnyTransactionID), false});
  if (!files.empty()) {
    Node list;
    list.type = typeAEList;
    for (const auto& f : files) list.items.push_back(Item{0, Scalar(typeUTF8Text, f.data(), Size(f.size())), false});
    e.items.push_back(Item{keyDirectObject, std::move(list), false});
  }
  StampSender(&e, getpid());
  Pending p;
  p.event = std::move(e);
  Enqueue(std::move(p));
  return noErr;
}
