// QVArchiver writes or reads one object archive on a QVStream, in its binary
// form (big-endian words and length-prefixed byte strings, a length on every
// object) or its text form (one TAB-indented element a line under a <QVAR>
// root). Archivable classes list their members once in ArchiveWith, through
// the typed operations below, which write a member when archiving and
// restore it when unarchiving. Objects reached twice are written once and
// then referred to by id; objects read back are made only through the
// factory lookup that the program installs (QVSetFactoryLookup), and handed
// over only as a pointer type their class converts to. Every reading error throws one of
// the exception classes; the archiver deletes nothing but the temporaries
// it made. One archiver, one stream, one thread (the main thread).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "framework/QVStream.h"

struct RGBColor;
struct KDXRect;
class KDXString;
class VXOPlugInSnapshot;

// What the factory lookup hands the archiver for a factory name: the new
// object, a function that throws it as a pointer to its own class, one that
// deletes it, and the type of a pointer to its class. The archiver hands an
// object over as the pointer type it was asked for only where a handler of
// that pointer type would catch the object's own pointer (the language's
// conversion: to itself or an unambiguous public base); it asks the runtime
// that question directly, and throws the pointer only where the runtime
// cannot be asked.
struct QVMadeObject {
  void* object = nullptr;
  void (*raise)(void* object) = nullptr;
  void (*destroy)(void* object) = nullptr;
  const std::type_info* type = nullptr;
};
template <class C>
QVMadeObject QVMake(C* object) {
  return QVMadeObject{object, [](void* p) { throw static_cast<C*>(p); }, [](void* p) { delete static_cast<C*>(p); },
                      &typeid(C*)};
}
// Answers false for a name it does not know (or whose class is not built);
// the program installs it at start-up. Without one nothing can be made.
typedef bool (*QVFactoryLookup)(const char* factoryName, QVMadeObject& made);
void QVSetFactoryLookup(QVFactoryLookup lookup);
QVFactoryLookup QVQueryFactoryLookup();

class QVArchiver;

// How a vector element is archived: kSize is its size in the formats'
// 32-bit layout (a check value only), Archive writes or reads its items.
template <class T>
struct QVVectorElement;

class QVArchiver {
 public:
  class exception {};
  class incorrectKey : public exception {};
  class datasizeIncompatibility : public exception {};
  class missingAttribute : public exception {};
  class malformedAttributes : public exception {};
  class malformedArchive : public exception {};
  class invalidArchive : public exception {};
  class invalidExternalReference : public exception {};

  typedef std::map<std::string, std::string> Attributes;

  static constexpr UInt32 kQVArchiveType = 'QVAR';
  static constexpr UInt32 kCurrentQVArchiveVersion = 2;
  static constexpr UInt32 kQVAtomicType = 'ATOM';
  static constexpr UInt32 kQVAtomicArrayType = 'ATAR';
  static constexpr UInt32 kQVObjectType = 'OBJD';
  static constexpr UInt32 kQVObjectReferenceType = 'OBJR';
  static constexpr UInt32 kQVNULLObjectType = 'NULL';

  // Writing: a null stream gives an own growing memory stream; the header is
  // written at once. Reading: the form comes from the stream (binary is
  // ignored) and a stream that is no archive throws invalidArchive.
  QVArchiver(bool binary, QVStream* stream, bool unarchiving, const Attributes* attributes);
  // Closes a text archive being written ("</QVAR>\n" and a zero byte).
  ~QVArchiver();
  QVArchiver(const QVArchiver&) = delete;
  QVArchiver& operator=(const QVArchiver&) = delete;

  bool QueryIsBinaryArchive() const { return fBinary; }
  bool QueryIsUnarchiving() const { return fUnarchiving; }
  bool QueryEncounteredUnusedContent() const { return fUnusedContent; }
  QVStream* QueryStream() const { return fStream; }
  // Writing: whether the object was already written (whole), so that an item
  // naming it now is a reference.
  bool QueryHasWritten(const void* object) const { return IsWritten(object); }
  UInt32 QueryArchiveVersion() const { return fArchiveVersion; }
  bool QueryCreationAttribute(const char* key, std::string& value) const;
  // The bytes a reader may still take: to the end of the stream, or inside
  // an object of the binary form to the end of its members. Counts read from
  // the archive are bounded by it.
  long BytesLeft() const;
  bool QueryArchiveAttribute(const char* key, std::string& value) const;

  // Fields.
  void Archive(const char* key, long& value);
  void Archive(const char* key, int& value);
  void Archive(const char* key, unsigned int& value);
  void Archive(const char* key, unsigned long& value);
  void Archive(const char* key, bool& value);
  void Archive(const char* key, char& value);
  void Archive(const char* key, unsigned long long& value);
  void Archive(const char* key, double& value);
  void Archive(const char* key, RGBColor& value);
  void Archive(const char* key, KDXRect& value);
  void Archive(const char* key, unsigned char (&identifier)[16]);
  // Reading stores a new[] copy without freeing what the pointer held; a
  // stored null reads back empty.
  void Archive(const char* key, char*& text);
  void Archive(const char* key, unsigned char*& text);
  // Reading stores a new block (VXOPlugInSnapshot::Destroy frees it) or null.
  void Archive(const char* key, VXOPlugInSnapshot*& snapshot);

  // Reading stores at most count values; the rest are read and dropped.
  void ArchiveArray(const char* key, long count, long* values);
  void ArchiveArray(const char* key, long count, double* values);
  // The same item for a whole vector: reading makes it the stored count long.
  void ArchiveArray(const char* key, std::vector<long>& values);

  void ArchiveObject(const char* key, KDXString& string);

  template <class T>
  void ArchiveVector(const char* key, std::vector<T>& vector);

  // An object written in full once, then by reference. Reading with create
  // makes it through its factory; without, the caller's object (or none)
  // reads the members.
  template <class T>
  void ArchiveObject(const char* key, T*& object, bool create);
  // An object the caller owns alone, made through its factory: reading a
  // reference to one read before would give it two owners, so it is
  // refused (malformedArchive). Writing is ArchiveObject's.
  template <class T>
  void ArchiveOwnedObject(const char* key, T*& object);
  // An object held by value: read into a temporary of its class, whose
  // state is then assigned to the value.
  template <class T>
  void ArchiveObject(const char* key, T& value);
  // A pointer to an object the archive holds earlier or the caller
  // registered; reading an id not bound takes the fallback (and binds it).
  template <class T>
  void ArchiveReference(const char* key, T*& object, T* fallback);
  // An object identified by the caller (who archives what finds it again);
  // reading binds the stored id to the live object given.
  template <class T>
  void ArchiveExternalReference(const char* key, T* object);

  // Reads a reference item and binds its id to no object, so that later
  // references to it read as none (an element whose object cannot be made).
  void ArchiveAbsentReference(const char* key);

  // Brackets a run of items that a text reader can step over.
  void StartGroup();
  void FinishGroup();

 private:
  template <class T>
  void ArchiveObjectItem(const char* key, T*& object, bool create, bool owned);

  // One object's identity: its address, and how to hand it over typed
  // (the type of a pointer to the class it was bound as, and the thrower
  // for a runtime that cannot be asked).
  struct Bound {
    void* address = nullptr;
    void (*raise)(void*) = nullptr;
    const std::type_info* type = nullptr;
  };
  enum class ObjectItem { null, reference, full };
  struct ObjectHeader {
    ObjectItem kind = ObjectItem::null;
    UInt64 id = 0;
    std::string factory;
    bool hasFactory = false;
    UInt32 version = 0;
    long start = 0, length = 0;  // binary: where the members start, and their length
  };

  template <class T>
  static void Raise(void* p) {
    throw static_cast<T*>(p);
  }
  template <class T>
  static Bound BoundAs(T* object) {
    return Bound{object, &Raise<T>, &typeid(T*)};
  }
  // The bound object as a T*, or throws malformedArchive when it is another class.
  template <class T>
  static T* Take(const Bound& b);
  // Whether a pointer of type from, to the object at address, converts to
  // the pointer type to as a handler of that type would catch it; on 1 the
  // address is the converted pointer's. -1: the runtime cannot tell.
  static int Converts(const std::type_info& from, const std::type_info& to, void*& address);

  // Writing.
  UInt64 IdFor(const void* address, bool* isNew);
  bool IsWritten(const void* address) const { return fWriteIds.count(address) != 0; }
  void WriteObjectStart(const char* key, UInt64 id, const char* factory, UInt32 version);
  void WriteObjectEnd();
  void WriteReference(const char* key, UInt64 id);
  void WriteNull(const char* key);
  // Reading.
  ObjectHeader ReadObjectStart(const char* key, bool referenceOnly, bool needFactory);
  void ReadObjectEnd(const ObjectHeader& header);
  void Bind(UInt64 id, const Bound& bound) { fReadObjects[id] = bound; }
  const Bound* Find(UInt64 id) const;
  // One level of objects being read, for as long as it lives.
  struct Nesting {
    explicit Nesting(QVArchiver* archiver);
    ~Nesting() { fArchiver->fObjectDepth--; }
    QVArchiver* fArchiver;
  };

  // Into values (count of them) or, with grow, into a vector made the stored count long.
  template <class T>
  void NumberArray(const char* key, long count, T* values, std::vector<T>* grow = nullptr);
  // The caller's factory function name for a stored factory name, in name
  // (a buffer of kFactoryNameRoom characters) when it fits, else in spill.
  static constexpr size_t kFactoryNameRoom = 256;
  static const char* FactoryFunctionName(const std::string& factory, char* name, std::string& spill);
  // Vectors: count and element size; each element then archives itself.
  long VectorStart(const char* key, long count, UInt32 elementSize);
  void VectorElementStart();
  void VectorElementEnd();
  void VectorEnd();

  // Binary form. Items with a key up to this long are written and read in one piece.
  static constexpr size_t kShortKey = 64;
  void PutKeyString(const char* text, size_t length);
  void PutKeyString(const char* text);
  std::string GetKeyString();
  void PutWord(UInt32 w) { fStream->WriteAtomBig(w); }
  long Position() const { return fMemory ? fMemory->QVMemoryStream::GetPosition() : fStream->GetPosition(); }
  long ReadFromStream(void* bytes, long count) {
    return fMemory ? fMemory->QVMemoryStream::ReadData(bytes, count) : fStream->ReadData(bytes, count);
  }
  UInt32 GetWord();
  UInt64 GetWide();
  void ExpectKey(const char* key);
  UInt32 ExpectTag(UInt32 a, UInt32 b = 0, UInt32 c = 0);
  void GetBytes(void* bytes, long count);
  void ReadBinaryHeader();
  template <class T>
  void BinaryAtom(const char* key, T& value, UInt32 size);

  // Text form.
  struct Element {
    std::string name;
    Attributes attributes;
    bool empty = false;
  };
  void Indent();
  int Get();  // the next byte, 0 at the end of the data
  int SkipSpace();
  void ReadAttributes(int c, Attributes& attributes, bool& empty);
  Element ReadElementStart();
  Element ReadItemStart(const char* key, const char* letters);
  Element ReadInnerStart(const char* name);
  std::string ReadValueText(const std::string& name);
  void SkipToClose(const std::string& name, int depth = 0);
  // After "</": the name, optional white space and ">"; another name is malformed.
  void ReadClosingTag(const std::string& name);
  void SkipElement(int c, int depth);
  const std::string& Required(const Element& e, const char* attribute);
  void TextField(const char* key, int size, const char* format, ...) __attribute__((format(printf, 4, 5)));
  std::string ReadFieldText(const char* key);
  void ReadTextHeader();
  static std::string Escape(const char* text);
  static std::string Unescape(const std::string& text);
  static std::string FormatDouble(double v);
  static double ParseDouble(const std::string& text);
  static long long ParseInteger(const std::string& text, int base);

  QVStream* fStream;
  // fStream when it is a plain memory stream, whose position and reads the
  // binary primitives then take without a virtual call.
  QVMemoryStream* fMemory = nullptr;
  bool fBinary;
  bool fOwnsStream = false;
  bool fUnarchiving;
  bool fUnusedContent = false;
  int fDepth = 0;  // text: TABs before the next element
  int fObjectDepth = 0;
  UInt32 fArchiveVersion = kCurrentQVArchiveVersion;
  Attributes fCreationAttributes;
  Attributes fArchiveAttributes;
  std::unordered_map<const void*, UInt64> fWriteIds;
  UInt64 fNextId = 1;
  std::unordered_map<UInt64, Bound> fReadObjects;
  std::vector<long> fLengthPatches;  // binary writing: where each open object's length goes
  std::vector<long> fObjectEnds;     // binary reading: where each open object's members end
};

// The DSP-layout option "bc" = "1".
void SetArchiverDictionaryIncludesDSPLayoutData(QVArchiver::Attributes& attributes);
bool QueryArchivingShouldIncludeDSPLayoutData(const QVArchiver* archiver);
bool QueryArchiverIncludesDSPLayoutData(const QVArchiver* archiver);
bool QueryArchiveIncluesDSPLayoutData(const QVArchiver* archiver);

template <>
struct QVVectorElement<char> {
  static constexpr UInt32 kSize = 1;
  static void Archive(QVArchiver& a, char& v) { a.Archive("f", v); }
};
template <>
struct QVVectorElement<long> {
  static constexpr UInt32 kSize = 4;
  static void Archive(QVArchiver& a, long& v) { a.Archive("v", v); }
};

template <class T>
T* QVArchiver::Take(const Bound& b) {
  if (b.address == nullptr) return nullptr;
  if (b.type != nullptr) {
    if (*b.type == typeid(T*)) return static_cast<T*>(b.address);
    void* address = b.address;
    const int converts = Converts(*b.type, typeid(T*), address);
    if (converts > 0) return static_cast<T*>(address);
    if (converts == 0) throw malformedArchive();
  }
  if (b.raise == nullptr) throw malformedArchive();
  try {
    b.raise(b.address);
  } catch (T* typed) {
    return typed;
  } catch (...) {
  }
  throw malformedArchive();
}

template <class T>
void QVArchiver::ArchiveVector(const char* key, std::vector<T>& vector) {
  const long count = VectorStart(key, long(vector.size()), QVVectorElement<T>::kSize);
  if (fUnarchiving) {
    vector.clear();
    vector.reserve(size_t(count) + 1);
    vector.resize(size_t(count));
  }
  for (long i = 0; i < count; i++) {
    VectorElementStart();
    QVVectorElement<T>::Archive(*this, vector[size_t(i)]);
    VectorElementEnd();
  }
  VectorEnd();
}

template <class T>
void QVArchiver::ArchiveOwnedObject(const char* key, T*& object) {
  ArchiveObjectItem(key, object, true, true);
}

template <class T>
void QVArchiver::ArchiveObject(const char* key, T*& object, bool create) {
  ArchiveObjectItem(key, object, create, false);
}

template <class T>
void QVArchiver::ArchiveObjectItem(const char* key, T*& object, bool create, bool owned) {
  if (!fUnarchiving) {
    if (object == nullptr) return WriteNull(key);
    bool isNew = false;
    const UInt64 id = IdFor(object, &isNew);
    if (!isNew) return WriteReference(key, id);
    const UInt32 version = UInt32(object->GetArchiveVersionNumber());
    WriteObjectStart(key, id, object->GetFactoryName(), version);
    object->ArchiveWith(this, version);
    WriteObjectEnd();
    return;
  }
  ObjectHeader h = ReadObjectStart(key, false, create);
  if (h.kind == ObjectItem::null) {
    object = nullptr;
    return;
  }
  if (h.kind == ObjectItem::reference) {
    if (owned) throw malformedArchive();
    const Bound* b = Find(h.id);
    object = b ? Take<T>(*b) : nullptr;
    return;
  }
  Nesting nesting(this);
  if (create) {
    QVMadeObject made;
    QVFactoryLookup lookup = QVQueryFactoryLookup();
    char room[kFactoryNameRoom];
    std::string spill;
    if (lookup == nullptr || !lookup(FactoryFunctionName(h.factory, room, spill), made)) throw malformedArchive();
    T* typed = nullptr;
    if (made.object != nullptr) {
      try {
        typed = Take<T>(Bound{made.object, made.raise, made.type});
      } catch (...) {
        made.destroy(made.object);  // another class than the pointer's
        throw;
      }
    }
    object = typed;
    if (typed != nullptr) Bind(h.id, Bound{made.object, made.raise, made.type});
  } else if (object != nullptr) {
    Bind(h.id, BoundAs<T>(object));
  }
  if (object != nullptr) object->ArchiveWith(this, h.version);
  ReadObjectEnd(h);
}

template <class T>
void QVArchiver::ArchiveObject(const char* key, T& value) {
  if (!fUnarchiving) {
    bool isNew = false;
    const UInt64 id = IdFor(&value, &isNew);
    if (!isNew) return WriteReference(key, id);
    const UInt32 version = UInt32(value.GetArchiveVersionNumber());
    WriteObjectStart(key, id, value.GetFactoryName(), version);
    value.ArchiveWith(this, version);
    WriteObjectEnd();
    return;
  }
  // A null or a reference here keeps the caller's value: nothing was made.
  ObjectHeader h = ReadObjectStart(key, false, true);
  if (h.kind != ObjectItem::full) return;
  Nesting nesting(this);
  QVMadeObject made;
  QVFactoryLookup lookup = QVQueryFactoryLookup();
  char room[kFactoryNameRoom];
  std::string spill;
  if (lookup == nullptr || !lookup(FactoryFunctionName(h.factory, room, spill), made) || made.object == nullptr)
    throw malformedArchive();
  T* temporary = nullptr;
  try {
    temporary = Take<T>(Bound{made.object, made.raise, made.type});
    if (temporary == nullptr) throw malformedArchive();
    Bind(h.id, BoundAs<T>(&value));
    temporary->ArchiveWith(this, h.version);
    ReadObjectEnd(h);
  } catch (...) {
    made.destroy(made.object);
    throw;
  }
  value = *temporary;
  made.destroy(made.object);
}

template <class T>
void QVArchiver::ArchiveReference(const char* key, T*& object, T* fallback) {
  if (!fUnarchiving) {
    if (object == nullptr) return WriteNull(key);
    if (!IsWritten(object)) {
      // The binary form has already begun the item; nothing after it is valid.
      if (fBinary) PutKeyString(key);
      throw invalidExternalReference();
    }
    return WriteReference(key, IdFor(object, nullptr));
  }
  ObjectHeader h = ReadObjectStart(key, true, false);
  if (h.kind == ObjectItem::null) {
    object = nullptr;
    return;
  }
  if (const Bound* b = Find(h.id)) {
    object = Take<T>(*b);
    return;
  }
  if (fallback == nullptr) throw invalidExternalReference();
  Bind(h.id, BoundAs<T>(fallback));
  object = fallback;
}

template <class T>
void QVArchiver::ArchiveExternalReference(const char* key, T* object) {
  if (!fUnarchiving) {
    if (object == nullptr) return WriteNull(key);
    return WriteReference(key, IdFor(object, nullptr));
  }
  ObjectHeader h = ReadObjectStart(key, true, false);
  const bool storedNull = h.kind == ObjectItem::null;
  if (storedNull && object == nullptr) return;
  if (storedNull != (object == nullptr)) throw invalidExternalReference();
  Bind(h.id, BoundAs<T>(object));
}
