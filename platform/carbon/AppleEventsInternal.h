// Inside the Apple Event Manager stand-in: descriptors over the wire's
// nodes and the helpers that AppleEvents.cpp (descriptors, lists, records,
// parameters) and AEDispatch.cpp (handlers, sending, receiving) share. Not
// for callers above platform/.
#pragma once

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/carbon/AEWire.h"
#include "platform/carbon/AppleEvents.h"

namespace vxo::ae::desc {

using vxo::ae::wire::Item;
using vxo::ae::wire::Node;

// AppleEvents.cpp.
Node* NodeOf(const AEDesc* d);
AEDesc MakeDesc(Node&& node);
Node Scalar(DescType type, const void* data, Size size);
Item* FindKey(std::vector<Item>& items, AEKeyword key);
void PutKey(std::vector<Item>& items, AEKeyword key, Node&& node);
Node* Event(const AEDesc* d);
bool ReadCode(const Node& event, AEKeyword key, UInt32* out);
// The return ID the next event made here takes.
extern std::atomic<SInt16> gNextReturnID;
Node ProcessAddress(UInt32 pid);

template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
Node ScalarOf(DescType type, T value) {
  return Scalar(type, &value, sizeof value);
}

}  // namespace vxo::ae::desc
