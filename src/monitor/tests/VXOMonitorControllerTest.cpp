#include "monitor/VXOMonitorController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Bytes {
  std::vector<UInt8> b;
  Bytes& Int(SInt32 v) {
    for (int i = 3; i >= 0; --i) b.push_back(UInt8(UInt32(v) >> (8 * i)));
    return *this;
  }
  Bytes& Double(double v) {
    UInt8 w[8];
    vxo::StoreBEDouble(w, v);
    b.insert(b.end(), w, w + 8);
    return *this;
  }
  Bytes& String(const std::string& s) {
    Int(SInt32(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), (4 - s.size() % 4) % 4, 0);
    return *this;
  }
  Bytes& Channel(int type) { return Int(2).Int(type).Int(3).Double(0).Double(-1.5).Int(-1); }
  Bytes& Raw(size_t n) {
    b.insert(b.end(), n, 0xAB);
    return *this;
  }
};

// One plain stereo source "Mic", one 5.1 path, a 5.1 override source.
std::vector<UInt8> Controller() {
  Bytes c;
  c.Int(4).Int(1).Int(0).Int(1).Int(0).Double(-6.0);
  size_t source = c.b.size();
  c.Int(4).Int(1).Double(0).String("Mic").Int(2).Channel(0).Channel(2).Int(0).Raw(16);
  EXPECT_EQ(c.b.size() - source, 112u);
  c.Int(1).Int(6).Int(2).Int(1).Double(-3).String("Main 5.1");
  for (int ch = 0; ch < 6; ++ch) c.Channel(ch);
  c.Int(4).Int(6).Double(0).String("").Int(6);
  for (int ch = 0; ch < 6; ++ch) c.Channel(ch);
  c.Int(0).Raw(16);
  c.Int(1).Int(0).Int(0).Int(1).Raw(16);
  return c.b;
}

}  // namespace

TEST(VXOMonitorController, SectionsAreReadWholeAndWrittenBack) {
  std::vector<UInt8> section = Controller();
  section.push_back('x');  // what follows the section
  QVMemoryStream in(section.data(), long(section.size()));
  VXOMonitorController controller;
  controller.Unserialize(in);
  EXPECT_EQ(in.BytesLeft(), 1);
  QVMemoryStream out(0);
  controller.Serialize(out);
  EXPECT_EQ(out.GetStreamLength(), long(section.size() - 1));
  EXPECT_EQ(std::memcmp(out.GetBuffer(false), section.data(), section.size() - 1), 0);

  // Older versions end earlier: version 1 has no override source, flags or UUIDs.
  Bytes v1;
  v1.Int(1).Int(0).Int(0).Int(0).Int(0).Double(0).Int(7);
  QVMemoryStream old(v1.b.data(), long(v1.b.size()));
  controller.SkipSection(old);
  EXPECT_EQ(old.BytesLeft(), 4);
  EXPECT_EQ(controller.QuerySection().size(), section.size() - 1);  // skipping keeps what was read
}

TEST(VXOMonitorController, EmptyControllerAndDamagedSections) {
  VXOMonitorController fresh;
  QVMemoryStream out(0);
  fresh.Serialize(out);
  std::vector<UInt8> empty = VXOMonitorController::EmptySection();
  ASSERT_EQ(out.GetStreamLength(), long(empty.size()));
  QVMemoryStream back(out.GetBuffer(false), out.GetStreamLength());
  VXOMonitorController reader;
  reader.Unserialize(back);
  EXPECT_EQ(back.BytesLeft(), 0);

  std::vector<UInt8> section = Controller();
  for (size_t cut = 0; cut < section.size(); ++cut) {
    QVMemoryStream part(section.data(), long(cut));
    VXOMonitorController c;
    EXPECT_THROW(c.Unserialize(part), notEnoughBytes) << cut;
    EXPECT_TRUE(c.QuerySection().empty());
  }
  Bytes huge;
  huge.Int(4).Int(0x7FFFFFFF).Int(0).Int(0).Int(0).Double(0);
  QVMemoryStream h(huge.b.data(), long(huge.b.size()));
  EXPECT_THROW(reader.SkipSection(h), notEnoughBytes);
}
