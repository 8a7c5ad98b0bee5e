/*
 * Turns an Object into the bytes of a relocatable file, WriteELF for ELF in the object's own byte
 * order and WriteCOFF for COFF in the order its caller passes. Both fill a Buffer from front to
 * back and write zeros wherever a value is not known yet, then patch in the file header, section
 * headers or table offset once the layout is settled. StringTable gathers names and returns the
 * offsets that the headers and symbols store. Section contents are copied as they stand, so Put48
 * and Put40 fix the byte order of DSP words whichever order the file's integers use.
 */
#include "tools/vxoobjgen/VXOObjectWriter.h"

#include <algorithm>
#include <stdexcept>

namespace vxoobjgen {
namespace {

constexpr uint16_t kELFTypeRelocatable = 1;
constexpr uint16_t kELFMachineSHARC = 133;
constexpr uint32_t kSHTStrTab = 3, kSHTSymTab = 2, kSHTRela = 4, kSHTRel = 9;
constexpr uint32_t kSHFInfoLink = 0x40;
constexpr uint16_t kSHNAbsolute = 0xFFF1;
constexpr size_t kELFHeaderBytes = 52, kELFSectionHeaderBytes = 40, kELFSymbolBytes = 16;

constexpr uint16_t kCOFFMagic = 0x521C;
// The section headers start at 48 because the file header takes 20 bytes and the optional header
// 28. Changing either size moves them.
constexpr size_t kCOFFOptionalHeaderBytes = 28, kCOFFSectionHeadersOffset = 48;
constexpr size_t kCOFFSectionHeaderBytes = 40, kCOFFSymbolBytes = 20;
constexpr uint8_t kCOFFClassExternal = 2, kCOFFClassStatic = 3;

// Appends and patches integers in one byte order.
class Buffer {
 public:
  explicit Buffer(bool big) : fBig(big) {}
  size_t Size() const { return fBytes.size(); }
  void Bytes(const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    fBytes.insert(fBytes.end(), b, b + n);
  }
  void Zeros(size_t n) { fBytes.insert(fBytes.end(), n, 0); }
  void U8(uint8_t v) { fBytes.push_back(v); }
  void U16(uint16_t v) { Int(v, 2); }
  void U32(uint32_t v) { Int(v, 4); }
  // Pads with zeros to a multiple of a: at size 53 with a = 4 it adds 3 bytes, at 56 none.
  void AlignTo(size_t a) { Zeros((a - Size() % a) % a); }
  // Overwrites in place and never grows the buffer, so the range must have been written before,
  // usually as zeros.
  void PatchBytes(size_t at, const std::vector<uint8_t>& bytes) { std::copy(bytes.begin(), bytes.end(), fBytes.begin() + long(at)); }
  void PatchU32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) fBytes[at + i] = uint8_t(v >> (fBig ? 8 * (3 - i) : 8 * i));
  }
  std::vector<uint8_t> Take() { return std::move(fBytes); }

 private:
  void Int(uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) fBytes.push_back(uint8_t(v >> (fBig ? 8 * (n - 1 - i) : 8 * i)));
  }
  bool fBig;
  std::vector<uint8_t> fBytes;
};

// Names are only appended, so an offset stays valid once given. Equal names are not merged. With
// one reserved byte, adding "abc" returns 1 and the next name gets 5.
class StringTable {
 public:
  // The first `start` bytes are reserved (a null name, or COFF's length field).
  explicit StringTable(size_t start) : fBytes(start, 0) {}
  uint32_t Add(const std::string& s) {
    uint32_t offset = uint32_t(fBytes.size());
    fBytes.insert(fBytes.end(), s.begin(), s.end());
    fBytes.push_back(0);
    return offset;
  }
  std::vector<uint8_t>& Bytes() { return fBytes; }

 private:
  std::vector<uint8_t> fBytes;
};

}  // namespace

// Writes the low 48 bits, most significant byte first; the top 16 bits of the argument are
// dropped.
void Put48(std::vector<uint8_t>& out, uint64_t word) {
  for (int shift = 40; shift >= 0; shift -= 8) out.push_back(uint8_t(word >> shift));
}

void Put40(std::vector<uint8_t>& out, uint32_t high32, uint8_t low8) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(high32 >> shift));
  out.push_back(low8);
}

std::vector<uint8_t> WriteELF(const Object& object) {
  const size_t nUser = object.sections.size();
  std::vector<int> relocTables;  // user sections that are patched, in order
  for (size_t s = 0; s < nUser; ++s)
    for (const Relocation& r : object.relocations)
      if (r.section == int(s)) {
        relocTables.push_back(int(s));
        // One match is enough: a section gets one table however many relocations patch it.
        break;
      }
  // With three user sections, two of them patched, the names are section 4, the symbols 5, the
  // relocation tables 6 and 7, and shnum is 8.
  const uint32_t shstrndx = uint32_t(nUser + 1), symtabndx = uint32_t(nUser + 2);
  const uint32_t shnum = uint32_t(nUser + 3 + relocTables.size());

  uint32_t firstGlobal = 1;
  for (size_t i = 0; i < object.symbols.size(); ++i) {
    if (object.symbols[i].bind != kBindLocal) break;
    // ELF wants the index of the first non-local symbol, counted with the null symbol. Two leading
    // locals end with i = 1 and give 3; with none it stays 1.
    firstGlobal = uint32_t(i + 2);
  }
  // Subtracting 1 goes back to the object's own numbering, where this is the first non-local
  // symbol. A local found from here on would make the count above wrong.
  for (size_t i = firstGlobal - 1; i < object.symbols.size(); ++i)
    if (object.symbols[i].bind == kBindLocal) throw std::logic_error("local symbols must come first");

  // Section and symbol names share the section-name table.
  StringTable names(1);
  std::vector<uint32_t> sectionNames, symbolNames, relocNames;
  for (const Section& s : object.sections) sectionNames.push_back(names.Add(s.name));
  uint32_t shstrtabName = names.Add(".shstrtab"), symtabName = names.Add(".symtab");
  for (int s : relocTables)
    relocNames.push_back(names.Add((object.addends ? ".rela." : ".rel.") + object.sections[size_t(s)].name));
  for (const Symbol& y : object.symbols) symbolNames.push_back(names.Add(y.name));

  Buffer out(object.bigEndian);
  out.Zeros(kELFHeaderBytes);
  struct Header {
    uint32_t name, type, flags, addr, offset, size, link, info, align, entsize;
  };
  std::vector<Header> headers(shnum, Header{});

  for (size_t s = 0; s < nUser; ++s) {
    const Section& section = object.sections[s];
    Header& h = headers[s + 1];
    h = {sectionNames[s], section.type, section.flags, section.address, uint32_t(out.Size()), 0, 0, 0, 1, 0};
    // A no-bits section records its size and the current offset but adds no bytes, so the next
    // section may share that offset.
    if (section.type == kSHTNoBits) {
      h.size = section.noBitsSize;
    } else {
      h.size = uint32_t(section.data.size());
      out.Bytes(section.data.data(), section.data.size());
    }
  }
  // The name table's size is taken here, so every name must have been added before this point.
  headers[shstrndx] = {shstrtabName, kSHTStrTab, 0, 0, uint32_t(out.Size()), uint32_t(names.Bytes().size()), 0, 0, 1, 0};
  out.Bytes(names.Bytes().data(), names.Bytes().size());

  out.AlignTo(4);
  size_t symtabOffset = out.Size();
  out.Zeros(kELFSymbolBytes);  // the null symbol
  for (size_t i = 0; i < object.symbols.size(); ++i) {
    const Symbol& y = object.symbols[i];
    out.U32(symbolNames[i]);
    out.U32(y.value);
    out.U32(y.size);
    // Binding goes in the high four bits and type in the low four: a global function gives 0x12.
    out.U8(uint8_t(y.bind << 4 | (y.type & 15)));
    out.U8(0);
    out.U16(y.section >= 0 ? uint16_t(ELFSectionIndex(y.section)) : y.section == kAbsolute ? kSHNAbsolute : 0);
  }
  headers[symtabndx] = {symtabName, kSHTSymTab, 0, 0, uint32_t(symtabOffset), uint32_t(out.Size() - symtabOffset),
                        shstrndx, firstGlobal, 4, uint32_t(kELFSymbolBytes)};

  for (size_t t = 0; t < relocTables.size(); ++t) {
    size_t start = out.Size();
    // Entries keep the object's order within each table, which expression operators need, since
    // pushes must come before the operator that uses them.
    for (const Relocation& r : object.relocations) {
      if (r.section != relocTables[t]) continue;
      out.U32(r.offset);
      // The symbol index fills the upper 24 bits and the type the low 8: symbol 0 with type 11
      // becomes 0x10B, as the null symbol shifts the index to 1.
      out.U32(uint32_t(ELFSymbolIndex(r.symbol)) << 8 | (r.type & 0xFF));
      if (object.addends) out.U32(uint32_t(r.addend));
    }
    // The link names the symbol table and the info field the section being patched, which the flag
    // declares to be a section index.
    headers[nUser + 3 + t] = {relocNames[t], object.addends ? kSHTRela : kSHTRel, kSHFInfoLink, 0, uint32_t(start),
                              uint32_t(out.Size() - start), symtabndx, uint32_t(ELFSectionIndex(relocTables[t])), 4,
                              object.addends ? 12u : 8u};
  }

  out.AlignTo(4);
  size_t shoff = out.Size();
  for (const Header& h : headers) {
    out.U32(h.name);
    out.U32(h.type);
    out.U32(h.flags);
    out.U32(h.addr);
    out.U32(h.offset);
    out.U32(h.size);
    out.U32(h.link);
    out.U32(h.info);
    out.U32(h.align);
    out.U32(h.entsize);
  }

  // The header comes last because the section header offset is only known now. Its fields add up
  // to the 52 bytes reserved at the start.
  std::vector<uint8_t> bytes = out.Take();
  Buffer header(object.bigEndian);
  const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, uint8_t(object.bigEndian ? 2 : 1), 1};
  header.Bytes(ident, sizeof ident);
  header.U16(kELFTypeRelocatable);
  header.U16(kELFMachineSHARC);
  header.U32(1);  // e_version
  header.U32(0);  // e_entry
  header.U32(0);  // e_phoff
  header.U32(uint32_t(shoff));
  header.U32(0);  // e_flags
  header.U16(uint16_t(kELFHeaderBytes));
  header.U16(0);
  header.U16(0);
  header.U16(uint16_t(kELFSectionHeaderBytes));
  header.U16(uint16_t(shnum));
  header.U16(uint16_t(shstrndx));
  std::vector<uint8_t> h = header.Take();
  std::copy(h.begin(), h.end(), bytes.begin());
  return bytes;
}

std::vector<uint8_t> WriteCOFF(const Object& object, bool bigEndian) {
  Buffer out(bigEndian);
  std::vector<uint32_t> tableIndex;
  uint32_t entries = 0;
  for (const Symbol& y : object.symbols) {
    // Auxiliary entries take up indexes too: symbols with 0, 1 and 0 of them get 0, 1 and 3, and
    // the total is 4.
    tableIndex.push_back(entries);
    entries += 1 + y.coffAux;
  }
  const size_t nsections = object.sections.size();
  out.U16(kCOFFMagic);
  out.U16(uint16_t(nsections));
  out.U32(0);             // time stamp
  size_t symoffAt = out.Size();
  out.U32(0);             // symbol table offset, patched below
  out.U32(entries);
  out.U16(uint16_t(kCOFFOptionalHeaderBytes));
  out.U16(0);
  out.Zeros(kCOFFOptionalHeaderBytes);
  // The loader finds the section headers at a fixed offset.
  const size_t headersAt = kCOFFSectionHeadersOffset;
  out.Zeros(nsections * kCOFFSectionHeaderBytes);

  for (size_t s = 0; s < nsections; ++s) {
    const Section& section = object.sections[s];
    size_t dataAt = out.Size();
    out.Bytes(section.data.data(), section.data.size());
    size_t relocAt = out.Size();
    uint16_t nreloc = 0;
    for (const Relocation& r : object.relocations) {
      if (r.section != int(s)) continue;
      out.U32(r.offset);
      // The symbol must be a valid index even for types that use none, as it is looked up here.
      // The addend is not written in this format.
      out.U32(tableIndex[size_t(r.symbol)]);
      out.U16(uint16_t(r.type));
      out.U16(0);
      ++nreloc;
    }
    Buffer h(bigEndian);
    char name[8] = {};
    // Longer names are cut to 8 bytes, and a name of exactly 8 has no closing null.
    section.name.copy(name, sizeof name);
    h.Bytes(name, sizeof name);
    h.U32(section.address);  // physical address, not used
    h.U32(section.address);
    h.U32(uint32_t(section.data.size()));
    h.U32(uint32_t(dataAt));
    h.U32(nreloc ? uint32_t(relocAt) : 0);
    h.U32(0);
    h.U16(nreloc);
    h.U16(0);
    h.U32(section.flags == kFlags48Bit ? 1 : section.flags == kFlags40Bit ? 2 : 0);
    out.PatchBytes(headersAt + s * kCOFFSectionHeaderBytes, h.Take());
  }

  out.PatchU32(symoffAt, uint32_t(out.Size()));
  // Offsets count from the length field, so the first long name is at 4.
  StringTable strings(4);
  for (const Symbol& y : object.symbols) {
    if (y.name.size() <= 8) {
      char name[8] = {};
      y.name.copy(name, sizeof name);
      out.Bytes(name, sizeof name);
    } else {
      // A zero first word marks a name kept in the string table; the second word is its offset.
      out.U32(0);
      out.U32(strings.Add(y.name));
    }
    out.U32(y.value);
    // Section numbers start at 1 here, leaving 0 for undefined and -1, stored as 0xFFFF, for
    // absolute.
    int16_t number = y.section >= 0 ? int16_t(y.section + 1) : y.section == kAbsolute ? int16_t(-1) : int16_t(0);
    out.U16(uint16_t(number));
    out.U16(y.type);
    out.U8(y.bind == kBindLocal ? kCOFFClassStatic : kCOFFClassExternal);
    out.U8(y.coffAux);
    out.U16(0);
    out.Zeros(kCOFFSymbolBytes * y.coffAux);
  }
  std::vector<uint8_t>& table = strings.Bytes();
  // The length counts its own four bytes, so a file without long names still ends with a table of
  // length 4.
  uint32_t length = uint32_t(table.size());
  Buffer lengthField(bigEndian);
  lengthField.U32(length);
  std::vector<uint8_t> l = lengthField.Take();
  std::copy(l.begin(), l.end(), table.begin());
  out.Bytes(table.data(), table.size());
  return out.Take();
}

}  // namespace vxoobjgen
