// The archiver's plug-in snapshot field. It lives with the snapshot it
// knows the layout of; the archiver itself knows nothing of plug-ins.
#include <cstring>
#include <string>

#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInSnapshot.h"

namespace {

// An archive's snapshot record states this in its byte-order word.
constexpr UInt32 kArchivedByteOrder = 2;
// Bytes of the record after its size word, before the values.
constexpr long kRecordHeaderAfterSize = 2 + 4 + 4 + 4 + 256 + 4;
// The largest snapshot read back: far above any plug-in's parameter count.
constexpr UInt32 kMaxSnapshotSize = 1u << 20;

// A size and count that describe a block the snapshot type can hold.
bool Fits(UInt32 size, UInt32 count) {
  // The size is tested against the header first, since the unsigned subtraction would otherwise
  // wrap to a huge allowance. For size 304 up to 3 values fit.
  return size >= VXOPlugInSnapshot::kHeaderSize && size <= kMaxSnapshotSize &&
         count <= (size - VXOPlugInSnapshot::kHeaderSize) / VXOPlugInSnapshot::kValueSize;
}

// Makes a block with its header filled and its values still zero, for the caller to complete and
// own. Size and count must have passed Fits, and nameLength must not exceed 256, because nothing
// is checked here.
VXOPlugInSnapshot* Build(UInt32 size, int16_t version, OSType signature, OSType manufacturer, const char* name,
                         size_t nameLength, UInt32 count) {
  VXOPlugInSnapshot* s = VXOPlugInSnapshot::CreateRaw(int32_t(size));
  if (s == nullptr) return nullptr;
  // A block read back is in this computer's order.
  s->SetByteOrder(VXOQueryLocalEndianness());
  s->SetVersion(version);
  s->SetTypeSignature(signature);
  s->SetManufacturerSignature(manufacturer);
  // A name shorter than the field is followed by the zeroes CreateRaw left.
  std::memcpy(s->Bytes() + VXOPlugInSnapshot::kNameOffset, name, nameLength);
  s->SetValueCount(count);
  return s;
}

}  // namespace

// Writes or reads one snapshot, as binary or text depending on the archiver's mode. When reading,
// the caller receives a new block in this computer's order, or null when the archive holds none.
void QVArchiver::Archive(const char* key, VXOPlugInSnapshot*& snapshot) {
  if (!fUnarchiving) {
    // A block that does not describe itself is written as no snapshot.
    const VXOPlugInSnapshot* s = snapshot != nullptr && snapshot->QueryIsWellFormed() ? snapshot : nullptr;
    const char* name = s ? reinterpret_cast<const char*>(s->Bytes() + VXOPlugInSnapshot::kNameOffset) : "";
    if (fBinary) {
      PutKeyString(key);
      PutWord(kQVAtomicType);
      // A lone zero size word stands for no snapshot, and the reader stops after it too.
      if (s == nullptr) return PutWord(0);
      // The size is that of the block in memory, not of the record. With 3 values it says 304,
      // while 274 + 24 = 298 bytes follow, since the reserved bits are not written and other
      // fields sum differently. The reader therefore advances by fields and count.
      PutWord(UInt32(s->QuerySize()));
      fStream->WriteAtomBig(UInt16(s->QueryVersion()));
      PutWord(s->QueryTypeSignature());
      PutWord(s->QueryManufacturerSignature());
      PutWord(kArchivedByteOrder);
      fStream->WriteData(name, long(VXOPlugInSnapshot::kNameLength));
      PutWord(s->QueryValueCount());
      // QueryValue decodes by the block's own mark, so a block in either order produces the same
      // record.
      for (UInt32 i = 0; i < s->QueryValueCount(); i++) fStream->WriteAtomBig(s->QueryValue(i));
      return;
    }
    Indent();
    if (s == nullptr) {
      fStream->printf("<f k='%s' s='0'></f>\n", key);
      return;
    }
    fStream->printf("<f k='%s' s='%d'>\n", key, int(s->QuerySize()));
    fDepth++;
    Indent();
    fStream->printf("<v>%d</v>\n", int(s->QueryVersion()));
    Indent();
    // A signature with its top bit set prints as a negative number; the cast to OSType on reading
    // restores the same 32 bits.
    fStream->printf("<sig>%d</sig>\n", int(SInt32(s->QueryTypeSignature())));
    Indent();
    fStream->printf("<manu>%d</manu>\n", int(SInt32(s->QueryManufacturerSignature())));
    Indent();
    // The form check says nothing about the name, so the length is bounded in case no zero ends it
    // within 256 bytes.
    fStream->printf("<name>%s</name>\n", Escape(std::string(name, strnlen(name, 256)).c_str()).c_str());
    Indent();
    fStream->printf("<params count='%u'>\n", unsigned(s->QueryValueCount()));
    fDepth++;
    for (UInt32 i = 0; i < s->QueryValueCount(); i++) {
      Indent();
      fStream->printf("<e>%s</e>\n", FormatDouble(s->QueryValue(i)).c_str());
    }
    fDepth--;
    Indent();
    fStream->printf("</params>\n");
    fDepth--;
    Indent();
    fStream->printf("</f>\n");
    return;
  }

  // Cleared first, so that an exception leaves null and never a half-read block.
  snapshot = nullptr;
  if (fBinary) {
    ExpectKey(key);
    ExpectTag(kQVAtomicType);
    const UInt32 size = GetWord();
    if (size == 0) return;
    if (size < VXOPlugInSnapshot::kHeaderSize || size > kMaxSnapshotSize ||
        BytesLeft() < kRecordHeaderAfterSize)
      throw malformedArchive();
    UInt8 head[2 + 4 + 4 + 4];
    GetBytes(head, long(sizeof head));
    char name[256];
    GetBytes(name, 256);
    const UInt32 count = GetWord();
    // The name must be terminated within its field. The count is also held against the bytes left,
    // so a short archive cannot ask for more values than it could contain.
    if (std::memchr(name, 0, sizeof name) == nullptr || !Fits(size, count) ||
        long(count) > BytesLeft() / 8)
      throw malformedArchive();
    // In head the version is at 0, the type signature at 2 and the manufacturer at 6. The
    // byte-order word at 10 is read past and not consulted.
    VXOPlugInSnapshot* s = Build(size, int16_t(vxo::LoadBE16(head)), vxo::LoadBE32(head + 2),
                                 vxo::LoadBE32(head + 6), name, sizeof name, count);
    if (s == nullptr) throw malformedArchive();
    for (UInt32 i = 0; i < count; i++) {
      UInt8 v[8];
      try {
        GetBytes(v, 8);
      } catch (...) {
        // The block is not yet handed to the caller, so it must be released before the exception
        // goes on.
        VXOPlugInSnapshot::Destroy(s);
        throw;
      }
      s->SetValue(i, vxo::LoadBEDouble(v));
    }
    snapshot = s;
    return;
  }

  Element e = ReadItemStart(key, "f");
  const long long size = ParseInteger(Required(e, "s"), 10);
  if (size == 0) {
    if (!e.empty) ReadValueText(e.name);
    return;
  }
  if (size < 0 || size > kMaxSnapshotSize || size < long(VXOPlugInSnapshot::kHeaderSize) || e.empty)
    throw malformedArchive();
  ReadInnerStart("v");
  const int16_t version = int16_t(ParseInteger(ReadValueText("v"), 10));
  ReadInnerStart("sig");
  const OSType signature = OSType(ParseInteger(ReadValueText("sig"), 10));
  ReadInnerStart("manu");
  const OSType manufacturer = OSType(ParseInteger(ReadValueText("manu"), 10));
  ReadInnerStart("name");
  const std::string name = Unescape(ReadValueText("name"));
  // At most 255 characters, which leaves one byte of the 256 for the terminator that Build copies
  // along.
  if (name.size() > 255) throw malformedArchive();
  Element params = ReadInnerStart("params");
  const long long count = ParseInteger(Required(params, "count"), 10);
  // The range is tested while the count is still 64 bits wide; a negative or huge number could
  // otherwise look small after the cast to UInt32.
  if (count < 0 || count > BytesLeft() || !Fits(UInt32(size), UInt32(count))) throw malformedArchive();
  VXOPlugInSnapshot* s = Build(UInt32(size), version, signature, manufacturer, name.c_str(), name.size() + 1,
                               UInt32(count));
  if (s == nullptr) throw malformedArchive();
  try {
    for (long long i = 0; i < count; i++) {
      ReadInnerStart("e");
      s->SetValue(UInt32(i), ParseDouble(ReadValueText("e")));
    }
    // Both elements are closed inside the try, so a missing end also releases the block.
    SkipToClose("params");
    SkipToClose(e.name);
  } catch (...) {
    VXOPlugInSnapshot::Destroy(s);
    throw;
  }
  // Handed over only once the whole element has been read.
  snapshot = s;
}
