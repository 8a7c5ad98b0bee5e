/*
 * Runs DCL command programs as ends of an isochronous stream and ties such ends to one channel.
 * The bus calls back into a port's runner, which walks the program to its next transfer command,
 * copies the data, then runs the commands that follow it. A channel asks its ports which channels
 * they take, settles on one, hands it to each port and then starts them, so allocateChannel()
 * comes before start(). A port and its bus callbacks share one Runner, which must leave the bus
 * before it is deleted.
 */
#include "platform/kernel/IOFWIsoch.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/kernel/IOFireWireController.h"
#include "sim/bus/Bus.h"

// --- Local ports -------------------------------------------------------

struct IOFWLocalIsochPort::Runner {
  std::shared_ptr<vxo::sim::Bus> bus;
  bool talking = false;
  // Borrowed: the runner never deletes the commands, so they must outlive the running port.
  DCLCommand* program = nullptr;
  UInt32 startEvent = 0, startState = 0, startMask = 0;
  UInt32 channel = 64;
  vxo::sim::IsochEndpointID endpoint = 0;
  // The cycle runner's own.
  DCLCommand* pc = nullptr;
  bool started = false;
  UInt16 tag = 0, sync = 0;
  std::atomic<bool> running{false};
  std::atomic<UInt64> moved{0};

  // Runs the commands up to the next transfer command (none: null).
  DCLTransferPacket* NextTransfer(UInt32 cycleTime) {
    // The limit of 100000 commands ends the walk when jumps form a loop with no transfer in it,
    // which would otherwise hold up the cycle runner forever.
    for (int guard = 0; guard < 100000 && pc != nullptr; guard++) {
      DCLCommand* c = pc;
      switch (c->opcode) {
        case kDCLReceivePacketStartOp:
        case kDCLSendPacketStartOp:
          // pc stays on the transfer command, so a repeated call returns the same one; Talk() and
          // Listen() step past it themselves.
          return static_cast<DCLTransferPacket*>(c);
        case kDCLTimeStampOp:
          static_cast<DCLTimeStamp*>(c)->timeStamp = cycleTime;
          break;
        case kDCLUpdateDCLListOp: {
          auto* u = static_cast<DCLUpdateDCLList*>(c);
          // Copies out the time each listed stamp command last recorded; other commands in the
          // list, null entries and stamps with no target are passed over.
          for (UInt32 i = 0; u->dclCommandList != nullptr && i < u->numDCLCommands; i++) {
            DCLCommand* named = u->dclCommandList[i];
            if (named != nullptr && named->opcode == kDCLTimeStampOp) {
              auto* t = static_cast<DCLTimeStamp*>(named);
              if (t->stampTarget != nullptr) *t->stampTarget = t->timeStamp;
            }
          }
          break;
        }
        case kDCLSetTagSyncBitsOp: {
          auto* t = static_cast<DCLSetTagSyncBits*>(c);
          tag = t->tagBits;
          sync = t->syncBits;
          break;
        }
        case kDCLJumpOp:
          pc = static_cast<DCLJump*>(c)->pJumpDCLLabel;
          continue;
        default:
          break;
      }
      pc = c->pNextDCLCommand;
    }
    return nullptr;
  }

  bool Due(UInt32 cycleTime) {
    if (!running.load()) return false;
    if (!started) {
      // At the start cycle, or the first one after it when the port was
      // started late (within 64 s, half the cycle clock's range).
      if (startMask != 0) {
        const UInt32 now = cycleTime & startMask, at = startState & startMask;
        // Seconds are the top 7 bits and wrap at 128, so the difference is taken modulo 128. With
        // a start at second 127 and now at second 1 it is 2, under 64, so the start has passed; at
        // second 126 it is 127, so the port still waits. Within the same second the 13-bit cycle
        // counts decide.
        const UInt32 seconds = ((now >> 25) - (at >> 25)) & 0x7F;
        const bool after = now == at || (seconds < 64 && ((now >> 25) != (at >> 25) || ((now >> 12) & 0x1FFF) >= ((at >> 12) & 0x1FFF)));
        if (!after) return false;
      }
      started = true;
      pc = program;
    }
    return true;
  }

  UInt32 Talk(UInt32 cycleTime, vxo::sim::IsochPacketOut& out) {
    if (!Due(cycleTime)) return 0;
    DCLTransferPacket* send = NextTransfer(cycleTime);
    if (send == nullptr) return 0;
    pc = send->pNextDCLCommand;
    // Cut to whole quadlets after limiting to the room in out: a size of 10 sends 8 bytes.
    const UInt32 length = std::min<UInt32>(send->size, out.capacity) & ~3u;
    if (send->buffer != nullptr) std::memcpy(out.data, send->buffer, length);
    out.tag = tag;
    out.sy = sync;
    moved++;
    NextTransfer(cycleTime);  // the stamps and lists that follow the packet
    return length;
  }

  void Listen(UInt32 cycleTime, UInt32 header, const UInt8* payload, UInt32 length) {
    if (!Due(cycleTime)) return;
    DCLTransferPacket* receive = NextTransfer(cycleTime);
    if (receive == nullptr) return;
    pc = receive->pNextDCLCommand;
    // The header takes the first 4 bytes, most significant byte first, so a command of size 12
    // keeps at most 8 bytes of payload. With no buffer, or a size under 4, nothing is stored, yet
    // the command is used up and the packet counted.
    if (receive->buffer != nullptr && receive->size >= 4) {
      auto* b = static_cast<UInt8*>(receive->buffer);
      b[0] = UInt8(header >> 24);
      b[1] = UInt8(header >> 16);
      b[2] = UInt8(header >> 8);
      b[3] = UInt8(header);
      std::memcpy(b + 4, payload, std::min<UInt32>(length, receive->size - 4));
    }
    moved++;
    // Run now rather than at the next packet, so a stamp after the receive records the cycle time
    // of the packet just handled.
    NextTransfer(cycleTime);
  }
};

IOReturn IOFWLocalIsochPort::getSupported(IOFWSpeed& maxSpeed, UInt64& chanSupported) {
  maxSpeed = kFWSpeed400MBit;
  chanSupported = ~UInt64(0);
  return kIOReturnSuccess;
}

IOReturn IOFWLocalIsochPort::allocatePort(IOFWSpeed, UInt32 chan) {
  if (fRunner == nullptr || chan >= vxo::sim::kIsochChannelCount) return kIOReturnBadArgument;
  fRunner->channel = chan;
  return kIOReturnSuccess;
}

IOReturn IOFWLocalIsochPort::releasePort() {
  stop();
  return kIOReturnSuccess;
}

IOReturn IOFWLocalIsochPort::start() {
  Runner* r = fRunner;
  if (r == nullptr || !r->bus || r->channel >= vxo::sim::kIsochChannelCount) return kIOReturnNotReady;
  if (r->endpoint != 0) return kIOReturnSuccess;
  r->started = false;
  // Set before registering, because Due() turns away any callback that comes while this is false.
  r->running = true;
  vxo::sim::IsochBus& isoch = r->bus->Isoch();
  if (r->talking) {
    // The callback holds a bare pointer to the runner, so the endpoint has to be removed before
    // the runner is deleted.
    const int32_t status = isoch.SetTalker(
        r->channel, [r](uint32_t t, vxo::sim::IsochPacketOut& out) { return r->Talk(t, out); }, &r->endpoint);
    if (status != 0) {
      r->running = false;
      return IOReturn(status);
    }
  } else {
    r->endpoint = isoch.AddListener(r->channel, [r](uint32_t t, uint32_t h, const uint8_t* p, uint32_t n) {
      r->Listen(t, h, p, n);
    });
  }
  return kIOReturnSuccess;
}

IOReturn IOFWLocalIsochPort::stop() {
  Runner* r = fRunner;
  if (r == nullptr || r->endpoint == 0) return kIOReturnSuccess;
  r->running = false;
  r->bus->Isoch().RemoveEndpoint(r->endpoint);
  r->endpoint = 0;
  return kIOReturnSuccess;
}

UInt64 IOFWLocalIsochPort::PacketsMoved() const { return fRunner != nullptr ? fRunner->moved.load() : 0; }

void IOFWLocalIsochPort::free() {
  stop();
  delete fRunner;
  fRunner = nullptr;
  IOFWIsochPort::free();
}

IOFWLocalIsochPort* vxo::kernel::CreateLocalIsochPort(IOFireWireController* control, bool talking,
                                                      DCLCommand* program, UInt32 startEvent, UInt32 startState,
                                                      UInt32 startMask) {
  if (control == nullptr || program == nullptr || !control->Bus()) return nullptr;
  auto* port = new IOFWLocalIsochPort;
  port->fRunner = new IOFWLocalIsochPort::Runner;
  port->fRunner->bus = control->Bus();
  port->fRunner->talking = talking;
  port->fRunner->program = program;
  port->fRunner->startEvent = startEvent;
  port->fRunner->startState = startState;
  port->fRunner->startMask = startMask;
  return port;
}

// --- Channels ----------------------------------------------------------

bool IOFWIsochChannel::init(IOFireWireController* control, bool doIRM, UInt32 packetSize, IOFWSpeed prefSpeed) {
  if (control == nullptr) return false;
  fControl = control;
  fControl->retain();
  fDoIRM = doIRM;
  fPacketSize = packetSize;
  fSpeed = prefSpeed;
  return true;
}

IOReturn IOFWIsochChannel::setTalker(IOFWIsochPort* talker) {
  if (talker == nullptr) return kIOReturnBadArgument;
  // Retain before release: setting the same port again could otherwise free it in between.
  talker->retain();
  if (fTalker != nullptr) fTalker->release();
  fTalker = talker;
  return kIOReturnSuccess;
}

IOReturn IOFWIsochChannel::addListener(IOFWIsochPort* listener) {
  if (listener == nullptr) return kIOReturnBadArgument;
  if (fListenerCount == sizeof fListeners / sizeof fListeners[0]) return kIOReturnNoResources;
  listener->retain();
  fListeners[fListenerCount++] = listener;
  return kIOReturnSuccess;
}

IOReturn IOFWIsochChannel::allocateChannel() {
  if (fAllocated) return kIOReturnSuccess;
  UInt64 allowed = ~UInt64(0);
  IOFWSpeed speed = fSpeed;
  // Lowers speed to the slowest port's and keeps only the channels all ports share. Masks of
  // binary 1110 and 0110 leave 0110, so without the bus's manager the lowest shared channel, 1, is
  // taken.
  auto narrow = [&](IOFWIsochPort* port) {
    if (port == nullptr) return kIOReturnSuccess;
    IOFWSpeed s = speed;
    UInt64 mask = 0;
    const IOReturn status = port->getSupported(s, mask);
    if (status != kIOReturnSuccess) return status;
    if (s < speed) speed = s;
    allowed &= mask;
    return kIOReturnSuccess;
  };
  IOReturn status = narrow(fTalker);
  for (UInt32 i = 0; status == kIOReturnSuccess && i < fListenerCount; i++) status = narrow(fListeners[i]);
  if (status != kIOReturnSuccess) return status;
  if (allowed == 0) return kIOReturnNoResources;
  UInt32 channel = vxo::sim::kIsochAnyChannel;
  if (fDoIRM) {
    const int32_t result = fControl->Bus()->Isoch().AllocateChannel(&channel, allowed, fPacketSize);
    if (result != 0) return IOReturn(result);
  } else {
    for (channel = 0; channel < 64 && (allowed >> channel & 1) == 0; channel++) {
    }
  }
  fChannel = channel;
  // Set before the ports are asked, since releaseChannel() does nothing without it and must undo
  // the reservation when a port refuses.
  fAllocated = true;
  status = fTalker != nullptr ? fTalker->allocatePort(speed, channel) : kIOReturnSuccess;
  for (UInt32 i = 0; status == kIOReturnSuccess && i < fListenerCount; i++) {
    status = fListeners[i]->allocatePort(speed, channel);
  }
  if (status != kIOReturnSuccess) releaseChannel();
  return status;
}

IOReturn IOFWIsochChannel::releaseChannel() {
  if (!fAllocated) return kIOReturnSuccess;
  // Ports let go before the number goes back to the bus; a local port stops here, so it no longer
  // talks on a channel that could be given to another.
  if (fTalker != nullptr) fTalker->releasePort();
  for (UInt32 i = 0; i < fListenerCount; i++) fListeners[i]->releasePort();
  if (fDoIRM && fControl->Bus()) fControl->Bus()->Isoch().ReleaseChannel(fChannel);
  fAllocated = false;
  fChannel = 64;
  return kIOReturnSuccess;
}

IOReturn IOFWIsochChannel::start() {
  for (UInt32 i = 0; i < fListenerCount; i++) {
    // Listeners run before the talker so that they don't miss its first packets. On an error those
    // already started stay running until stop(), which goes to each port.
    const IOReturn status = fListeners[i]->start();
    if (status != kIOReturnSuccess) return status;
  }
  return fTalker != nullptr ? fTalker->start() : kIOReturnSuccess;
}

IOReturn IOFWIsochChannel::stop() {
  if (fTalker != nullptr) fTalker->stop();
  for (UInt32 i = 0; i < fListenerCount; i++) fListeners[i]->stop();
  return kIOReturnSuccess;
}

void IOFWIsochChannel::free() {
  // Both calls still use the ports and the controller, so they come before the references are
  // dropped.
  stop();
  releaseChannel();
  if (fTalker != nullptr) fTalker->release();
  for (UInt32 i = 0; i < fListenerCount; i++) fListeners[i]->release();
  fTalker = nullptr;
  fListenerCount = 0;
  if (fControl != nullptr) fControl->release();
  fControl = nullptr;
  OSObject::free();
}
