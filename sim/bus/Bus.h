// The FireWire bus as the host sees it: nodes known by their 64-bit GUID,
// asynchronous quadlet and block transactions at 48-bit node-relative
// addresses, the bus generation, and arrival, departure and reset events.
// Not a box: nothing here knows what a node is. The simulated bus
// implements it today; a real FireWire backend could replace it.
// Every operation may be called from any thread at any time.
//
// Byte order: quadlet operations pass the quadlet as a host integer whose
// value is the big-endian reading of its four bytes on the wire. Block
// operations pass raw bytes exactly as they travel on the wire (so a word
// of box memory appears big-endian in the buffer); callers swap.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/bus/Isoch.h"

namespace vxo::sim {

typedef uint64_t Guid;

// Transaction results: 0, or the platform's I/O error codes. They are
// signed 32-bit, as the platform returns them.
typedef int32_t BusResult;
constexpr BusResult kBusSuccess = 0;
constexpr BusResult kBusGeneralError = BusResult(0xE00002BCu);
constexpr BusResult kBusNoDevice = BusResult(0xE00002C0u);     // no node with that GUID was ever attached
constexpr BusResult kBusBadArgument = BusResult(0xE00002C2u);  // length or packet size not whole quadlets
constexpr BusResult kBusTimeout = BusResult(0xE00002D6u);      // no answer: the node has left the bus
constexpr BusResult kBusReset = BusResult(0xE00002D7u);        // bus reset: the generation given is stale
// Responses of a node (response base 0xE0008010 plus the response code).
constexpr BusResult kBusResponseConflict = BusResult(0xE0008014u);
constexpr BusResult kBusResponseDataError = BusResult(0xE0008015u);
constexpr BusResult kBusResponseTypeError = BusResult(0xE0008016u);     // wrong transaction kind here
constexpr BusResult kBusResponseAddressError = BusResult(0xE0008017u);  // nothing at that address

// Node-relative address: 16 high bits, 32 low bits.
struct BusAddress {
  uint16_t hi = 0;
  uint32_t lo = 0;
  bool operator==(const BusAddress&) const = default;
};

// The standard CSR locations every node has.
constexpr uint16_t kCSRHigh = 0xFFFF;
constexpr uint32_t kCSRConfigROMBase = 0xF0000400;  // configuration ROM, read-only
constexpr uint32_t kCSRConfigROMBytes = 1024;
constexpr uint32_t kCSRFCPCommand = 0xF0000B00;     // FCP command register

// Transactions use the current generation when given 0; a nonzero
// generation other than the current one fails with kBusReset.
constexpr uint32_t kCurrentGeneration = 0;

struct BusEvent {
  enum Kind { kArrived, kDeparted, kReset };
  Kind kind = kReset;
  Guid guid = 0;            // 0 for a plain bus reset
  uint32_t generation = 0;  // the generation after the change
};

// Listeners run one at a time, in the order of the changes, on whichever
// thread made or noticed the change (a caller's thread, a transaction's
// thread, or the bus's own timer thread), with no bus lock held; they may
// call the bus.
typedef std::function<void(const BusEvent&)> BusListener;
typedef uint64_t BusListenerID;

class Bus {
 public:
  virtual ~Bus() = default;

  // Nodes on the bus now, in arrival order.
  virtual std::vector<Guid> Nodes() = 0;
  virtual bool IsPresent(Guid guid) = 0;
  // Starts at 1; every reset, arrival and departure increments it.
  virtual uint32_t Generation() = 0;
  // Largest asynchronous payload the node takes, in bytes; 0 when absent.
  virtual uint32_t MaxPacketSize(Guid guid) = 0;
  // The node's configuration ROM as host-order quadlets, as the host
  // cached it when the node arrived: kBusSuccess, or kBusNoDevice /
  // kBusTimeout when the node is unknown / absent.
  virtual BusResult CopyConfigROM(Guid guid, std::vector<uint32_t>* quadlets) = 0;

  virtual BusResult ReadQuadlet(Guid guid, BusAddress address, uint32_t* value,
                                uint32_t generation = kCurrentGeneration) = 0;
  virtual BusResult WriteQuadlet(Guid guid, BusAddress address, uint32_t value,
                                 uint32_t generation = kCurrentGeneration) = 0;
  // length in bytes, a nonzero multiple of 4 (else kBusBadArgument). The
  // transfer goes in packets of at most min(maxPacket, MaxPacketSize) bytes
  // (maxPacket 0: the node's maximum; else a multiple of 4) and stops at
  // the first failed packet, whose result it returns; a failed read leaves
  // zeros in the bytes it did not get.
  virtual BusResult ReadBlock(Guid guid, BusAddress address, void* bytes, uint32_t length,
                              uint32_t maxPacket = 0, uint32_t generation = kCurrentGeneration) = 0;
  virtual BusResult WriteBlock(Guid guid, BusAddress address, const void* bytes, uint32_t length,
                               uint32_t maxPacket = 0, uint32_t generation = kCurrentGeneration) = 0;

  // Initiates a bus reset: the generation moves on, nodes stay.
  virtual void ResetBus() = 0;

  // The isochronous side (Isoch.h): cycle time, channels, streams.
  virtual IsochBus& Isoch() = 0;

  virtual BusListenerID AddListener(BusListener listener) = 0;
  // After it returns the listener is not called again (it waits for a
  // delivery in progress on another thread, so do not call it while
  // holding a lock that a listener takes).
  virtual void RemoveListener(BusListenerID id) = 0;
};

}  // namespace vxo::sim
