// Asynchronous FireWire commands of a nub (device or unit): quadlet reads
// and block writes at a node-relative 48-bit address, retargetable with
// reinit, run by submit. submit completes the transaction before it
// returns and calls the completion, when there is one, with its status.
// Buffers hold the bytes as they travel (quadlets big-endian); callers
// swap. A command is used by one thread at a time.
#pragma once

#include "platform/kernel/IOTypes.h"
#include "platform/kernel/OSObject.h"

class IOFireWireNub;
class IOFWCommand;

struct FWAddress {
  UInt16 nodeID = 0;  // ignored: a nub's command addresses its own node
  UInt16 addressHi = 0;
  UInt32 addressLo = 0;
  FWAddress() = default;
  FWAddress(UInt16 hi, UInt32 lo) : addressHi(hi), addressLo(lo) {}
};

typedef void (*FWDeviceCallback)(void* refcon, IOReturn status, IOFireWireNub* device, IOFWCommand* fwCmd);

class IOFWCommand : public OSObject {
 public:
  virtual IOReturn submit(bool queue = false) = 0;
  IOReturn getStatus() const { return fStatus; }

 protected:
  IOReturn fStatus = kIOReturnNotReady;
};

class IOFWAsyncCommand : public IOFWCommand {
 public:
  void setTarget(const FWAddress& address) { fAddress = address; }
  // With failOnReset the command fails once the bus generation has moved
  // past the one it was set up in.
  void setGeneration(UInt32 generation) { fGeneration = generation; }

 protected:
  bool Setup(IOFireWireNub* nub, const FWAddress& address, FWDeviceCallback completion, void* refcon,
             bool failOnReset);
  IOReturn Finish(IOReturn status);
  void free() override;
  IOFireWireNub* fNub = nullptr;  // retained
  FWAddress fAddress;
  FWDeviceCallback fCompletion = nullptr;
  void* fRefCon = nullptr;
  bool fFailOnReset = false;
  UInt32 fGeneration = 0;
};

class IOFWReadQuadCommand : public IOFWAsyncCommand {
  OSDeclareDefaultStructors(IOFWReadQuadCommand)
 public:
  bool initAll(IOFireWireNub* nub, FWAddress address, UInt32* quads, int numQuads, FWDeviceCallback completion,
               void* refcon, bool failOnReset);
  IOReturn reinit(FWAddress address, UInt32* quads, int numQuads, FWDeviceCallback completion = nullptr,
                  void* refcon = nullptr, bool failOnReset = false);
  IOReturn submit(bool queue = false) override;

 private:
  UInt32* fQuads = nullptr;
  int fNumQuads = 0;
};

class IOFWWriteCommand : public IOFWAsyncCommand {
  OSDeclareDefaultStructors(IOFWWriteCommand)
 public:
  bool initAll(IOFireWireNub* nub, FWAddress address, const void* bytes, IOByteCount length,
               FWDeviceCallback completion, void* refcon, bool failOnReset);
  IOReturn reinit(FWAddress address, const void* bytes, IOByteCount length, FWDeviceCallback completion = nullptr,
                  void* refcon = nullptr, bool failOnReset = false);
  IOReturn submit(bool queue = false) override;

 private:
  const void* fBytes = nullptr;
  IOByteCount fLength = 0;
};
