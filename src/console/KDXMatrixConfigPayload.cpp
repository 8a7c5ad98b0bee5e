/*
 * Turns the mixer matrix state into a big-endian parameter block and back. The payload is a
 * version, the outputs (each a bitmap and a path record) and then the inputs (a path record each).
 * The length functions walk the state just as the writers do, and the builder sizes its buffer
 * from them, so a change to one needs the same change in the other. Reading parses the payload
 * whole into temporaries before it touches the state, so a refused block changes nothing.
 */
#include "console/KDXMatrixConfigPayload.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXBitVector.h"
#include "framework/KDXDebug.h"
#include "model/KDXVXOBackingDataState.h"

namespace {

constexpr SInt32 kPayloadVersion = 1;
constexpr SInt32 kRecordVersion = 1;
// Six 4-byte words come before the name: version, link, settings A, B and C, and the name's length
// in bytes.
constexpr long kRecordFixed = 24;

UInt32 StoredNameLength(const KDXString* name) {
  const UInt32 n = name && name->GetStorage() ? name->GetLength() : 0;
  return std::min(n, KDXPortPathTuple::kMaxNameLength);
}
// Rounds up to a multiple of 4 so that the next word starts aligned: a 5-byte name takes 8 bytes,
// and its record 24 + 8 = 32.
long Padded(UInt32 n) { return long((n + 3) & ~3u); }
long RecordLength(const KDXString* name) { return kRecordFixed + Padded(StoredNameLength(name)); }

const KDXString* NameOf(const KDXPortPathTuple& t, bool factory) { return factory ? t.fHardwareName : t.fUserName; }

UInt32 Words(const KDXBitVector* v) { return v ? v->GetLengthInQuanta() : 0; }

const KDXBitVector* VectorOf(const std::vector<std::unique_ptr<KDXBitVector>>& list, size_t i) {
  return i < list.size() ? list[i].get() : nullptr;
}

// The 8 is the version and the output count; the later 4 is the input count. One output with a
// one-word bitmap and a 5-byte name, and no inputs, gives 8 + (4 + 4 + 32) + 4 = 52.
long PayloadLength(const KDXVXOBackingDataState& m, bool factory) {
  long length = 8;
  for (size_t i = 0; i < m.mixBusTuples.size(); ++i)
    length += 4 + 4 * long(Words(VectorOf(m.mixBitmaps, i))) + RecordLength(NameOf(*m.mixBusTuples[i], factory));
  length += 4;
  for (const auto& t : m.inputTuples) length += RecordLength(NameOf(*t, factory));
  return length;
}

// Returns the position after the padded name. The length word holds the unpadded count, so a
// reader has to round it up again to find the next record.
UInt8* WriteRecord(UInt8* p, const KDXPortPathTuple& t, bool factory) {
  const KDXString* name = NameOf(t, factory);
  const UInt32 n = StoredNameLength(name);
  WriteAtomBigToMemory(p, kRecordVersion);
  WriteAtomBigToMemory(p, factory ? t.fFactoryLink : t.fLink);
  WriteAtomBigToMemory(p, t.fSettingA);
  WriteAtomBigToMemory(p, t.fSettingB);
  WriteAtomBigToMemory(p, t.fSettingC);
  WriteAtomBigToMemory(p, n);
  if (n > 0) std::memcpy(p, name->GetStorage(), n);
  std::memset(p + n, 0, size_t(Padded(n) - long(n)));
  return p + Padded(n);
}

// The caller's buffer must hold PayloadLength bytes for the same factory flag, as nothing is
// checked against an end here.
UInt8* WritePayload(const KDXVXOBackingDataState& m, UInt8* p, bool factory) {
  WriteAtomBigToMemory(p, kPayloadVersion);
  WriteAtomBigToMemory(p, SInt32(m.mixBusTuples.size()));
  for (size_t i = 0; i < m.mixBusTuples.size(); ++i) {
    // The factory vector takes the current one's length.
    const KDXBitVector* current = VectorOf(m.mixBitmaps, i);
    const KDXBitVector* source = factory ? VectorOf(m.factoryMixBitmaps, i) : current;
    const UInt32 q = Words(current);
    WriteAtomBigToMemory(p, q);
    // Where the factory vector is missing or shorter than the current one, zero words fill the
    // rest, which keeps the size PayloadLength worked out from the current vectors.
    for (UInt32 w = 0; w < q; ++w) WriteAtomBigToMemory(p, w < Words(source) ? source->GetQuanta()[w] : 0u);
    p = WriteRecord(p, *m.mixBusTuples[i], factory);
  }
  WriteAtomBigToMemory(p, SInt32(m.inputTuples.size()));
  for (const auto& t : m.inputTuples) p = WriteRecord(p, *t, factory);
  return p;
}

// A path record as read, before it is applied.
struct Record {
  bool present = false;  // version 1 or above
  SInt32 link = 0, a = 0, b = 0, c = 0;
  std::string name;
};

// A cursor over the payload that fails instead of passing the end. After a failure the position is
// of no further use, and the callers give up at once.
class Reader {
 public:
  Reader(const UInt8* p, size_t length) : fP(p), fEnd(p + length) {}
  bool Word(SInt32& v) { return ReadAtomBigFromMemory(fP, fEnd, v); }
  bool Word(UInt32& v) { return ReadAtomBigFromMemory(fP, fEnd, v); }
  // A count of items of at least itemSize bytes each, bounded by the bytes left.
  bool Count(SInt32& n, long itemSize) { return Word(n) && n >= 0 && n <= Left() / itemSize; }
  bool RecordAt(Record& r) {
    SInt32 version = 0;
    if (!Word(version)) return false;
    // Such a record is its version word alone: it succeeds with present still false, and the next
    // item follows directly.
    if (version < 1) return true;
    SInt32 length = 0;
    if (!Word(r.link) || !Word(r.a) || !Word(r.b) || !Word(r.c) || !Word(length)) return false;
    if (length < 0 || UInt32(length) > KDXPortPathTuple::kMaxNameLength || Padded(UInt32(length)) > Left())
      return false;
    r.name.assign(reinterpret_cast<const char*>(fP), size_t(length));
    fP += Padded(UInt32(length));
    r.present = true;
    return true;
  }
  long Left() const { return long(fEnd - fP); }
  const UInt8* Where() const { return fP; }

 private:
  const UInt8* fP;
  const UInt8* fEnd;
};

// Loaded values go to the current link and user name even when the block was built from the
// factory ones; the factory fields are left as they are.
void Apply(const Record& r, KDXPortPathTuple& t) {
  if (!r.present) return;
  t.fLink = r.link;
  t.fSettingA = r.a;
  t.fSettingB = r.b;
  t.fSettingC = r.c;
  if (t.fUserName) *t.fUserName = r.name.c_str();
}

}  // namespace

long KDXComputeMatrixConfigBlockLength(const KDXVXOBackingDataState& m) { return PayloadLength(m, false); }
long KDXComputeMatrixFactoryConfigBlockLength(const KDXVXOBackingDataState& m) { return PayloadLength(m, true); }

UInt8* KDXWriteMatrixConfigBlockToMemory(const KDXVXOBackingDataState& m, UInt8* p) {
  return WritePayload(m, p, false);
}
UInt8* KDXWriteMatrixFactoryConfigBlockToMemory(const KDXVXOBackingDataState& m, UInt8* p) {
  return WritePayload(m, p, true);
}

// Returns the position after what was read, or null when the payload is cut short or a count or
// name length is out of range.
const UInt8* KDXReadMatrixConfigBlockFromMemory(KDXVXOBackingDataState& m, const UInt8* p, size_t length) {
  if (p == nullptr) return nullptr;
  Reader in(p, length);
  SInt32 version = 0;
  if (!in.Word(version)) return nullptr;
  // Accepted as an empty payload: the state stays as it is and the result is not null, so
  // KDXApplyMatrixConfigBlock reports it as applied.
  if (version <= 0) return in.Where();

  struct Output {
    std::vector<UInt32> words;
    Record record;
  };
  std::vector<Output> outputs;
  std::vector<Record> inputs;
  SInt32 n = 0;
  // An output takes at least its word count and its record's version.
  if (!in.Count(n, 8)) return nullptr;
  for (SInt32 i = 0; i < n; ++i) {
    Output o;
    SInt32 q = 0;
    // Bounding the count by the bytes left keeps a damaged one from causing a huge resize: with 10
    // bytes left, q can be 2 at most.
    if (!in.Count(q, 4)) return nullptr;
    o.words.resize(size_t(q));
    for (UInt32& w : o.words)
      if (!in.Word(w)) return nullptr;
    if (!in.RecordAt(o.record)) return nullptr;
    // Outputs beyond those of the state are still parsed, since the inputs come after them, and
    // then dropped. When the payload has fewer, the state's remaining outputs stay unchanged.
    if (size_t(i) < m.mixBusTuples.size()) outputs.push_back(std::move(o));
  }
  SInt32 count = 0;
  if (!in.Count(count, 4)) return nullptr;
  for (SInt32 i = 0; i < count; ++i) {
    Record r;
    if (!in.RecordAt(r)) return nullptr;
    if (size_t(i) < m.inputTuples.size()) inputs.push_back(std::move(r));
  }

  // Whole: apply.
  if (m.mixBitmaps.size() < outputs.size()) m.mixBitmaps.resize(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::vector<UInt32>& words = outputs[i].words;
    std::unique_ptr<KDXBitVector>& v = m.mixBitmaps[i];
    // Each word holds 32 bits, so 3 words need a vector of 96. A vector already long enough is
    // reused, and its words past the copied ones keep their values.
    if (!v || v->GetLengthInQuanta() < words.size()) v = std::make_unique<KDXBitVector>(UInt32(32 * words.size()), 0);
    std::copy(words.begin(), words.end(), v->GetQuanta());
    Apply(outputs[i].record, *m.mixBusTuples[i]);
  }
  for (size_t i = 0; i < inputs.size(); ++i) Apply(inputs[i], *m.inputTuples[i]);
  return in.Where();
}

// The size field counts the 12 header bytes too: a 52-byte payload gives a block of 64.
KDXParamBlock KDXBuildMatrixConfigBlock(const KDXVXOBackingDataState& m, bool factory) {
  const long payload = factory ? KDXComputeMatrixFactoryConfigBlockLength(m) : KDXComputeMatrixConfigBlockLength(m);
  KDXParamBlock block(size_t(12 + payload), 0);
  KDXHierarchicalParamServerConfigBlock header{UInt32(block.size()), 1, 1, 'mtrx'};
  KDXSwapInPlace(header);
  std::memcpy(block.data(), &header, sizeof header);
  if (factory)
    KDXWriteMatrixFactoryConfigBlockToMemory(m, block.data() + 12);
  else
    KDXWriteMatrixConfigBlockToMemory(m, block.data() + 12);
  return block;
}

// Skipped means a block of another kind or without a positive version; refused means one that is
// damaged or cut short. The state is unchanged in both cases.
KDXMatrixApplyResult KDXApplyMatrixConfigBlock(KDXVXOBackingDataState& m, const UInt8* block, size_t length) {
  if (block == nullptr || length < 12) return kKDXMatrixRefused;
  KDXPanelConfigurationBlockBase header = KDXBlockHeaderOf(block, length);
  if (header.IsNative()) {
    // The payload's atoms are big-endian whatever the header says; a
    // native header is no block of ours.
    dprintf_level(2, "MatrixConfigBlock must be big endian!!\n");
    return kKDXMatrixRefused;
  }
  // Only from here on can the header's fields be compared with native values.
  KDXSwapInPlace(header);
  if (header.magic != 'mtrx' || SInt16(header.version) <= 0) return kKDXMatrixSkipped;
  // The size must cover the header, or the subtraction below would wrap round, and must not exceed
  // the bytes given. Bytes after the claimed size are ignored.
  if (header.size < 12 || header.size > length) return kKDXMatrixRefused;
  return KDXReadMatrixConfigBlockFromMemory(m, block + 12, header.size - 12) ? kKDXMatrixApplied : kKDXMatrixRefused;
}
