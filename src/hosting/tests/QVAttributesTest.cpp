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
  void WriteTo(QVStream* s) override { s->WriteData("ABCDEFGH", 8); }
  const char* GetFactoryName() override { return "TenLetters"; }
};

// Builds an attribute block by hand.
struct Block {
  QVMemoryStream s{0};
  explicit Block(SInt32 count) { s.WriteAtomBig(count); }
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

TEST(QVAttributes, BlockLayoutCountsTheDataLengthWord) {
  QVAttributes set;
  ASSERT_TRUE(set.AddAttribute(7, new EightBytes));
  QVMemoryStream s(0);
  set.WriteTo(&s);
  std::vector<UInt8> bytes = Written(s);
  ASSERT_EQ(bytes.size(), 35u);
  std::vector<UInt8> head = {0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 11};
  EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 12), head);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 23), std::string("TenLetters\0", 11));
  EXPECT_EQ(vxo::LoadBE32(&bytes[23]), 12u);
  EXPECT_EQ(std::string(bytes.begin() + 27, bytes.end()), "ABCDEFGH");
}

TEST(QVAttributes, WritesAscendingByKeyAndReadsBack) {
  test::AttributeFactories factories;
  QVAttributes set;
  set.AddAttribute(30, new QVAttribute);
  set.AddAttribute(10, new QVAttribute);
  QVAttribute* kept = new QVAttribute;
  QVAttribute* refused = new QVAttribute;
  EXPECT_TRUE(set.AddAttribute(20, kept));
  EXPECT_FALSE(set.AddAttribute(20, refused));  // key taken: unchanged
  EXPECT_EQ(set.FindAttribute(20), kept);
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
  b.s.WriteData("tail", 4);
  std::vector<UInt8> bytes = b.Bytes();
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  QVAttributes set;
  set.ReadFrom(&in);
  EXPECT_EQ(set.FindAttribute(1), nullptr);
  EXPECT_NE(set.FindAttribute(2), nullptr);
  EXPECT_EQ(set.FindAttribute(3), nullptr);
  EXPECT_NE(set.FindAttribute(4), nullptr);
  EXPECT_EQ(in.BytesLeft(), 4);
  std::string text = log.Text();
  EXPECT_NE(text.find("Error restoring attribute -- factory 'NoSuchAttributeFactory' not found!"), std::string::npos)
      << text;
  EXPECT_NE(text.find("factory 'KDXString_Factory' not found!"), std::string::npos);
}

TEST(QVAttributes, CountsAndLengthsBeyondTheBytesAreRefused) {
  test::AttributeFactories factories;
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
  };
  Block longName(1);
  longName.Add(1, std::string(300, 'Q'), "");
  Block longData(1);
  longData.s.WriteAtomBig(UInt32(1));
  longData.s.WriteAtomBig(SInt32(19));
  longData.s.WriteData("QVAttributeFactory", 19);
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
