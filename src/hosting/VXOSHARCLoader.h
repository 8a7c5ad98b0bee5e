// The SHARC object loader: reads one relocatable DSP object file (".vxoobj",
// ELF in either byte order or COFF), keeps its sections, symbols and
// relocations, relocates the sections to DSP addresses chosen by a host and
// builds the upload packages from them. It is not a linker: nothing is
// resolved across files. A loader belongs to one implementation package and
// is used by one thread at a time.
//
// Results: the creators answer null for a file that cannot be read, does not
// begin as an object file or is malformed (with a level-0 log line); a COFF
// file with a wrong magic gives an empty loader. Name queries answer -1 or 0
// for an absent name as each says; Nth queries answer 0, -1 or null out of range.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "boxaccess/VXOUploadPackage.h"
#include "platform/core/CoreTypes.h"

class VXOSHARCLoader {
 public:
  typedef ::VXOUploadPackage VXOUploadPackage;
  typedef ::VXOInstanceUploadPackage VXOInstanceUploadPackage;

  // How a section's contents are counted.
  enum ElementKind : SInt32 {
    kElementBytes = 0,   // anything else, counted in bytes
    kElement48Bit = 1,   // code and program-memory data, 6 bytes a word
    kElement40Bit = 2,   // data memory, 5 bytes a word
  };

  // Relocation types of the engine (ELF relocations with addends arrive as 11 .. 16).
  enum : SInt32 {
    kRelocNone = 0,
    kRelocAbsolute = 1,
    kReloc24Bit = 2,
    kReloc32Bit = 3,
    kRelocVariable = 4,
    kReloc6BitPCRelative = 5,
    kReloc24BitPCRelative = 6,
    kReloc6Bit = 7,
    kRelocPushSymbol = 224,
    kRelocPushAddend = 225,
    kRelocAdd = 226,
    kRelocSubtract = 227,
    kRelocMultiply = 228,
    kRelocDivide = 229,
    kRelocRemainder = 230,
    kRelocShiftLeft = 231,
    kRelocShiftRight = 232,
    kRelocAnd = 233,
    kRelocOr = 234,
    kRelocXor = 235,
    kRelocPushSize = 238,
    kRelocComplement = 246,
    kRelocIgnored1 = 254,
    kRelocIgnored2 = 255,
  };

  struct Section {
    std::string name;
    SInt32 virtualAddress = 0;  // the file's address of the section
    SInt32 baseAddress = 0;     // the DSP address chosen for it
    UInt32 size = 0;            // bytes
    SInt32 elementKind = kElementBytes;
    std::vector<UInt8> data;    // size bytes, relocated in place
  };

  struct Symbol {
    std::string name;
    SInt32 sectionIndex = -1;  // -1: outside every section
    SInt32 value = 0;          // address in the file's address space
    SInt32 size = 0;
    SInt32 type = 0;
  };

  struct Relocation {
    SInt32 sectionIndex = 0;  // the section patched
    SInt32 offset = 0;        // address in that section's virtual address space
    SInt32 symbolIndex = 0;
    SInt32 type = 0;
    SInt32 addend = 0;
  };

  // Opens and reads the file; null when it cannot be opened or read.
  static VXOSHARCLoader* CreateWithPath(const char* path);
  // Reads the whole file from its start (or from where it stands when it
  // cannot seek); null when it cannot be read.
  static VXOSHARCLoader* CreateWithFileDescriptor(int fd);
  // The same over bytes in memory; the loader keeps its own copies.
  static VXOSHARCLoader* CreateWithBytes(const UInt8* bytes, size_t length);

  // Frees packages made by the loader; null is allowed.
  static void ReleaseUploadPackage(VXOUploadPackage* package);
  static void ReleaseInstanceUploadPackage(VXOInstanceUploadPackage* package);

  virtual bool SanityCheck();
  virtual Section* QuerySectionByName(const char* name);
  virtual void Do24BitRelocation(Section* section, SInt32 word, SInt32 value);
  virtual void Do32BitRelocation(Section* section, SInt32 word, SInt32 value);
  virtual void Do24BitPCRelativeRelocation(Section* section, SInt32 word, SInt32 value);
  virtual void Do6BitRelocation(Section* section, SInt32 word, SInt32 value);
  virtual void Do6BitPCRelativeRelocation(Section* section, SInt32 word, SInt32 value);
  virtual void DumpSection(Section* section);
  virtual void DumpUnresolvedGlobals();
  virtual ~VXOSHARCLoader();
  virtual void PerformRelocations();
  // Null when SanityCheck() fails. The package belongs to the caller.
  virtual VXOUploadPackage* QueryUploadPackage(SInt32 code, SInt32 narrow, SInt32 wide, SInt32 external, bool flag);
  virtual VXOInstanceUploadPackage* QueryInstanceUploadPackage(SInt32 narrow, SInt32 wide, SInt32 external,
                                                               SInt32 meter, bool flag);
  virtual void DumpSections();
  virtual void DumpSection(SInt32 index);
  virtual void DumpSection(const char* name);
  virtual bool IsValidImage();
  virtual bool IsRelocatableImage();
  virtual SInt32 QueryNumberOfSections();
  virtual const char* QueryNthSectionName(SInt32 n);
  virtual SInt32 QueryNthSectionSize(SInt32 n);
  virtual SInt32 QueryNthSectionVirtualAddress(SInt32 n);
  virtual SInt32 QuerySectionSize(const char* name);
  virtual SInt32 QuerySectionSizeInWords(const char* name);
  virtual SInt32 QuerySectionVirtualAddress(const char* name);
  virtual SInt32 QueryNthSectionElementSize(SInt32 n);
  virtual void SetNthSectionBaseAddress(SInt32 n, SInt32 address);
  virtual void SetSectionBaseAddress(const char* name, SInt32 address);
  virtual SInt32 QueryNumberOfSymbols();
  virtual const char* QueryNthSymbolName(SInt32 n);
  virtual SInt32 QueryNthSymbolSize(SInt32 n);
  virtual SInt32 QueryNthSymbolSectionAddress(SInt32 n);
  virtual SInt32 QueryNthSymbolAddress(SInt32 n);
  virtual SInt32 QuerySymbolSectionAddressByName(const char* name);
  virtual SInt32 QuerySymbolAddressByName(const char* name);
  virtual UInt32 QuerySymbolData(const char* name);
  virtual void SetSymbolAddressByName(const char* name, SInt32 address);

  // A run-routine package of byteLength / 6 instructions placed at address.
  VXOUploadPackage* BuildUploadPackage(const UInt8* code, SInt32 address, size_t byteLength, bool flag);

  // Read-only views for diagnostics and tests.
  const std::vector<Section>& Sections() const { return fSections; }
  const std::vector<Symbol>& Symbols() const { return fSymbols; }
  const std::vector<Relocation>& Relocations() const { return fRelocations; }

 protected:
  VXOSHARCLoader() = default;
  VXOSHARCLoader(const VXOSHARCLoader&) = delete;
  VXOSHARCLoader& operator=(const VXOSHARCLoader&) = delete;

  void AddSection(Section section);
  void AddSymbol(Symbol symbol);
  void AddRelocation(Relocation relocation);
  // Logs why the file is refused and marks the loader malformed.
  bool Malformed(const char* why);
  // After reading: every relocation names a symbol and a section that exist.
  bool CheckReferences();
  bool IsMalformed() const { return fMalformed; }

  std::vector<Symbol> fSymbols;
  std::unordered_map<std::string, SInt32> fSymbolIndex;
  std::vector<Section> fSections;
  std::unordered_map<std::string, SInt32> fSectionIndex;
  std::vector<Relocation> fRelocations;
  bool fBigEndian = false;  // a COFF file's byte order
  std::vector<SInt32> fExpressionStack;
  bool fVerbose = true;

 private:
  Symbol* NthSymbol(SInt32 n);
  Section* NthSection(SInt32 n);
  Section* SectionOfSymbol(const Symbol& symbol);
  // Bytes [word * size, (word + 1) * size) of a patchable section, or null
  // when the word lies outside its data (logged).
  UInt8* PatchTarget(Section* section, SInt32 word, const char* kind);
  void Do6BitField(Section* section, SInt32 word, SInt32 value);
  void SetBases(SInt32 code, SInt32 narrow, SInt32 wide, SInt32 instanceNarrow, SInt32 instanceWide,
                SInt32 instanceExternal);
  // One word per `stride` bytes of the named section: its first four bytes.
  std::vector<UInt32> SectionWords(const char* name, size_t stride);
  UInt32 SectionBase(const char* name);
  bool Pop(SInt32& value);

  bool fMalformed = false;
};

class VXOSHARCLoaderELF : public VXOSHARCLoader {
 public:
  VXOSHARCLoaderELF(const UInt8* bytes, size_t length, bool verbose);

 private:
  bool Read(const UInt8* bytes, size_t length);
};

class VXOSHARCLoaderCOFF : public VXOSHARCLoader {
 public:
  VXOSHARCLoaderCOFF(const UInt8* bytes, size_t length, bool bigEndian);

 private:
  bool Read(const UInt8* bytes, size_t length);
};

// The name of a relocation type in log lines.
const char* VXOSHARCRelocationTypeName(SInt32 type);

// Fuzz entry: reads the bytes as an object file and, when that succeeds,
// exercises queries, relocation, every package and the packetiser.
void VXOSHARCLoaderFuzzOne(const UInt8* bytes, size_t length);
