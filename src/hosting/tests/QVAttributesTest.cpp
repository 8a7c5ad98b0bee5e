/*
 * Checks the byte layout of attribute sets and of the graph and node view attributes, and how
 * reading treats unknown factories and bad lengths. Input comes either from a set's own WriteTo or
 * from a Block built by hand, which can also hold counts and lengths no writer would produce. The
 * bytes then go through a QVMemoryStream into ReadFrom, and the tests look at the attributes found
 * and at the bytes left over. Reading finds factories through a global lookup, so tests that
 * expect attributes back keep an AttributeFactories object alive meanwhile.
 */
#include "hosting/QVAttributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostingTestSupport.h"

using test::Written;

namespace {

// Writes its 8 bytes; the factory name is 10 characters long.
class EightBytes : public QVAttribute {
 public:
  // Name and body differ in length, so the two length words in the layout test cannot be mistaken
  // for each other.
  void WriteTo(QVStream* s) override { s->WriteData("ABCDEFGH", 8); }
  const char* GetFactoryName() override { return "TenLetters"; }
};

// Builds an attribute block by hand.
struct Block {
  QVMemoryStream s{0};
  // The count is written as given and never compared with the entries added, which lets tests
  // claim too many or a negative number.
  explicit Block(SInt32 count) { s.WriteAtomBig(count); }
  // Appends one well-formed entry. The name length includes the closing zero and the data length
  // includes its own 4 bytes: "QVAttributeFactory" with empty data gives lengths 19 and 4. Returns
  // the block so that calls can be chained.
  Block& Add(UInt32 key, const std::string& name, const std::string& data) {
    s.WriteAtomBig(key);
    s.WriteAtomBig(SInt32(name.size() + 1));
    s.WriteData(name.c_str(), long(name.size() + 1));
    s.WriteAtomBig(SInt32(data.size() + 4));
    s.WriteData(data.data(), long(data.size()));
    return *this;
  }
  std::vector<UInt8> Bytes() { return Written(s); }
};

}  // namespace

// 35 bytes are the count 4, key 4, name length 4, name with its zero 11, data length 4 and body 8.
TEST(QVAttributes, BlockLayoutCountsTheDataLengthWord) {
  QVAttributes set;
  ASSERT_TRUE(set.AddAttribute(7, new EightBytes));
  QVMemoryStream s(0);
  set.WriteTo(&s);
  std::vector<UInt8> bytes = Written(s);
  ASSERT_EQ(bytes.size(), 35u);
  std::vector<UInt8> head = {0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 11};
  EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 12), head);
  // The explicit length 11 keeps the closing zero in the comparison.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 23), std::string("TenLetters\0", 11));
  // 8 bytes of body plus the 4 of this word.
  EXPECT_EQ(vxo::LoadBE32(&bytes[23]), 12u);
  EXPECT_EQ(std::string(bytes.begin() + 27, bytes.end()), "ABCDEFGH");
}

TEST(QVAttributes, WritesAscendingByKeyAndReadsBack) {
  test::AttributeFactories factories;
  QVAttributes set;
  // Added as 30, 10, 20, so the order 10, 20, 30 in the bytes cannot come from insertion order.
  set.AddAttribute(30, new QVAttribute);
  set.AddAttribute(10, new QVAttribute);
  QVAttribute* kept = new QVAttribute;
  QVAttribute* refused = new QVAttribute;
  EXPECT_TRUE(set.AddAttribute(20, kept));
  EXPECT_FALSE(set.AddAttribute(20, refused));  // key taken: unchanged
  EXPECT_EQ(set.FindAttribute(20), kept);
  // A refused attribute stays with the caller, who must free it.
  delete refused;
  QVMemoryStream s(0);
  set.WriteTo(&s);
  std::vector<UInt8> bytes = Written(s);
  // key, name length, "QVAttributeFactory\0", data length 4: 31 bytes each.
  ASSERT_EQ(bytes.size(), 4u + 3 * 31);
  EXPECT_EQ(vxo::LoadBE32(&bytes[4]), 10u);
  EXPECT_EQ(vxo::LoadBE32(&bytes[4 + 31]), 20u);
  EXPECT_EQ(vxo::LoadBE32(&bytes[4 + 62]), 30u);

  QVAttributes back;
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  back.ReadFrom(&in);
  EXPECT_EQ(back.CountAttributes(), 3u);
  EXPECT_NE(back.FindAttribute(10), nullptr);
  EXPECT_EQ(back.FindAttribute(11), nullptr);
  // The base attribute has an empty body, so reading must stop exactly at the end of the third
  // entry.
  EXPECT_EQ(in.BytesLeft(), 0);

  set.RemoveAttribute(20, nullptr);
  EXPECT_EQ(set.FindAttribute(20), nullptr);
  delete kept;  // removing does not delete
}

TEST(QVAttributes, MissingFactoriesAreLoggedAndSkippedExactly) {
  test::AttributeFactories factories;
  test::LogCapture log;
  Block b(4);
  b.Add(1, "NoSuchAttributeFactory", "12345678")
      .Add(2, "QVAttributeFactory", "ignored by the base attribute")  // reads nothing: stream goes to its end
      .Add(3, "KDXString_Factory", "obj")  // an object factory makes no attribute
      .Add(4, "QVAttributeFactory", "");
  // Four bytes after the block. That exactly these remain shows that each entry was passed over by
  // its stated length, whether it was made, refused or left unread.
  b.s.WriteData("tail", 4);
  std::vector<UInt8> bytes = b.Bytes();
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  QVAttributes set;
  set.ReadFrom(&in);
  EXPECT_EQ(set.FindAttribute(1), nullptr);
  EXPECT_NE(set.FindAttribute(2), nullptr);
  EXPECT_EQ(set.FindAttribute(3), nullptr);
  // Found only if the stream stood at the right place after both skipped entries.
  EXPECT_NE(set.FindAttribute(4), nullptr);
  EXPECT_EQ(in.BytesLeft(), 4);
  std::string text = log.Text();
  EXPECT_NE(text.find("Error restoring attribute -- factory 'NoSuchAttributeFactory' not found!"), std::string::npos)
      << text;
  EXPECT_NE(text.find("factory 'KDXString_Factory' not found!"), std::string::npos);
}

// Each malformed block must end in notEnoughBytes, whether the count, a length or the end of the
// bytes is at fault.
TEST(QVAttributes, CountsAndLengthsBeyondTheBytesAreRefused) {
  test::AttributeFactories factories;
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
  };
  Block longName(1);
  // 300 characters and the closing zero make 301, over the limit of 255, although the bytes are
  // really there.
  longName.Add(1, std::string(300, 'Q'), "");
  Block longData(1);
  // Written by hand because Add can only produce a correct data length.
  longData.s.WriteAtomBig(UInt32(1));
  longData.s.WriteAtomBig(SInt32(19));
  longData.s.WriteData("QVAttributeFactory", 19);
  // Promises 996 bytes after this word, where none follow.
  longData.s.WriteAtomBig(SInt32(1000));
  Block shortData(1);
  shortData.s.WriteAtomBig(UInt32(1));
  shortData.s.WriteAtomBig(SInt32(19));
  shortData.s.WriteData("QVAttributeFactory", 19);
  shortData.s.WriteAtomBig(SInt32(3));  // below its own 4 bytes
  Case cases[] = {
      {"huge count", Block(1000000).Bytes()},
      {"negative count", Block(-1).Bytes()},
      {"name over 255", longName.Bytes()},
      {"data past the end", longData.Bytes()},
      {"data length below 4", shortData.Bytes()},
      {"cut in the key", {0, 0, 0, 1, 0, 0}},
  };
  for (Case& c : cases) {
    QVMemoryStream in(c.bytes.data(), long(c.bytes.size()));
    QVAttributes set;
    EXPECT_THROW(set.ReadFrom(&in), notEnoughBytes) << c.what;
  }
}

namespace {

// Gives the attribute's body alone, without the key, name and lengths that a set writes around it.
std::string Body(QVAttribute& a) {
  QVMemoryStream s(0);
  a.WriteTo(&s);
  std::vector<UInt8> b = Written(s);
  return std::string(b.begin(), b.end());
}

std::string BE(SInt32 v) {
  // Made unsigned first so that the shifts work on the plain bit pattern: -5 becomes FF FF FF FB.
  const UInt32 u = UInt32(v);
  return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

// A node body of the version with the given counts.
std::string NodeBody(SInt32 version, SInt32 inputs, SInt32 outputs) {
  // Nine words: version, input and output counts, half width and half height, centre, anchor. With
  // the two flag bytes that makes 38 bytes, and 39 from version 1 on, which adds the flipped flag.
  std::string b = BE(version) + BE(inputs) + BE(outputs) + BE(50) + BE(35) + BE(300) + BE(240) + BE(52) + BE(200);
  b += std::string("\x01\x01", 2);
  if (version >= 1) b += '\x01';
  return b;
}

// Sends one body through a whole attribute block. The result belongs with the caller's set, so the
// set must outlive its use; it is null if the body was refused. The check on leftover bytes holds
// in that case too: a refused body must still be skipped in full.
VXONodeGraphViewAttribute* ReadNode(const std::string& body, QVAttributes& set) {
  Block block(1);
  block.Add(VXONodeGraphViewAttribute::kKey, "VXONodeGraphViewAttributeFactory", body);
  std::vector<UInt8> bytes = block.Bytes();
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  set.ReadFrom(&in);
  EXPECT_EQ(in.BytesLeft(), 0);
  return static_cast<VXONodeGraphViewAttribute*>(set.FindAttribute(VXONodeGraphViewAttribute::kKey));
}

}  // namespace

TEST(GraphViewAttributes, GraphBodyIsFifteenBytes) {
  // The editor at left 60, top 40 makes a fresh graph attribute.
  VXOGraphViewAttribute made(40, 60);
  // A word, three flag bytes, then the origin with h first: 0x3C is 60 and 0x28 is 40, although
  // the constructor takes top before left.
  EXPECT_EQ(Body(made), std::string("\0\0\0\0\0\x01\0\0\0\0\x3C\0\0\0\x28", 15));
  test::AttributeFactories factories;
  Block block(1);
  // The flags are the reverse of those in a fresh attribute, and FFFFFFFE is -2, so the values
  // checked below can only come from the body.
  block.Add(VXOGraphViewAttribute::kKey, "VXOGraphViewAttributeFactory", std::string("\0\0\0\x07\x01\0\x01\0\0\0\x05\xFF\xFF\xFF\xFE", 15));
  std::vector<UInt8> bytes = block.Bytes();
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  QVAttributes set;
  set.ReadFrom(&in);
  auto* read = static_cast<VXOGraphViewAttribute*>(set.FindAttribute(VXOGraphViewAttribute::kKey));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->fLaidOut);
  EXPECT_FALSE(read->fSecondFlag);
  EXPECT_TRUE(read->fThirdFlag);
  EXPECT_EQ(read->fOrigin.h, 5);
  EXPECT_EQ(read->fOrigin.v, -2);
}

TEST(GraphViewAttributes, NodeBodyRoundTripsWithArchivedCounts) {
  test::AttributeFactories factories;
  VXONodeGraphViewAttribute node(KDXPoint(300, 240), 2, 3);
  EXPECT_EQ(node.fHalfWidth, 50);
  EXPECT_EQ(node.fHalfHeight, 30);
  // Moved off the computed 30, so that a reader which recomputed the size from the counts would be
  // noticed.
  node.fHalfHeight = 35;
  node.fAnchor = KDXPoint(52, 200);
  node.fSelected = node.fAnchored = node.fFlipped = true;
  // Set on purpose: dragging is not part of the body and must read back as false.
  node.fDragging = true;
  const std::string body = Body(node);
  ASSERT_EQ(long(body.size()), VXONodeGraphViewAttribute::kBodySize);
  EXPECT_EQ(body, NodeBody(1, 2, 3));
  // The rectangle is centre plus or minus the half sizes: 240 - 35 = 205, 240 + 35 = 275, 300 - 50
  // = 250, 300 + 50 = 350.
  KDXRect r = node;
  EXPECT_EQ(r.top, 205);
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.right, 350);
  EXPECT_EQ(r.bottom, 275);

  QVAttributes set;
  VXONodeGraphViewAttribute* read = ReadNode(body, set);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->fFlipped);
  EXPECT_FALSE(read->fDragging);
  EXPECT_EQ(read->fCentre.h, 300);
  EXPECT_EQ(read->fAnchor.v, 200);
  // The per-pin lists must be sized from the counts in the body.
  EXPECT_EQ(read->fInputRects.size(), 2u);
  EXPECT_EQ(read->fOutputHotspots.size(), 3u);
  EXPECT_EQ(read->fOutputHighlights, std::vector<bool>(3, false));
}

TEST(GraphViewAttributes, OlderNodeBodyReadsUnflipped) {
  test::AttributeFactories factories;
  const std::string body = NodeBody(0, 1, 1);
  ASSERT_EQ(body.size(), 38u);
  QVAttributes set;
  VXONodeGraphViewAttribute* read = ReadNode(body, set);
  ASSERT_NE(read, nullptr);
  // Version 0 has no byte for this flag, so it must take its default and not read past the body.
  EXPECT_FALSE(read->fFlipped);
  EXPECT_TRUE(read->fSelected);
  EXPECT_TRUE(read->fAnchored);
}

TEST(GraphViewAttributes, NodeBodyWithImpossibleCountsIsSkipped) {
  test::AttributeFactories factories;
  // Negative counts, one just above the limit, and the largest 32-bit value, each on one side
  // while the other side is acceptable.
  const std::pair<SInt32, SInt32> counts[] = {{-1, 1}, {1, -5}, {1025, 0}, {0, 0x7FFFFFFF}};
  for (auto [in, out] : counts) {
    SCOPED_TRACE(std::to_string(in) + " " + std::to_string(out));
    QVAttributes set;
    EXPECT_EQ(ReadNode(NodeBody(1, in, out), set), nullptr);
  }
  QVAttributes set;
  // 1024 is the largest count taken, which fixes the limit exactly.
  ASSERT_NE(ReadNode(NodeBody(1, 1024, 0), set), nullptr);
}
