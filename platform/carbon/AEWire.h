// The descriptor tree behind every AEDesc, and its wire form between
// processes. Not a socket layer (AETransport does that). Any thread; a
// tree belongs to one thread at a time.
//
// Frame on the socket: u32 payload length (big-endian), then the payload:
//   u32 magic 'VXAE', u8 version 1, u8 kind (1 event, 2 reply),
//   u8 flags (bit 0: the sender waits for a reply), u8 0, then one node.
// Node: u32 type, then by type:
//   'aevt': u32 attribute count, {u32 keyword, node}..., u32 parameter count, {u32 keyword, node}...
//   'list': u32 count, node...
//   'reco': u32 count, {u32 keyword, node}...
//   other:  u32 byte length, bytes.
// Counts, lengths and codes are big-endian; a scalar's bytes travel as the
// descriptor holds them (this machine's order: both ends share a host, as
// the socket is a Unix domain socket). Every count and length is bounded by the bytes left,
// nesting by kMaxDepth and the number of nodes by kMaxNodes; DecodeMessage
// reports errAECorruptData otherwise.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/carbon/DescTypes.h"

namespace vxo::ae::wire {

struct Item;

struct Node {
  DescType type = typeNull;
  std::vector<UInt8> bytes;  // scalar data
  std::vector<Item> items;   // list items (keyword 0), record fields, event parameters
  std::vector<Item> attrs;   // event attributes
};

struct Item {
  AEKeyword key = 0;
  Node node;
  bool read = false;  // parameter fetched by the handler (missed-keyword check)
};

bool IsContainer(DescType type);  // 'list', 'reco', 'aevt'

constexpr UInt32 kMagic = 'VXAE';
constexpr UInt8 kVersion = 1;
constexpr UInt8 kKindEvent = 1;
constexpr UInt8 kKindReply = 2;
constexpr UInt8 kFlagWantsReply = 0x01;
constexpr size_t kHeaderBytes = 8;
constexpr int kMaxDepth = 32;
// Larger than any console state stream; keeps a hostile length from
// making us allocate without bound.
constexpr size_t kMaxFrameBytes = 16u << 20;
// Nodes in one message. Each costs about a hundred bytes in memory against
// eight on the wire, so a frame of empty nodes would grow twelvefold; this
// keeps a decoded tree within a few MiB beyond its data bytes.
constexpr size_t kMaxNodes = 65536;

struct Message {
  UInt8 kind = kKindEvent;
  bool wantsReply = false;
  Node event;
};

std::vector<UInt8> EncodeMessage(const Message& message);
// noErr, or errAECorruptData for anything malformed (never reads past length).
OSErr DecodeMessage(const UInt8* bytes, size_t length, Message* out);
// The length a frame's 4-byte prefix announces; errAECorruptData above kMaxFrameBytes.
OSErr DecodeFrameLength(const UInt8 prefix[4], size_t* length);

}  // namespace vxo::ae::wire
