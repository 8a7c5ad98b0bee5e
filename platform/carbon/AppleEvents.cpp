/*
 * Keeps Apple event descriptors, lists, records and events in memory as trees of nodes, with each
 * non-null AEDesc owning one heap node through its dataHandle. Puts copy nodes in and gets copy
 * them out, so callers and containers never share data. Typed reads pass through CoerceNode, which
 * handles containers itself and leaves scalar bytes to CoerceData: a plain copy, an installed
 * procedure, or a conversion by way of Number. The parameter calls check that they have an event
 * and then use the record calls, while attributes live in a second item list of the same node. All
 * callers share the coercion table, guarded by a mutex, and the atomic return ID counter.
 */
#include "platform/carbon/AppleEvents.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "platform/carbon/AppleEventsInternal.h"
#include "platform/carbon/AEWire.h"

using vxo::ae::wire::Item;
using vxo::ae::wire::Node;

// Descriptors over the wire's nodes, coercion and keyed items, and what
// the Apple Event Manager's files share (AppleEventsInternal.h).
namespace vxo::ae::desc {

// ---- descriptors over nodes

Node* NodeOf(const AEDesc* d) { return reinterpret_cast<Node*>(d->dataHandle); }

// Moves the node to the heap and gives it to the returned descriptor, whose holder must release it
// with AEDisposeDesc. A typeNull node gets no allocation, and any bytes it has are dropped.
AEDesc MakeDesc(Node&& node) {
  if (node.type == typeNull) return AEDesc{typeNull, nullptr};
  // Taken before the move, so the descriptor's type does not depend on a node that has been moved
  // from.
  DescType type = node.type;
  return AEDesc{type, reinterpret_cast<AEDataStorage>(new Node(std::move(node)))};
}

// A descriptor without a handle becomes an empty node of its type, which lets a null descriptor be
// stored as an item. Otherwise the whole tree is copied, and later changes to one side do not
// reach the other.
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
  // Made on first use and never deleted, so coercions can be installed or looked up even while
  // other static objects are being built or destroyed.
  static auto* lock = new std::mutex;
  return *lock;
}
// Keyed by source type, then target type. Hold CoercionLock for as long as the returned table is
// in use.
std::map<std::pair<DescType, DescType>, vxo::ae::CoercionProc>& Coercions() {
  static auto* table = new std::map<std::pair<DescType, DescType>, vxo::ae::CoercionProc>;
  return *table;
}

// Integers are kept as a sign and a 64-bit magnitude, so the full ranges of both SInt64 and UInt64
// fit in one form. isFloat says which of magnitude and real counts.
struct Number {
  bool isFloat = false;
  bool negative = false;
  uint64_t magnitude = 0;  // integers
  double real = 0;         // floats
};

Number FromSigned(int64_t v) {
  Number n;
  n.negative = v < 0;
  // The subtraction is done unsigned because negating the smallest int64_t would overflow; here it
  // gives the magnitude 2^63. For -5 it gives 5.
  n.magnitude = n.negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  return n;
}
Number FromUnsigned(uint64_t v) {
  Number n;
  n.magnitude = v;
  return n;
}

// Reads a number only when the data has exactly the size of its type; anything else returns false,
// and the caller must then ignore n.
bool ReadNumber(DescType type, const void* data, size_t size, Number* n) {
  auto exact = [&](size_t want) { return size == want; };
  switch (type) {
    case typeSInt16: if (!exact(2)) return false; *n = FromSigned(Load<int16_t>(data)); return true;
    case typeUInt16: if (!exact(2)) return false; *n = FromUnsigned(Load<uint16_t>(data)); return true;
    case typeSInt32: if (!exact(4)) return false; *n = FromSigned(Load<int32_t>(data)); return true;
    case typeUInt32: if (!exact(4)) return false; *n = FromUnsigned(Load<uint32_t>(data)); return true;
    case typeSInt64: if (!exact(8)) return false; *n = FromSigned(Load<int64_t>(data)); return true;
    case typeUInt64: if (!exact(8)) return false; *n = FromUnsigned(Load<uint64_t>(data)); return true;
    // Any nonzero byte counts as 1.
    case typeBoolean: if (!exact(1)) return false; *n = FromUnsigned(Load<uint8_t>(data) != 0); return true;
    // These two types carry their value in the type itself, so data of any length but 0 is
    // refused.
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

// Converts by value, not by bit pattern: an integer target that cannot hold the number makes it
// return false, with out unchanged. SInt32 300 fits typeSInt16, 70000 does not.
bool WriteNumber(const Number& in, DescType type, std::vector<UInt8>* out) {
  Number n = in;
  if (n.isFloat && type != typeIEEE32BitFloatingPoint && type != typeIEEE64BitFloatingPoint) {
    // A real becomes an integer only when it is one.
    if (!std::isfinite(n.real) || std::trunc(n.real) != n.real || std::fabs(n.real) > 9.2e18) return false;
    // The check above stops at 9.2e18, just under 2^63, so this cast cannot overflow. 3.0 becomes
    // 3, while 3.5 and 1e19 fail, the latter even for typeUInt64.
    n = FromSigned(int64_t(n.real));
  }
  // The negative side reaches one further than the positive. For 16 bits the limits are magnitude
  // 32768 with the sign and 32767 without, so -32768 passes and 32768 does not.
  auto fitsSigned = [&](int64_t lo, int64_t hi) {
    if (n.negative) return n.magnitude <= uint64_t(0) - uint64_t(lo);
    return n.magnitude <= uint64_t(hi);
  };
  auto fitsUnsigned = [&](uint64_t hi) { return !n.negative && n.magnitude <= hi; };
  // Meant to be used after fitsSigned has passed. Negating in unsigned arithmetic lets magnitude
  // 2^63 become INT64_MIN without signed overflow.
  auto signedValue = [&] { return n.negative ? int64_t(uint64_t(0) - n.magnitude) : int64_t(n.magnitude); };
  // Integers above 2^53 may be rounded here, since a double cannot hold them all.
  const double real = n.isFloat ? n.real : (n.negative ? -double(n.magnitude) : double(n.magnitude));
  switch (type) {
    case typeSInt16: if (!fitsSigned(INT16_MIN, INT16_MAX)) return false; Store(out, int16_t(signedValue())); return true;
    case typeUInt16: if (!fitsUnsigned(UINT16_MAX)) return false; Store(out, uint16_t(n.magnitude)); return true;
    case typeSInt32: if (!fitsSigned(INT32_MIN, INT32_MAX)) return false; Store(out, int32_t(signedValue())); return true;
    case typeUInt32: if (!fitsUnsigned(UINT32_MAX)) return false; Store(out, uint32_t(n.magnitude)); return true;
    case typeSInt64: if (!fitsSigned(INT64_MIN, INT64_MAX)) return false; Store(out, int64_t(signedValue())); return true;
    case typeUInt64: if (!fitsUnsigned(UINT64_MAX)) return false; Store(out, uint64_t(n.magnitude)); return true;
    // Only 0 and 1 convert, so an integer 2 is refused rather than taken as true.
    case typeBoolean: if (!fitsUnsigned(1)) return false; Store(out, uint8_t(n.magnitude)); return true;
    case typeIEEE32BitFloatingPoint: Store(out, float(real)); return true;
    case typeIEEE64BitFloatingPoint: Store(out, real); return true;
    default: return false;
  }
}

bool IsText(DescType t) { return t == typeChar || t == typeUTF8Text; }

// True when a procedure is installed from a type to itself. CoerceNode and CoerceData then skip
// their plain copy so that the procedure sees the data. The mutex is not recursive, so do not call
// this with CoercionLock held.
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
  // A list asked for as a list has already returned above, so what gets wrapped here is a scalar,
  // a record or an event, which goes in whole as the single item.
  if (to == typeAEList) {
    Node list;
    list.type = typeAEList;
    list.items.push_back(Item{0, node, false});
    *out = std::move(list);
    return noErr;
  }
  // Past this point both types are scalar. An event asked for as a record, or a list asked for as
  // text, fails here.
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
  // Reports the full coerced size even when the buffer is smaller: 10 bytes read into a buffer of
  // 4 copy 4 and report 10. Comparing the two tells the caller that data was cut off.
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

// Keeps at most one item per key. A replaced item stays at its position but loses its read mark,
// so the new value counts as missed until it is fetched.
void PutKey(std::vector<Item>& items, AEKeyword key, Node&& node) {
  if (Item* i = FindKey(items, key)) {
    i->node = std::move(node);
    i->read = false;
  } else {
    items.push_back(Item{key, std::move(node), false});
  }
}

// Keyed, Event and Listish return the node only if it is the right sort of container: records and
// events, events alone, or any container. A null descriptor or one without a handle gives null,
// which callers turn into an error.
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

// Takes the attribute only if it is a scalar of exactly 4 bytes; otherwise it returns false and
// leaves out alone.
bool ReadCode(const Node& event, AEKeyword key, UInt32* out) {
  for (const auto& a : event.attrs) {
    if (a.key == key && a.node.bytes.size() == 4 && !vxo::ae::wire::IsContainer(a.node.type)) {
      std::memcpy(out, a.node.bytes.data(), 4);
      return true;
    }
  }
  return false;
}

std::atomic<SInt16> gNextReturnID{1};

// The address is a pair of 32-bit words, 0 and then the pid.
Node ProcessAddress(UInt32 pid) {
  UInt32 psn[2] = {0, pid};
  return Scalar(typeProcessSerialNumber, psn, sizeof psn);
}

}  // namespace vxo::ae::desc

using namespace vxo::ae::desc;


// ---- coercion API

void vxo::ae::InstallCoercion(DescType fromType, DescType toType, CoercionProc proc) {
  // A null procedure removes the entry, and a second install for the same pair replaces the first.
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
  // These cases keep the bytes as they are. Text types convert to each other unchanged, and so do
  // type, enumerated and keyword codes of 4 bytes; a code of another size needs an installed
  // procedure to become a different code type.
  if ((toType == fromType && !HasSelfCoercion(toType)) || toType == typeWildCard || (IsText(fromType) && IsText(toType)) ||
      (IsCode(fromType) && IsCode(toType) && size == 4)) {
    out->assign(b, b + size);
    return true;
  }
  // The procedure is looked up under the lock but called after it is released, so it may itself
  // coerce data or install coercions without deadlock.
  CoercionProc proc = nullptr;
  {
    std::lock_guard<std::mutex> guard(CoercionLock());
    auto it = Coercions().find({fromType, toType});
    // An exact pair wins over a procedure installed for any source type.
    if (it == Coercions().end()) it = Coercions().find({typeWildCard, toType});
    if (it != Coercions().end()) proc = it->second;
  }
  // The procedure's answer is final: if it fails, the number conversion below is not tried.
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
  // Clearing the result first leaves it disposable on any later error. Its old handle is
  // overwritten, not freed, so a descriptor that still owns data must be disposed before it is
  // passed as a result.
  AEInitializeDesc(result);
  // Lists, records and events cannot be made from raw bytes; they start from AECreateList or
  // AECreateAppleEvent.
  if (vxo::ae::wire::IsContainer(typeCode)) return errAEWrongDataType;
  *result = MakeDesc(Scalar(typeCode, dataPtr, dataSize));
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* theAEDesc) {
  if (theAEDesc == nullptr) return paramErr;
  // Deleting a null node does nothing, and the reset below clears the handle, so disposing the
  // same descriptor twice is harmless.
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

// Counts only the node's own bytes; the items of a list or record add nothing.
Size AEGetDescDataSize(const AEDesc* theAEDesc) {
  if (theAEDesc == nullptr || theAEDesc->dataHandle == nullptr) return 0;
  return Size(NodeOf(theAEDesc)->bytes.size());
}

OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize) {
  if (theAEDesc == nullptr) return paramErr;
  // A descriptor without data succeeds and writes nothing. The call never reports how much it
  // copied, so ask AEGetDescDataSize for the length.
  if (theAEDesc->dataHandle == nullptr) return noErr;
  const Node* n = NodeOf(theAEDesc);
  if (vxo::ae::wire::IsContainer(n->type)) return errAEWrongDataType;
  if (dataPtr != nullptr && maximumSize > 0 && !n->bytes.empty())
    std::memcpy(dataPtr, n->bytes.data(), std::min<size_t>(size_t(maximumSize), n->bytes.size()));
  return noErr;
}

OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result) {
  if (theAEDesc == nullptr || result == nullptr) return paramErr;
  // The result is cleared before the source is read, so the two must be different descriptors.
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
  // The choice is lasting: a list takes puts by index only, a record puts by keyword only.
  n.type = isRecord ? typeAERecord : typeAEList;
  *resultList = MakeDesc(std::move(n));
  return noErr;
}

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount) {
  if (theAEDescList == nullptr || theCount == nullptr) return paramErr;
  // Any container is counted. For an event this is the number of parameters, as attributes are
  // held apart.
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
  // With 3 items, 1 to 3 replace, 0 and 4 append, and -1 or 5 give errAEIllegalIndex.
  if (index < 0 || index > count + 1) return errAEIllegalIndex;
  // Copied before the list changes, so a list can even be put into itself; it then holds its
  // earlier contents as an item.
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
  // AEPutDesc stores a copy, so the temporary descriptor is released whether or not the put
  // worked.
  AEDisposeDesc(&d);
  return err;
}

namespace {
// Indexes start at 1. The pointer leads into the container's own vector and is good only until the
// next put or delete there.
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
  // Reading by index does not set the read mark, so an event parameter fetched this way still
  // counts as missed.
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

// Gives the stored type and byte count, before any coercion. The size after conversion to another
// type may differ.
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
  // Later items move down by one, so a loop that deletes several should run from the last index to
  // the first.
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
// Tells the failures apart: paramErr for a null record, errAEWrongDataType for something without
// keys, errAEDescNotFound for an absent key. As with NthItem, the pointer lasts only until the
// items change.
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
  // Marked only after a successful fetch, so a parameter that could not be coerced is still
  // reported as missed. The mark lives in the shared node, which is why a const record can be
  // updated.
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

// Asking for the size does not mark the item as read.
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
  // The item's distance from the start of the vector is its index, which erase needs as an
  // iterator.
  items.erase(items.begin() + (item - items.data()));
  return noErr;
}

// ---- Apple events

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result) {
  if (result == nullptr) return paramErr;
  AEInitializeDesc(result);
  if (returnID == kAutoGenerateReturnID) {
    // The counter is 16 bits and atomic arithmetic wraps, so the ID after 32767 comes out as
    // -32768. The test below catches that, hands out 1 and leaves 2 for the next call.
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
  // The address is copied, so the caller still owns and disposes target. Without a target the
  // event has no address attribute.
  if (target != nullptr) e.attrs.push_back(Item{keyAddressAttr, CopyNode(target), false});
  *result = MakeDesc(std::move(e));
  return noErr;
}

OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    Size dataSize) {
  // The record calls also accept plain records, so the parameter calls check for an event first;
  // without this a record would pass.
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
    // AEGetKeyDesc is not reached on this path, so the result is cleared here. AEInitializeDesc
    // accepts null.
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
  // Attributes go to attrs and parameters to items, so the same keyword can be used in both
  // without a clash.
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
  // Worked out from the read marks, in stored order, and never looked up in attrs. With three
  // parameters of which only the first was fetched by keyword, this gives the second one's
  // keyword. errAEDescNotFound means that every parameter was read.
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
  // AttributeNode fills a copy, because the missed-keyword answer has no stored item to point to.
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
  // A coercion failure leaves the result as the null descriptor set above.
  if (err == noErr) err = CoerceNode(n, desiredType, &out);
  if (err == noErr) *result = MakeDesc(std::move(out));
  return err;
}

// Reports the type and size before coercion. For the missed-keyword attribute that is typeKeyword
// and 4 bytes, or errAEDescNotFound if nothing was missed.
OSErr AESizeOfAttribute(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                        Size* dataSize) {
  Node n;
  OSErr err = AttributeNode(theAppleEvent, theAEKeyword, &n);
  if (err != noErr) return err;
  if (typeCode != nullptr) *typeCode = n.type;
  if (dataSize != nullptr) *dataSize = Size(n.bytes.size());
  return noErr;
}
