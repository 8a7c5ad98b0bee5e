// The kernel's object base and the containers the driver and its families
// use: reference-counted objects, strings, numbers of 8 to 64 bits, arrays,
// dictionaries keyed by string and iterators over them. Not the metaclass
// system: a class names itself (OSDeclareDefaultStructors) and
// OSDynamicCast is a C++ dynamic_cast. Reference counts may move on any
// thread; a container is not locked (its owner locks around it).
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

class OSObject {
 public:
  OSObject() = default;
  OSObject(const OSObject&) = delete;
  OSObject& operator=(const OSObject&) = delete;

  void retain() const;
  // Retains unless the object is already on its way out (count 0).
  bool tryRetain() const;
  // The last release calls free().
  void release() const;
  int getRetainCount() const;
  virtual bool isEqualTo(const OSObject* other) const { return this == other; }
  virtual const char* getClassName() const { return "OSObject"; }

 protected:
  virtual ~OSObject() = default;
  // Overrides release what they hold, then call their base's free().
  virtual void free();

 private:
  mutable std::atomic<int> fRetainCount{1};
};

// Inside a class body: the class's name, which matching and user space see.
#define OSDeclareDefaultStructors(className) \
 public:                                     \
  const char* getClassName() const override { return #className; } \
                                             \
 private:

template <class T>
T* OSDynamicCastImpl(const OSObject* object) {
  return const_cast<T*>(dynamic_cast<const T*>(object));
}
#define OSDynamicCast(type, object) OSDynamicCastImpl<type>(object)

class OSString : public OSObject {
  OSDeclareDefaultStructors(OSString)
 public:
  static OSString* withCString(const char* text);
  const char* getCStringNoCopy() const { return fText.c_str(); }
  unsigned getLength() const { return unsigned(fText.size()); }
  bool isEqualTo(const char* text) const { return text != nullptr && fText == text; }
  bool isEqualTo(const OSObject* other) const override;

 private:
  explicit OSString(std::string text) : fText(std::move(text)) {}
  const std::string fText;
};

class OSNumber : public OSObject {
  OSDeclareDefaultStructors(OSNumber)
 public:
  // The value is kept in numberOfBits bits (8 to 64).
  static OSNumber* withNumber(unsigned long long value, unsigned numberOfBits);
  unsigned long long unsigned64BitValue() const { return fValue; }
  unsigned int unsigned32BitValue() const { return unsigned(fValue); }
  unsigned numberOfBits() const { return fBits; }
  bool isEqualTo(const OSObject* other) const override;

 private:
  OSNumber(unsigned long long value, unsigned bits) : fValue(value), fBits(bits) {}
  const unsigned long long fValue;
  const unsigned fBits;
};

class OSIterator : public OSObject {
 public:
  // The next object (not retained for the caller), or null at the end.
  virtual OSObject* getNextObject() = 0;
  virtual void reset() = 0;
};

class OSCollection : public OSObject {
 public:
  virtual unsigned getCount() const = 0;
  // What iterating yields: the objects of an array, the keys (OSString) of
  // a dictionary.
  virtual std::vector<const OSObject*> IterationObjects() const = 0;
};

class OSArray : public OSCollection {
  OSDeclareDefaultStructors(OSArray)
 public:
  static OSArray* withCapacity(unsigned capacity);
  // Appends (retained); false for null.
  bool setObject(const OSObject* object);
  OSObject* getObject(unsigned index) const;
  void removeObject(unsigned index);
  unsigned getCount() const override { return unsigned(fObjects.size()); }
  std::vector<const OSObject*> IterationObjects() const override;

 protected:
  void free() override;

 private:
  OSArray() = default;
  std::vector<const OSObject*> fObjects;
};

class OSDictionary : public OSCollection {
  OSDeclareDefaultStructors(OSDictionary)
 public:
  static OSDictionary* withCapacity(unsigned capacity);
  // Keeps (retains) the object under key, in place of an earlier one.
  bool setObject(const char* key, const OSObject* object);
  bool setObject(const OSString* key, const OSObject* object);
  OSObject* getObject(const char* key) const;
  OSObject* getObject(const OSString* key) const;
  void removeObject(const char* key);
  unsigned getCount() const override { return unsigned(fEntries.size()); }
  std::vector<const OSObject*> IterationObjects() const override;

 protected:
  void free() override;

 private:
  OSDictionary() = default;
  std::vector<std::pair<const OSString*, const OSObject*>> fEntries;  // in insertion order
};

// Iterates a snapshot of a collection (its objects retained until freed).
class OSCollectionIterator : public OSIterator {
  OSDeclareDefaultStructors(OSCollectionIterator)
 public:
  static OSCollectionIterator* withCollection(const OSCollection* collection);
  // Iterates the given objects (retained).
  static OSCollectionIterator* withObjects(std::vector<const OSObject*> objects);
  OSObject* getNextObject() override;
  void reset() override { fNext = 0; }

 protected:
  void free() override;

 private:
  OSCollectionIterator() = default;
  std::vector<const OSObject*> fObjects;
  size_t fNext = 0;
};
