/*
 * Puts the SHARC object loader through relocation, queries, package building and damaged input,
 * for both ELF and COFF. Objects are either assembled in memory by the generator library or read
 * from two build directories, so an exact byte, address or size is known for each check. Sections
 * get their base addresses first, since relocation and symbol addresses depend on them, and the
 * patched bytes or package words are compared afterwards. Much of the outcome is visible only in
 * the log, which is captured from standard error with the global logging level changed for the
 * time of the call. At the end the loader's records are compared with the listing of an
 * independent tool.
 */
#include "hosting/VXOSHARCLoader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "boxaccess/VXOSHARCPacketizerState.h"
#include "platform/core/ByteOrder.h"
#include "tools/vxoobjgen/VXODSPObjectMarker.h"
#include "tools/vxoobjgen/VXODSPObjects.h"
#include "tools/vxoobjgen/VXOObjectWriter.h"

namespace {

namespace gen = vxoobjgen;
using Bytes = std::vector<UInt8>;
using LoaderPtr = std::unique_ptr<VXOSHARCLoader>;

// Log lines reach standard error only when this is set before the first one.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

// Both directories come from build macros. This one holds the objects that the built-in
// specifications describe, and their number must match the specifications exactly.
const std::filesystem::path kResources = VXO_DSP_RESOURCES_DIR;
// Small objects, among them one for each relocation kind. The malformed ELF cases also start from
// one of these.
const std::filesystem::path kTestObjects = VXO_DSP_TEST_OBJECTS_DIR;

// A file that cannot be opened gives an empty vector and no error, so callers must check the
// result before they rely on it. The stream iterators read raw bytes and skip no white space.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Callers pass temporaries such as the result of gen::WriteELF, which are gone after the
// statement, so the loader may not keep pointers into these bytes.
LoaderPtr Load(const Bytes& bytes) { return LoaderPtr(VXOSHARCLoader::CreateWithBytes(bytes.data(), bytes.size())); }
LoaderPtr LoadTest(const char* name) {
  return LoaderPtr(VXOSHARCLoader::CreateWithPath((kTestObjects / name).c_str()));
}

Bytes SectionBytes(VXOSHARCLoader& loader, const char* name, size_t offset, size_t count) {
  VXOSHARCLoader::Section* s = loader.QuerySectionByName(name);
  // A missing section or a range past its end gives an empty result, which fails the caller's
  // comparison instead of reading outside the data.
  if (s == nullptr || offset + count > s->data.size()) return {};
  return Bytes(s->data.begin() + long(offset), s->data.begin() + long(offset + count));
}

// Runs f and returns what it logged (level 0 unless raised).
template <typename F>
std::string Logged(F f, uint32_t level = 0) {
  // The level is global, so it is put back before returning. A failed ASSERT inside f leaves just
  // f, and the level and the capture are still restored. Calls must not be nested, as googletest
  // allows one capture of standard error at a time.
  uint32_t saved = gVXOCurrentLoggingLevel;
  gVXOCurrentLoggingLevel = level;
  testing::internal::CaptureStderr();
  f();
  gVXOCurrentLoggingLevel = saved;
  return testing::internal::GetCapturedStderr();
}

// Without a dot, rfind gives npos and the whole name comes back; RSqrt.vxoobj becomes RSqrt.
std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

}  // namespace

// ---------------------------------------------------------------------------
// Relocation kinds, one test object each.

TEST(SHARCLoader, RelocationKindsPatchTheirFields) {
  // Without the log on standard error, the cases that expect silence would pass without proving
  // anything.
  ASSERT_TRUE(kStderrOn);
  const Bytes ff6(6, 0xFF), ff5(5, 0xFF), ff8(8, 0xFF);
  struct Patch {
    const char* section;
    // A byte offset, not a word index: word 2 is at 12 in a section of 6-byte words and at 10 in
    // one of 5-byte words.
    size_t offset;
    Bytes bytes;
  };
  struct Case {
    const char* file;
    SInt32 codeBase, dataBase;  // -1: the file's address
    std::vector<Patch> patches;
    // Text that must appear in the log; null means that relocating must log nothing at all.
    const char* logged;
  } cases[] = {
      // 0x123456 into word 2: bytes 15..17 of a 6-byte section, 11..13 of a
      // 5-byte one; the byte section is not patched.
      {"reloc-24bit.vxoobj", -1, -1,
       {{"seg_pmco", 12, {0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56}},
        {"seg_dmda", 10, {0xFF, 0x12, 0x34, 0x56, 0xFF}},
        {"seg_misc", 0, ff8}},
       nullptr},
      {"reloc-bigendian.vxoobj", -1, -1,
       {{"seg_pmco", 12, {0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56}}, {"seg_dmda", 10, {0xFF, 0x12, 0x34, 0x56, 0xFF}}},
       nullptr},
      // 0x89ABCDEF into word 2: bytes 14..17, or 10..13.
      {"reloc-32bit.vxoobj", -1, -1,
       {{"seg_pmco", 12, {0xFF, 0xFF, 0x89, 0xAB, 0xCD, 0xEF}}, {"seg_dmda", 10, {0x89, 0xAB, 0xCD, 0xEF, 0xFF}},
        {"seg_misc", 0, ff8}},
       nullptr},
      {"reloc-variable.vxoobj", -1, -1,
       {{"seg_pmco", 12, {0xFF, 0xFF, 0x89, 0xAB, 0xCD, 0xEF}}, {"seg_dmda", 10, {0x89, 0xAB, 0xCD, 0xEF, 0xFF}}},
       nullptr},
      // 0x0B = 001011: bit 5 into bit 0 of byte 1, bits 4..0 into bits 7..3
      // of byte 2, its bits 2..0 kept; 5-byte sections refuse it.
      {"reloc-6bit.vxoobj", -1, -1, {{"seg_pmco", 12, {0xFF, 0xFE, 0x5F, 0xFF, 0xFF, 0xFF}}, {"seg_dmda", 10, ff5}},
       "Invalid Section For 6-bit relocation"},
      // 0x100 from word 4 of a section based at 0xF0 is 12; the data section
      // stays at its file address 0x20: 0x100 - 0x24 = 0xDC.
      {"reloc-24bit-pcrel.vxoobj", 0xF0, -1,
       {{"seg_pmco", 24, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x0C}}, {"seg_dmda", 20, {0xFF, 0x00, 0x00, 0xDC, 0xFF}}},
       nullptr},
      {"reloc-6bit-pcrel.vxoobj", 0xF0, -1, {{"seg_pmco", 24, {0xFF, 0xFE, 0x67, 0xFF, 0xFF, 0xFF}}, {"seg_dmda", 20, ff5}},
       "Invalid Section For 6-bit relocation"},
      // 224 A, 224 B, 227, then a 32-bit relocation against the operator:
      // A - B = (0x1000 + 6) - (0x200 + 3); then ~((7 + 5) * 3); 254 and 255
      // change nothing.
      {"reloc-expression.vxoobj", 0x1000, 0x200,
       {{"seg_dmda", 0, {0x00, 0x00, 0x0E, 0x03, 0xFF}}, {"seg_dmda", 5, {0xFF, 0xFF, 0xFF, 0xDB, 0xFF}},
        {"seg_dmda", 10, ff5}, {"seg_pmco", 0, ff6}},
       nullptr},
      // Without addends ELF type 11 is no type of ours; type 2 is 24-bit.
      {"reloc-rel-table.vxoobj", -1, -1,
       {{"seg_pmco", 12, ff6}, {"seg_pmco", 18, {0xFF, 0xFF, 0xFF, 0x65, 0x43, 0x21}}},
       "Invalid relocation type: 11 (unknown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LoaderPtr loader = LoadTest(c.file);
    ASSERT_TRUE(loader);
    // Bases must be set before relocating, because symbol values and the place being patched both
    // depend on them.
    if (c.codeBase >= 0) loader->SetSectionBaseAddress("seg_pmco", c.codeBase);
    if (c.dataBase >= 0) loader->SetSectionBaseAddress("seg_dmda", c.dataBase);
    std::string log = Logged([&] { loader->PerformRelocations(); });
    for (const Patch& p : c.patches) EXPECT_EQ(SectionBytes(*loader, p.section, p.offset, p.bytes.size()), p.bytes)
        << p.section << " @" << p.offset;
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    // Every patch overwrites its field: relocating again changes nothing.
    std::vector<VXOSHARCLoader::Section> first = loader->Sections();
    Logged([&] { loader->PerformRelocations(); });
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(loader->Sections()[i].data, first[i].data);
  }
}

TEST(SHARCLoader, ExpressionOperators) {
  // Each expression writes data word i through a 32-bit relocation against
  // the operator symbol.
  gen::Object o;
  // Twenty words of 5 bytes, one for each expression with three to spare. The 0xFF filling shows
  // which words were never written.
  o.sections = {{"seg_dmda", gen::kSHTProgBits, gen::kFlags40Bit, 0, Bytes(20 * 5, 0xFF), 0}};
  o.symbols = {{".__operator", gen::kUndefined, 0, 0, gen::kBindGlobal, 0, 0},
               {"a", gen::kAbsolute, UInt32(-7), 11, gen::kBindGlobal, 0, 0},
               {"b", gen::kAbsolute, 2, 0, gen::kBindGlobal, 0, 0},
               {"min", gen::kAbsolute, UInt32(INT32_MIN), 0, gen::kBindGlobal, 0, 0},
               {"minus1", gen::kAbsolute, UInt32(-1), 0, gen::kBindGlobal, 0, 0},
               {"zero", gen::kAbsolute, 0, 0, gen::kBindGlobal, 0, 0},
               {"big", gen::kAbsolute, 33, 0, gen::kBindGlobal, 0, 0}};
  // These are indexes into o.symbols, so the order must follow that list exactly.
  enum { kOp, kA, kB, kMin, kMinus1, kZero, kBig };
  struct Expression {
    // Steps run in order on a stack: 224 pushes a symbol's value, 238 its size, and an operator
    // takes its operands from the stack with the first one pushed on the left. With a = -7 and b =
    // 2, type 227 gives -7 - 2 = -9, and type 238 on a gives 11. Shifting 2 left by 33 shifts by
    // 33 mod 32 = 1 and gives 4.
    std::vector<std::pair<int, UInt32>> steps;  // symbol, type
    SInt32 expected;                            // or leaves 0xFFFFFFFF when skipped
    bool skipped;
  } expressions[] = {
      {{{kA, 224}, {kB, 224}, {kOp, 226}}, -5, false},
      {{{kA, 224}, {kB, 224}, {kOp, 227}}, -9, false},
      {{{kA, 224}, {kB, 224}, {kOp, 228}}, -14, false},
      {{{kA, 224}, {kB, 224}, {kOp, 229}}, -3, false},  // signed, towards zero
      {{{kA, 224}, {kB, 224}, {kOp, 230}}, -1, false},
      {{{kB, 224}, {kBig, 224}, {kOp, 231}}, 4, false},  // shift counts modulo 32
      {{{kA, 224}, {kB, 224}, {kOp, 232}}, -2, false},   // the sign is kept
      {{{kA, 224}, {kB, 224}, {kOp, 233}}, 0, false},
      {{{kA, 224}, {kB, 224}, {kOp, 234}}, -5, false},
      {{{kA, 224}, {kB, 224}, {kOp, 235}}, -5, false},
      {{{kB, 224}, {kOp, 246}}, ~2, false},
      {{{kA, 238}}, 11, false},
      {{{kMin, 224}, {kMinus1, 224}, {kOp, 229}}, INT32_MIN, false},  // wraps, no trap
      {{{kMin, 224}, {kMinus1, 224}, {kOp, 230}}, 0, false},
      {{{kA, 224}, {kZero, 224}, {kOp, 229}}, 0, true},  // division by zero: skipped
      {{{kA, 224}, {kZero, 224}, {kOp, 230}}, 0, true},
      {{{kOp, 226}}, 0, true},  // operands missing
  };
  for (size_t i = 0; i < std::size(expressions); ++i) {
    for (auto [symbol, type] : expressions[i].steps) o.relocations.push_back({0, UInt32(i), symbol, type, 0});
    // Ends the expression: a 32-bit relocation against the operator symbol stores the result
    // instead of the symbol's value.
    o.relocations.push_back({0, UInt32(i), kOp, gen::kR32Bit, 0});
  }
  LoaderPtr loader = Load(gen::WriteELF(o));
  ASSERT_TRUE(loader);
  // All expressions run in one pass, so operands left behind by a skipped one could end up in the
  // next.
  std::string log = Logged([&] { loader->PerformRelocations(); });
  for (size_t i = 0; i < std::size(expressions); ++i) {
    // The value fills the first four bytes of the 5-byte word, big-endian; the fifth byte is not
    // part of it.
    UInt32 word = vxo::LoadBE32(loader->QuerySectionByName("seg_dmda")->data.data() + 5 * i);
    EXPECT_EQ(word, expressions[i].skipped ? 0xFFFFFFFFu : UInt32(expressions[i].expected)) << "expression " << i;
  }
  EXPECT_NE(log.find("division by zero"), std::string::npos);
  EXPECT_NE(log.find("remainder by zero"), std::string::npos);
  EXPECT_NE(log.find("expression stack empty"), std::string::npos);
}

TEST(SHARCLoader, RelocationOutsideItsSectionIsSkipped) {
  gen::Object o;
  // Two 6-byte words at address 0x10, so the valid addresses are 0x10 and 0x11.
  o.sections = {{"seg_pmco", gen::kSHTProgBits, gen::kFlags48Bit, 0x10, Bytes(12, 0xFF), 0}};
  o.symbols = {{"t", gen::kAbsolute, 0x123456, 0, gen::kBindGlobal, 0, 0}};
  // The first relocation lies one word past the end and the second one word before the start. The
  // third is valid and proves that the run goes on after a skipped one. It writes the low six bits
  // of 0x123456, 010110: the top bit clears bit 0 of byte 1 (0xFE), and 10110 in front of the kept
  // 111 makes 0xB7.
  o.relocations = {{0, 0x10 + 2, 0, gen::kR24Bit, 0}, {0, 0x0F, 0, gen::kR32Bit, 0}, {0, 0x10 + 1, 0, gen::kR6Bit, 0}};
  LoaderPtr loader = Load(gen::WriteELF(o));
  ASSERT_TRUE(loader);
  std::string log = Logged([&] { loader->PerformRelocations(); });
  EXPECT_NE(log.find("outside section 'seg_pmco'"), std::string::npos) << log;
  EXPECT_EQ(SectionBytes(*loader, "seg_pmco", 0, 12), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xB7,
                                                              0xFF, 0xFF, 0xFF}));
}

// ---------------------------------------------------------------------------
// Queries

TEST(SHARCLoader, SymbolDataAndAddresses) {
  gen::Object o;
  Bytes data(4 * 5, 0);
  data[7] = 0x04;
  data[8] = 0xE2;  // word 1: 00 00 04 E2 00
  Bytes code(3 * 6, 0);
  // Symbol data is the upper 32 bits of a word. Here that is 0x12345678, and for the data word
  // above 0x000004E2 = 1250.
  code[12] = 0x12, code[13] = 0x34, code[14] = 0x56, code[15] = 0x78;  // word 2
  o.sections = {{"seg_dmda", gen::kSHTProgBits, gen::kFlags40Bit, 0x100, data, 0},
                {"seg_pmco", gen::kSHTProgBits, gen::kFlags48Bit, 0x200, code, 0},
                {"seg_bytes", gen::kSHTProgBits, 0x3, 0, Bytes(4, 1), 0}};
  o.symbols = {{"count", 0, 0x101, 0, gen::kBindGlobal, gen::kTypeObject, 0},
               {"entry", 1, 0x202, 3, gen::kBindGlobal, gen::kTypeFunction, 0},
               {"beyond", 0, 0x104, 0, gen::kBindGlobal, 0, 0},
               {"before", 0, 0x0FF, 0, gen::kBindGlobal, 0, 0},
               {"fixed", gen::kAbsolute, 0x4242, 0, gen::kBindGlobal, 0, 0},
               {"count", 1, 0x200, 0, gen::kBindGlobal, 0, 0}};  // a second of the name: the first wins
  LoaderPtr loader = Load(gen::WriteELF(o));
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->QuerySymbolData("count"), 1250u);
  EXPECT_EQ(loader->QuerySymbolData("entry"), 0x12345678u);
  // An unknown name and an absolute symbol both read as 0 data, so a 0 does not tell whether the
  // symbol exists. The address query does, as it gives -1 for an unknown name.
  EXPECT_EQ(loader->QuerySymbolData("absent"), 0u);
  EXPECT_EQ(loader->QuerySymbolData("fixed"), 0u);
  // 0x104 is word 4 of a section with words 0 to 3: the result is 0 and the log says so.
  EXPECT_EQ(Logged([&] { EXPECT_EQ(loader->QuerySymbolData("beyond"), 0u); }).empty(), false);
  Logged([&] { EXPECT_EQ(loader->QuerySymbolData("before"), 0u); });

  loader->SetSectionBaseAddress("seg_pmco", 0x9000);
  EXPECT_EQ(loader->QuerySymbolAddressByName("entry"), 0x9002);
  // The section address is the symbol's word index inside its section, 0x202 - 0x200 = 2, and
  // moving the section leaves it alone. The full address is the new base plus that index.
  EXPECT_EQ(loader->QuerySymbolSectionAddressByName("entry"), 2);
  EXPECT_EQ(loader->QuerySymbolAddressByName("count"), 0x101);  // the section stays at its file address
  EXPECT_EQ(loader->QuerySymbolAddressByName("fixed"), 0x4242);
  EXPECT_EQ(loader->QuerySymbolAddressByName("absent"), -1);
  EXPECT_EQ(loader->QuerySymbolSectionAddressByName("absent"), -1);

  // Sections: ELF index 0 is the null section; names, sizes and kinds.
  EXPECT_EQ(loader->QueryNumberOfSections(), 6);  // null, three, .shstrtab, .symtab
  EXPECT_STREQ(loader->QueryNthSectionName(1), "seg_dmda");
  EXPECT_EQ(loader->QueryNthSectionElementSize(1), 5);
  EXPECT_EQ(loader->QueryNthSectionElementSize(2), 6);
  // Its flags mark neither 40-bit nor 48-bit words, so the element size is 0, and the size in
  // words below is then simply the number of bytes.
  EXPECT_EQ(loader->QueryNthSectionElementSize(3), 0);
  EXPECT_EQ(loader->QueryNthSectionVirtualAddress(2), 0x200);
  EXPECT_EQ(loader->QuerySectionSizeInWords("seg_dmda"), 4);
  EXPECT_EQ(loader->QuerySectionSizeInWords("seg_pmco"), 3);
  EXPECT_EQ(loader->QuerySectionSizeInWords("seg_bytes"), 4);
  EXPECT_EQ(loader->QuerySectionSizeInWords("absent"), 0);
  EXPECT_EQ(loader->QuerySectionSize("seg_pmco"), 18);
  // A missing section has the address -1 but the size 0, because 0 is itself a valid address.
  EXPECT_EQ(loader->QuerySectionVirtualAddress("absent"), -1);
  EXPECT_EQ(loader->QueryNthSectionName(99), nullptr);
  EXPECT_EQ(loader->QueryNthSymbolName(-1), nullptr);
  EXPECT_STREQ(loader->QueryNthSymbolName(0), "");  // the null symbol
  // Symbol 0 is the null symbol, so entry, the second one added, is symbol 2.
  EXPECT_EQ(loader->QueryNthSymbolSize(2), 3);
}

TEST(SHARCLoader, OnlyExternalSymbolsTakeAnAddress) {
  LoaderPtr loader(VXOSHARCLoader::CreateWithPath((kResources / "VXOLimitMono065.vxoobj").c_str()));
  ASSERT_TRUE(loader);
  // An external symbol takes the address silently. A symbol the object defines is refused with a
  // log line and keeps its address, and an unknown name is ignored without a word.
  EXPECT_EQ(Logged([&] { loader->SetSymbolAddressByName("MeterBlock", 0x5000); }), "");
  EXPECT_EQ(loader->QuerySymbolAddressByName("MeterBlock"), 0x5000);
  SInt32 process = loader->QuerySymbolAddressByName("Process");
  std::string log = Logged([&] { loader->SetSymbolAddressByName("Process", 0x1234); });
  EXPECT_NE(log.find("Error attempting to set address for non-global symbol 'Process'"), std::string::npos);
  EXPECT_EQ(loader->QuerySymbolAddressByName("Process"), process);
  EXPECT_EQ(Logged([&] { loader->SetSymbolAddressByName("absent", 1); }), "");
}

// ---------------------------------------------------------------------------
// COFF

TEST(SHARCLoader, COFFInBothByteOrders) {
  gen::Object o;
  Bytes code(4 * 6, 0xFF);
  o.sections = {{"seg_pmco", gen::kSHTProgBits, gen::kFlags48Bit, 0x80, code, 0},
                {"seg_dmda", gen::kSHTProgBits, gen::kFlags40Bit, 0x40, Bytes(10, 0), 0}};
  // Five plain symbols come first so that the one with an auxiliary entry gets an index other than
  // 0.
  for (int i = 0; i < 5; ++i)
    o.symbols.push_back({"s" + std::to_string(i), 1, UInt32(0x40 + i % 2), 0, gen::kBindGlobal, 0, 0});
  // The last field asks for one auxiliary entry, which takes symbol index 6 in the file. Later
  // symbols move up by one: the long name, number 6 in this list, is symbol 7 in the file, and
  // relocations must be renumbered to match. Five, this one, its entry and two more make nine.
  o.symbols.push_back({"with_aux", 0, 0x81, 0, gen::kBindGlobal, 0, 1});
  // Too long for the eight bytes of a COFF name field, so the name has to come from the string
  // table.
  o.symbols.push_back({"a_long_symbol_name", 0, 0x83, 0, gen::kBindGlobal, 0, 0});
  o.symbols.push_back({"MeterBlock", gen::kUndefined, 0, 0, gen::kBindGlobal, 0, 0});
  // COFF types are the engine's own: 2 is 24-bit absolute.
  o.relocations = {{0, 0x82, 5, 2, 0}, {0, 0x80, 6, 3, 0}};
  for (bool big : {true, false}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    Bytes bytes = gen::WriteCOFF(o, big);
    // The magic number is 0x521C, so its first byte tells the byte order.
    EXPECT_EQ(bytes[0], big ? 0x52 : 0x1C);
    LoaderPtr loader = Load(bytes);
    ASSERT_TRUE(loader);
    ASSERT_EQ(loader->QueryNumberOfSymbols(), 9);
    EXPECT_STREQ(loader->QueryNthSymbolName(5), "with_aux");
    EXPECT_STREQ(loader->QueryNthSymbolName(6), "__auxent5");
    EXPECT_STREQ(loader->QueryNthSymbolName(7), "a_long_symbol_name");
    EXPECT_EQ(loader->QueryNthSymbolSectionAddress(6), 1);  // the auxiliary entry shares its symbol's record
    ASSERT_EQ(loader->QueryNumberOfSections(), 2);
    EXPECT_EQ(loader->QueryNthSectionElementSize(0), 6);
    EXPECT_EQ(loader->QueryNthSectionElementSize(1), 5);
    // COFF sections start at base 0.
    EXPECT_EQ(loader->QuerySymbolAddressByName("a_long_symbol_name"), 3);
    // COFF sections start at base 0, so with_aux moves from 1 to 0x9001 and the long name from 3
    // to 0x9003.
    loader->SetSectionBaseAddress("seg_pmco", 0x9000);
    Logged([&] { loader->PerformRelocations(); });
    // Word 2 gets the address of with_aux (0x9001), word 0 that of symbol 7.
    EXPECT_EQ(SectionBytes(*loader, "seg_pmco", 12, 6), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x90, 0x01}));
    // This relocation has type 3, which fills the last four bytes of the word; the 24-bit one
    // above fills the last three.
    EXPECT_EQ(SectionBytes(*loader, "seg_pmco", 0, 6), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x90, 0x03}));
    EXPECT_EQ(loader->Relocations().size(), 2u);
    EXPECT_EQ(loader->QueryNthSymbolAddress(8), 0);  // undefined: outside every section
  }
}

TEST(SHARCLoader, COFFWithWrongMagicIsEmpty) {
  gen::Object o;
  o.sections = {{"seg_pmco", gen::kSHTProgBits, gen::kFlags48Bit, 0, Bytes(12, 1), 0}};
  Bytes bytes = gen::WriteCOFF(o, true);
  bytes[1] = 0x1D;
  std::unique_ptr<VXOSHARCLoaderCOFF> loader;
  // The COFF reader is built directly, so its own check of the magic is tested and not the choice
  // of a format before it. The constructor cannot return null, so the failure shows as an empty
  // object.
  std::string log = Logged([&] { loader.reset(new VXOSHARCLoaderCOFF(bytes.data(), bytes.size(), true)); });
  EXPECT_NE(log.find("COFF magic"), std::string::npos);
  EXPECT_EQ(loader->QueryNumberOfSections(), 0);
  // Even an object without sections gives a package, which the caller must release like any other.
  UInt32* package = loader->QueryUploadPackage(0x9000, 0x1000, 0x2000, 0, false);
  EXPECT_EQ(package[kVXOPackageWordLength], 12u);
  VXOSHARCLoader::ReleaseUploadPackage(package);
}

// ---------------------------------------------------------------------------
// Creation and malformed files

TEST(SHARCLoader, CreationRefusals) {
  std::string log = Logged([] {
    EXPECT_EQ(VXOSHARCLoader::CreateWithPath(""), nullptr);
    EXPECT_EQ(VXOSHARCLoader::CreateWithPath("/nonexistent/file.vxoobj"), nullptr);
    EXPECT_EQ(VXOSHARCLoader::CreateWithPath(nullptr), nullptr);
  });
  EXPECT_EQ(log, "");  // a missing file is not an error of the file
  const UInt8 other[4] = {'M', 'Z', 0, 0};
  log = Logged([&] {
    EXPECT_EQ(VXOSHARCLoader::CreateWithBytes(other, sizeof other), nullptr);
    // One byte is too short to tell a format, and must be refused without reading further.
    EXPECT_EQ(VXOSHARCLoader::CreateWithBytes(other, 1), nullptr);
  });
  EXPECT_NE(log.find("unknown file format"), std::string::npos);
}

TEST(SHARCLoader, ReadsFromAFileDescriptor) {
  Bytes bytes = ReadFile(kTestObjects / "reloc-24bit.vxoobj");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The whole object is written before anyone reads, which works as long as it fits the pipe's
  // buffer; a larger one would block here.
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  // The reader sees the end of the data only once the write end is closed. Left open, the loader
  // would wait for more forever.
  close(fds[1]);
  LoaderPtr loader(VXOSHARCLoader::CreateWithFileDescriptor(fds[0]));
  // The test closes the descriptor itself, after loading, so the loader is expected to leave it
  // open.
  close(fds[0]);
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->QuerySectionSize("seg_pmco"), 48);
}

TEST(SHARCLoader, MalformedELFIsRefusedWithALogLine) {
  const Bytes good = ReadFile(kTestObjects / "reloc-24bit.vxoobj");
  ASSERT_TRUE(Load(good));
  // These are fields of the 32-bit ELF header: the offset of the section headers at byte 32, their
  // number at byte 48.
  const UInt32 shoff = vxo::LoadLE32(&good[32]), shnum = vxo::LoadLE16(&good[48]);
  // Section headers are 40 bytes each. The fields used below are the name at 0, the contents'
  // offset at 16, the size at 20, the patched section at 28 and the entry size at 36. The symbol
  // table's offset, for example, is at shoff + 200 + 16.
  auto header = [&](UInt32 index, UInt32 field) { return size_t(shoff + 40 * index + field); };
  // The file: null, seg_pmco, seg_dmda, seg_misc, .shstrtab, .symtab, then
  // one relocation table per patched section.
  const UInt32 kSymtab = 5, kRela = 6;
  const UInt32 symtabOffset = vxo::LoadLE32(&good[header(kSymtab, 16)]);
  const UInt32 relaOffset = vxo::LoadLE32(&good[header(kRela, 16)]);
  // Each mutation damages one field and leaves the rest valid, so the refusal can be traced to it.
  // The relocation symbol, for instance, becomes 0xFFFFFF0B: a huge symbol index in the upper 24
  // bits, with type 11 kept in the lowest byte. Offsets close to 0xFFFFFFFF make a 32-bit sum of
  // offset and length wrap around to a small number.
  struct Mutation {
    const char* what;
    size_t at;
    UInt32 value;
    int width;
  } mutations[] = {
      {"section headers beyond the end", 32, 0xFFFFFFF0, 4},
      {"section headers wrap", 32, 0xFFFFFFFF, 4},
      {"too many section headers", 48, 0xFFFF, 2},
      {"small section header entries", 46, 20, 2},
      {"name table index", 50, shnum, 2},
      {"section contents beyond the end", header(1, 16), 0xFFFFFFF0, 4},
      {"section size beyond the end", header(1, 20), 0x7FFFFFFF, 4},
      {"section name beyond the table", header(2, 0), 0x00FFFFFF, 4},
      {"small symbol entries", header(kSymtab, 36), 8, 4},
      {"small relocation entries", header(kRela, 36), 4, 4},
      {"relocation for no section", header(kRela, 28), 200, 4},
      {"relocation symbol beyond the table", relaOffset + 4, 0xFFFFFF0B, 4},
      {"symbol name beyond the table", symtabOffset + 16, 0x00FFFFFF, 4},
  };
  for (const Mutation& m : mutations) {
    // A new copy for each case keeps the damage from adding up.
    Bytes bad = good;
    if (m.width == 4) vxo::StoreLE32(&bad[m.at], m.value);
    else vxo::StoreLE16(&bad[m.at], UInt16(m.value));
    std::string log = Logged([&] { EXPECT_FALSE(Load(bad)) << m.what; });
    EXPECT_NE(log.find("SHARC object: malformed file"), std::string::npos) << m.what << ": " << log;
  }
  {
    // Headers that all name the whole file cannot multiply its memory.
    Bytes bad = good;
    for (UInt32 i = 1; i < 4; ++i) {
      // Each section lies within the file on its own, so the bounds checks pass and just the
      // comparison between sections can refuse it.
      vxo::StoreLE32(&bad[header(i, 16)], 0);
      vxo::StoreLE32(&bad[header(i, 20)], UInt32(bad.size()));
    }
    std::string log = Logged([&] { EXPECT_FALSE(Load(bad)); });
    EXPECT_NE(log.find("sections overlap"), std::string::npos) << log;
  }
  // Runs from the empty file up to one byte short of the full length; no prefix may load, though
  // the wording of the log is left open here.
  for (size_t length = 0; length < good.size(); ++length) {
    Bytes cut(good.begin(), good.begin() + long(length));
    Logged([&] { EXPECT_FALSE(Load(cut)) << length; });
  }
}

TEST(SHARCLoader, MalformedCOFFIsRefused) {
  gen::Object o;
  o.sections = {{"seg_pmco", gen::kSHTProgBits, gen::kFlags48Bit, 0, Bytes(12, 1), 0}};
  o.symbols = {{"a_long_symbol_name", 0, 0, 0, gen::kBindGlobal, 0, 0}, {"b", 0, 1, 0, gen::kBindGlobal, 0, 0}};
  o.relocations = {{0, 1, 1, 2, 0}};
  const Bytes good = gen::WriteCOFF(o, true);
  // The unchanged object must load, otherwise the refusals below would prove nothing.
  ASSERT_TRUE(Load(good));
  // The file was written big-endian, so offsets are read and changed in that order too. The first
  // section header starts at byte 48. The two symbol entries take 40 bytes, which puts the string
  // table's length at symoff + 40.
  const UInt32 symoff = vxo::LoadBE32(&good[8]);
  struct Mutation {
    const char* what;
    size_t at;
    UInt32 value;
    int width;
  } mutations[] = {
      {"symbol count", 12, 0x10000000, 4},
      {"symbol table offset", 8, 0xFFFFFFF0, 4},
      {"section count", 2, 0xFFFF, 2},
      {"section contents", 48 + 20, 0xFFFFFFF0, 4},
      {"section size", 48 + 16, 0x7FFFFFFF, 4},
      {"relocation table", 48 + 24, 0xFFFFFFF0, 4},
      {"relocation count", 48 + 32, 0xFFFF, 2},
      {"long name offset", symoff + 4, 0x00FFFFFF, 4},
      {"auxiliary entries", symoff + 16, 0x0005, 2},  // bytes 16..17: class, count
      {"string table length", symoff + 40, 2, 4},
  };
  for (const Mutation& m : mutations) {
    Bytes bad = good;
    if (m.width == 4) vxo::StoreBE32(&bad[m.at], m.value);
    else vxo::StoreBE16(&bad[m.at], UInt16(m.value));
    std::string log = Logged([&] { EXPECT_FALSE(Load(bad)) << m.what; });
    EXPECT_NE(log.find("SHARC object: malformed file"), std::string::npos) << m.what << ": " << log;
  }
  {
    Bytes bad = good;  // the relocation names symbol 9 of 2
    // The symbol index is the second field of the relocation entry, four bytes in. It is checked
    // apart from the table because it has a log message of its own.
    size_t reloff = vxo::LoadBE32(&good[48 + 24]);
    vxo::StoreBE32(&bad[reloff + 4], 9);
    std::string log = Logged([&] { EXPECT_FALSE(Load(bad)); });
    EXPECT_NE(log.find("names a symbol that does not exist"), std::string::npos) << log;
  }
}

TEST(SHARCLoader, DamagedFilesNeverCrash) {
  // Every byte of a real object set to a few values, through the whole path
  // the fuzzer takes: read, query, relocate, package, packetise.
  const Bytes good = ReadFile(kResources / "VXOLimitStereo065.vxoobj");
  // With an empty file the loop below would run zero times and the test would pass for nothing.
  ASSERT_FALSE(good.empty());
  // Captures the log lines of three runs for each byte of the file. The text is thrown away; what
  // counts is that the process survives.
  Logged([&] {
    for (size_t at = 0; at < good.size(); ++at)
      for (UInt8 value : {UInt8(0x00), UInt8(0x7F), UInt8(0xFF)}) {
        Bytes bad = good;
        bad[at] = value;
        VXOSHARCLoaderFuzzOne(bad.data(), bad.size());
      }
  });
}

// ---------------------------------------------------------------------------
// Our object files

TEST(SHARCLoader, BuiltInObjectsCarryEntriesCountsAndMarker) {
  std::vector<gen::DSPObjectSpec> specs = gen::BuiltInDSPObjects();
  // The map points into specs, so that vector must stay unchanged while the map is in use.
  std::map<std::string, const gen::DSPObjectSpec*> byName;
  for (const auto& s : specs) byName[s.fileName] = &s;
  // Names the families load, among them the examples of every kind of name.
  for (const char* name : {"VXOLimitMono065.vxoobj", "VXOStripMono065.vxoobj", "VXOMixer36x.vxoobj",
                           "VXO4x4Matrix.vxoobj", "VXOABLinear2.vxoobj", "VXOABLPF8.vxoobj",
                           "VXOVolumeLinear1.vxoobj", "VXOVolumeLPF8.vxoobj", "VXOType2SoftClip.vxoobj",
                           "VXODelay15k.vxoobj", "VXOIntDelay2k.vxoobj", "Cavernix065_mono.vxoobj", "RSqrt.vxoobj",
                           "BrisaEqMono065.vxoobj", "BandSplitStereo.vxoobj"})
    EXPECT_TRUE(byName.count(name)) << name;

  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kResources)) {
    std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".vxoobj") continue;
    ++seen;
    SCOPED_TRACE(file);
    // Guards the lookup below as well: for an unknown name, operator[] would insert a null
    // pointer.
    ASSERT_TRUE(byName.count(file));
    const gen::DSPObjectSpec& spec = *byName[file];
    LoaderPtr loader(VXOSHARCLoader::CreateWithPath(entry.path().c_str()));
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->QuerySymbolData("instance_cyclecount"), spec.cycles);
    EXPECT_EQ(loader->QuerySymbolData("numMeterAddresses"), spec.meterWords);
    EXPECT_EQ(UInt32(loader->QuerySectionSizeInWords("inst_dm")), gen::kInstanceMarkerWords + spec.instanceDM);
    EXPECT_EQ(UInt32(loader->QuerySectionSizeInWords("inst_ext")), spec.instanceExt);

    // The whole check runs inside the capture, because building either package may log an
    // unresolved symbol or a bad relocation, and the log must end up empty.
    std::string log = Logged([&] {
      // Building the package places the code at 0x9000, so the symbol addresses are asked for
      // afterwards. An absent symbol gives -1 and fails the comparison with 0x9000.
      UInt32* package = loader->QueryUploadPackage(0x9000, 0xD000, 0x8000, 0, false);
      ASSERT_TRUE(package);
      for (const char* entryName : {"Process", "InitializeImplementation", "DestroyImplementation",
                                    "InitializeInstance", "DestroyInstance", "CommandHandler"})
        EXPECT_GE(loader->QuerySymbolAddressByName(entryName), 0x9000) << entryName;
      EXPECT_EQ(loader->QuerySymbolAddressByName("Process16") >= 0, spec.blockEntries);
      EXPECT_EQ(loader->QuerySymbolAddressByName("Process"), 0x9000 + SInt32(gen::kCodeProcess));

      // The marker is the first data-memory words of the package.
      const UInt32* dm = package + package[kVXOPackageWordDMOffset];
      ASSERT_GE(package[kVXOPackageWordDMCount], UInt32(gen::kMarkerWords));
      EXPECT_EQ(dm[gen::kMarkerWordMagic], gen::kImplementationMarkerMagic);
      EXPECT_EQ(dm[gen::kMarkerWordVersion], gen::kMarkerVersion);
      EXPECT_EQ(dm[gen::kMarkerWordProcessor], spec.processor);
      EXPECT_EQ(dm[gen::kMarkerWordSignature], spec.signature);
      EXPECT_EQ(dm[gen::kMarkerWordChannels], spec.channels);
      std::string name;
      // Four characters to a word, the first in the top byte: character 5 is in word 1, shifted
      // right by 16. Zero bytes are padding and are left out.
      for (UInt32 i = 0; i < 4 * gen::kMarkerNameWords; ++i)
        if (char c = char(dm[gen::kMarkerWordName + i / 4] >> (24 - 8 * (i % 4)))) name += c;
      EXPECT_EQ(name, Stem(file));

      // Code: CommandHandler jumps to "common"; the process loop branches back by one.
      const UInt32* code = package + 2 * package[kVXOPackageWordCodeOffset];
      UInt32 common = UInt32(loader->QuerySymbolAddressByName("common"));
      EXPECT_EQ(code[2 * gen::kCodeCommandHandler], common & 0xFFFF);
      EXPECT_EQ(code[2 * gen::kCodeCommandHandler + 1], 0x063E0000u | (common >> 16));
      // A distance of -1 in 24 bits is 0xFFFFFF: 0xFFFF in the first word and 0xFF at the bottom
      // of the second.
      EXPECT_EQ(code[2 * gen::kCodeProcessBranch], 0xFFFFu);
      EXPECT_EQ(code[2 * gen::kCodeProcessBranch + 1] & 0xFF, 0xFFu);
      // The caller owns the package. Implementation and instance packages each have their own
      // release function, and the two are not mixed.
      VXOSHARCLoader::ReleaseUploadPackage(package);

      UInt32* instance = loader->QueryInstanceUploadPackage(0xC000, 0xA000, 0x100000, 0x5555, false);
      ASSERT_TRUE(instance);
      const UInt32* idm = instance + instance[kVXOPackageWordDMOffset];
      EXPECT_EQ(idm[gen::kInstanceWordMagic], gen::kInstanceMarkerMagic);
      EXPECT_EQ(idm[gen::kInstanceWordSignature], spec.signature);
      EXPECT_EQ(idm[gen::kInstanceWordMeterBlock], 0x5555u);
      // The external address is patched in only if the object has external instance data;
      // otherwise the word stays 0.
      EXPECT_EQ(idm[gen::kInstanceWordExternal], spec.instanceExt ? 0x100000u : 0u);
      // In an instance package the code count gives the number of external words.
      EXPECT_EQ(instance[kVXOPackageWordCodeCount], spec.instanceExt);
      VXOSHARCLoader::ReleaseInstanceUploadPackage(instance);
    });
    // Nothing unresolved, nothing invalid.
    EXPECT_EQ(log, "");
  }
  // Each file was matched to a specification above, and file names are unique, so equal counts
  // mean that no specified object is missing from the directory.
  EXPECT_EQ(seen, specs.size());
}

// ---------------------------------------------------------------------------
// The files are well-formed ELF: the listing of the system's readelf and the
// loader's records agree.

namespace {

struct ElfListing {
  struct Section {
    std::string name;
    UInt32 addr, size, info;
  };
  struct Symbol {
    std::string name;
    UInt32 value, size;
    // As in the loader's records, 0 stands for undefined and -1 for absolute.
    SInt32 section;
  };
  struct Relocation {
    std::string table;
    // The symbol index is in the upper 24 bits of info and the type in the lowest 8.
    UInt32 offset, info;
    SInt32 addend;
  };
  std::vector<Section> sections;
  std::vector<Symbol> symbols;
  std::vector<Relocation> relocations;
};

std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tokens;
  // Runs of white space count as one separator, so a blank line gives no tokens. That is why the
  // parser checks the number of tokens before it looks at one.
  for (std::string t; in >> t;) tokens.push_back(t);
  return tokens;
}

bool ReadElf(const std::filesystem::path& path, ElfListing& out) {
  // Wide output keeps an entry on one line, which the line-by-line parser needs, and standard
  // error is merged in so that warnings can be found in the text.
  std::string command = "readelf -S -s -r -W '" + path.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  // A non-zero status also covers a readelf that is not installed.
  if (pclose(pipe) != 0) return false;
  if (text.find("Warning") != std::string::npos || text.find("Error") != std::string::npos) {
    ADD_FAILURE() << text;
    return false;
  }
  std::istringstream lines(text);
  // The parser remembers which part of the listing it is in, and the heading lines switch it. A
  // heading goes on through the entry tests below, which must therefore reject it by its form.
  enum { kNone, kSections, kSymbols, kRelocs } part = kNone;
  std::string table;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Section Headers:", 0) == 0) part = kSections;
    else if (line.rfind("Symbol table", 0) == 0) part = kSymbols;
    else if (line.rfind("Relocation section", 0) == 0) {
      part = kRelocs;
      // The name stands between single quotes in the heading and applies to all entries up to the
      // next heading.
      table = line.substr(line.find('\'') + 1);
      table = table.substr(0, table.find('\''));
    } else if (line.rfind("Key to Flags", 0) == 0 || line.rfind("There are no", 0) == 0) {
      part = kNone;
    }
    std::vector<std::string> t = Split(line);
    if (part == kSections && line.find('[') != std::string::npos && line.find("[Nr]") == std::string::npos) {
      // Cut behind the bracket, because an index below 10 is printed as [ 1] and would split into
      // two tokens, shifting the columns.
      std::string rest = line.substr(line.find(']') + 1);
      std::vector<std::string> r = Split(rest);
      if (r.size() < 8) continue;
      bool null = r[0] == "NULL";  // section 0 has no name
      // The address is the second column after the name, and the null section has no name, so its
      // columns sit one to the left. The flags column may be blank, so info is counted from the
      // end, as the last column but one.
      size_t a = null ? 1 : 2;
      out.sections.push_back({null ? "" : r[0], UInt32(std::stoul(r[a], nullptr, 16)),
                              UInt32(std::stoul(r[a + 2], nullptr, 16)), UInt32(std::stoul(r[r.size() - 2]))});
    } else if (part == kSymbols && t.size() >= 7 && t[0].back() == ':' && t[0] != "Num:") {
      // A symbol without a name has seven tokens instead of eight, so the section is still token
      // 6.
      SInt32 section = t[6] == "UND" ? 0 : t[6] == "ABS" ? -1 : SInt32(std::stol(t[6]));
      out.symbols.push_back({t.size() > 7 ? t[7] : "", UInt32(std::stoul(t[1], nullptr, 16)),
                             UInt32(std::stoul(t[2], nullptr, 0)), section});
    } else if (part == kRelocs && t.size() >= 2 && t[0].size() == 8 && t[0].find_first_not_of("0123456789abcdef") == std::string::npos) {
      SInt32 addend = 0;
      // The sign is a token of its own, followed by the addend in hexadecimal. Tables without
      // addends have no such pair and keep 0.
      if (t.size() >= 2 && (t[t.size() - 2] == "+" || t[t.size() - 2] == "-")) {
        addend = SInt32(std::stol(t.back(), nullptr, 16));
        if (t[t.size() - 2] == "-") addend = -addend;
      }
      out.relocations.push_back({table, UInt32(std::stoul(t[0], nullptr, 16)), UInt32(std::stoul(t[1], nullptr, 16)),
                                 addend});
    }
  }
  return true;
}

}  // namespace

TEST(SHARCLoader, ReadelfAgreesWithTheLoader) {
  size_t files = 0;
  for (const auto& dir : {kResources, kTestObjects}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".vxoobj") continue;
      ++files;
      SCOPED_TRACE(entry.path().filename().string());
      ElfListing listing;
      ASSERT_TRUE(ReadElf(entry.path(), listing));
      LoaderPtr loader(VXOSHARCLoader::CreateWithPath(entry.path().c_str()));
      ASSERT_TRUE(loader);

      ASSERT_EQ(SInt32(listing.sections.size()), loader->QueryNumberOfSections());
      // For a relocation table, info is the index of the section it patches. The loader stores
      // that index with each relocation, so it is looked up by table name later.
      std::map<std::string, UInt32> tableTarget;
      for (size_t i = 0; i < listing.sections.size(); ++i) {
        EXPECT_STREQ(loader->QueryNthSectionName(SInt32(i)), listing.sections[i].name.c_str());
        EXPECT_EQ(UInt32(loader->QueryNthSectionVirtualAddress(SInt32(i))), listing.sections[i].addr);
        EXPECT_EQ(UInt32(loader->QueryNthSectionSize(SInt32(i))), listing.sections[i].size);
        tableTarget[listing.sections[i].name] = listing.sections[i].info;
      }
      ASSERT_EQ(SInt32(listing.symbols.size()), loader->QueryNumberOfSymbols());
      for (size_t i = 0; i < listing.symbols.size(); ++i) {
        const VXOSHARCLoader::Symbol& s = loader->Symbols()[i];
        EXPECT_EQ(s.name, listing.symbols[i].name);
        EXPECT_EQ(UInt32(s.value), listing.symbols[i].value) << s.name;
        EXPECT_EQ(UInt32(s.size), listing.symbols[i].size) << s.name;
        EXPECT_EQ(s.sectionIndex, listing.symbols[i].section) << s.name;
      }
      ASSERT_EQ(listing.relocations.size(), loader->Relocations().size());
      for (size_t i = 0; i < listing.relocations.size(); ++i) {
        const ElfListing::Relocation& e = listing.relocations[i];
        const VXOSHARCLoader::Relocation& r = loader->Relocations()[i];
        bool addends = e.table.rfind(".rela.", 0) == 0;
        UInt32 type = e.info & 0xFF;
        // In tables with addends the loader renumbers types 11 to 16 to its own 2 to 7: type 11,
        // the 24-bit one, becomes 2. Other types, such as the expression operators from 224 up,
        // and all types in tables without addends stay as they are.
        if (addends && type >= 11 && type <= 16) type -= 9;
        EXPECT_EQ(UInt32(r.offset), e.offset);
        EXPECT_EQ(UInt32(r.symbolIndex), e.info >> 8);
        EXPECT_EQ(UInt32(r.type), type);
        EXPECT_EQ(r.addend, e.addend);
        EXPECT_EQ(UInt32(r.sectionIndex), tableTarget[e.table]);
      }
    }
  }
  // Keeps the test from passing on an empty or wrong directory, where the loops would compare
  // nothing.
  EXPECT_GT(files, 100u);
}
