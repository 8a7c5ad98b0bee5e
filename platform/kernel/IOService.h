// Services: registry entries with a provider (their parent) and clients
// (their children), started and stopped as drivers, opened exclusively by
// one client at a time, with messages to their clients and to handlers
// registered for their general interest. Registering a service matches it
// against the driver personalities of the catalogue (each match is made,
// attached and started), then tells user space. Terminating a service
// terminates its clients first, tells its interested parties and user
// space, stops it and detaches it. Any thread; handlers and drivers are
// called with no registry lock held.
#pragma once

#include <vector>

#include "platform/kernel/IORegistryEntry.h"

class IOService;
class IOWorkLoop;

typedef IOReturn (*IOServiceInterestHandler)(void* target, void* refCon, UInt32 messageType, IOService* provider,
                                             void* messageArgument, vm_size_t argSize);
extern const char* const gIOGeneralInterest;

// A registered handler; remove() ends it (waiting for a call in progress on
// another thread) and releases it.
class IONotifier : public OSObject {
 public:
  virtual void remove() = 0;
};

class IOService : public IORegistryEntry {
  OSDeclareDefaultStructors(IOService)
 public:
  virtual bool start(IOService* provider);
  virtual void stop(IOService* provider);
  virtual bool attach(IOService* provider);
  virtual void detach(IOService* provider);
  IOService* getProvider() const;  // not retained
  IOService* getClient() const;    // the first; not retained
  OSIterator* getClientIterator() const;

  virtual void registerService(IOOptionBits options = 0);
  // False when it was terminated already.
  virtual bool terminate(IOOptionBits options = 0);
  bool isInactive() const;

  // Every attempt first sends kIOMessageServiceIsAttemptingOpen.
  virtual bool open(IOService* forClient, IOOptionBits options = 0, void* arg = nullptr);
  virtual void close(IOService* forClient, IOOptionBits options = 0);
  // forClient null: open by anyone.
  virtual bool isOpen(const IOService* forClient = nullptr) const;

  virtual IOReturn message(UInt32 type, IOService* provider, void* argument = nullptr);
  // To every client's message() and every general-interest handler.
  IOReturn messageClients(UInt32 type, void* argument = nullptr, vm_size_t argSize = 0);
  // Only gIOGeneralInterest; null for another type or a null handler.
  IONotifier* registerInterest(const char* typeOfInterest, IOServiceInterestHandler handler, void* target,
                               void* ref = nullptr);

  // The provider's by default.
  virtual IOWorkLoop* getWorkLoop() const;

 protected:
  virtual bool handleOpen(IOService* forClient, IOOptionBits options, void* arg);
  virtual void handleClose(IOService* forClient, IOOptionBits options);
  virtual bool handleIsOpen(const IOService* forClient) const;
  void free() override;

 private:
  friend class IOCatalogue;
  void DeliverInterest(UInt32 type, void* argument, vm_size_t argSize);
  bool fRegistered = false;
  bool fInactive = false;
  IOService* fOpener = nullptr;  // not retained
  std::vector<IONotifier*> fInterests;
};

typedef IOService* (*IOServiceFactory)();

// The driver personalities the kernel matches new services against.
class IOCatalogue {
 public:
  // A personality names its class ("IOClass") and its provider's class
  // ("IOProviderClass"); every other key must be equal on the provider.
  // Registered services that match now get an instance at once.
  static bool addDriver(OSDictionary* personality, IOServiceFactory factory);
  // Removes the class's personalities and terminates its instances.
  static void removeDrivers(const char* ioClass);
};
