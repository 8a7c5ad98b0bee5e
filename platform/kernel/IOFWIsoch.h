// The FireWire family's isochronous side: DCL programs (receive and send
// packets into slots, time stamps, update lists, jumps, tag and sync),
// local ports that run them on the controller, remote ports (the base a
// driver derives its peer's end from), channels that allocate bandwidth
// and a channel number agreeable to every port and then start their ports,
// and the bus cycle time. A running program takes one packet a cycle: a
// listening port stores each packet it hears (header quadlet then data,
// cut at the command's size) into the next receive command's buffer, a
// talking port sends the next send command's buffer each cycle; the
// non-transfer commands after a transfer run right after it. Programs
// start at the first cycle whose time, masked, equals the start state (or
// the first after it, for a port started late).
// Any thread; programs run on the bus's cycle runner.
#pragma once

#include <cstdint>

#include "platform/kernel/IOService.h"

class IOFireWireController;
class IOFireWireNub;

// Bus speeds.
typedef UInt32 IOFWSpeed;
constexpr IOFWSpeed kFWSpeed100MBit = 0, kFWSpeed200MBit = 1, kFWSpeed400MBit = 2;

// The DCL commands this family runs.
enum : UInt32 {
  kDCLLabelOp = 1,
  kDCLSendPacketStartOp = 2,
  kDCLReceivePacketStartOp = 5,
  kDCLSetTagSyncBitsOp = 12,
  kDCLJumpOp = 13,
  kDCLTimeStampOp = 15,
  kDCLUpdateDCLListOp = 16,
};

struct DCLCommand {
  DCLCommand* pNextDCLCommand = nullptr;
  UInt32 compilerData = 0;
  UInt32 opcode = 0;
};
struct DCLLabel : DCLCommand {};
struct DCLTransferPacket : DCLCommand {
  void* buffer = nullptr;
  UInt32 size = 0;  // bytes (a receive stores at most this much)
};
struct DCLTimeStamp : DCLCommand {
  UInt32 timeStamp = 0;          // the cycle time when it ran
  UInt32* stampTarget = nullptr; // where an update list makes it visible
};
struct DCLUpdateDCLList : DCLCommand {
  DCLCommand** dclCommandList = nullptr;
  UInt32 numDCLCommands = 0;
};
struct DCLJump : DCLCommand {
  DCLLabel* pJumpDCLLabel = nullptr;
};
struct DCLSetTagSyncBits : DCLCommand {
  UInt16 tagBits = 0, syncBits = 0;
};

class IOFWLocalIsochPort;
namespace vxo::kernel {
// A mask of 0 starts at once; otherwise at the first cycle whose cycle
// time & startMask equals startState & startMask (the start event is the
// cycle-time match either way).
IOFWLocalIsochPort* CreateLocalIsochPort(IOFireWireController* control, bool talking, DCLCommand* program,
                                         UInt32 startEvent, UInt32 startState, UInt32 startMask);
}  // namespace vxo::kernel

// One end of a channel.
class IOFWIsochPort : public OSObject {
  OSDeclareDefaultStructors(IOFWIsochPort)
 public:
  // The speed and the channels (bit c = channel c) the port can take.
  virtual IOReturn getSupported(IOFWSpeed& maxSpeed, UInt64& chanSupported) = 0;
  virtual IOReturn allocatePort(IOFWSpeed speed, UInt32 chan) = 0;
  virtual IOReturn releasePort() = 0;
  virtual IOReturn start() = 0;
  virtual IOReturn stop() = 0;
};

// A port of this machine running a DCL program.
class IOFWLocalIsochPort : public IOFWIsochPort {
  OSDeclareDefaultStructors(IOFWLocalIsochPort)
 public:
  IOReturn getSupported(IOFWSpeed& maxSpeed, UInt64& chanSupported) override;
  IOReturn allocatePort(IOFWSpeed speed, UInt32 chan) override;
  IOReturn releasePort() override;
  IOReturn start() override;
  IOReturn stop() override;
  // Packets the program stored or sent, and those it had no buffer for.
  UInt64 PacketsMoved() const;

 protected:
  void free() override;

 private:
  friend IOFWLocalIsochPort* vxo::kernel::CreateLocalIsochPort(IOFireWireController*, bool, DCLCommand*, UInt32,
                                                             UInt32, UInt32);
  struct Runner;
  Runner* fRunner = nullptr;
};

class IOFWIsochChannel : public OSObject {
  OSDeclareDefaultStructors(IOFWIsochChannel)
 public:
  // doIRM: allocate bandwidth and a channel number at the bus's manager.
  bool init(IOFireWireController* control, bool doIRM, UInt32 packetSize, IOFWSpeed prefSpeed);
  IOReturn setTalker(IOFWIsochPort* talker);
  IOReturn addListener(IOFWIsochPort* listener);
  // Finds a channel every port supports (the lowest), reserves it with the
  // packet size's bandwidth and gives it to each port (allocatePort).
  IOReturn allocateChannel();
  IOReturn releaseChannel();
  // Starts the listeners, then the talker; stop in the other order.
  IOReturn start();
  IOReturn stop();
  UInt32 getChannel() const { return fChannel; }

 protected:
  void free() override;

 private:
  IOFireWireController* fControl = nullptr;
  bool fDoIRM = true;
  UInt32 fPacketSize = 0;
  IOFWSpeed fSpeed = kFWSpeed400MBit;
  IOFWIsochPort* fTalker = nullptr;        // retained
  IOFWIsochPort* fListeners[8] = {};       // retained
  UInt32 fListenerCount = 0;
  UInt32 fChannel = 64;                    // 64: none
  bool fAllocated = false;
};

