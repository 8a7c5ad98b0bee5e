/*
 * Checks the Apple-event wire format from both sides: trees built in memory are encoded and
 * decoded back, and byte strings spelled out by hand are compared with the encoder's output or fed
 * to the decoder. Small builders make the trees and the frames, the latter as big-endian words so
 * that a case reads like the layout itself. Bytes that do not fit the layout or its bounds must
 * come back as errAECorruptData. The tests share no state and need no order.
 */
#include "platform/carbon/AEWire.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vxo::ae::wire;

namespace {

Node Scalar(DescType type, std::vector<UInt8> bytes) {
  Node n;
  n.type = type;
  n.bytes = std::move(bytes);
  return n;
}

// Nests a record inside a list inside a parameter, so that one round trip passes through
// attributes, keyed items and items without a keyword (key 0).
Message Sample() {
  Message m;
  m.kind = kKindEvent;
  m.wantsReply = true;
  m.event.type = typeAppleEvent;
  m.event.attrs.push_back(Item{'evcl', Scalar(typeType, {'a', 'e', 'v', 't'}), false});
  Node list;
  list.type = typeAEList;
  list.items.push_back(Item{0, Scalar(typeUTF8Text, {'/', 'a'}), false});
  Node record;
  record.type = typeAERecord;
  record.items.push_back(Item{'long', Scalar(typeSInt32, {1, 0, 0, 0}), false});
  list.items.push_back(Item{0, record, false});
  m.event.items.push_back(Item{'----', list, false});
  return m;
}

// Most significant byte first, so a four-character constant comes out in reading order: 'VXAE'
// gives V, X, A, E.
std::vector<UInt8> Bytes(std::initializer_list<UInt32> words) {
  std::vector<UInt8> out;
  for (UInt32 w : words)
    for (int s = 24; s >= 0; s -= 8) out.push_back(UInt8(w >> s));
  return out;
}

}  // namespace

TEST(AEWire, EncodesTheDocumentedLayoutAndDecodesItBack) {
  Message m;
  m.kind = kKindReply;
  m.event.type = typeAppleEvent;
  m.event.items.push_back(Item{'errn', Scalar(typeSInt32, {0xFF, 0xFF, 0xFF, 0xFF}), false});
  // Word by word: magic; version 1, kind 2 (reply), no flags; root type; no attributes; one
  // parameter, with its keyword, type, data length 4 and the data.
  const std::vector<UInt8> expected =
      Bytes({'VXAE', 0x01020000, 'aevt', 0, 1, 'errn', 'long', 4, 0xFFFFFFFF});
  EXPECT_EQ(EncodeMessage(m), expected);

  std::vector<UInt8> bytes = EncodeMessage(Sample());
  Message back;
  ASSERT_EQ(DecodeMessage(bytes.data(), bytes.size(), &back), noErr);
  EXPECT_TRUE(back.wantsReply);
  EXPECT_EQ(EncodeMessage(back), bytes);
  ASSERT_EQ(back.event.items.size(), 1u);
  // Down the sample tree: the direct object's list, its second item (the record), and that
  // record's first keyword.
  EXPECT_EQ(back.event.items[0].node.items[1].node.items[0].key, UInt32('long'));
}

TEST(AEWire, MalformedBytesAreRefused) {
  const UInt32 head = 0x01010000;  // version 1, event, no flags
  std::vector<UInt8> deep = Bytes({'VXAE', head});
  for (int i = 0; i <= kMaxDepth + 1; ++i) {
    auto level = Bytes({'list', 1});
    deep.insert(deep.end(), level.begin(), level.end());
  }
  auto tail = Bytes({'null', 0});
  deep.insert(deep.end(), tail.begin(), tail.end());

  const struct {
    const char* what;
    std::vector<UInt8> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", Bytes({'VXAE'})},
      {"bad magic", Bytes({'VXAF', head, 'aevt', 0, 0})},
      {"bad version", Bytes({'VXAE', 0x02010000, 'aevt', 0, 0})},
      {"bad kind", Bytes({'VXAE', 0x01030000, 'aevt', 0, 0})},
      {"unknown flag", Bytes({'VXAE', 0x01010200, 'aevt', 0, 0})},
      {"root is no event", Bytes({'VXAE', head, 'long', 4, 7})},
      {"attribute count beyond the bytes", Bytes({'VXAE', head, 'aevt', 0x10000000, 0})},
      {"parameter count beyond the bytes", Bytes({'VXAE', head, 'aevt', 0, 2, 'x   ', 'null', 0})},
      {"data length beyond the bytes", Bytes({'VXAE', head, 'aevt', 0, 1, 'x   ', 'TEXT', 0xFFFFFFF0})},
      {"missing parameter count", Bytes({'VXAE', head, 'aevt', 0})},
      {"trailing bytes", Bytes({'VXAE', head, 'aevt', 0, 0, 0})},
      {"nesting too deep", deep},
  };
  for (const auto& c : cases) {
    Message m;
    EXPECT_EQ(DecodeMessage(c.bytes.data(), c.bytes.size(), &m), errAECorruptData) << c.what;
  }
  size_t length;
  // The prefix is big-endian: {0, 0, 1, 0} is 256. A length of 4 falls below the smallest frame.
  const UInt8 huge[4] = {0x7F, 0xFF, 0xFF, 0xFF}, tiny[4] = {0, 0, 0, 4}, fine[4] = {0, 0, 1, 0};
  EXPECT_EQ(DecodeFrameLength(huge, &length), errAECorruptData);
  EXPECT_EQ(DecodeFrameLength(tiny, &length), errAECorruptData);
  EXPECT_EQ(DecodeFrameLength(fine, &length), noErr);
  EXPECT_EQ(length, 256u);
}

TEST(AEWire, MutatedAndCutMessagesNeverCrashTheDecoder) {
  const std::vector<UInt8> good = EncodeMessage(Sample());
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (int i = 0; i < 3000; ++i) {
    std::vector<UInt8> bytes = good;
    int flips = 1 + int(random() % 4);
    for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] = UInt8(random());
    // The + 1 lets the new length be anything from 0 to the full size, so empty and uncut messages
    // occur too.
    bytes.resize(random() % (bytes.size() + 1));
    Message m;
    OSErr err = DecodeMessage(bytes.data(), bytes.size(), &m);
    // Success is allowed: a changed byte inside text still leaves a well-formed message.
    EXPECT_TRUE(err == noErr || err == errAECorruptData);
  }
}

// A decoded tree is bounded in nodes, so that a frame of empty nodes cannot
// cost a dozen times its size in memory.
TEST(AEWire, NodesPerMessageAreBounded) {
  // Each list item is only a type and a zero length, 8 bytes with no keyword, the cheapest node a
  // frame can hold.
  auto listOf = [](size_t n) {
    std::vector<UInt8> bytes = Bytes({'VXAE', 0x01010000, 'aevt', 0, 1, '----', 'list', UInt32(n)});
    const auto empty = Bytes({'null', 0});
    for (size_t i = 0; i < n; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
    return bytes;
  };
  Message m;
  std::vector<UInt8> fits = listOf(kMaxNodes - 2);  // with the event and the list
  EXPECT_EQ(DecodeMessage(fits.data(), fits.size(), &m), noErr);
  EXPECT_EQ(m.event.items[0].node.items.size(), kMaxNodes - 2);
  std::vector<UInt8> over = listOf(kMaxNodes - 1);
  EXPECT_EQ(DecodeMessage(over.data(), over.size(), &m), errAECorruptData);
  size_t length;
  // 0x01000000, or 16 MiB, is the longest frame accepted; one byte more is refused.
  const UInt8 bound[4] = {0x01, 0x00, 0x00, 0x00}, past[4] = {0x01, 0x00, 0x00, 0x01};
  EXPECT_EQ(DecodeFrameLength(bound, &length), noErr);
  EXPECT_EQ(DecodeFrameLength(past, &length), errAECorruptData);
}
