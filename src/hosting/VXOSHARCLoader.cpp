/*
 * Reads SHARC object files, ELF or COFF in either byte order, into lists of sections, symbols and
 * relocations, and builds DSP upload packages from them. The first two bytes choose a reader,
 * whose constructor parses the whole image and then checks that relocations point at existing
 * entries. To build a package, section bases and external symbol values are set, relocations patch
 * the loader's own copies of the section data, and the patched words are gathered. Relocation uses
 * bases and symbol values as they stand, so placement must come first. Patches overwrite fields
 * instead of adding to them, so one loader can be relocated repeatedly.
 */
#include "hosting/VXOSHARCLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <climits>
#include <memory>

#include "framework/KDXDebug.h"
#include "boxaccess/VXOSHARCPacketizerState.h"
#include "platform/core/ByteOrder.h"

namespace {

// Object files of the built-in plug-ins are a few hundred kilobytes; this
// only keeps a runaway file from exhausting memory.
constexpr size_t kMaxObjectFileBytes = 64u << 20;
// Sections without file contents (ELF no-bits) are zero-filled up to this
// many bytes in all: more than any SHARC memory holds.
constexpr UInt64 kMaxZeroFillBytes = 16u << 20;

// ELF layout (32-bit objects).
constexpr size_t kELFHeaderBytes = 52;
constexpr size_t kELFVersionOffset = 20, kELFShOffOffset = 32, kELFShEntSizeOffset = 46, kELFShNumOffset = 48,
                 kELFShStrNdxOffset = 50;
// The least entry size accepted. The step from header to header comes from the file, so larger
// entries are read too and their extra bytes ignored.
constexpr size_t kELFSectionHeaderBytes = 40;
constexpr size_t kELFShName = 0, kELFShType = 4, kELFShFlags = 8, kELFShAddr = 12, kELFShOffset = 16,
                 kELFShSize = 20, kELFShInfo = 28, kELFShEntSize = 36;
constexpr UInt32 kSHTProgBits = 1, kSHTSymTab = 2, kSHTRela = 4, kSHTNoBits = 8, kSHTRel = 9;
constexpr UInt32 kFlags48Bit = 0x2000E, kFlags40Bit = 0x20012;
// Minimum sizes as well: the symbol and relocation loops step by the entry size the section header
// gives, not by these.
constexpr size_t kELFSymbolBytes = 16, kELFRelBytes = 8, kELFRelaBytes = 12;
// ELF relocation types 11 .. 16 of tables with addends are the engine's 2 .. 7.
constexpr UInt32 kELFRelaFirstType = 11, kELFRelaLastType = 16, kELFRelaTypeShift = 9;

// COFF layout.
constexpr UInt16 kCOFFMagic = 0x521C;
constexpr size_t kCOFFFileHeaderBytes = 20, kCOFFSectionHeadersOffset = 48;
constexpr size_t kCOFFSectionHeaderBytes = 40, kCOFFSymbolBytes = 20, kCOFFRelocationBytes = 12;
// A name that fills all eight bytes has no terminator, so readers must stop at this length.
constexpr size_t kCOFFNameBytes = 8;

// Entry n names relocation type n, so the order matters. AddRelocation tests for a type below 8
// before indexing, which relies on there being eight entries.
const char* const gRelTypeString[] = {"None",     "absolute",           "24-bit absolute",     "32-bit absolute",
                                      "variable", "6-bit, pc-relative", "24-bit, pc-relative", "6-bit"};

// Bounds-checked reads of a file image in one byte order.
class Image {
 public:
  // Keeps only the pointer, so the bytes must outlive the Image. The readers use it as a local and
  // copy out what they keep, which lets the caller free the file buffer once the loader exists.
  Image(const UInt8* bytes, size_t length, bool bigEndian) : fBytes(bytes), fLength(length), fBig(bigEndian) {}
  // Subtracts instead of adding so that no sum can wrap; the first test keeps the subtraction from
  // going below zero. With 100 bytes, offset 60 and count 40 pass, count 41 fails, and offset 101
  // fails at once.
  bool Has(UInt64 offset, UInt64 count) const { return offset <= fLength && count <= fLength - offset; }
  // This and the reads below do no checking themselves: the caller must first have covered the
  // range with Has or an equivalent length test.
  UInt8 U8(size_t offset) const { return fBytes[offset]; }
  UInt16 U16(size_t offset) const { return fBig ? vxo::LoadBE16(fBytes + offset) : vxo::LoadLE16(fBytes + offset); }
  UInt32 U32(size_t offset) const { return fBig ? vxo::LoadBE32(fBytes + offset) : vxo::LoadLE32(fBytes + offset); }
  const UInt8* At(size_t offset) const { return fBytes + offset; }
  size_t Length() const { return fLength; }

 private:
  const UInt8* fBytes;
  size_t fLength;
  bool fBig;
};

// The text at offset of a string table, ending at its terminator or at the
// table's end; false when the offset lies outside the table.
bool TableString(const std::vector<UInt8>& table, UInt32 offset, std::string& out) {
  // Must come before the iterator is formed, since stepping past the table's end is undefined. An
  // offset equal to the size is refused too, so an empty table has no valid offset.
  if (offset >= table.size()) return false;
  auto begin = table.begin() + offset;
  out.assign(begin, std::find(begin, table.end(), UInt8(0)));
  return true;
}

// Bytes per DSP word, or 0 for a section of plain bytes. Callers must handle the 0: size and data
// queries count such a section in single bytes, while PatchTarget refuses to patch it.
SInt32 ElementSize(SInt32 kind) {
  return kind == VXOSHARCLoader::kElement48Bit ? 6 : kind == VXOSHARCLoader::kElement40Bit ? 5 : 0;
}

// Address arithmetic wraps as the DSP's 32-bit registers do.
SInt32 Wrap(UInt32 v) { return SInt32(v); }

}  // namespace

// Types with an entry in the table get its text, the expression operators share one name, and
// negative or other numbers give "unknown", so the result can be printed for whatever type a file
// holds.
const char* VXOSHARCRelocationTypeName(SInt32 type) {
  if (type >= 0 && type < SInt32(sizeof gRelTypeString / sizeof gRelTypeString[0])) return gRelTypeString[type];
  if (type >= VXOSHARCLoader::kRelocPushSymbol && type <= VXOSHARCLoader::kRelocIgnored2) return "expression";
  return "unknown";
}

// ---------------------------------------------------------------------------
// Creation

VXOSHARCLoader* VXOSHARCLoader::CreateWithPath(const char* path) {
  if (path == nullptr) return nullptr;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return nullptr;
  VXO_dprintf_level(4, "========= Building SHARC relocation packge for '%s'\n", path);
  // The reader leaves the descriptor open, so it is closed here whether or not a loader came back.
  VXOSHARCLoader* loader = CreateWithFileDescriptor(fd);
  close(fd);
  return loader;
}

VXOSHARCLoader* VXOSHARCLoader::CreateWithFileDescriptor(int fd) {
  // Offsets in the file count from its start.
  lseek(fd, 0, SEEK_SET);
  // A regular file is read at its size into one buffer, straight from the
  // descriptor; anything else (a pipe) grows the buffer as it comes.
  struct stat info;
  // Stays 0 for pipes and when fstat fails. The cap of one byte over the limit keeps a huge file
  // from causing a huge allocation while still letting the loop see that it is too large.
  size_t expected = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    expected = std::min(size_t(info.st_size), kMaxObjectFileBytes + 1);
  // The extra byte lets the loop meet the end of the file without growing: a file of 300000 bytes
  // gets 300001, the first full read leaves one byte free, and the next read returns 0.
  size_t capacity = std::max<size_t>(expected + 1, 65536), length = 0;
  std::unique_ptr<UInt8[]> bytes(new UInt8[capacity]);  // not zeroed: only what is read is used
  for (;;) {
    // Reading with no room left would ask for 0 bytes and look like the end of the file. Capacity
    // doubles up to one byte over the limit; it cannot stall there, because a length that fills it
    // has already been refused below.
    if (length == capacity) {
      const size_t larger = std::min(capacity * 2, kMaxObjectFileBytes + 1);
      std::unique_ptr<UInt8[]> grown(new UInt8[larger]);
      std::memcpy(grown.get(), bytes.get(), length);
      bytes = std::move(grown);
      capacity = larger;
    }
    ssize_t n = read(fd, bytes.get() + length, capacity - length);
    // A read interrupted by a signal before any data arrived is not a failure; it is simply tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      VXO_dprintf_level(0, "SHARC object: read failed (errno %d)\n", errno);
      return nullptr;
    }
    if (n == 0) break;
    // A read may deliver less than asked, so the length is accumulated and only a return of 0 ends
    // the loop.
    length += size_t(n);
    if (length > kMaxObjectFileBytes) {
      VXO_dprintf_level(0, "SHARC object: file larger than %zu bytes refused\n", kMaxObjectFileBytes);
      return nullptr;
    }
  }
  // The buffer is freed on return. That is sound because the readers copy section data and names
  // into the loader and keep no pointer into it.
  return CreateWithBytes(bytes.get(), length);
}

// Returns a loader that the caller must delete, or null when the format is unknown or the file
// malformed. The two-byte minimum covers the signature test below; each reader checks its own
// header length.
VXOSHARCLoader* VXOSHARCLoader::CreateWithBytes(const UInt8* bytes, size_t length) {
  if (bytes == nullptr || length < 2) {
    VXO_dprintf_level(0, "SHARC object: file too short (%zu bytes)\n", length);
    return nullptr;
  }
  VXOSHARCLoader* loader = nullptr;
  // The order in which the bytes of the magic number 0x521C appear gives the file's byte order: 52
  // 1C is big-endian, 1C 52 little-endian. ELF files settle their order later, from the version
  // field.
  if (bytes[0] == 0x52 && bytes[1] == 0x1C) {
    loader = new VXOSHARCLoaderCOFF(bytes, length, true);
  } else if (bytes[0] == 0x1C && bytes[1] == 0x52) {
    loader = new VXOSHARCLoaderCOFF(bytes, length, false);
  } else if ((bytes[0] == 0x7F && bytes[1] == 0x45) || (bytes[0] == 0x45 && bytes[1] == 0x7F)) {
    loader = new VXOSHARCLoaderELF(bytes, length, true);
  } else {
    VXO_dprintf_level(0, "SHARC object: unknown file format %02x %02x\n", bytes[0], bytes[1]);
    return nullptr;
  }
  // Constructors cannot return a failure, so they leave a flag that is tested here. A partly read
  // loader therefore never reaches the caller.
  if (loader->IsMalformed()) {
    delete loader;
    return nullptr;
  }
  return loader;
}

VXOSHARCLoader::~VXOSHARCLoader() = default;

// Always returns false, so a reader can log, set the flag and leave with one return statement.
bool VXOSHARCLoader::Malformed(const char* why) {
  VXO_dprintf_level(0, "SHARC object: malformed file: %s\n", why);
  fMalformed = true;
  return false;
}

void VXOSHARCLoader::AddSection(Section section) {
  if (fVerbose)
    VXO_dprintf_level(4, "Adding section '%s' Length: %d Type: %x Data: %p\n", section.name.c_str(),
                      SInt32(section.size), UInt32(section.elementKind), static_cast<const void*>(section.data.data()));
  // The index must be taken before the push, when the list's size is still the new section's
  // position. emplace does not overwrite, so a later section of the same name does not displace
  // the first in lookups by name.
  fSectionIndex.emplace(section.name, SInt32(fSections.size()));
  fSections.push_back(std::move(section));
}

void VXOSHARCLoader::AddSymbol(Symbol symbol) {
  if (fVerbose)
    VXO_dprintf_level(4, "Adding symbol '%s' Section: %d Address: %x Type: %d\n", symbol.name.c_str(),
                      symbol.sectionIndex, UInt32(symbol.value), symbol.type);
  // As with sections, the first symbol of a name stays the one found by name; later ones can still
  // be reached by their index.
  fSymbolIndex.emplace(symbol.name, SInt32(fSymbols.size()));
  fSymbols.push_back(std::move(symbol));
}

void VXOSHARCLoader::AddRelocation(Relocation r) {
  if (fVerbose) {
    // May be null here even in a good ELF file, because a relocation table can come before the
    // symbol table. This lookup serves only the log; CheckReferences makes the real test later.
    const Symbol* symbol = NthSymbol(r.symbolIndex);
    VXO_dprintf_level(4, "Adding relocation Section: %d Address: %x Symbol#: %d (%s) Type: %d (%s)\n", r.sectionIndex,
                      UInt32(r.offset), r.symbolIndex, symbol ? symbol->name.c_str() : "", r.type,
                      r.type >= 0 && r.type < 8 ? gRelTypeString[r.type] : "");
  }
  fRelocations.push_back(r);
}

// Runs after the whole file is read, since relocations may name symbols or sections that appear
// later. One bad reference makes the whole file malformed.
bool VXOSHARCLoader::CheckReferences() {
  for (const Relocation& r : fRelocations) {
    if (r.symbolIndex < 0 || r.symbolIndex >= SInt32(fSymbols.size()))
      return Malformed("relocation names a symbol that does not exist");
    if (r.sectionIndex < 0 || r.sectionIndex >= SInt32(fSections.size()))
      return Malformed("relocation names a section that does not exist");
  }
  return true;
}

// ---------------------------------------------------------------------------
// ELF

VXOSHARCLoaderELF::VXOSHARCLoaderELF(const UInt8* bytes, size_t length, bool verbose) {
  fVerbose = verbose;
  if (Read(bytes, length)) CheckReferences();
}

bool VXOSHARCLoaderELF::Read(const UInt8* bytes, size_t length) {
  // Covers every fixed header offset read below, the version field included, none of which is
  // checked again.
  if (length < kELFHeaderBytes) return Malformed("ELF header truncated");
  // e_version is 1: its low byte read in our order is 0 only when the file
  // has the other byte order.
  bool fileLittle = (vxo::LoadLE32(bytes + kELFVersionOffset) & 0xFF) != 0;
  // Decides the order for the header and, through the same flag, for the tables parsed from
  // section copies. A little-endian version 1 is stored as 01 00 00 00 and gives a low byte of 1;
  // big-endian 00 00 00 01 gives 0.
  Image f(bytes, length, !fileLittle);

  UInt32 shoff = f.U32(kELFShOffOffset);
  UInt32 shentsize = f.U16(kELFShEntSizeOffset);
  UInt32 shnum = f.U16(kELFShNumOffset);
  UInt32 shstrndx = f.U16(kELFShStrNdxOffset);
  // An object without sections is accepted as an empty loader, not reported as malformed.
  if (shnum == 0) return true;
  if (shentsize < kELFSectionHeaderBytes) return Malformed("section header entries too small");
  // The product is formed in 64 bits so it cannot wrap. Once it passes, header(index) is readable
  // for each index below shnum, which the lambdas and the loop below depend on.
  if (!f.Has(shoff, UInt64(shnum) * shentsize)) return Malformed("section headers outside the file");
  if (shstrndx >= shnum) return Malformed("section-name table index out of range");
  auto header = [&](UInt32 index) { return size_t(shoff) + size_t(index) * shentsize; };

  // The section contents, each bounded by the file; together they may not
  // exceed the file, so that overlapping headers cannot multiply memory.
  UInt64 fileBytesUsed = 0, zeroFillUsed = 0;
  // Copies one section's bytes, or zero-fills them for a no-bits section, whose offset refers to
  // no file data and is not checked. The index must be below shnum. The totals are 64-bit, so
  // adding 32-bit sizes does not wrap.
  auto contents = [&](UInt32 index, std::vector<UInt8>& data) -> bool {
    size_t h = header(index);
    UInt32 type = f.U32(h + kELFShType), offset = f.U32(h + kELFShOffset), size = f.U32(h + kELFShSize);
    if (type == kSHTNoBits) {
      zeroFillUsed += size;
      if (zeroFillUsed > kMaxZeroFillBytes) return Malformed("no-bits sections too large");
      data.assign(size, 0);
      return true;
    }
    if (!f.Has(offset, size)) return Malformed("section contents outside the file");
    data.assign(f.At(offset), f.At(offset) + size);
    return true;
  };

  // The object files keep section and symbol names in this one table.
  std::vector<UInt8> names;
  // Read before the loop because every section needs its name from here, even those that precede
  // the table. Index 0 means there is no such table, and then all names come out empty.
  if (shstrndx != 0 && !contents(shstrndx, names)) return false;
  auto name = [&](UInt32 offset, std::string& out) -> bool {
    if (shstrndx == 0) {
      out.clear();
      return true;
    }
    // Malformed returns false, so a failed lookup both records the reason and makes the whole
    // expression false.
    return TableString(names, offset, out) || Malformed("name outside the section-name table");
  };

  // Every header adds a section, the first and the tables included, so a position in fSections
  // equals the ELF section number. Relocation targets and symbol section numbers are used as
  // direct indexes on that basis.
  for (UInt32 index = 0; index < shnum; ++index) {
    size_t h = header(index);
    UInt32 type = f.U32(h + kELFShType), flags = f.U32(h + kELFShFlags);
    UInt32 size = f.U32(h + kELFShSize), entsize = f.U32(h + kELFShEntSize);
    Section section;
    if (!name(f.U32(h + kELFShName), section.name)) return false;
    // The base starts at the file's own address, so symbols of a section that is never placed keep
    // the addresses the file gave them.
    section.virtualAddress = section.baseAddress = Wrap(f.U32(h + kELFShAddr));
    section.size = size;
    // The flags must match as a whole: a program section with one additional flag bit counts as
    // plain bytes and will not be patched.
    section.elementKind = type == kSHTProgBits && flags == kFlags48Bit   ? kElement48Bit
                          : type == kSHTProgBits && flags == kFlags40Bit ? kElement40Bit
                                                                         : kElementBytes;
    if (!contents(index, section.data)) return false;
    if (type != kSHTNoBits) {
      // Catches headers that each fit the file but share its bytes: in a file of 1000 bytes, two
      // sections over the same 600 bytes total 1200 and are refused.
      fileBytesUsed += size;
      if (fileBytesUsed > length) return Malformed("sections overlap");
    }
    AddSection(std::move(section));
    // Tables are parsed from the section's copy just made, bounded above.
    const std::vector<UInt8>& table = fSections.back().data;

    if (type == kSHTRela || type == kSHTRel) {
      // An entry size of 0 would keep the loop from advancing. The section itself remains, but
      // nothing is parsed from it.
      if (entsize == 0) continue;
      bool addends = type == kSHTRela;
      if (entsize < (addends ? kELFRelaBytes : kELFRelBytes)) return Malformed("relocation entries too small");
      UInt32 target = f.U32(h + kELFShInfo);
      if (target >= shnum) return Malformed("relocation table for a section that does not exist");
      Image t(table.data(), table.size(), !fileLittle);
      // Only whole entries are read. With 12-byte entries in a 30-byte table, those at 0 and 12
      // are used and the last 6 bytes ignored.
      for (size_t e = 0; e + entsize <= table.size(); e += entsize) {
        UInt32 info = t.U32(e + 4);
        Relocation r;
        r.sectionIndex = SInt32(target);
        r.offset = Wrap(t.U32(e));
        // The upper 24 bits are the symbol number and the low 8 the type. For example, 0x00000C0B
        // is symbol 12 with type 11, which in a table with addends becomes engine type 2.
        r.symbolIndex = SInt32(info >> 8);
        UInt32 rtype = info & 0xFF;
        if (addends && rtype >= kELFRelaFirstType && rtype <= kELFRelaLastType) rtype -= kELFRelaTypeShift;
        r.type = SInt32(rtype);
        r.addend = addends ? Wrap(t.U32(e + 8)) : 0;
        AddRelocation(r);
      }
    } else if (type == kSHTSymTab) {
      if (entsize == 0) continue;
      if (entsize < kELFSymbolBytes) return Malformed("symbol entries too small");
      Image t(table.data(), table.size(), !fileLittle);
      // Entries are added in table order, including the first, since relocations refer to symbols
      // by position. With one symbol table, those positions are the indexes of fSymbols.
      for (size_t e = 0; e + entsize <= table.size(); e += entsize) {
        Symbol symbol;
        if (!name(t.U32(e), symbol.name)) return false;
        symbol.value = Wrap(t.U32(e + 4));
        symbol.size = Wrap(t.U32(e + 8));
        // The low four bits hold the type; the binding in the upper four is dropped.
        symbol.type = t.U8(e + 12) & 15;
        UInt32 shndx = t.U16(e + 14);
        // Undefined symbols keep section 0; absolute, common and the other
        // reserved numbers lie outside every section.
        symbol.sectionIndex = shndx < shnum ? SInt32(shndx) : -1;
        AddSymbol(std::move(symbol));
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// COFF

VXOSHARCLoaderCOFF::VXOSHARCLoaderCOFF(const UInt8* bytes, size_t length, bool bigEndian) {
  fBigEndian = bigEndian;
  if (Read(bytes, length)) CheckReferences();
}

bool VXOSHARCLoaderCOFF::Read(const UInt8* bytes, size_t length) {
  Image f(bytes, length, fBigEndian);
  if (!f.Has(0, kCOFFFileHeaderBytes)) return Malformed("COFF file header truncated");
  if (f.U16(0) != kCOFFMagic) {
    VXO_dprintf_level(0, "SHARC object: COFF magic %04x is not %04x\n", f.U16(0), kCOFFMagic);
    return true;  // an empty loader
  }
  UInt32 nsections = f.U16(2), symoff = f.U32(8), nsyms = f.U32(12);

  // Symbols, then the string table right after them.
  std::vector<UInt8> strings;
  if (nsyms > 0) {
    if (!f.Has(symoff, UInt64(nsyms) * kCOFFSymbolBytes)) return Malformed("symbol table outside the file");
    UInt64 stroff = UInt64(symoff) + UInt64(nsyms) * kCOFFSymbolBytes;
    // A file without long names may end right after its symbols.
    if (f.Has(stroff, 4)) {
      UInt32 size = f.U32(size_t(stroff));
      if (size < 4 || !f.Has(stroff, size)) return Malformed("string table outside the file");
      strings.assign(f.At(size_t(stroff)), f.At(size_t(stroff)) + size);
    } else if (stroff != length) {
      return Malformed("string table truncated");
    }
  }
  for (UInt32 i = 0; i < nsyms; ++i) {
    size_t s = size_t(symoff) + size_t(i) * kCOFFSymbolBytes;
    Symbol symbol;
    // Four zero bytes mark a long name, held in the string table at the offset in the next four.
    // Zero reads the same in both byte orders, so the fixed big-endian load does no harm. Offsets
    // below 4 would point into the size field.
    if (vxo::LoadBE32(f.At(s)) == 0) {
      UInt32 offset = f.U32(s + 4);
      if (offset < 4 || !TableString(strings, offset, symbol.name)) return Malformed("symbol name outside the string table");
    } else {
      const UInt8* n = f.At(s);
      symbol.name.assign(n, std::find(n, n + kCOFFNameBytes, UInt8(0)));
    }
    symbol.value = Wrap(f.U32(s + 8));
    // COFF numbers sections from 1, so 1 becomes index 0. The signed cast turns 0xFFFF into -1 and
    // then -2, which the range test below maps to -1.
    SInt32 section = SInt16(f.U16(s + 12)) - 1;
    // 0 (undefined), the absolute and debug numbers and any number that
    // names no section: outside every section.
    symbol.sectionIndex = section >= 0 && UInt32(section) < nsections ? section : -1;
    symbol.type = f.U16(s + 14);
    UInt32 aux = f.U8(s + 17);
    // At most nsyms - i - 1 entries follow this one. With 10 entries and i at 7, two auxiliary
    // entries fit, at 8 and 9, and three are refused.
    if (aux >= nsyms - i) return Malformed("auxiliary entries beyond the symbol table");
    // The copy is needed because the symbol is moved into the list on the next line, while the
    // auxiliary entries repeat its value, section and type.
    Symbol main = symbol;
    AddSymbol(std::move(symbol));
    // Auxiliary entries take symbol indexes of their own, so that the
    // relocations' indexes keep counting table entries.
    for (UInt32 k = 0; k < aux; ++k) {
      Symbol extra = main;
      // Numbered from the main symbol's index: entry 7 with two auxiliary entries gives __auxent7
      // and __auxent8, stored at indexes 8 and 9.
      extra.name = "__auxent" + std::to_string(i + k);
      AddSymbol(std::move(extra));
    }
    // Skips the entries just added; the loop's own increment then moves to the next main symbol.
    i += aux;
  }

  if (nsections > 0 && !f.Has(kCOFFSectionHeadersOffset, UInt64(nsections) * kCOFFSectionHeaderBytes))
    return Malformed("section headers outside the file");
  UInt64 fileBytesUsed = 0;
  for (UInt32 index = 0; index < nsections; ++index) {
    size_t h = kCOFFSectionHeadersOffset + size_t(index) * kCOFFSectionHeaderBytes;
    Section section;
    const UInt8* n = f.At(h);
    section.name.assign(n, std::find(n, n + kCOFFNameBytes, UInt8(0)));
    section.virtualAddress = Wrap(f.U32(h + 12));
    // Unlike ELF sections, these start at base 0, so until one is placed its symbols resolve to
    // offsets from the section's start.
    section.baseAddress = 0;
    section.size = f.U32(h + 16);
    UInt32 dataoff = f.U32(h + 20), reloff = f.U32(h + 24), nreloc = f.U16(h + 32), flags = f.U32(h + 36);
    section.elementKind = flags == kElement48Bit || flags == kElement40Bit ? SInt32(flags) : kElementBytes;
    // An empty section's data offset is not looked at, so a meaningless one does not make the file
    // malformed.
    if (section.size > 0) {
      if (!f.Has(dataoff, section.size)) return Malformed("section contents outside the file");
      fileBytesUsed += section.size;
      if (fileBytesUsed > length) return Malformed("sections overlap");
      section.data.assign(f.At(dataoff), f.At(dataoff) + section.size);
    }
    AddSection(std::move(section));
    if (nreloc > 0 && !f.Has(reloff, UInt64(nreloc) * kCOFFRelocationBytes))
      return Malformed("relocations outside the file");
    for (UInt32 k = 0; k < nreloc; ++k) {
      size_t e = size_t(reloff) + size_t(k) * kCOFFRelocationBytes;
      Relocation r;
      r.sectionIndex = SInt32(index);
      r.offset = Wrap(f.U32(e));
      UInt32 symbolIndex = f.U32(e + 4);
      // A number too large for a signed index becomes -1, which CheckReferences then refuses,
      // instead of relying on a narrowing conversion.
      r.symbolIndex = symbolIndex > UInt32(INT32_MAX) ? -1 : SInt32(symbolIndex);
      r.type = f.U16(e + 8);
      AddRelocation(r);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Queries

VXOSHARCLoader::Section* VXOSHARCLoader::NthSection(SInt32 n) {
  // The pointer leads into the vector and would be lost if a section were added; sections are
  // added only while the file is read.
  return n >= 0 && n < SInt32(fSections.size()) ? &fSections[size_t(n)] : nullptr;
}

VXOSHARCLoader::Symbol* VXOSHARCLoader::NthSymbol(SInt32 n) {
  return n >= 0 && n < SInt32(fSymbols.size()) ? &fSymbols[size_t(n)] : nullptr;
}

// Null for symbols at -1, meaning absolute, or undefined in COFF. The address queries then return
// the symbol's value unchanged.
VXOSHARCLoader::Section* VXOSHARCLoader::SectionOfSymbol(const Symbol& symbol) {
  return NthSection(symbol.sectionIndex);
}

bool VXOSHARCLoader::SanityCheck() { return true; }
bool VXOSHARCLoader::IsValidImage() { return false; }
bool VXOSHARCLoader::IsRelocatableImage() { return false; }

VXOSHARCLoader::Section* VXOSHARCLoader::QuerySectionByName(const char* name) {
  if (name == nullptr) return nullptr;
  auto it = fSectionIndex.find(name);
  return it == fSectionIndex.end() ? nullptr : &fSections[size_t(it->second)];
}

SInt32 VXOSHARCLoader::QueryNumberOfSections() { return SInt32(fSections.size()); }

const char* VXOSHARCLoader::QueryNthSectionName(SInt32 n) {
  Section* s = NthSection(n);
  return s ? s->name.c_str() : nullptr;
}

SInt32 VXOSHARCLoader::QueryNthSectionSize(SInt32 n) {
  Section* s = NthSection(n);
  return s ? SInt32(s->size) : 0;
}

SInt32 VXOSHARCLoader::QueryNthSectionVirtualAddress(SInt32 n) {
  Section* s = NthSection(n);
  // -1 stands for a missing section but is also how address 0xFFFFFFFF would read, so callers that
  // must tell them apart should check the index first.
  return s ? s->virtualAddress : -1;
}

SInt32 VXOSHARCLoader::QuerySectionSize(const char* name) {
  Section* s = QuerySectionByName(name);
  return s ? SInt32(s->size) : 0;
}

// Counts whole words: 600 bytes of 48-bit code are 100 words, and a trailing partial word is
// dropped. Plain byte sections report their size in bytes.
SInt32 VXOSHARCLoader::QuerySectionSizeInWords(const char* name) {
  Section* s = QuerySectionByName(name);
  if (s == nullptr) return 0;
  SInt32 element = ElementSize(s->elementKind);
  return SInt32(element ? s->size / UInt32(element) : s->size);
}

SInt32 VXOSHARCLoader::QuerySectionVirtualAddress(const char* name) {
  Section* s = QuerySectionByName(name);
  return s ? s->virtualAddress : -1;
}

SInt32 VXOSHARCLoader::QueryNthSectionElementSize(SInt32 n) {
  Section* s = NthSection(n);
  return s ? ElementSize(s->elementKind) : 0;
}

void VXOSHARCLoader::SetNthSectionBaseAddress(SInt32 n, SInt32 address) {
  if (Section* s = NthSection(n)) s->baseAddress = address;
}

void VXOSHARCLoader::SetSectionBaseAddress(const char* name, SInt32 address) {
  if (Section* s = QuerySectionByName(name)) s->baseAddress = address;
}

SInt32 VXOSHARCLoader::QueryNumberOfSymbols() { return SInt32(fSymbols.size()); }

const char* VXOSHARCLoader::QueryNthSymbolName(SInt32 n) {
  Symbol* s = NthSymbol(n);
  return s ? s->name.c_str() : nullptr;
}

SInt32 VXOSHARCLoader::QueryNthSymbolSize(SInt32 n) {
  Symbol* s = NthSymbol(n);
  return s ? s->size : 0;
}

SInt32 VXOSHARCLoader::QueryNthSymbolSectionAddress(SInt32 n) {
  Symbol* s = NthSymbol(n);
  if (s == nullptr) return -1;
  Section* section = SectionOfSymbol(*s);
  // The symbol's distance from its section's start, in address units: value 0x9010 in a section
  // linked at 0x9000 gives 0x10. The unsigned subtraction lets it wrap without undefined overflow.
  return section ? Wrap(UInt32(s->value) - UInt32(section->virtualAddress)) : s->value;
}

SInt32 VXOSHARCLoader::QueryNthSymbolAddress(SInt32 n) {
  Symbol* s = NthSymbol(n);
  if (s == nullptr) return -1;
  Section* section = SectionOfSymbol(*s);
  // Moves the symbol from its link address to the current base: 0x9010 in a section linked at
  // 0x9000 and placed at 0xA000 becomes 0xA010. PerformRelocations takes its values from here, so
  // changing a base moves every symbol of that section.
  return section ? Wrap(UInt32(s->value) - UInt32(section->virtualAddress) + UInt32(section->baseAddress)) : s->value;
}

SInt32 VXOSHARCLoader::QuerySymbolSectionAddressByName(const char* name) {
  if (name == nullptr) return -1;
  auto it = fSymbolIndex.find(name);
  return it == fSymbolIndex.end() ? -1 : QueryNthSymbolSectionAddress(it->second);
}

SInt32 VXOSHARCLoader::QuerySymbolAddressByName(const char* name) {
  if (name == nullptr) return -1;
  auto it = fSymbolIndex.find(name);
  return it == fSymbolIndex.end() ? -1 : QueryNthSymbolAddress(it->second);
}

// Reads the four leading bytes of the word at the symbol, from the section data as it stands, so
// patches already made are visible. A result of 0 may be a stored zero, a missing name, or a
// symbol without usable data.
UInt32 VXOSHARCLoader::QuerySymbolData(const char* name) {
  if (name == nullptr) return 0;
  auto it = fSymbolIndex.find(name);
  if (it == fSymbolIndex.end()) return 0;
  const Symbol& symbol = fSymbols[size_t(it->second)];
  Section* section = SectionOfSymbol(symbol);
  if (section == nullptr) return 0;
  // 64-bit arithmetic keeps both the difference and the product from overflowing. In a 40-bit
  // section, word 2 starts at byte 10, so the section must hold at least 14 bytes.
  SInt64 word = SInt64(symbol.value) - section->virtualAddress;
  SInt64 element = std::max<SInt32>(ElementSize(section->elementKind), 1);
  SInt64 offset = word * element;
  if (word < 0 || offset + 4 > SInt64(section->data.size())) {
    VXO_dprintf_level(0, "SHARC object: symbol '%s' lies outside its section '%s'\n", symbol.name.c_str(),
                      section->name.c_str());
    return 0;
  }
  return vxo::LoadBE32(section->data.data() + offset);
}

void VXOSHARCLoader::SetSymbolAddressByName(const char* name, SInt32 address) {
  if (name == nullptr) return;
  auto it = fSymbolIndex.find(name);
  if (it == fSymbolIndex.end()) return;
  Symbol& symbol = fSymbols[size_t(it->second)];
  // Accepts -1 and also 0, where ELF's undefined symbols are. Only the value changes, not the
  // section, and data already patched is untouched until the next PerformRelocations.
  if (symbol.sectionIndex == -1 || symbol.sectionIndex == 0) {
    symbol.value = address;
    VXO_dprintf_level(4, "Setting address for external global symbol '%s' to Section: %d Address: %x Type: %d\n",
                      symbol.name.c_str(), symbol.sectionIndex, UInt32(address), symbol.type);
  } else {
    VXO_dprintf_level(0,
                      "Error attempting to set address for non-global symbol '%s' Section: %d Address: %x Type: %d\n",
                      symbol.name.c_str(), symbol.sectionIndex, UInt32(address), symbol.type);
  }
}

// ---------------------------------------------------------------------------
// Relocation

UInt8* VXOSHARCLoader::PatchTarget(Section* section, SInt32 word, const char* kind) {
  // Takes a word index counted from the section's start and returns the word's first byte, or
  // null, on which callers skip the patch. The whole word must fit: with 600 bytes of 48-bit code,
  // word 99 is the last accepted and starts at byte 594.
  SInt64 element = ElementSize(section->elementKind);
  if (element == 0) return nullptr;  // byte sections are not patched
  if (word < 0 || (SInt64(word) + 1) * element > SInt64(section->data.size())) {
    VXO_dprintf_level(0, "SHARC object: %s relocation at word %d outside section '%s'\n", kind, word,
                      section->name.c_str());
    return nullptr;
  }
  return section->data.data() + SInt64(word) * element;
}

void VXOSHARCLoader::Do24BitRelocation(Section* section, SInt32 word, SInt32 value) {
  UInt8* w = PatchTarget(section, word, "24-bit");
  if (w == nullptr) return;
  VXO_dprintf_level(4, "Relocating %s@%x to 24-bit absolute addr: %x\n", section->name.c_str(), UInt32(word),
                    UInt32(value));
  // The address field is the low 24 bits of the instruction's top 32.
  UInt8* field = section->elementKind == kElement48Bit ? w + 3 : w + 1;
  field[0] = UInt8(value >> 16);
  field[1] = UInt8(value >> 8);
  field[2] = UInt8(value);
}

void VXOSHARCLoader::Do32BitRelocation(Section* section, SInt32 word, SInt32 value) {
  UInt8* w = PatchTarget(section, word, "32-bit");
  if (w == nullptr) return;
  VXO_dprintf_level(4, "Relocating %s@%x to 32-bit absolute addr: %x\n", section->name.c_str(), UInt32(word),
                    UInt32(value));
  // In a six-byte word the value fills the last four bytes, leaving the first two alone; in a
  // five-byte word it fills the first four, leaving the fifth.
  vxo::StoreBE32(section->elementKind == kElement48Bit ? w + 2 : w, UInt32(value));
}

void VXOSHARCLoader::Do24BitPCRelativeRelocation(Section* section, SInt32 word, SInt32 value) {
  // Distance from the patched word's placed address to the target. With base 0x9000, word 0x20 and
  // target 0x9010 it is -0x10, stored as FF FF F0. The section's base must therefore be final
  // before this runs.
  SInt32 relative = Wrap(UInt32(value) - (UInt32(word) + UInt32(section->baseAddress)));
  UInt8* w = PatchTarget(section, word, "24-bit pc-relative");
  if (w == nullptr) return;
  VXO_dprintf_level(4, "Relocating %s@%x 24-bit relative offset %d[%x]\n", section->name.c_str(), UInt32(word),
                    relative, UInt32(relative));
  UInt8* field = section->elementKind == kElement48Bit ? w + 3 : w + 1;
  field[0] = UInt8(relative >> 16);
  field[1] = UInt8(relative >> 8);
  field[2] = UInt8(relative);
}

void VXOSHARCLoader::Do6BitField(Section* section, SInt32 word, SInt32 value) {
  // Refused with a message here; a plain byte section is instead dropped silently by PatchTarget,
  // which leaves only 48-bit words for the field below.
  if (section->elementKind == kElement40Bit) {
    VXO_dprintf_level(0, "Invalid Section For 6-bit relocation\n");
    return;
  }
  UInt8* w = PatchTarget(section, word, "6-bit");
  if (w == nullptr) return;
  VXO_dprintf_level(4, "Relocating %s@%x 24-bit relative offset %d[%x]\n", section->name.c_str(), UInt32(word), value,
                    UInt32(value));
  // The 6-bit field straddles bytes 1 and 2: bit 5 in bit 0 of byte 1, bits
  // 4..0 in bits 7..3 of byte 2.
  w[1] = UInt8((w[1] & ~0x01) | ((value >> 5) & 0x01));
  // The masks keep the neighbouring instruction bits. For 0x2B, bit 5 sets bit 0 of byte 1, and
  // the low five bits, 0x0B, put 0x58 into byte 2. A negative value is stored as its low six bits.
  w[2] = UInt8((w[2] & 0x07) | ((value & 0x1F) << 3));
}

void VXOSHARCLoader::Do6BitRelocation(Section* section, SInt32 word, SInt32 value) {
  Do6BitField(section, word, value);
}

void VXOSHARCLoader::Do6BitPCRelativeRelocation(Section* section, SInt32 word, SInt32 value) {
  Do6BitField(section, word, Wrap(UInt32(value) - (UInt32(word) + UInt32(section->baseAddress))));
}

// On an empty stack the value is left untouched and false returned, so callers have to test the
// result before using it.
bool VXOSHARCLoader::Pop(SInt32& value) {
  if (fExpressionStack.empty()) return false;
  value = fExpressionStack.back();
  fExpressionStack.pop_back();
  return true;
}

void VXOSHARCLoader::PerformRelocations() {
  VXO_dprintf_level(4, "Performing Relocations...\n");
  // Each pass starts from an empty stack, so that an unbalanced expression
  // cannot change the next pass: relocating twice gives the same data.
  fExpressionStack.clear();
  // A patch against this symbol takes its value from the expression stack instead of an address.
  // Without the symbol the index is -1, which matches no relocation, as negative indexes were
  // refused at reading.
  auto op = fSymbolIndex.find(".__operator");
  SInt32 operatorSymbol = op == fSymbolIndex.end() ? -1 : op->second;

  // The file's order must be kept, because expressions spread over several entries. Pushing symbol
  // address 0x8000, pushing addend 4 and adding leaves 0x8004, which a following 24-bit patch
  // against the operator symbol pops and writes.
  for (const Relocation& r : fRelocations) {
    Section* section = NthSection(r.sectionIndex);
    Symbol* symbol = NthSymbol(r.symbolIndex);
    if (section == nullptr || symbol == nullptr) continue;  // refused when read; kept for safety
    SInt32 value = QueryNthSymbolAddress(r.symbolIndex);
    SInt32 size = symbol->size;
    // Offsets in the file are link addresses; the patch functions want the word's position within
    // its section.
    SInt32 word = Wrap(UInt32(r.offset) - UInt32(section->virtualAddress));
    const char* typeName = VXOSHARCRelocationTypeName(r.type);
    // Pop overwrites the symbol's address with the computed result. If the stack is empty the
    // patch is skipped, leaving the instruction as it was.
    if (r.type < 8 && r.symbolIndex == operatorSymbol && !Pop(value)) {
      VXO_dprintf_level(0, "SHARC object: expression stack empty for %s relocation in '%s' at %x; skipped\n", typeName,
                        section->name.c_str(), UInt32(r.offset));
      continue;
    }
    VXO_dprintf_level(4, "Doing %s relocation for sym (%s) to addr: 0x%x for Section(%s, 0x%x; 0x%x)\n", typeName,
                      symbol->name.c_str(), UInt32(value), section->name.c_str(), UInt32(word), UInt32(r.offset));
    switch (r.type) {
      case kReloc24Bit: Do24BitRelocation(section, word, value); continue;
      case kReloc32Bit:
      case kRelocVariable: Do32BitRelocation(section, word, value); continue;
      case kReloc6BitPCRelative: Do6BitPCRelativeRelocation(section, word, value); continue;
      case kReloc24BitPCRelative: Do24BitPCRelativeRelocation(section, word, value); continue;
      case kReloc6Bit: Do6BitRelocation(section, word, value); continue;
      case kRelocPushSymbol: fExpressionStack.push_back(value); continue;
      case kRelocPushAddend: fExpressionStack.push_back(r.addend); continue;
      case kRelocPushSize: fExpressionStack.push_back(size); continue;
      case kRelocIgnored1:
      case kRelocIgnored2: continue;
      case kRelocComplement: {
        SInt32 a;
        // Leaves the outer switch and so reaches the message at the end of the loop body; cases
        // that finish normally use continue to pass it by.
        if (!Pop(a)) break;
        fExpressionStack.push_back(~a);
        continue;
      }
      case kRelocAdd:
      case kRelocSubtract:
      case kRelocMultiply:
      case kRelocDivide:
      case kRelocRemainder:
      case kRelocShiftLeft:
      case kRelocShiftRight:
      case kRelocAnd:
      case kRelocOr:
      case kRelocXor: {
        SInt32 a, b;
        // The right operand was pushed last and comes off first: push 10, push 3, subtract gives
        // 7. If only one operand is there it has already been consumed when the second Pop fails.
        if (!Pop(b) || !Pop(a)) break;
        // Unsigned copies let add, subtract, multiply and left shift wrap without undefined
        // overflow. Counts are reduced to 0..31, since C++ leaves a shift of 32 or more undefined;
        // a count of 33 shifts by 1.
        UInt32 ua = UInt32(a), ub = UInt32(b), shift = ub % 32;
        SInt32 result = 0;
        switch (r.type) {
          case kRelocAdd: result = Wrap(ua + ub); break;
          case kRelocSubtract: result = Wrap(ua - ub); break;
          case kRelocMultiply: result = Wrap(ua * ub); break;
          case kRelocDivide:
          case kRelocRemainder:
            if (b == 0) {
              VXO_dprintf_level(0, "SHARC object: %s by zero in '%s' at %x; skipped\n",
                                r.type == kRelocDivide ? "division" : "remainder", section->name.c_str(),
                                UInt32(r.offset));
              // Goes on to the next relocation. Both operands are gone and no result is pushed, so
              // a later entry of the same expression may find the stack short.
              continue;
            }
            // INT_MIN / -1 wraps as the DSP's arithmetic does instead of trapping.
            if (a == INT32_MIN && b == -1) result = r.type == kRelocDivide ? INT32_MIN : 0;
            else result = r.type == kRelocDivide ? a / b : a % b;
            break;
          case kRelocShiftLeft: result = Wrap(ua << shift); break;
          // Shifts the signed operand so that the sign is kept: -8 shifted by 1 gives -4.
          case kRelocShiftRight: result = a >> shift; break;
          case kRelocAnd: result = Wrap(ua & ub); break;
          case kRelocOr: result = Wrap(ua | ub); break;
          case kRelocXor: result = Wrap(ua ^ ub); break;
        }
        fExpressionStack.push_back(result);
        continue;
      }
      default:
        VXO_dprintf_level(0, "Invalid relocation type: %d (%s)\n", r.type, typeName);
        continue;
    }
    // Only an operator short of operands gets here.
    VXO_dprintf_level(0, "SHARC object: expression stack empty for operator %d in '%s' at %x; skipped\n", r.type,
                      section->name.c_str(), UInt32(r.offset));
  }
}

void VXOSHARCLoader::DumpUnresolvedGlobals() {
  bool first = true;
  for (const Symbol& symbol : fSymbols) {
    // Reports but stops nothing. Symbols given an address by SetSymbolAddressByName are still
    // listed, since that leaves their section at -1, and so are absolute ones.
    if (symbol.sectionIndex != -1) continue;
    if (first) VXO_dprintf_level(0, "***********************************************\n");
    first = false;
    VXO_dprintf_level(0, "Global symbol '%s' Section: %d Address: %x Type: %d\n", symbol.name.c_str(),
                      symbol.sectionIndex, UInt32(symbol.value), symbol.type);
  }
}

// ---------------------------------------------------------------------------
// Diagnostic listings

void VXOSHARCLoader::DumpSection(Section* section) {
  // The listing is costly to format; skip it when its level is off.
  if (section == nullptr || gVXOCurrentLoggingLevel < 4) return;
  VXO_dprintf_level(4, "Section '%s' Address: %x Base: %x Length: %u Kind: %d\n", section->name.c_str(),
                    UInt32(section->virtualAddress), UInt32(section->baseAddress), section->size,
                    section->elementKind);
  // Plain byte sections give 0, which would break the modulo and the division below, so they count
  // as one byte per element.
  size_t element = size_t(std::max<SInt32>(ElementSize(section->elementKind), 1));
  // Eight words (or sixteen bytes) a line, each word most significant byte first.
  size_t perLine = element == 1 ? 16 : 8;
  for (size_t start = 0; start < section->data.size(); start += perLine * element) {
    std::string line;
    char hex[4];
    for (size_t i = start; i < std::min(section->data.size(), start + perLine * element); ++i) {
      if (i != start && (i - start) % element == 0) line += ' ';
      std::snprintf(hex, sizeof hex, "%02x", section->data[i]);
      line += hex;
    }
    // The number printed is the index of the line's first word within the section, not an address:
    // the second line of a 48-bit section starts at word 8.
    VXO_dprintf_level(4, "  %6zx: %s\n", start / element, line.c_str());
  }
}

void VXOSHARCLoader::DumpSection(SInt32 index) { DumpSection(NthSection(index)); }

void VXOSHARCLoader::DumpSection(const char* name) { DumpSection(QuerySectionByName(name)); }

void VXOSHARCLoader::DumpSections() {
  for (Section& section : fSections) DumpSection(&section);
}

// ---------------------------------------------------------------------------
// Packages

void VXOSHARCLoader::SetBases(SInt32 code, SInt32 narrow, SInt32 wide, SInt32 instanceNarrow, SInt32 instanceWide,
                              SInt32 instanceExternal) {
  // Names the file does not contain are passed over, so an object need not have all six sections.
  SetSectionBaseAddress("seg_pmco", code);
  SetSectionBaseAddress("seg_dmda", narrow);
  SetSectionBaseAddress("seg_pmda", wide);
  SetSectionBaseAddress("inst_dm", instanceNarrow);
  SetSectionBaseAddress("inst_pm", instanceWide);
  SetSectionBaseAddress("inst_ext", instanceExternal);
}

// Takes the first four bytes of each element, most significant first, and drops the rest of a
// longer one. The stride must be at least 4, as each load reads four bytes. With a stride of 6, 20
// bytes give three words, from offsets 0, 6 and 12.
std::vector<UInt32> VXOSHARCLoader::SectionWords(const char* name, size_t stride) {
  std::vector<UInt32> words;
  Section* s = QuerySectionByName(name);
  if (s == nullptr) return words;
  words.reserve(s->data.size() / stride);
  for (size_t offset = 0; offset + stride <= s->data.size(); offset += stride)
    words.push_back(vxo::LoadBE32(s->data.data() + offset));
  return words;
}

UInt32 VXOSHARCLoader::SectionBase(const char* name) {
  Section* s = QuerySectionByName(name);
  return s ? UInt32(s->baseAddress) : 0;
}

VXOSHARCLoader::VXOUploadPackage* VXOSHARCLoader::QueryUploadPackage(SInt32 code, SInt32 narrow, SInt32 wide,
                                                                     SInt32 /*external*/, bool flag) {
  if (!SanityCheck()) return nullptr;
  // Instance sections are not part of this package; they sit at 0 until an
  // instance package places them.
  SetBases(code, narrow, wide, 0, 0, 0);
  // Has to stand between SetBases and the gathering below: it patches the section data, which
  // SectionWords and the code pointer then read.
  PerformRelocations();
  DumpUnresolvedGlobals();
  Section* codeSection = QuerySectionByName("seg_pmco");
  // An absent or empty code section is passed on as a null pointer with length 0.
  const UInt8* codeBytes = codeSection && !codeSection->data.empty() ? codeSection->data.data() : nullptr;
  size_t codeLength = codeSection ? codeSection->data.size() : 0;
  UInt32* package = VXOBuildImplementationPackage(SectionWords("seg_dmda", kVXONarrowWordBytes), SectionBase("seg_dmda"),
                                                  SectionWords("seg_pmda", kVXOInstructionBytes), SectionBase("seg_pmda"),
                                                  codeBytes, codeLength, SectionBase("seg_pmco"), flag);
  VXO_dprintf_level(4, "Built package with checksum %.4x\n", package[kVXOPackageWordChecksum]);
  return package;
}

VXOSHARCLoader::VXOInstanceUploadPackage* VXOSHARCLoader::QueryInstanceUploadPackage(SInt32 narrow, SInt32 wide,
                                                                                     SInt32 external, SInt32 meter,
                                                                                     bool /*flag*/) {
  if (!SanityCheck()) return nullptr;
  // Only the instance sections move. The implementation sections keep the bases of the last
  // QueryUploadPackage, so that call should come first when instance data refers to code or shared
  // data.
  SetSectionBaseAddress("inst_dm", narrow);
  SetSectionBaseAddress("inst_pm", wide);
  SetSectionBaseAddress("inst_ext", external);
  // Must precede PerformRelocations for the address to reach the patched words. A file without
  // this symbol is left as it is.
  SetSymbolAddressByName("MeterBlock", meter);
  PerformRelocations();
  DumpUnresolvedGlobals();
  UInt32* package = VXOBuildInstancePackage(SectionWords("inst_dm", kVXONarrowWordBytes), SectionBase("inst_dm"),
                                            SectionWords("inst_pm", kVXOInstructionBytes), SectionBase("inst_pm"),
                                            SectionWords("inst_ext", kVXONarrowWordBytes), SectionBase("inst_ext"));
  VXO_dprintf_level(4, "Built instance package with checksum %.4x\n", package[kVXOPackageWordChecksum]);
  return package;
}

VXOSHARCLoader::VXOUploadPackage* VXOSHARCLoader::BuildUploadPackage(const UInt8* code, SInt32 address,
                                                                     size_t byteLength, bool flag) {
  // Packages code bytes given by the caller. No section or relocation takes part, so the code must
  // already be right for the address it is sent to.
  UInt32* package = VXOBuildRunRoutinePackage(code, UInt32(address), byteLength, flag);
  VXO_dprintf_level(4, "Built package with checksum %.4x\n", package[kVXOPackageWordChecksum]);
  return package;
}

void VXOSHARCLoader::ReleaseUploadPackage(VXOUploadPackage* package) { VXOReleaseUploadPackage(package); }

void VXOSHARCLoader::ReleaseInstanceUploadPackage(VXOInstanceUploadPackage* package) {
  // Both kinds of package are released by the same function.
  VXOReleaseUploadPackage(package);
}

// ---------------------------------------------------------------------------
// Fuzzing

namespace {

void DrainPackets(VXOSHARCPacketizerState* state) {
  // The 18 words match the limit passed to each call; the contents are discarded, as only the
  // packetizing itself is being exercised.
  UInt32 buffer[18];
  // Every packet carries at least one word of the package, so this ends.
  while (VXONextPackagePacket(state, buffer, 18) > 0) {
  }
  VXODisposePacketizerState(state);
}

}  // namespace

// Drives one input through parsing, queries, listings, both packages and their packetizers, with
// fixed addresses so that a given input repeats the same run. Input refused by the reader ends it
// early.
void VXOSHARCLoaderFuzzOne(const UInt8* bytes, size_t length) {
  VXOSHARCLoader* loader = VXOSHARCLoader::CreateWithBytes(bytes, length);
  if (loader == nullptr) return;
  for (SInt32 n = 0; n < loader->QueryNumberOfSections(); ++n) {
    loader->QuerySectionSizeInWords(loader->QueryNthSectionName(n));
    loader->QueryNthSectionElementSize(n);
  }
  for (SInt32 n = 0; n < loader->QueryNumberOfSymbols(); ++n) {
    loader->QueryNthSymbolAddress(n);
    loader->QuerySymbolData(loader->QueryNthSymbolName(n));
  }
  loader->DumpSections();
  loader->SetSymbolAddressByName("MeterBlock", 0x12345);
  UInt32* package = loader->QueryUploadPackage(0x9000, 0x8000, 0xA000, 0, true);
  // The packetizer is drained and disposed of before the package it was made from is released.
  DrainPackets(VXOSHARCCreateUploadPacketizer(package, true));
  VXOSHARCLoader::ReleaseUploadPackage(package);
  // Follows the implementation package on the same loader, so it also exercises a second
  // relocation pass over data already patched.
  UInt32* instance = loader->QueryInstanceUploadPackage(0xC000, 0xD000, 0x100000, 0x2000, false);
  DrainPackets(VXOSHARCCreateInstanceUploadPacketizer(instance));
  VXOSHARCLoader::ReleaseInstanceUploadPackage(instance);
  delete loader;
}
