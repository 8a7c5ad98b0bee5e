#include "boxaccess/VXOSHARCPacketizerState.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Words = std::vector<UInt32>;

// All packets of a packetiser at a limit; the state is disposed of.
std::vector<Words> Drain(VXOSHARCPacketizerState* state, SInt32 limit = 18) {
  std::vector<Words> packets;
  UInt32 buffer[64];
  for (SInt32 n; (n = VXONextPackagePacket(state, buffer, limit)) > 0;) {
    EXPECT_LE(n, limit);
    packets.emplace_back(buffer, buffer + n);
    if (packets.size() > 100000) break;
  }
  VXODisposePacketizerState(state);
  return packets;
}

UInt32* DataPackage(const Words& dm, UInt32 base = 0x3000) {
  return VXOBuildImplementationPackage(dm, base, {}, 0, nullptr, 0, 0, false);
}

// Applies packets as a DSP would: 32-bit memory and 48-bit memory (pairs).
struct Memory {
  std::map<UInt32, UInt32> narrow;
  std::map<UInt32, std::pair<UInt32, UInt32>> wide;
  void Apply(const Words& p) {
    ASSERT_GE(p.size(), 2u);
    ASSERT_EQ(p[0], 1u);
    size_t at = 2;
    for (UInt32 r = 0; r < p[1]; ++r) {
      ASSERT_LT(at + 3, p.size() + 1);
      UInt32 kind = p[at], address = p[at + 1], n = p[at + 2];
      switch (kind) {
        case kVXORecord32BitData:
          for (UInt32 i = 0; i < n; ++i) narrow[address + i] = p[at + 3 + i];
          at += 3 + n + (n % 2 == 0 ? 1 : 0);
          break;
        case kVXORecord32BitRun:
          EXPECT_GE(n, 1u);
          EXPECT_LE(n, 48u);
          for (UInt32 i = 0; i < n; ++i) narrow[address + i] = p[at + 3];
          at += 4;
          break;
        case kVXORecord48BitData:
          for (UInt32 i = 0; i < n; ++i) wide[address + i] = {p[at + 4 + 2 * i], p[at + 5 + 2 * i]};
          at += 4 + 2 * n;
          break;
        case kVXORecord48BitRun:
          for (UInt32 i = 0; i < n; ++i) wide[address + i] = {p[at + 4], p[at + 5]};
          at += 6;
          break;
        default: FAIL() << "record kind " << kind;
      }
      ASSERT_LE(at, p.size());
    }
    EXPECT_EQ(at, p.size());
  }
};

}  // namespace

TEST(Packetizer, TenEqualWordsAreOneRun) {
  UInt32* package = DataPackage(Words(10, 0xCAFE), 0x3000);
  std::vector<Words> packets = Drain(VXOSHARCCreateUploadPacketizer(package, false));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], (Words{1, 1, 2, 0x3000, 10, 0xCAFE}));
  VXOReleaseUploadPackage(package);
}

TEST(Packetizer, HundredEqualWordsFillOnePacket) {
  UInt32* package = DataPackage(Words(100, 7), 0x100);
  std::vector<Words> packets = Drain(VXOSHARCCreateUploadPacketizer(package, false));
  ASSERT_EQ(packets.size(), 1u);
  // A run needs five equal words before the end: the last four go literally.
  EXPECT_EQ(packets[0], (Words{1, 3, 2, 0x100, 48, 7, 2, 0x130, 48, 7, 0, 0x160, 4, 7, 7, 7, 7, 0}));
  VXOReleaseUploadPackage(package);
}

TEST(Packetizer, LiteralThenRun) {
  Words dm = {1, 2, 3, 4, 5, 6, 7, 9, 9, 9, 9, 9, 9};
  UInt32* package = DataPackage(dm, 0x20);
  std::vector<Words> packets = Drain(VXOSHARCCreateUploadPacketizer(package, false));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], (Words{1, 2, 0, 0x20, 7, 1, 2, 3, 4, 5, 6, 7, 2, 0x27, 6, 9}));
  VXOReleaseUploadPackage(package);
}

TEST(Packetizer, FiveEqualInstructionsAreOneRunAndTranslate) {
  // Word B 0x141A1234: a system-register operation on register 10 (bits
  // 19..16) with bit 20 set; the 2136x has it as register 4, bit 20 clear.
  const UInt8 instruction[6] = {0x14, 0x1A, 0x12, 0x34, 0x56, 0x78};
  std::vector<UInt8> code;
  for (int i = 0; i < 5; ++i) code.insert(code.end(), instruction, instruction + 6);
  UInt32* package = VXOBuildRunRoutinePackage(code.data(), 0x8000, code.size(), true);
  EXPECT_EQ(Drain(VXOSHARCCreateUploadPacketizer(package, false)),
            (std::vector<Words>{{1, 1, 3, 0x8000, 5, 0, 0x56780000, 0x141A1234}}));
  EXPECT_EQ(Drain(VXOSHARCCreateUploadPacketizer(package, true)),
            (std::vector<Words>{{1, 1, 3, 0x8000, 5, 0, 0x56780000, 0x14041234}}));
  VXOReleaseUploadPackage(package);
}

TEST(Packetizer, TranslationOfRegisterCodes) {
  struct Case {
    UInt32 in, out;
  } cases[] = {
      // Register moves: source 122 -> 116 and destination 127 -> 124, the
      // source's low two bits move to 16..15 and bits 19..15 up to 21..17.
      {0x77AA80D5u | (127u << 7), 0x70000000u | (116u & 0x7C) << 20 | (0x000A8000u << 2) | (116u & 3) << 15 |
                                      124u << 7 | 0x55},
      // Codes that did not move keep their value but are re-packed.
      {0x70500000u | (5u << 7) | 0x01, 0x70000000u | (0x05u & 0x7C) << 20 | (0x05u & 3) << 15 | 5u << 7 | 0x01},
      {0x14F3ABCDu, 0x14E3ABCDu},  // register 3 unchanged; bit 20 cleared
      {0x141FFFFFu, 0x140CFFFFu},  // 15 -> 12
      {0x12345678u, 0x12345678u},  // other instructions pass
      {0x8000FFFFu, 0x8000FFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(VXOTranslate065To36xWordB(c.in), c.out) << std::hex << c.in;
}

TEST(Packetizer, EveryWordArrivesOnceInOrderOfSections) {
  // Mixed data: literals, runs of every length around the thresholds, in
  // data memory, program-memory data and code.
  Words dm, pm;
  for (UInt32 i = 0; i < 300; ++i) dm.push_back(i % 37 < 10 ? 0xAA : (i % 53 < 6 ? 0xBB : i));
  for (UInt32 i = 0; i < 61; ++i) pm.push_back(i / 4);
  std::vector<UInt8> code;
  for (UInt32 i = 0; i < 90; ++i) {
    UInt8 v = UInt8(i % 11 < 5 ? 1 : i);
    const UInt8 instruction[6] = {0x14, 0x1A, v, 0, 0, v};
    code.insert(code.end(), instruction, instruction + 6);
  }
  UInt32* package = VXOBuildImplementationPackage(dm, 0x1000, pm, 0x2000, code.data(), code.size(), 0x8000, false);
  for (SInt32 limit : {8, 9, 18, 31}) {
    for (bool translate : {false, true}) {
      Memory memory;
      for (const Words& p : Drain(VXOSHARCCreateUploadPacketizer(package, translate), limit)) memory.Apply(p);
      ASSERT_EQ(memory.narrow.size(), dm.size() + pm.size()) << limit;
      for (UInt32 i = 0; i < dm.size(); ++i) EXPECT_EQ(memory.narrow[0x1000 + i], dm[i]);
      for (UInt32 i = 0; i < pm.size(); ++i) EXPECT_EQ(memory.narrow[0x2000 + i], pm[i]);
      ASSERT_EQ(memory.wide.size(), 90u);
      for (UInt32 i = 0; i < 90; ++i) {
        const UInt8* b = &code[6 * i];
        UInt32 wordB = VXOInstructionWordB(b);
        EXPECT_EQ(memory.wide[0x8000 + i].first, VXOInstructionWordA(b, false));
        EXPECT_EQ(memory.wide[0x8000 + i].second, translate ? VXOTranslate065To36xWordB(wordB) : wordB);
      }
    }
  }
  VXOReleaseUploadPackage(package);
}

TEST(Packetizer, InstancePackageWalksExternalWords) {
  UInt32* package = VXOBuildInstancePackage({1, 2}, 0xC000, {3}, 0xD000, {4, 4, 4, 4, 4, 4}, 0x100000);
  std::vector<Words> packets = Drain(VXOSHARCCreateInstanceUploadPacketizer(package));
  // Six words of room left are too few to see a run: three go literally.
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0], (Words{1, 3, 0, 0xC000, 2, 1, 2, 0, 0, 0xD000, 1, 3, 0, 0x100000, 3, 4, 4, 4}));
  EXPECT_EQ(packets[1], (Words{1, 1, 0, 0x100003, 3, 4, 4, 4}));
  VXOReleaseUploadPackage(package);
}

TEST(Packetizer, NullAndExhausted) {
  UInt32 buffer[18];
  EXPECT_EQ(VXONextPackagePacket(nullptr, buffer, 18), 0);
  EXPECT_EQ(VXOSHARCCreateUploadPacketizer(nullptr, false), nullptr);
  EXPECT_EQ(VXOSHARCCreateInstanceUploadPacketizer(nullptr), nullptr);
  UInt32* package = DataPackage({});
  VXOSHARCPacketizerState* state = VXOSHARCCreateUploadPacketizer(package, false);
  EXPECT_EQ(VXONextPackagePacket(state, nullptr, 18), 0);
  EXPECT_EQ(VXONextPackagePacket(state, buffer, 18), 0);
  EXPECT_EQ(VXONextPackagePacket(state, buffer, 18), 0);
  VXODisposePacketizerState(state);
  VXODisposePacketizerState(nullptr);
  VXOReleaseUploadPackage(package);
}

TEST(Packetizer, HeaderCountsBeyondThePackageAreClipped) {
  // A builder fault must not make the packetiser read past the package.
  UInt32* package = DataPackage({5, 6, 7});
  package[kVXOPackageWordDMCount] = 1000000;
  package[kVXOPackageWordCodeCount] = 0x7FFFFFFF;
  Memory memory;
  for (const Words& p : Drain(VXOSHARCCreateUploadPacketizer(package, false))) memory.Apply(p);
  EXPECT_EQ(memory.narrow.size(), 4u);  // the package's own words, its pad word included
  EXPECT_TRUE(memory.wide.empty());
  VXOReleaseUploadPackage(package);
}
