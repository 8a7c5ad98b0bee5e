// Writer of relocatable SHARC object files, ELF (either byte order) and COFF,
// in the forms the console's object loader reads: section and symbol names
// in the one section-name table, relocation offsets and symbol values in
// DSP word addresses. A build-time tool and a maker of test fixtures; it
// reads nothing. Any thread; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxoobjgen {

// ELF section types and the flags that give the loader's element kinds.
constexpr uint32_t kSHTProgBits = 1;
constexpr uint32_t kSHTNoBits = 8;
constexpr uint32_t kFlags48Bit = 0x2000E;  // code and program-memory data: 6 bytes a word
constexpr uint32_t kFlags40Bit = 0x20012;  // data memory: 5 bytes a word

// ELF relocation types of tables with addends (the loader's 2 .. 7).
enum : uint32_t {
  kR24Bit = 11,
  kR32Bit = 12,
  kRVariable = 13,
  kR6BitPCRelative = 14,
  kR24BitPCRelative = 15,
  kR6Bit = 16,
};
// Expression operators, the same in every table.
enum : uint32_t {
  kRPushSymbol = 224,
  kRPushAddend = 225,
  kRAdd = 226,
  kRSubtract = 227,
  kRMultiply = 228,
  kRDivide = 229,
  kRRemainder = 230,
  kRShiftLeft = 231,
  kRShiftRight = 232,
  kRAnd = 233,
  kROr = 234,
  kRXor = 235,
  kRPushSize = 238,
  kRComplement = 246,
  kRIgnored = 254,
};

struct Section {
  std::string name;
  uint32_t type = kSHTProgBits;
  uint32_t flags = 0;
  uint32_t address = 0;       // the section's word address in the file
  std::vector<uint8_t> data;  // contents, or for no-bits sections only their size counts
  uint32_t noBitsSize = 0;
};

// Symbol section: an index into Object::sections, or one of these.
constexpr int kUndefined = -1;
constexpr int kAbsolute = -2;

constexpr uint8_t kBindLocal = 0, kBindGlobal = 1;
constexpr uint8_t kTypeNone = 0, kTypeObject = 1, kTypeFunction = 2;

struct Symbol {
  std::string name;
  int section = kUndefined;
  uint32_t value = 0;  // word address in the file's address space
  uint32_t size = 0;
  uint8_t bind = kBindGlobal;
  uint8_t type = kTypeNone;
  uint8_t coffAux = 0;  // COFF only: zero-filled auxiliary entries after it
};

struct Relocation {
  int section = 0;      // index into Object::sections: the section patched
  uint32_t offset = 0;  // word address in that section's address space
  int symbol = 0;       // index into Object::symbols
  uint32_t type = 0;
  int32_t addend = 0;
};

struct Object {
  std::vector<Section> sections;
  std::vector<Symbol> symbols;  // local symbols first
  std::vector<Relocation> relocations;
  bool addends = true;          // ELF relocation tables with addends
  bool bigEndian = false;       // ELF byte order
};

// Byte order of the file's data: words are most significant byte first.
void Put48(std::vector<uint8_t>& out, uint64_t word);
void Put40(std::vector<uint8_t>& out, uint32_t high32, uint8_t low8 = 0);

// ELF: section 0 is the null section, the object's sections follow from 1,
// then ".shstrtab", ".symtab" and one relocation table per patched section.
// Symbol 0 is the null symbol; the object's symbols follow from 1.
std::vector<uint8_t> WriteELF(const Object& object);
// The ELF indexes of an object's section and symbol.
inline int ELFSectionIndex(int section) { return section + 1; }
inline int ELFSymbolIndex(int symbol) { return symbol + 1; }

// COFF: sections in order from index 0; symbols in order, each followed by
// its auxiliary entries. Relocation types are written as given.
std::vector<uint8_t> WriteCOFF(const Object& object, bool bigEndian);

}  // namespace vxoobjgen
