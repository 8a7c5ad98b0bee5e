/*
 * Gives a node's device and units access to their controller, and lets user clients open a device
 * alone or share another client's session. withDevice() exports the client, and its handle becomes
 * the session number once userOpen() succeeds; a second client passes that number to
 * userOpenWithSessionRef(). fOpened and fSession change under the registry lock, and userRelease()
 * undoes the export and terminates the client.
 */
#include "platform/kernel/IOFireWireDevice.h"

#include "platform/kernel/IOFireWireController.h"

UInt32 IOFireWireNub::getGeneration() const { return fController != nullptr ? fController->getGeneration() : 0; }

IOWorkLoop* IOFireWireNub::getWorkLoop() const {
  return fController != nullptr ? fController->getWorkLoop() : nullptr;
}

IOFWReadQuadCommand* IOFireWireNub::createReadQuadCommand(FWAddress address, UInt32* quads, int numQuads,
                                                          FWDeviceCallback completion, void* refcon,
                                                          bool failOnReset) {
  auto* c = new IOFWReadQuadCommand;
  // A command that refuses its arguments is released here, so the caller gets either an
  // initialised command or null.
  if (!c->initAll(this, address, quads, numQuads, completion, refcon, failOnReset)) {
    c->release();
    return nullptr;
  }
  return c;
}

IOFWWriteCommand* IOFireWireNub::createWriteCommand(FWAddress address, const void* bytes, IOByteCount length,
                                                    FWDeviceCallback completion, void* refcon, bool failOnReset) {
  auto* c = new IOFWWriteCommand;
  if (!c->initAll(this, address, bytes, length, completion, refcon, failOnReset)) {
    c->release();
    return nullptr;
  }
  return c;
}

void IOFireWireNub::free() {
  if (fController != nullptr) fController->release();
  fController = nullptr;
  IOService::free();
}

IOFireWireUserClient* IOFireWireUserClient::withDevice(IOFireWireDevice* device) {
  if (device == nullptr || device->isInactive()) return nullptr;
  auto* client = new IOFireWireUserClient;
  if (!client->init() || !client->attach(device)) {
    client->release();
    return nullptr;
  }
  client->start(device);
  client->fDevice = device;
  device->retain();
  client->fController = device->getController();
  client->fController->retain();
  // The exporter keeps a reference on the client, and the client one on the controller that owns
  // the exporter, so the client stays until userRelease() takes it out.
  client->fController->getExporter()->addObject(client, &client->fHandle);
  return client;
}

IOReturn IOFireWireUserClient::userOpen() {
  IOFireWireDevice* device = fDevice;
  if (device == nullptr || device->isInactive()) return kIOReturnNoDevice;
  if (getSessionRef() != 0) return kIOReturnExclusiveAccess;  // open already
  // open() can also fail because the device went away meanwhile; the second check tells that from
  // another client holding it.
  if (!device->open(this)) return device->isInactive() ? kIOReturnNoDevice : kIOReturnExclusiveAccess;
  std::lock_guard lock(vxo::kernel::detail::RegistryLock());
  fOpened = true;
  fSession = fHandle;
  return kIOReturnSuccess;
}

IOReturn IOFireWireUserClient::userOpenWithSessionRef(UInt32 session) {
  IOFireWireDevice* device = fDevice;
  if (device == nullptr || device->isInactive()) return kIOReturnNoDevice;
  if (getSessionRef() != 0) return kIOReturnExclusiveAccess;
  // Each attempt is announced, as a plain open is.
  device->messageClients(kIOMessageServiceIsAttemptingOpen, this);
  OSObject* holder = session != 0 ? device->getController()->getExporter()->lookupObject(session) : nullptr;
  const bool shares = holder != nullptr && holder != this && device->isOpen(OSDynamicCast(IOService, holder));
  if (holder != nullptr) holder->release();
  if (!shares) return kIOReturnExclusiveAccess;
  std::lock_guard lock(vxo::kernel::detail::RegistryLock());
  // If a client has the device open as session 3, another passing 3 takes session 3 too; fOpened
  // stays false for it, so its userClose() leaves the device open.
  fSession = session;
  return kIOReturnSuccess;
}

void IOFireWireUserClient::userClose() {
  bool opened;
  {
    std::lock_guard lock(vxo::kernel::detail::RegistryLock());
    // Reading the flag and clearing it under one lock lets only one of several callers close the
    // device.
    opened = fOpened;
    fOpened = false;
    fSession = 0;
  }
  if (opened && fDevice != nullptr) fDevice->close(this);
}

UInt32 IOFireWireUserClient::getSessionRef() const {
  std::lock_guard lock(vxo::kernel::detail::RegistryLock());
  return fSession;
}

void IOFireWireUserClient::stop(IOService* provider) {
  userClose();
  IOService::stop(provider);
}

void IOFireWireUserClient::userRelease() {
  userClose();
  // Drops the exporter's reference, so the caller needs one of its own for terminate() to run on a
  // live object.
  if (fController != nullptr) fController->getExporter()->removeObject(fHandle);
  terminate();
}

void IOFireWireUserClient::free() {
  if (fController != nullptr) fController->release();
  fController = nullptr;
  if (fDevice != nullptr) fDevice->release();
  fDevice = nullptr;
  IOService::free();
}
