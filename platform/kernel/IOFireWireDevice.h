// The FireWire family's nubs: a device per node on the bus (IOFireWireDevice,
// a client of the controller) and a unit per unit directory of its
// configuration ROM (IOFireWireUnit, a client of its device), each with the
// family's properties ("GUID", "Vendor_ID", "Unit_Spec_ID",
// "Unit_SW_Version") and the commands that reach the node; and the user
// client through which a user-space device interface opens a device (one
// plain open at a time, others by the opener's handle in the controller's
// user-object exporter). Any thread.
#pragma once

#include "platform/kernel/IOFWCommand.h"
#include "platform/kernel/IOService.h"

class IOFireWireController;

class IOFireWireNub : public IOService {
 public:
  // The node's 64-bit GUID.
  UInt64 getUniqueID() const { return fGuid; }
  IOFireWireController* getController() const { return fController; }
  UInt32 getGeneration() const;
  IOWorkLoop* getWorkLoop() const override;
  // Commands on the node (the caller releases them); null when the
  // arguments do not make one.
  IOFWReadQuadCommand* createReadQuadCommand(FWAddress address, UInt32* quads, int numQuads,
                                             FWDeviceCallback completion = nullptr, void* refcon = nullptr,
                                             bool failOnReset = false);
  IOFWWriteCommand* createWriteCommand(FWAddress address, const void* bytes, IOByteCount length,
                                       FWDeviceCallback completion = nullptr, void* refcon = nullptr,
                                       bool failOnReset = false);

 protected:
  friend class IOFireWireController;
  void free() override;
  UInt64 fGuid = 0;
  IOFireWireController* fController = nullptr;  // retained
};

class IOFireWireDevice : public IOFireWireNub {
  OSDeclareDefaultStructors(IOFireWireDevice)
};

class IOFireWireUnit : public IOFireWireNub {
  OSDeclareDefaultStructors(IOFireWireUnit)
};

// A user-space device interface's client of a device. Its handle in the
// exporter is what another client opens the device with.
class IOFireWireUserClient : public IOService {
  OSDeclareDefaultStructors(IOFireWireUserClient)
 public:
  // Attaches a new user client to the device and exports it; null when the
  // device is gone.
  static IOFireWireUserClient* withDevice(IOFireWireDevice* device);
  UInt32 getHandle() const { return fHandle; }
  // kIOReturnExclusiveAccess while another client has the device open.
  IOReturn userOpen();
  // Shares the device with the client whose handle is session, which must
  // have it open; kIOReturnExclusiveAccess otherwise.
  IOReturn userOpenWithSessionRef(UInt32 session);
  void userClose();
  // The handle the device is open under for this client; 0 when closed.
  UInt32 getSessionRef() const;
  // User space let go: closed, no longer exported, terminated.
  void userRelease();
  void stop(IOService* provider) override;

 protected:
  void free() override;

 private:
  UInt32 fHandle = 0;
  // Retained: user space calls on its own threads, also once the device
  // has gone.
  IOFireWireDevice* fDevice = nullptr;
  IOFireWireController* fController = nullptr;  // retained: its exporter holds the handle
  UInt32 fSession = 0;  // under the registry lock
  bool fOpened = false;  // holds the device open itself
};
