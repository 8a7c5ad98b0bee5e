/*
 * Runs FireWire quadlet reads and block writes on a simulated bus. initAll and reinit store the
 * target and the caller's buffer through Setup, submit does the transaction on the calling thread,
 * and Finish records the status and calls the completion before submit returns. The buffer is not
 * copied at setup, so it must stay valid until submit is done. A command can be submitted again,
 * with or without a reinit in between.
 */
#include "platform/kernel/IOFWCommand.h"

#include "platform/core/ByteOrder.h"
#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOFireWireDevice.h"
#include "sim/bus/Bus.h"

bool IOFWAsyncCommand::Setup(IOFireWireNub* nub, const FWAddress& address, FWDeviceCallback completion,
                             void* refcon, bool failOnReset) {
  if (nub == nullptr) return false;
  // reinit passes the command's own nub, which keeps its one reference. A different nub is
  // retained before the old one is released.
  if (fNub != nub) {
    nub->retain();
    if (fNub != nullptr) fNub->release();
    fNub = nub;
  }
  fAddress = address;
  fCompletion = completion;
  fRefCon = refcon;
  fFailOnReset = failOnReset;
  // Taken anew at each setup, so a reinit after a bus reset makes a failOnReset command usable
  // again.
  fGeneration = nub->getGeneration();
  return true;
}

IOReturn IOFWAsyncCommand::Finish(IOReturn status) {
  fStatus = status;
  // The status is stored first, so getStatus already answers it inside the completion. No member
  // is touched after the call, so the completion may set the command up anew.
  if (fCompletion != nullptr) fCompletion(fRefCon, status, fNub, this);
  return status;
}

void IOFWAsyncCommand::free() {
  if (fNub != nullptr) fNub->release();
  fNub = nullptr;
  IOFWCommand::free();
}

bool IOFWReadQuadCommand::initAll(IOFireWireNub* nub, FWAddress address, UInt32* quads, int numQuads,
                                  FWDeviceCallback completion, void* refcon, bool failOnReset) {
  // The buffer and count are checked before Setup runs, so a bad one leaves the earlier target and
  // completion as they were.
  if (quads == nullptr || numQuads <= 0 || !Setup(nub, address, completion, refcon, failOnReset)) return false;
  fQuads = quads;
  fNumQuads = numQuads;
  return true;
}

IOReturn IOFWReadQuadCommand::reinit(FWAddress address, UInt32* quads, int numQuads, FWDeviceCallback completion,
                                     void* refcon, bool failOnReset) {
  // The nub is the one from the last successful setup; without one, Setup fails and the answer is
  // kIOReturnBadArgument.
  return initAll(fNub, address, quads, numQuads, completion, refcon, failOnReset) ? kIOReturnSuccess
                                                                                  : kIOReturnBadArgument;
}

IOReturn IOFWReadQuadCommand::submit(bool) {
  if (fNub == nullptr || fQuads == nullptr) return Finish(kIOReturnNotReady);
  std::shared_ptr<vxo::sim::Bus> bus = fNub->getController()->Bus();
  if (!bus) return Finish(kIOReturnNoDevice);
  // Without failOnReset the generation noted at setup is not used, so a reset since then does not
  // fail the command.
  const uint32_t generation = fFailOnReset ? fGeneration : vxo::sim::kCurrentGeneration;
  const vxo::sim::BusAddress at{fAddress.addressHi, fAddress.addressLo};
  if (fNumQuads == 1) {
    // One quadlet goes as a quadlet read.
    uint32_t value = 0;
    const IOReturn result = bus->ReadQuadlet(fNub->getUniqueID(), at, &value, generation);
    // The single value arrives as a number and is stored big-endian, as the buffer's bytes travel:
    // 0x12345678 becomes 12 34 56 78. A failed read stores 0.
    vxo::StoreBE32(fQuads, result == kIOReturnSuccess ? value : 0);
    return Finish(result);
  }
  // A block goes into the buffer directly, its length in bytes: 3 quadlets ask for 12.
  return Finish(bus->ReadBlock(fNub->getUniqueID(), at, fQuads, uint32_t(fNumQuads) * 4, 0, generation));
}

bool IOFWWriteCommand::initAll(IOFireWireNub* nub, FWAddress address, const void* bytes, IOByteCount length,
                               FWDeviceCallback completion, void* refcon, bool failOnReset) {
  // Null bytes or a zero length pass here, unlike in the read command; submit then ends with
  // kIOReturnNotReady.
  if (!Setup(nub, address, completion, refcon, failOnReset)) return false;
  fBytes = bytes;
  fLength = length;
  return true;
}

IOReturn IOFWWriteCommand::reinit(FWAddress address, const void* bytes, IOByteCount length,
                                  FWDeviceCallback completion, void* refcon, bool failOnReset) {
  return initAll(fNub, address, bytes, length, completion, refcon, failOnReset) ? kIOReturnSuccess
                                                                                : kIOReturnBadArgument;
}

IOReturn IOFWWriteCommand::submit(bool) {
  // Even these early ends go through Finish, so the completion hears of a command that never
  // reached the bus.
  if (fNub == nullptr || fBytes == nullptr || fLength == 0) return Finish(kIOReturnNotReady);
  std::shared_ptr<vxo::sim::Bus> bus = fNub->getController()->Bus();
  if (!bus) return Finish(kIOReturnNoDevice);
  const uint32_t generation = fFailOnReset ? fGeneration : vxo::sim::kCurrentGeneration;
  return Finish(
      bus->WriteBlock(fNub->getUniqueID(), {fAddress.addressHi, fAddress.addressLo}, fBytes, fLength, 0, generation));
}
