/*
 * Checks how a port path tuple's configuration is stored and read back. The user and factory forms
 * are laid out the same: six big-endian words (version, link, three settings, name length), then
 * the name and filler. The memory and stream writers must agree byte for byte. The readers take
 * the user form back, and a form they refuse leaves the tuple's values alone. A last test covers
 * the matrix block's header atoms.
 */
#include "model/KDXPortPathTuple.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestSupport.h"

using modeltest::Written;

namespace {
// The link differs from the factory link, and the three settings differ from each other, so a form
// that mixes up its fields shows in the bytes.
KDXPortPathTuple Named(const char* hardware, const char* user) {
  KDXPortPathTuple t(0, 3, KDXString(hardware), 1, 2);
  *t.fUserName = user;
  t.fLink = 1;
  t.fFactoryLink = 0;
  t.fSettingA = 5;
  t.fSettingB = 6;
  t.fSettingC = 7;
  return t;
}
}  // namespace

// Until a user name is set, the user name is a copy of the hardware name.
TEST(KDXPortPathTuple, ConstructorDefaults) {
  KDXPortPathTuple t(0, 4, KDXString("Analog 5"), 1, 3);
  EXPECT_STREQ(t.fHardwareName->GetStorage(), "Analog 5");
  EXPECT_STREQ(t.fUserName->GetStorage(), "Analog 5");
  EXPECT_EQ(t.fNumber, 4);
  EXPECT_EQ(t.fLink, 0);
  EXPECT_EQ(t.fFactoryLink, 0);
  EXPECT_EQ(t.fSettingA, -1);
  EXPECT_EQ(t.fSettingB, 0);
  EXPECT_EQ(t.fSettingC, -1);
  EXPECT_EQ(t.fMatrixMark, 0);
  EXPECT_EQ(t.fPathSetting, 1);
  EXPECT_EQ(t.fAudioPathType, 3);
  EXPECT_FALSE(t.QueryUnderMonitorControl());
  t.SetUnderMonitorControl(true);
  EXPECT_TRUE(t.QueryUnderMonitorControl());
}

TEST(KDXPortPathTuple, FormsFillByLengthModFour) {
  // The filler is as long as the name's length modulo four, so it doesn't round the form up to a
  // word. "Mic 1" gives 24 + 5 + 1 = 30 and "Guitar!" gives 24 + 7 + 3 = 34, while a length
  // divisible by four gets none.
  struct {
    const char* name;
    long length;
  } cases[] = {{"", 24}, {"Mic 1", 30}, {"Mic 12", 32}, {"Guitar!", 34}, {"Drums 12", 32}};
  for (auto& c : cases) {
    KDXPortPathTuple t = Named(c.name, c.name);
    EXPECT_EQ(t.QueryConfigLength(), c.length) << c.name;
    EXPECT_EQ(t.QueryFactoryConfigLength(), c.length) << c.name;
    // Eight spare bytes of 0x55 follow the form, so a write past its end can be seen.
    std::vector<char> memory(size_t(c.length) + 8, char(0x55));
    EXPECT_EQ(t.WriteConfigToMemory(memory.data()) - memory.data(), c.length);
    QVMemoryStream s(0);
    t.WriteConfigToStream(s);
    std::vector<UInt8> streamed = Written(s);
    ASSERT_EQ(long(streamed.size()), c.length) << c.name;
    EXPECT_EQ(std::vector<UInt8>(memory.begin(), memory.begin() + c.length), streamed) << c.name;
    EXPECT_EQ(memory[size_t(c.length)], char(0x55));  // nothing past the form
  }
}

TEST(KDXPortPathTuple, MemoryFormsCarryUserOrFactoryConfiguration) {
  KDXPortPathTuple t = Named("Mic 1", "Vox");
  std::vector<UInt8> user(32), factory(32);
  t.WriteConfigToMemory(reinterpret_cast<char*>(user.data()));
  t.WriteFactoryConfigToMemory(reinterpret_cast<char*>(factory.data()));
  std::vector<UInt8> expectedUser = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 3, 'V', 'o', 'x', 0, 0, 0};
  EXPECT_EQ(std::vector<UInt8>(user.begin(), user.begin() + 30), expectedUser);
  EXPECT_EQ(factory[7], 0);  // the factory link
  // The low byte of the sixth word, the name length: five for "Mic 1", where the user form holds
  // three for "Vox".
  EXPECT_EQ(factory[23], 5);
  EXPECT_EQ(std::string(factory.begin() + 24, factory.begin() + 29), "Mic 1");

  KDXPortPathTuple back(0, 0, KDXString("Line 1"), 1, 0);
  const char* at = reinterpret_cast<const char*>(user.data());
  // The reader returns the address just past the form, filler included.
  EXPECT_EQ(back.ReadConfigFromMemory(at, 30), at + 30);
  EXPECT_STREQ(back.fUserName->GetStorage(), "Vox");
  EXPECT_STREQ(back.fHardwareName->GetStorage(), "Line 1");  // not read back
  EXPECT_EQ(back.fLink, 1);
  EXPECT_EQ(back.fSettingC, 7);
  EXPECT_EQ(back.fFactoryLink, 0);
}

TEST(KDXPortPathTuple, MemoryVersionZeroConsumesOneWordAndBadFormsAreRefused) {
  KDXPortPathTuple t = Named("A", "B");
  // Only the version word is zero. The 0xAA bytes after it would show up in the tuple if the
  // reader went on.
  std::vector<UInt8> zero(28, 0xAA);
  zero[0] = zero[1] = zero[2] = zero[3] = 0;
  const char* at = reinterpret_cast<const char*>(zero.data());
  EXPECT_EQ(t.ReadConfigFromMemory(at, long(zero.size())), at + 4);
  EXPECT_STREQ(t.fUserName->GetStorage(), "B");
  EXPECT_EQ(t.fLink, 1);

  // There is room for all 1024 name bytes, so the refusal comes from the name limit and not from a
  // short buffer.
  std::vector<char> form(24 + 1024 + 4, 0);
  vxo::StoreBE32(form.data(), 1);
  vxo::StoreBE32(form.data() + 20, 1024);
  EXPECT_EQ(t.ReadConfigFromMemory(form.data(), long(form.size())), nullptr);
  KDXPortPathTuple five = Named("x", "Mic 1");
  five.WriteConfigToMemory(form.data());
  // 24 + 5 = 29 bytes hold the whole name, but its one filler byte is missing.
  EXPECT_EQ(t.ReadConfigFromMemory(form.data(), 29), nullptr);  // filler cut off
  EXPECT_STREQ(t.fUserName->GetStorage(), "B");
}

TEST(KDXPortPathTuple, StreamFormReadsBackAndRefusesDamage) {
  KDXPortPathTuple t = Named("Mic 1", "Lead Vocal");
  QVMemoryStream s(0);
  t.WriteConfigToStream(s);
  WriteAtomBig(s, SInt32(0));  // a version-0 form: one word, nothing else
  std::vector<UInt8> bytes = Written(s);
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  KDXPortPathTuple back;
  back.ReadConfigFromStream(in);
  EXPECT_STREQ(back.fUserName->GetStorage(), "Lead Vocal");
  EXPECT_EQ(back.fSettingA, 5);
  // This read takes the version-0 word, which empties the stream and changes nothing in the tuple.
  back.ReadConfigFromStream(in);
  EXPECT_EQ(in.BytesLeft(), 0);
  EXPECT_STREQ(back.fUserName->GetStorage(), "Lead Vocal");

  // Every cut of the form is refused, and the tuple keeps its values.
  for (size_t cut = 1; cut < bytes.size() - 4; ++cut) {
    QVMemoryStream part(bytes.data(), long(cut));
    KDXPortPathTuple victim = Named("x", "kept");
    EXPECT_THROW(victim.ReadConfigFromStream(part), notEnoughBytes) << cut;
    EXPECT_STREQ(victim.fUserName->GetStorage(), "kept");
    EXPECT_EQ(victim.fSettingA, 5);
  }
  // A stored name over 1023 bytes is refused; the writers store at most 1023.
  QVMemoryStream big(0);
  // A version-1 header announcing 1024 name bytes, which all follow, so the exception is for the
  // length alone.
  for (SInt32 w : {1, 0, 0, 0, 0, 1024}) WriteAtomBig(big, w);
  big.WriteData(std::string(1024, 'n').data(), 1024);
  std::vector<UInt8> bigBytes = Written(big);
  QVMemoryStream bigIn(bigBytes.data(), long(bigBytes.size()));
  EXPECT_THROW(back.ReadConfigFromStream(bigIn), notEnoughBytes);
  KDXPortPathTuple longName = Named("x", std::string(1500, 'n').c_str());
  // 1500 characters are cut to 1023, and 1023 modulo four gives three filler bytes.
  EXPECT_EQ(longName.QueryConfigLength(), 24 + 1023 + 3);
  QVMemoryStream cut(0);
  longName.WriteConfigToStream(cut);
  std::vector<UInt8> cutBytes = Written(cut);
  ASSERT_EQ(long(cutBytes.size()), longName.QueryConfigLength());
  QVMemoryStream cutIn(cutBytes.data(), long(cutBytes.size()));
  back.ReadConfigFromStream(cutIn);
  EXPECT_EQ(back.fUserName->GetLength(), 1023u);
}

TEST(KDXMatrixConfigurationBlock, HeaderAtoms) {
  KDXMatrixConfigurationBlock h;
  // Only the size is set here; the rest of the expected bytes come from the block's defaults.
  h.size = 0x102;
  QVMemoryStream s(0);
  WriteAtomBig(s, h);
  std::vector<UInt8> expected = {0, 0, 1, 2, 0, 1, 0, 1, 'm', 't', 'r', 'x'};
  EXPECT_EQ(Written(s), expected);
  s.SetPosition(0);
  KDXMatrixConfigurationBlock back;
  // Cleared so that the size compared below can only come from the stream.
  back.size = 0;
  ReadAtomBig(s, back);
  EXPECT_EQ(back.size, 0x102u);
  EXPECT_EQ(back.magic, UInt32('mtrx'));
}
