/*
 * Writes a routing path's link, three settings and one name as a big-endian form, and reads the
 * user form back from memory or a stream. WriteForm lays out both memory forms; the user and
 * factory writers differ only in the link and name they hand it. The stream writer repeats that
 * layout by hand, so a change to the form has to be made in WriteForm, FormLength,
 * WriteConfigToStream and both readers together. Both readers check the whole form before they set
 * a field. Each tuple owns its two name strings, hence the deep copies.
 */
#include "model/KDXPortPathTuple.h"

#include <cstring>
#include <string>

namespace {
constexpr SInt32 kTupleVersion = 1;
// Six 32-bit words stand before the name, 6 x 4 = 24 bytes.
constexpr long kFixedLength = 24;

// Names are stored with at most the bytes a reader takes back.
UInt32 StoredLength(const KDXString* name) {
  UInt32 n = name ? name->GetLength() : 0;
  return n > KDXPortPathTuple::kMaxNameLength ? KDXPortPathTuple::kMaxNameLength : n;
}

// The filler is the remainder n % 4, not the distance to the next multiple of four: a 5-byte name
// takes 24 + 5 + 1 = 30 bytes, a 6-byte name 24 + 6 + 2 = 32.
long FormLength(const KDXString* name) {
  long n = long(StoredLength(name));
  return kFixedLength + n + n % 4;
}

// Fills exactly FormLength(name) bytes, as both take the count from StoredLength. A 1030-byte name
// is cut to 1023 and gets 3 filler bytes, 1050 in all.
char* WriteForm(char* p, SInt32 link, SInt32 a, SInt32 b, SInt32 c, const KDXString* name) {
  UInt32 n = StoredLength(name);
  const SInt32 words[] = {kTupleVersion, link, a, b, c, SInt32(n)};
  for (SInt32 w : words) {
    vxo::StoreBE32(p, UInt32(w));
    p += 4;
  }
  if (n > 0) std::memcpy(p, name->GetStorage(), n);
  p += n;
  std::memset(p, 0, n % 4);
  return p + n % 4;
}

// Turns a short read into an exception, so the stream reader need not test each word.
SInt32 ReadCheckedLong(QVStream& stream) {
  UInt8 bytes[4];
  if (stream.ReadData(bytes, 4) != 4) throw notEnoughBytes();
  return QVAtomCodec<SInt32>::Get(bytes);
}
}  // namespace

KDXPortPathTuple::KDXPortPathTuple() : fHardwareName(new KDXString("")), fUserName(new KDXString("")) {}

KDXPortPathTuple::KDXPortPathTuple(SInt32 identifier, SInt32 number, const KDXString& name, int pathSetting,
                                   KDXAudioPathType pathType)
    : fIdentifier(identifier),
      fNumber(number),
      fHardwareName(new KDXString(name)),
      fUserName(new KDXString(name)),
      fPathSetting(pathSetting),
      fAudioPathType(pathType) {}

KDXPortPathTuple::~KDXPortPathTuple() {
  delete fHardwareName;
  delete fUserName;
}

KDXPortPathTuple::KDXPortPathTuple(const KDXPortPathTuple& o)
    : fIdentifier(o.fIdentifier),
      fNumber(o.fNumber),
      fMatrixPosition(o.fMatrixPosition),
      fControlIndex(o.fControlIndex),
      fMonitorPathType(o.fMonitorPathType),
      fCardGraphSource(o.fCardGraphSource),
      fHardwareName(new KDXString(*o.fHardwareName)),
      fUserName(new KDXString(*o.fUserName)),
      fLink(o.fLink),
      fFactoryLink(o.fFactoryLink),
      fSettingA(o.fSettingA),
      fPathSetting(o.fPathSetting),
      fSettingB(o.fSettingB),
      fMatrixMark(o.fMatrixMark),
      fSettingC(o.fSettingC),
      fAudioPathType(o.fAudioPathType),
      fUnderMonitorControl(o.fUnderMonitorControl) {}

KDXPortPathTuple& KDXPortPathTuple::operator=(const KDXPortPathTuple& o) {
  if (this == &o) return *this;
  // Both copies are made before the old strings go, so a failed allocation leaves the tuple's
  // names intact.
  KDXString* hardware = new KDXString(*o.fHardwareName);
  KDXString* user = new KDXString(*o.fUserName);
  delete fHardwareName;
  delete fUserName;
  fHardwareName = hardware;
  fUserName = user;
  fIdentifier = o.fIdentifier;
  fNumber = o.fNumber;
  fMatrixPosition = o.fMatrixPosition;
  fControlIndex = o.fControlIndex;
  fMonitorPathType = o.fMonitorPathType;
  fCardGraphSource = o.fCardGraphSource;
  fLink = o.fLink;
  fFactoryLink = o.fFactoryLink;
  fSettingA = o.fSettingA;
  fPathSetting = o.fPathSetting;
  fSettingB = o.fSettingB;
  fMatrixMark = o.fMatrixMark;
  fSettingC = o.fSettingC;
  fAudioPathType = o.fAudioPathType;
  fUnderMonitorControl = o.fUnderMonitorControl;
  return *this;
}

long KDXPortPathTuple::QueryConfigLength() const { return FormLength(fUserName); }
long KDXPortPathTuple::QueryFactoryConfigLength() const { return FormLength(fHardwareName); }

char* KDXPortPathTuple::WriteConfigToMemory(char* memory) const {
  return WriteForm(memory, fLink, fSettingA, fSettingB, fSettingC, fUserName);
}

char* KDXPortPathTuple::WriteFactoryConfigToMemory(char* memory) const {
  return WriteForm(memory, fFactoryLink, fSettingA, fSettingB, fSettingC, fHardwareName);
}

const char* KDXPortPathTuple::ReadConfigFromMemory(const char* memory, long length) {
  if (memory == nullptr || length < 4) return nullptr;
  SInt32 version = SInt32(vxo::LoadBE32(memory));
  // Tested before the full 24 bytes are asked for, as an older form may be no more than its
  // version word. Any version from 1 up is read with the layout below.
  if (version < 1) return memory + 4;
  if (length < kFixedLength) return nullptr;
  UInt32 n = vxo::LoadBE32(memory + 20);
  // The limit comes first, so a huge n cannot wrap in n + n % 4. With length 40 there are 16 bytes
  // behind the fixed part: n = 14 just fits (14 + 2), n = 15 does not (15 + 3).
  if (n > kMaxNameLength || long(n + n % 4) > length - kFixedLength) return nullptr;
  fLink = SInt32(vxo::LoadBE32(memory + 4));
  fSettingA = SInt32(vxo::LoadBE32(memory + 8));
  fSettingB = SInt32(vxo::LoadBE32(memory + 12));
  fSettingC = SInt32(vxo::LoadBE32(memory + 16));
  *fUserName = std::string(memory + kFixedLength, n).c_str();
  return memory + kFixedLength + n + n % 4;
}

void KDXPortPathTuple::WriteConfigToStream(QVStream& stream) const {
  // A UInt32, like the SInt32 words around it, so that its atom is four bytes wide as the readers
  // expect.
  UInt32 n = StoredLength(fUserName);
  stream.WriteAtomBig(kTupleVersion);
  stream.WriteAtomBig(fLink);
  stream.WriteAtomBig(fSettingA);
  stream.WriteAtomBig(fSettingB);
  stream.WriteAtomBig(fSettingC);
  stream.WriteAtomBig(n);
  if (n > 0) stream.WriteData(fUserName->GetStorage(), long(n));
  static const char kZeros[4] = {};
  if (n % 4) stream.WriteData(kZeros, long(n % 4));
}

void KDXPortPathTuple::ReadConfigFromStream(QVStream& stream) {
  SInt32 version = ReadCheckedLong(stream);
  // Only the version word has been consumed here, as in the memory reader.
  if (version <= 0) return;
  SInt32 link = ReadCheckedLong(stream);
  SInt32 a = ReadCheckedLong(stream);
  SInt32 b = ReadCheckedLong(stream);
  SInt32 c = ReadCheckedLong(stream);
  UInt32 n = UInt32(ReadCheckedLong(stream));
  // Checked before the string is made, so a damaged count is refused without allocating for it.
  if (n > kMaxNameLength || long(n + n % 4) > stream.BytesLeft()) throw notEnoughBytes();
  std::string name(n, '\0');
  if (n > 0 && stream.ReadData(name.data(), long(n)) != long(n)) throw notEnoughBytes();
  // Read and dropped, to leave the stream at whatever follows the form.
  char filler[4];
  if (n % 4 && stream.ReadData(filler, long(n % 4)) != long(n % 4)) throw notEnoughBytes();
  fLink = link;
  fSettingA = a;
  fSettingB = b;
  fSettingC = c;
  // Passing c_str ends the name at its first zero byte, should the stored bytes hold one.
  if (fUserName) *fUserName = name.c_str();
}
