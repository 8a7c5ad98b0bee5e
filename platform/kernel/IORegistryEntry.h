// The kernel's registry of entries in the service plane: each entry has a
// name, properties (strings, numbers of 8 to 64 bits, any object), a
// parent and children, and an ID by which user space names it. One lock
// guards the whole registry; nothing is called out while it is held.
// Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/IOTypes.h"
#include "platform/kernel/OSObject.h"

class IORegistryEntry : public OSObject {
  OSDeclareDefaultStructors(IORegistryEntry)
 public:
  IORegistryEntry();
  // Takes the dictionary's properties (copied); false when already set up.
  virtual bool init(OSDictionary* dictionary = nullptr);

  // Set once, before the entry is attached.
  void setName(const char* name);
  std::string getName() const;

  bool setProperty(const char* key, const OSObject* object);
  bool setProperty(const char* key, const char* string);
  bool setProperty(const char* key, unsigned long long number, unsigned numberOfBits);
  void removeProperty(const char* key);
  // The property, retained for the caller, or null.
  OSObject* copyProperty(const char* key) const;
  // How user space changes an entry: kIOReturnUnsupported unless a class
  // takes it.
  virtual IOReturn setProperties(OSObject* properties);

  uint64_t getRegistryEntryID() const { return fID; }
  // The entry of an ID, retained for the caller, or null.
  static IORegistryEntry* fromRegistryEntryID(uint64_t id);
  static IORegistryEntry* getRegistryRoot();

  // The service plane. The parent holds its children.
  IORegistryEntry* copyParentEntry() const;
  OSIterator* getChildIterator() const;
  bool attachToParent(IORegistryEntry* parent);
  void detachFromParent(IORegistryEntry* parent);

 protected:
  void free() override;

 private:
  const uint64_t fID;
  std::string fName;
  OSDictionary* fProperties = nullptr;
  IORegistryEntry* fParent = nullptr;
  std::vector<IORegistryEntry*> fChildren;
  bool fInitialised = false;
};

namespace vxo::kernel::detail {
std::recursive_mutex& RegistryLock();
// What user space is told (IOKitServer.cpp); called with no lock held.
void ServicePublished(uint64_t entryID);
void ServiceTerminated(uint64_t entryID);
void ServiceMessage(uint64_t entryID, UInt32 messageType);
}  // namespace vxo::kernel::detail
