/*
 * Carries typed values, strings, arrays, vectors and object graphs between memory and an archive
 * stream, in a binary or a text form. The constructor settles the direction and handles the
 * header; after that each operation branches on form and direction, so the reading half of a
 * function has to consume exactly what its writing half puts out. Nothing is looked up by name in
 * the binary form: items are met in the order they were written, and key, tag and size are checked
 * on the way. Objects are known by ids, through one map from addresses when writing and another
 * from ids when reading. Two stacks follow open binary objects, one of lengths still to be filled
 * in and one of the ends that bound reading.
 */
#include "framework/QVArchiver.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/QDPorts.h"

namespace {

// Shared by the whole program and null until something is installed; while it is null, reading an
// object that has to be created throws malformedArchive.
QVFactoryLookup gFactoryLookup = nullptr;

// Nesting of objects a reader follows; deeper input is malformed (it would
// only exhaust the stack).
constexpr int kMaxNesting = 256;

}  // namespace

// The lookup is fetched anew for each object created, so a replacement also takes effect for
// archivers that already exist.
void QVSetFactoryLookup(QVFactoryLookup lookup) { gFactoryLookup = lookup; }
QVFactoryLookup QVQueryFactoryLookup() { return gFactoryLookup; }

// ---- construction and queries

QVArchiver::QVArchiver(bool binary, QVStream* stream, bool unarchiving, const Attributes* attributes)
    : fStream(stream), fBinary(binary), fUnarchiving(unarchiving) {
  if (fStream == nullptr) {
    fStream = new QVMemoryStream(0);
    fOwnsStream = true;
  }
  // The match has to be exact. A class derived from QVMemoryStream may override position or reads,
  // and the non-virtual calls made through fMemory would bypass its versions.
  if (typeid(*fStream) == typeid(QVMemoryStream)) fMemory = static_cast<QVMemoryStream*>(fStream);
  // A constructor that throws never gets its destructor run, so a stream made above has to be
  // deleted by the handler below.
  try {
    if (fUnarchiving) {
      UInt8 type[4];
      if (fStream->ReadData(type, 4) != 4) throw invalidArchive();
      // The cast on the highest byte keeps its shift out of signed int, where a byte of 0x80 or
      // more would not fit.
      const UInt32 big = vxo::LoadBE32(type), little = UInt32(type[3]) << 24 | type[2] << 16 | type[1] << 8 | type[0];
      if (big == kQVArchiveType || little == kQVArchiveType) {
        fBinary = true;
        ReadBinaryHeader();
      } else if (std::memcmp(type, "<QVA", 4) == 0 && Get() == 'R') {
        fBinary = false;
        ReadTextHeader();
      } else {
        throw invalidArchive();
      }
      // A reader leaves here before the attributes argument is looked at, so its creation
      // attributes stay empty.
      return;
    }
    if (attributes != nullptr) fCreationAttributes = *attributes;
    if (fBinary) {
      PutWord(kQVArchiveType);
      PutWord(kCurrentQVArchiveVersion);
      PutWord(UInt32(fCreationAttributes.size()));
      for (const auto& [k, v] : fCreationAttributes) {  // a std::map is in ascending byte order
        PutKeyString(k.data(), k.size());
        PutKeyString(v.data(), v.size());
      }
    } else {
      fStream->printf("<QVAR v='%d'", int(kCurrentQVArchiveVersion));
      for (const auto& [k, v] : fCreationAttributes) fStream->printf(" %s='%s'", k.c_str(), v.c_str());
      fStream->printf(">\n");
      // Items stand inside the root element, so they begin one TAB in.
      fDepth = 1;
    }
  } catch (...) {
    if (fOwnsStream) delete fStream;
    throw;
  }
}

// A text archive on the caller's stream is complete only after the archiver is destroyed, since
// the root's closing tag is written here. The binary form has no trailer.
QVArchiver::~QVArchiver() {
  if (!fUnarchiving && !fBinary) {
    fStream->printf("</QVAR>\n");
    fStream->PutChar('\0');
  }
  if (fOwnsStream) delete fStream;
}

// When the key is absent, value keeps what the caller put there.
bool QVArchiver::QueryCreationAttribute(const char* key, std::string& value) const {
  auto it = fCreationAttributes.find(key);
  if (it == fCreationAttributes.end()) return false;
  value = it->second;
  return true;
}

bool QVArchiver::QueryArchiveAttribute(const char* key, std::string& value) const {
  auto it = fArchiveAttributes.find(key);
  if (it == fArchiveAttributes.end()) return false;
  value = it->second;
  return true;
}

void SetArchiverDictionaryIncludesDSPLayoutData(QVArchiver::Attributes& attributes) {
  attributes["bc"] = std::string(1, '1');
}

// True for a writer only, because creation attributes are stored on the writing path alone. The
// next function asks the same of the attributes found in an archive being read.
bool QueryArchivingShouldIncludeDSPLayoutData(const QVArchiver* archiver) {
  std::string v;
  return archiver != nullptr && archiver->QueryCreationAttribute("bc", v) && v == "1";
}

bool QueryArchiverIncludesDSPLayoutData(const QVArchiver* archiver) {
  std::string v;
  return archiver != nullptr && archiver->QueryArchiveAttribute("bc", v) && v == "1";
}

// Covers both directions, so code shared by reading and writing can ask one question. A null
// archiver answers false.
bool QueryArchiveIncluesDSPLayoutData(const QVArchiver* archiver) {
  return QueryArchivingShouldIncludeDSPLayoutData(archiver) || QueryArchiverIncludesDSPLayoutData(archiver);
}

// ---- binary primitives

void QVArchiver::PutKeyString(const char* text, size_t length) {
  // The length goes first and no terminator follows: "abc" becomes 00 00 00 03 61 62 63.
  PutWord(UInt32(length));
  if (length > 0) fStream->WriteData(text, long(length));
}

// A null pointer is stored as length 0 and cannot be told from an empty string afterwards.
void QVArchiver::PutKeyString(const char* text) { PutKeyString(text, text ? std::strlen(text) : 0); }

// With 100 bytes in the stream, the position at 40 and the innermost object ending at 60, the
// answer is 20. The last entry of fObjectEnds is enough, because an object's length is checked
// against this same limit before its end is pushed, so an inner object never reaches past its
// outer one. A position beyond the limit gives 0 and not a negative count.
long QVArchiver::BytesLeft() const {
  const long position = Position();
  long left = (fMemory ? fMemory->QVMemoryStream::GetPhysicalStreamLength() : fStream->GetPhysicalStreamLength()) -
              position;
  // Inside an object of the binary form, its stored length is the end.
  if (fBinary && fUnarchiving && !fObjectEnds.empty()) left = std::min(left, fObjectEnds.back() - position);
  return left > 0 ? left : 0;
}

// The limit is tested before the stream is touched, so a read that would run past the current
// object fails even if the stream has more bytes. A count of 0 reads nothing.
void QVArchiver::GetBytes(void* bytes, long count) {
  if (count < 0 || count > BytesLeft()) throw malformedArchive();
  if (count > 0 && ReadFromStream(bytes, count) != count) throw malformedArchive();
}

UInt32 QVArchiver::GetWord() {
  UInt8 b[4];
  GetBytes(b, 4);
  return vxo::LoadBE32(b);
}

UInt64 QVArchiver::GetWide() {
  UInt8 b[8];
  GetBytes(b, 8);
  return vxo::LoadBE64(b);
}

std::string QVArchiver::GetKeyString() {
  const UInt32 n = GetWord();
  // Checked before the string is allocated: a stored length of 1000000 with 50 bytes left throws
  // without asking for that memory.
  if (long(n) > BytesLeft()) throw malformedArchive();
  std::string s(n, '\0');
  GetBytes(s.data(), long(n));
  return s;
}

// A null key stands for the empty key. The position ends up just behind the stored key when it
// matches.
void QVArchiver::ExpectKey(const char* key) {
  const size_t length = key ? std::strlen(key) : 0;
  UInt8 stored[kShortKey];
  // A short key of the expected length is compared where it was read.
  if (length <= kShortKey) {
    const long start = Position();
    if (GetWord() == length) {
      GetBytes(stored, long(length));
      if (length > 0 && std::memcmp(stored, key, length) != 0) throw incorrectKey();
      return;
    }
    // Another length was stored. Going back and reading the key whole separates the two failures:
    // a key that runs past the data throws malformedArchive, a complete but different one
    // incorrectKey.
    fStream->SetPosition(start);
  }
  if (GetKeyString() != (key ? key : "")) throw incorrectKey();
}

// Accepts any of up to three tags and returns the one found, so the caller can branch on it. An
// alternative of 0 is unused and does not make a stored 0 acceptable.
UInt32 QVArchiver::ExpectTag(UInt32 a, UInt32 b, UInt32 c) {
  const UInt32 tag = GetWord();
  if (tag != a && (b == 0 || tag != b) && (c == 0 || tag != c)) throw malformedArchive();
  return tag;
}

void QVArchiver::ReadBinaryHeader() {
  fArchiveVersion = GetWord();
  // Below version 2 no attribute count is read, and the first item is expected directly after the
  // version word.
  if (fArchiveVersion < 2) return;
  const UInt32 count = GetWord();
  // Each attribute takes at least its two length words.
  if (long(count) > BytesLeft() / 8) throw malformedArchive();
  for (UInt32 i = 0; i < count; i++) {
    // The key is read in a statement of its own so that it is surely taken from the stream before
    // its value. If a key occurs twice, the later value stays.
    std::string k = GetKeyString();
    fArchiveAttributes[k] = GetKeyString();
  }
}

// Stores or reads one fixed-size value. With the key "v" and a 4-byte value the item takes 4 + 1 +
// 8 + 4 = 17 bytes: the key length, the key, the tag, the size and the value. Writing in one piece
// or in several gives the same layout, so a reader need not know which was used.
template <class T>
void QVArchiver::BinaryAtom(const char* key, T& value, UInt32 size) {
  constexpr size_t kValue = QVAtomCodec<T>::kSize;
  const size_t length = key ? std::strlen(key) : 0;
  // The whole item in one piece when its key is short: key, tag, size, value.
  UInt8 item[4 + kShortKey + 8 + kValue];
  const long itemLength = long(4 + length + 8 + kValue);
  if (!fUnarchiving) {
    // A longer key would overrun the item buffer, which has room for kShortKey key bytes.
    if (length > kShortKey) {
      PutKeyString(key);
      PutWord(kQVAtomicType);
      PutWord(size);
      fStream->WriteAtomBig(value);
      return;
    }
    vxo::StoreBE32(item, UInt32(length));
    if (length > 0) std::memcpy(item + 4, key, length);
    vxo::StoreBE32(item + 4 + length, kQVAtomicType);
    vxo::StoreBE32(item + 8 + length, size);
    QVAtomCodec<T>::Put(value, item + 12 + length);
    fStream->WriteData(item, itemLength);
    return;
  }
  // Read in one piece when the stream holds it; an item that turns out to
  // have another key length is read again piece by piece, for its error.
  if (length <= kShortKey && itemLength <= BytesLeft()) {
    const long start = Position();
    if (ReadFromStream(item, itemLength) != itemLength) throw malformedArchive();
    if (vxo::LoadBE32(item) == length) {
      // Key, tag and size are tested in the order the piecewise path uses, so both paths throw the
      // same exception for the same bad item.
      if (length > 0 && std::memcmp(item + 4, key, length) != 0) throw incorrectKey();
      if (vxo::LoadBE32(item + 4 + length) != kQVAtomicType) throw malformedArchive();
      if (vxo::LoadBE32(item + 8 + length) != size) throw datasizeIncompatibility();
      value = QVAtomCodec<T>::Get(item + 12 + length);
      return;
    }
    fStream->SetPosition(start);
  }
  // Reached for long keys, for a stored key of another length and for an item larger than the
  // bytes left.
  ExpectKey(key);
  ExpectTag(kQVAtomicType);
  if (GetWord() != size) throw datasizeIncompatibility();
  UInt8 bytes[QVAtomCodec<T>::kSize];
  GetBytes(bytes, long(sizeof bytes));
  value = QVAtomCodec<T>::Get(bytes);
}

// ---- fields

void QVArchiver::Archive(const char* key, long& value) {
  if (fBinary) return BinaryAtom(key, value, 4);
  // Text keeps the low 32 bits, as a signed number: 4294967297 held in a 64-bit long is written as
  // 1. Reading cuts in the same way.
  if (!fUnarchiving) return TextField(key, 4, "%ld", long(SInt32(value)));
  value = long(SInt32(UInt32(ParseInteger(ReadFieldText(key), 10))));
}

void QVArchiver::Archive(const char* key, int& value) {
  if (fBinary) return BinaryAtom(key, value, 4);
  if (!fUnarchiving) return TextField(key, 4, "%ld", long(value));
  value = int(SInt32(UInt32(ParseInteger(ReadFieldText(key), 10))));
}

void QVArchiver::Archive(const char* key, unsigned int& value) {
  if (fBinary) return BinaryAtom(key, value, 4);
  // Written as a signed number: above 2147483647 it reads negative, and
  // comes back whole when cut to 32 bits.
  if (!fUnarchiving) return TextField(key, 4, "%ld", long(SInt32(value)));
  value = unsigned(UInt32(ParseInteger(ReadFieldText(key), 10)));
}

void QVArchiver::Archive(const char* key, unsigned long& value) {
  if (fBinary) return BinaryAtom(key, value, 4);
  if (!fUnarchiving) return TextField(key, 4, "%lu", (unsigned long)UInt32(value));
  const std::string text = ReadFieldText(key);
  // Parsed as unsigned and then cut to 32 bits, so 4294967295 survives, and a text of -1 gives
  // that same value.
  value = (unsigned long)UInt32(std::strtoull(text.c_str(), nullptr, 10));
}

void QVArchiver::Archive(const char* key, bool& value) {
  if (fBinary) return BinaryAtom(key, value, 1);
  if (!fUnarchiving) return TextField(key, 1, "%d", value ? 1 : 0);
  value = ParseInteger(ReadFieldText(key), 10) != 0;
}

void QVArchiver::Archive(const char* key, char& value) {
  if (fBinary) return BinaryAtom(key, value, 1);
  // Going through signed char makes the text independent of whether plain char is signed on the
  // machine: 0xE9 is written as -23.
  if (!fUnarchiving) return TextField(key, 1, "%d", int(static_cast<signed char>(value)));
  value = char(ParseInteger(ReadFieldText(key), 10));
}

void QVArchiver::Archive(const char* key, unsigned long long& value) {
  if (fBinary) return BinaryAtom(key, value, 8);
  // Values above the signed range are written negative, the largest as -1, and the cast on reading
  // turns them back.
  if (!fUnarchiving) return TextField(key, 8, "%lld", static_cast<long long>(value));
  value = static_cast<unsigned long long>(ParseInteger(ReadFieldText(key), 0));
}

void QVArchiver::Archive(const char* key, double& value) {
  if (fBinary) return BinaryAtom(key, value, 8);
  if (!fUnarchiving) return TextField(key, 8, "%s", FormatDouble(value).c_str());
  value = ParseDouble(ReadFieldText(key));
}

// The three channels share one item of 6 bytes, red first, each 16 bits and big-endian.
void QVArchiver::Archive(const char* key, RGBColor& value) {
  if (fBinary) {
    if (!fUnarchiving) {
      PutKeyString(key);
      PutWord(kQVAtomicType);
      PutWord(6);
      fStream->WriteAtomBig(value.red);
      fStream->WriteAtomBig(value.green);
      fStream->WriteAtomBig(value.blue);
      return;
    }
    ExpectKey(key);
    ExpectTag(kQVAtomicType);
    if (GetWord() != 6) throw datasizeIncompatibility();
    UInt8 b[6];
    GetBytes(b, 6);
    value.red = vxo::LoadBE16(b);
    value.green = vxo::LoadBE16(b + 2);
    value.blue = vxo::LoadBE16(b + 4);
    return;
  }
  if (!fUnarchiving) return TextField(key, 6, "%d, %d, %d", int(value.red), int(value.green), int(value.blue));
  const std::string text = ReadFieldText(key);
  short r = 0, g = 0, b = 0;
  // One number is enough to accept the field, and channels that are missing become 0: "12" gives
  // 12, 0, 0. Without any number the colour is left alone.
  if (std::sscanf(text.c_str(), "%hi, %hi, %hi", &r, &g, &b) >= 1) {
    value.red = UInt16(r);
    value.green = UInt16(g);
    value.blue = UInt16(b);
  }
}

void QVArchiver::Archive(const char* key, KDXRect& value) {
  // Top, left, bottom, right: not the members' order.
  if (fBinary) {
    if (!fUnarchiving) {
      PutKeyString(key);
      PutWord(kQVAtomicType);
      PutWord(16);
      for (SInt32 v : {value.top, value.left, value.bottom, value.right}) fStream->WriteAtomBig(v);
      return;
    }
    ExpectKey(key);
    ExpectTag(kQVAtomicType);
    if (GetWord() != 16) throw datasizeIncompatibility();
    UInt8 b[16];
    GetBytes(b, 16);
    value.top = SInt32(vxo::LoadBE32(b));
    value.left = SInt32(vxo::LoadBE32(b + 4));
    value.bottom = SInt32(vxo::LoadBE32(b + 8));
    value.right = SInt32(vxo::LoadBE32(b + 12));
    return;
  }
  if (!fUnarchiving)
    return TextField(key, 16, "%d, %d, %d, %d", int(value.top), int(value.left), int(value.bottom), int(value.right));
  const std::string text = ReadFieldText(key);
  int t = 0, l = 0, b = 0, r = 0;
  // Here all four numbers are needed, otherwise the rectangle keeps its value. The text holds
  // bottom before right, while r is passed before b.
  if (std::sscanf(text.c_str(), "%d, %d, %d, %d", &t, &l, &b, &r) == 4) value = KDXRect(t, l, r, b);
}

void QVArchiver::Archive(const char* key, unsigned char (&identifier)[16]) {
  if (fBinary) {
    if (!fUnarchiving) {
      PutKeyString(key);
      PutWord(kQVAtomicType);
      PutWord(16);
      fStream->WriteData(identifier, 16);
      return;
    }
    ExpectKey(key);
    ExpectTag(kQVAtomicType);
    if (GetWord() != 16) throw datasizeIncompatibility();
    GetBytes(identifier, 16);
    return;
  }
  if (!fUnarchiving) {
    Indent();
    fStream->printf("<f k='%s'>", key);
    // Two digits for every byte, leading zero included, because the reader finds byte i at
    // character 2 * i.
    for (unsigned char byte : identifier) fStream->printf("%02x", unsigned(byte));
    fStream->printf("</f>\n");
    return;
  }
  const std::string text = ReadFieldText(key);
  // Pairs missing at the end leave their bytes as they were.
  for (size_t i = 0; i < 16 && 2 * i + 2 <= text.size(); i++) {
    unsigned v = 0;
    // A pair that is not hexadecimal leaves its byte unchanged and the following pairs are still
    // read.
    if (std::sscanf(text.c_str() + 2 * i, "%2x", &v) == 1) identifier[i] = static_cast<unsigned char>(v);
  }
}

void QVArchiver::Archive(const char* key, char*& text) {
  if (!fUnarchiving) {
    if (fBinary) {
      PutKeyString(key);
      // No separate size word follows this tag; the string's own length prefix comes next, unlike
      // in the fixed-size items.
      PutWord(kQVAtomicType);
      PutKeyString(text);
      return;
    }
    Indent();
    fStream->printf("<f k='%s'>%s</f>\n", key, Escape(text ? text : "").c_str());
    return;
  }
  std::string value;
  if (fBinary) {
    ExpectKey(key);
    ExpectTag(kQVAtomicType);
    value = GetKeyString();
  } else {
    value = Unescape(ReadFieldText(key));
  }
  // Allocated after the whole value has been read, so an error in the archive leaves the caller's
  // pointer as it was and leaks nothing.
  char* copy = new char[value.size() + 1];
  std::memcpy(copy, value.data(), value.size());
  copy[value.size()] = '\0';
  text = copy;
}

void QVArchiver::Archive(const char* key, unsigned char*& text) {
  // Works on a local pointer of the other type and copies it back, which hands over the new block
  // when reading and changes nothing when writing.
  char* t = reinterpret_cast<char*>(text);
  Archive(key, t);
  text = reinterpret_cast<unsigned char*>(t);
}

// Arrays of 32-bit integers (element size 4) and doubles (8), written in place.
template <class T>
void QVArchiver::NumberArray(const char* key, long count, T* values, std::vector<T>* grow) {
  // The formats' long is 32 bits, whatever this machine's is.
  constexpr bool kDouble = std::is_same_v<T, double>;
  constexpr UInt32 kSize = kDouble ? 8 : 4;
  auto text = [](T v) {
    if constexpr (kDouble) return FormatDouble(v);
    else return std::to_string(long(SInt32(v)));
  };
  if (count < 0) count = 0;
  if (!fUnarchiving) {
    if (fBinary) {
      PutKeyString(key);
      PutWord(kQVAtomicArrayType);
      PutWord(kSize);
      PutWord(UInt32(count));
      for (long i = 0; i < count; i++) {
        if constexpr (kDouble) fStream->WriteAtomBig(values[i]);
        else fStream->WriteAtomBig(SInt32(values[i]));
      }
      return;
    }
    Indent();
    fStream->printf("<a k='%s' count='%ld' s='%u'>\n", key, count, unsigned(kSize));
    fDepth++;
    for (long i = 0; i < count; i++) {
      Indent();
      fStream->printf("<e>%s</e>\n", text(values[i]).c_str());
    }
    fDepth--;
    Indent();
    fStream->printf("</a>\n");
    return;
  }
  // Wider than 32 bits so that a binary count, an unsigned word, is not taken for a negative
  // number.
  long long stored;
  if (fBinary) {
    ExpectKey(key);
    ExpectTag(kQVAtomicArrayType);
    if (GetWord() != kSize) throw datasizeIncompatibility();
    stored = GetWord();
    // Dividing the bytes left avoids a product that could overflow: with 40 bytes left, at most 10
    // integers or 5 doubles are accepted.
    if (stored > BytesLeft() / long(kSize)) throw malformedArchive();
  } else {
    Element e = ReadItemStart(key, "a");
    stored = ParseInteger(Required(e, "count"), 10);
    // A looser limit than the binary one, which still holds because an element's markup takes more
    // than one byte. It keeps a false count from sizing the vector below.
    if (stored < 0 || stored > BytesLeft()) throw malformedArchive();
  }
  // Raising count to the stored number makes the loops below keep every value. The caller passes 0
  // and null, as the storage exists only from here on.
  if (grow != nullptr) {
    grow->assign(size_t(stored), T());
    values = grow->data();
    count = long(stored);
  }
  // The values past the caller's room are read and dropped.
  if (fBinary) {
    // In blocks: the count is within the bytes left.
    UInt8 block[kSize * 256];
    for (long long i = 0; i < stored;) {
      // A stored count of 600 is read in blocks of 256, 256 and 88 elements.
      const long long n = std::min<long long>(stored - i, 256);
      GetBytes(block, long(n * kSize));
      for (long long j = 0; j < n; j++, i++) {
        T v;
        if constexpr (kDouble) v = vxo::LoadBEDouble(block + j * kSize);
        else v = T(SInt32(vxo::LoadBE32(block + j * kSize)));
        // If fewer values are stored than the caller has room for, the remaining places are left
        // untouched.
        if (i < count) values[i] = v;
      }
    }
    return;
  }
  for (long long i = 0; i < stored; i++) {
    T v;
    ReadInnerStart("e");
    if constexpr (kDouble) v = ParseDouble(ReadValueText("e"));
    else v = T(SInt32(UInt32(ParseInteger(ReadValueText("e"), 10))));
    if (i < count) values[i] = v;
  }
  SkipToClose("a");
}

void QVArchiver::ArchiveArray(const char* key, long count, long* values) { NumberArray(key, count, values); }
void QVArchiver::ArchiveArray(const char* key, long count, double* values) { NumberArray(key, count, values); }
void QVArchiver::ArchiveArray(const char* key, std::vector<long>& values) {
  if (!fUnarchiving) return NumberArray(key, long(values.size()), values.data());
  NumberArray(key, 0, static_cast<long*>(nullptr), &values);
}

const char* QVArchiver::FactoryFunctionName(const std::string& factory, char* name, std::string& spill) {
  static constexpr char kSuffix[] = "_Factory";
  // sizeof kSuffix is 9, the terminator included, so a name of 247 characters just fills the 256
  // of the buffer and one of 248 goes to spill. The result points into one of the two and is valid
  // as long as they are.
  if (factory.size() + sizeof kSuffix > kFactoryNameRoom) {
    spill = factory + kSuffix;
    return spill.c_str();
  }
  std::memcpy(name, factory.data(), factory.size());
  std::memcpy(name + factory.size(), kSuffix, sizeof kSuffix);
  return name;
}

void QVArchiver::ArchiveObject(const char* key, KDXString& string) {
  if (!fUnarchiving) {
    const char* text = string.GetStorage() ? string.GetStorage() : "";
    const size_t n = string.GetStorage() ? string.GetLength() : 0;
    if (fBinary) {
      PutKeyString(key);
      // Strings of this class carry the array tag, those held by char pointers the atomic tag.
      // Changing a member from one kind to the other makes its existing binary archives throw
      // malformedArchive.
      PutWord(kQVAtomicArrayType);
      PutKeyString(text, n);
      return;
    }
    Indent();
    fStream->printf("<s k='%s'>%s</s>\n", key, Escape(text).c_str());
    return;
  }
  std::string value;
  if (fBinary) {
    ExpectKey(key);
    ExpectTag(kQVAtomicArrayType);
    value = GetKeyString();
  } else {
    ReadItemStart(key, "s");
    value = Unescape(ReadValueText("s"));
  }
  string = value.c_str();
}

// ---- vectors

long QVArchiver::VectorStart(const char* key, long count, UInt32 elementSize) {
  // Opens a vector and returns how many elements the caller must then go through, each between
  // VectorElementStart and VectorElementEnd, before VectorEnd. When reading, the count passed in
  // is ignored and the stored one returned.
  if (!fUnarchiving) {
    if (fBinary) {
      PutKeyString(key);
      PutWord(kQVAtomicArrayType);
      PutWord(elementSize);
      PutWord(UInt32(count));
    } else {
      Indent();
      fStream->printf("<a k='%s' count='%ld' s='%u'>\n", key, count, unsigned(elementSize));
      fDepth++;
    }
    return count;
  }
  long long stored;
  if (fBinary) {
    ExpectKey(key);
    ExpectTag(kQVAtomicArrayType);
    if (GetWord() != elementSize) throw datasizeIncompatibility();
    stored = GetWord();
  } else {
    Element e = ReadItemStart(key, "a");
    stored = ParseInteger(Required(e, "count"), 10);
  }
  // Every element takes at least one byte of the stream.
  if (stored < 0 || stored > BytesLeft()) throw malformedArchive();
  return long(stored);
}

// The binary form needs no marks around elements, since the count says how many follow. In text
// the start and end calls have to pair up, or fDepth and the nesting of the tags go wrong.
void QVArchiver::VectorElementStart() {
  if (fBinary) return;
  if (!fUnarchiving) {
    Indent();
    fStream->printf("<e>\n");
    fDepth++;
    return;
  }
  ReadInnerStart("e");
}

void QVArchiver::VectorElementEnd() {
  if (fBinary) return;
  if (!fUnarchiving) {
    fDepth--;
    Indent();
    fStream->printf("</e>\n");
    return;
  }
  SkipToClose("e");
}

void QVArchiver::VectorEnd() {
  if (fBinary) return;
  if (!fUnarchiving) {
    fDepth--;
    Indent();
    fStream->printf("</a>\n");
    return;
  }
  SkipToClose("a");
}

// ---- groups

void QVArchiver::StartGroup() {
  // Groups leave no trace in the binary form, so adding one around existing items changes text
  // archives only.
  if (fBinary) return;
  if (!fUnarchiving) {
    Indent();
    fStream->printf("<g>\n");
    fDepth++;
    return;
  }
  ReadItemStart(nullptr, "g");
}

void QVArchiver::FinishGroup() {
  if (fBinary) return;
  if (!fUnarchiving) {
    fDepth--;
    Indent();
    fStream->printf("</g>\n");
    return;
  }
  SkipToClose("g");
}

// ---- objects

UInt64 QVArchiver::IdFor(const void* address, bool* isNew) {
  // Objects are told apart by address alone, so they must stay alive until writing is over; a new
  // object at a reused address would be written as a reference to the old one. The id is assigned
  // before any member is written, which lets a cycle end in a reference. Counting starts at 1,
  // leaving 0 to mean no object.
  auto [it, inserted] = fWriteIds.emplace(address, 0);
  // Ids count up per archive, so that one tree always gives the same bytes
  // and no process address leaves the program.
  if (inserted) it->second = fNextId++;
  if (isNew) *isNew = inserted;
  return it->second;
}

void QVArchiver::WriteObjectStart(const char* key, UInt64 id, const char* factory, UInt32 version) {
  if (fBinary) {
    PutKeyString(key);
    PutWord(kQVObjectType);
    fStream->WriteAtomBig(static_cast<unsigned long long>(id));
    PutKeyString(factory);
    PutWord(version);
    // Kept as a stack because members may be objects themselves: the last entry belongs to the
    // innermost open one.
    fLengthPatches.push_back(fStream->GetPosition());
    PutWord(0);  // patched once the members are written
    return;
  }
  Indent();
  fStream->printf("<o k='%s' c='%s' r='0x%llx' v='%u'>\n", key, factory ? factory : "",
                  static_cast<unsigned long long>(id), unsigned(version));
  fDepth++;
}

// Fills in the length that WriteObjectStart left as 0. With the length word at 100 and the members
// ending at 150, it stores 150 - 100 - 4 = 46. The position then returns to the end, or the next
// item would overwrite the members. The stream must therefore allow seeking back and overwriting.
void QVArchiver::WriteObjectEnd() {
  if (fBinary) {
    const long at = fLengthPatches.back();
    fLengthPatches.pop_back();
    const long end = fStream->GetPosition();
    fStream->SetPosition(at);
    PutWord(UInt32(end - at - 4));
    fStream->SetPosition(end);
    return;
  }
  fDepth--;
  Indent();
  fStream->printf("</o>\n");
}

void QVArchiver::WriteReference(const char* key, UInt64 id) {
  if (fBinary) {
    PutKeyString(key);
    PutWord(kQVObjectReferenceType);
    fStream->WriteAtomBig(static_cast<unsigned long long>(id));
    return;
  }
  Indent();
  fStream->printf("<r k='%s'>0x%llx</r>\n", key, static_cast<unsigned long long>(id));
}

void QVArchiver::WriteNull(const char* key) {
  if (fBinary) {
    PutKeyString(key);
    PutWord(kQVNULLObjectType);
    return;
  }
  Indent();
  fStream->printf("<n k='%s'/>\n", key);
}

// Reads an object item up to its first member and reports which of the three kinds it found. Only
// a full one has to be closed with ReadObjectEnd. With referenceOnly, a full object in this place
// is an error.
QVArchiver::ObjectHeader QVArchiver::ReadObjectStart(const char* key, bool referenceOnly, bool needFactory) {
  ObjectHeader h;
  if (fBinary) {
    ExpectKey(key);
    const UInt32 tag = referenceOnly ? ExpectTag(kQVObjectReferenceType, kQVNULLObjectType)
                                     : ExpectTag(kQVObjectType, kQVObjectReferenceType, kQVNULLObjectType);
    // A fresh header already says null, with id 0.
    if (tag == kQVNULLObjectType) return h;
    h.id = GetWide();
    if (tag == kQVObjectReferenceType) {
      h.kind = ObjectItem::reference;
      return h;
    }
    h.kind = ObjectItem::full;
    h.factory = GetKeyString();
    h.hasFactory = true;
    h.version = GetWord();
    const UInt32 length = GetWord();
    // Also confines the object to the one around it, which BytesLeft depends on.
    if (long(length) > BytesLeft()) throw malformedArchive();
    h.start = Position();
    h.length = long(length);
    // The members may not read past the object's end: what lies there is
    // the next item's.
    fObjectEnds.push_back(h.start + h.length);
    return h;
  }
  // The letters are the element names allowed here: o for a full object, r for a reference, n for
  // null.
  Element e = ReadItemStart(key, referenceOnly ? "rn" : "orn");
  if (e.name[0] == 'n') {
    // "<n .../>" is empty; "<n ...>" runs to its closing tag.
    if (!e.empty) SkipToClose(e.name);
    return h;
  }
  if (e.name[0] == 'r') {
    h.kind = ObjectItem::reference;
    h.id = UInt64(ParseInteger(ReadValueText(e.name), 0));
    return h;
  }
  h.kind = ObjectItem::full;
  h.id = UInt64(ParseInteger(Required(e, "r"), 0));
  h.version = UInt32(ParseInteger(Required(e, "v"), 10));
  auto c = e.attributes.find("c");
  if (c != e.attributes.end()) {
    h.factory = c->second;
    h.hasFactory = true;
  } else if (needFactory) {
    // A missing class name matters only if the object has to be made; a caller that supplies its
    // own object can still read the members.
    throw missingAttribute();
  }
  h.length = e.empty ? -1 : 0;  // an empty "<o .../>" has nothing to skip
  return h;
}

// Moves to the stored end wherever the members stopped reading, so data they did not take is
// skipped and the next item is found. With a start of 200 and a length of 46, reading goes on at
// 246.
void QVArchiver::ReadObjectEnd(const ObjectHeader& h) {
  if (fBinary) {
    if (!fObjectEnds.empty()) fObjectEnds.pop_back();
    fStream->SetPosition(h.start + h.length);
    return;
  }
  if (h.length != -1) SkipToClose("o");
}

void QVArchiver::ArchiveAbsentReference(const char* key) {
  ObjectHeader h = ReadObjectStart(key, true, false);
  // An id that is bound already keeps its object. The empty Bound has a null address, which Take
  // turns into a null pointer without checking any type.
  if (h.kind == ObjectItem::reference && h.id != 0 && Find(h.id) == nullptr) Bind(h.id, Bound{});
}

int QVArchiver::Converts(const std::type_info& from, const std::type_info& to, void*& address) {
#if defined(__GLIBCXX__)
  // The match a handler of type `to` makes for a thrown `from` (one level
  // of pointer), the pointer adjusted to the base it names; the same check
  // the unwinder runs, without unwinding.
  return to.__do_catch(&from, &address, 1) ? 1 : 0;
#else
  (void)from;
  (void)to;
  (void)address;
  // Makes Take fall back to throwing the pointer and catching it as the wanted type.
  return -1;
#endif
}

// Null means the id has not been met, which differs from a Bound whose address is null, an id
// known to have no object. The pointer stays valid when further ids are bound, as an unordered_map
// does not move its elements.
const QVArchiver::Bound* QVArchiver::Find(UInt64 id) const {
  if (id == 0) return nullptr;
  auto it = fReadObjects.find(id);
  return it == fReadObjects.end() ? nullptr : &it->second;
}

QVArchiver::Nesting::Nesting(QVArchiver* archiver) : fArchiver(archiver) {
  if (++fArchiver->fObjectDepth > kMaxNesting) {
    // The destructor does not run when this constructor throws, so the count is taken back here.
    // 256 levels are accepted and the next one throws.
    fArchiver->fObjectDepth--;
    throw malformedArchive();
  }
}
