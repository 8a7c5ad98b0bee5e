/*
 * Turns a descriptor tree into big-endian bytes and back. Encoding writes an 8-byte header and
 * then walks the tree, PutNode and PutItems calling each other for nested containers. Decoding
 * runs the mirror image through a Reader, whose cursor and node count are shared by the whole
 * recursion, so both sides must change together.
 */
#include "platform/carbon/AEWire.h"

#include "platform/core/ByteOrder.h"

namespace vxo::ae::wire {

bool IsContainer(DescType type) { return type == typeAEList || type == typeAERecord || type == typeAppleEvent; }

namespace {

void Put32(std::vector<UInt8>& out, UInt32 v) {
  UInt8 b[4];
  StoreBE32(b, v);
  out.insert(out.end(), b, b + 4);
}

void PutNode(std::vector<UInt8>& out, const Node& node);

// Keywords are written only when keyed, so a list item's key is dropped and decodes as 0. The read
// flag is not sent at all.
void PutItems(std::vector<UInt8>& out, const std::vector<Item>& items, bool keyed) {
  Put32(out, UInt32(items.size()));
  for (const Item& item : items) {
    if (keyed) Put32(out, item.key);
    PutNode(out, item.node);
  }
}

void PutNode(std::vector<UInt8>& out, const Node& node) {
  Put32(out, node.type);
  switch (node.type) {
    case typeAppleEvent:
      // Attributes go before parameters, the order in which NodeAt reads them back.
      PutItems(out, node.attrs, true);
      PutItems(out, node.items, true);
      break;
    case typeAEList:
      PutItems(out, node.items, false);
      break;
    case typeAERecord:
      PutItems(out, node.items, true);
      break;
    default:
      Put32(out, UInt32(node.bytes.size()));
      out.insert(out.end(), node.bytes.begin(), node.bytes.end());
      break;
  }
}

// A cursor over bytes it does not own, which must outlive it. Each getter checks left_ before
// moving, so a failed read leaves the position unchanged.
class Reader {
 public:
  Reader(const UInt8* bytes, size_t length) : p_(bytes), left_(length) {}
  bool Get32(UInt32* v) {
    if (left_ < 4) return false;
    *v = LoadBE32(p_);
    p_ += 4;
    left_ -= 4;
    return true;
  }
  bool Get8(UInt8* v) {
    if (left_ < 1) return false;
    *v = *p_++;
    --left_;
    return true;
  }
  bool GetBytes(size_t n, std::vector<UInt8>* out) {
    if (n > left_) return false;
    out->assign(p_, p_ + n);
    p_ += n;
    left_ -= n;
    return true;
  }
  size_t Left() const { return left_; }

  bool Items(std::vector<Item>* items, bool keyed, int depth) {
    UInt32 count;
    if (!Get32(&count)) return false;
    // Every item takes at least a type and a length (8 bytes), plus its keyword.
    const size_t smallest = keyed ? 12 : 8;
    // Checked before resize, so a false count cannot force a large allocation: with 100 bytes
    // left, a keyed count of 9 fails because 100 / 12 is 8. NodeAt keeps nodes_ at or below
    // kMaxNodes, so the subtraction cannot wrap.
    if (count > left_ / smallest || count > kMaxNodes - nodes_) return false;
    items->resize(count);
    for (Item& item : *items) {
      if (keyed && !Get32(&item.key)) return false;
      if (!NodeAt(&item.node, depth + 1)) return false;
    }
    return true;
  }

  bool NodeAt(Node* node, int depth) {
    // The root is depth 0, so depth 32 passes and 33 fails, which bounds the recursion on the
    // stack.
    if (depth > kMaxDepth || nodes_ >= kMaxNodes) return false;
    ++nodes_;
    if (!Get32(&node->type)) return false;
    switch (node->type) {
      case typeAppleEvent:
        return Items(&node->attrs, true, depth) && Items(&node->items, true, depth);
      case typeAEList:
        return Items(&node->items, false, depth);
      case typeAERecord:
        return Items(&node->items, true, depth);
      default: {
        UInt32 length;
        return Get32(&length) && GetBytes(length, &node->bytes);
      }
    }
  }

 private:
  const UInt8* p_;
  size_t left_;
  size_t nodes_ = 0;
};

}  // namespace

std::vector<UInt8> EncodeMessage(const Message& message) {
  std::vector<UInt8> out;
  Put32(out, kMagic);
  out.push_back(kVersion);
  out.push_back(message.kind);
  out.push_back(message.wantsReply ? kFlagWantsReply : 0);
  out.push_back(0);
  PutNode(out, message.event);
  return out;
}

OSErr DecodeMessage(const UInt8* bytes, size_t length, Message* out) {
  if (out == nullptr || (bytes == nullptr && length > 0)) return paramErr;
  // Only a null pointer with length 0 gets here: empty input is corrupt data, not a bad parameter.
  if (bytes == nullptr) return errAECorruptData;
  Reader r(bytes, length);
  UInt32 magic;
  UInt8 version, kind, flags, zero;
  if (!r.Get32(&magic) || magic != kMagic) return errAECorruptData;
  if (!r.Get8(&version) || !r.Get8(&kind) || !r.Get8(&flags) || !r.Get8(&zero)) return errAECorruptData;
  // Unknown flag bits are refused: 0x03 leaves 0x02 after the mask.
  if (version != kVersion || (kind != kKindEvent && kind != kKindReply) || (flags & ~kFlagWantsReply) != 0 ||
      zero != 0)
    return errAECorruptData;
  // Decoded into a local, so a failure leaves *out untouched.
  Message m;
  m.kind = kind;
  m.wantsReply = (flags & kFlagWantsReply) != 0;
  if (!r.NodeAt(&m.event, 0)) return errAECorruptData;
  // An event or a reply is always an Apple event, and nothing may follow it.
  if (m.event.type != typeAppleEvent || r.Left() != 0) return errAECorruptData;
  *out = std::move(m);
  return noErr;
}

OSErr DecodeFrameLength(const UInt8 prefix[4], size_t* length) {
  const UInt32 n = LoadBE32(prefix);
  // A length of 8 passes here, but DecodeMessage then fails for want of a node.
  if (n < kHeaderBytes || n > kMaxFrameBytes) return errAECorruptData;
  *length = n;
  return noErr;
}

}  // namespace vxo::ae::wire
