/*
 * Carries out undo and redo for adding and removing mixer strips and busses. The two add commands
 * copy a live object's settings in their constructors, because that object is deleted before
 * Perform has to rebuild it. InvalidateObjects swaps the dying address for a tag before the
 * deletion, and Perform later swaps the tag for the new object, so that commands naming the same
 * object follow it through repeated undo and redo. The two delete commands keep only pointers and
 * leave the removal to the mixer.
 */
#include "model/VXOMixerCommands.h"

#include <cstdint>
#include <cstdio>

#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"

namespace {
// The tag travels through Retarget like an address, so pointer fields can hold it. It may be
// compared but must not be dereferenced.
void* Tag(KDXUndoManager* manager) { return reinterpret_cast<void*>(intptr_t(manager->CreateTag())); }
}  // namespace

// ---- persistent parameters

VXOAbstractChannelStripPersistentParameters::VXOAbstractChannelStripPersistentParameters(
    const VXOAbstractChannelStrip* strip) {
  // A null strip leaves the defaults: number 0, black and zero for the parameters.
  // KDXBusAddCommand relies on this for a bus without a master strip.
  if (strip == nullptr) return;
  fViewStripNumber = SInt32(strip->QueryViewStripNumber());
  strip->QueryStripColor(fColor);
  for (long i = 0; i < 18; i++) fParameters[i] = strip->QueryParameter(i);
}

void VXOAbstractChannelStripPersistentParameters::Apply(VXOAbstractChannelStrip* strip) const {
  if (strip == nullptr) return;
  strip->SetStripColor(fColor);
  for (long i = 0; i < 18; i++) strip->SetParameter(i, fParameters[i]);
  strip->SetViewStripNumber(fViewStripNumber);
}

// ---- strips

KDXAddStripCommand::KDXAddStripCommand(VXOAbstractChannelStrip* strip, VXOAbstractMixer* mixer)
    : KDXCommand(strip),
      fStrip(strip),
      fTargetBus(strip->QueryTargetBus()),
      fSource(strip->QuerySource()),
      fMixer(mixer),
      fParameters(strip) {}

void KDXAddStripCommand::Perform(KDXUndoManager* manager) {
  // A bus that is gone leaves only its tag behind: never a bus to use.
  VXOMixerBus* bus = fTargetBus;
  if (bus != nullptr && !VXOMixerBus::IsValidObject(bus)) {
    std::fprintf(stderr, "KDXAddStripCommand: the strip's bus is gone; the strip is added unassigned\n");
    bus = nullptr;
  }
  VXOAbstractChannelStrip* strip = fMixer->NewHardwareStrip(fSource, bus);
  if (strip == nullptr) return;
  // After InvalidateObjects fStrip holds the tag, so this hands the new address to the commands
  // that still hold that tag. Without a manager nobody is told.
  if (manager != nullptr) manager->Retarget(fStrip, strip);
  fParameters.Apply(strip);
}

void KDXAddStripCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  if (fStrip == old) fStrip = static_cast<VXOAbstractChannelStrip*>(replacement);
  // Tested apart from fStrip because bus steps change this field: when KDXBusAddCommand re-creates
  // the bus, the tag held here becomes the new bus and the strip can return to it.
  if (fTargetBus == old) fTargetBus = static_cast<VXOMixerBus*>(replacement);
}

void KDXAddStripCommand::InvalidateObjects(KDXUndoManager* manager) {
  // The strip is about to be deleted.
  void* tag = Tag(manager);
  // Copied first, since the manager's Retarget may reach this very command and overwrite fStrip;
  // the second call still needs the old address.
  void* strip = fStrip;
  manager->Retarget(strip, tag);
  Retarget(strip, tag);
}

void KDXAddStripCommand::Print() {
  std::fprintf(stderr, "KDXAddStripCommand to:%p\n", static_cast<void*>(fMixer));
}

KDXDeleteStripCommand::KDXDeleteStripCommand(VXOAbstractChannelStrip* strip, VXOAbstractMixer* mixer)
    : KDXCommand(strip), fStrip(strip), fMixer(mixer) {}

// RemoveStrip looks the pointer up in its list by comparison, so a tag or a strip already gone
// removes nothing.
void KDXDeleteStripCommand::Perform(KDXUndoManager*) { fMixer->RemoveStrip(fStrip); }

void KDXDeleteStripCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  if (fStrip == old) fStrip = static_cast<VXOAbstractChannelStrip*>(replacement);
}

void KDXDeleteStripCommand::Print() {
  std::fprintf(stderr, "KDXDeleteStripCommand object:%p from:%p\n", static_cast<void*>(fStrip),
               static_cast<void*>(fMixer));
}

// ---- busses

KDXBusAddCommand::KDXBusAddCommand(VXOMixerBus* bus, VXOAbstractMixer* mixer, long position)
    : KDXCommand(bus),
      fBus(bus),
      fBusMode(bus->QueryBusMode()),
      fMixer(mixer),
      fMasterStrip(bus->QueryMasterStrip()),
      fBusType(bus->QueryBusType()),
      fDedicatedSolo(bus->QuerySupportsDedicatedSolo()),
      fPosition(position),
      fMasterParameters(bus->QueryMasterStrip()) {
  // Name and colour are filled in through references, so they are fetched in the body while the
  // bus still exists.
  bus->QueryBusName(fBusName);
  bus->QueryStripColor(fColor);
}

void KDXBusAddCommand::Perform(KDXUndoManager* manager) {
  VXOMixerBus* bus = fMixer->NewBus(fBusName, VXOPathConfigurationType(fBusType), fDedicatedSolo, fPosition);
  bus->SetBusMode(fBusMode);
  if (manager != nullptr) {
    manager->Retarget(fBus, bus);
    // The new bus brings its own master strip, so commands that name the old master need a second
    // retarget besides the one for the bus.
    if (fMasterStrip != nullptr) manager->Retarget(fMasterStrip, bus->QueryMasterStrip());
  }
  bus->SetStripColor(fColor);
  fMasterParameters.Apply(bus->QueryMasterStrip());
}

void KDXBusAddCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  if (fBus == old) fBus = static_cast<VXOMixerBus*>(replacement);
  // A bus that had no master strip keeps null here, even if a null address is being replaced.
  if (fMasterStrip != nullptr && static_cast<void*>(fMasterStrip) == old)
    fMasterStrip = static_cast<VXOMasterStrip*>(replacement);
}

void KDXBusAddCommand::InvalidateObjects(KDXUndoManager* manager) {
  // The bus and its master strip are about to be deleted.
  void* bus = fBus;
  void* busTag = Tag(manager);
  manager->Retarget(bus, busTag);
  Retarget(bus, busTag);
  if (fMasterStrip != nullptr) {
    void* master = fMasterStrip;
    // The master gets a tag of its own; with one shared tag, Perform could not tell bus references
    // from master references when it replaces them.
    void* masterTag = Tag(manager);
    manager->Retarget(master, masterTag);
    Retarget(master, masterTag);
  }
}

void KDXBusAddCommand::Print() { std::fprintf(stderr, "KDXBusAddCommand to:%p\n", static_cast<void*>(fMixer)); }

KDXBusDeleteCommand::KDXBusDeleteCommand(VXOMixerBus* bus, VXOAbstractMixer* mixer)
    : KDXCommand(bus), fBus(bus), fMixer(mixer) {}

void KDXBusDeleteCommand::Perform(KDXUndoManager*) {
  // fBus may be a tag or a bus already deleted, so it is checked before the mixer is given it.
  if (VXOMixerBus::IsValidObject(fBus)) fMixer->RemoveBus(fBus);
}

void KDXBusDeleteCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  if (fBus == old) fBus = static_cast<VXOMixerBus*>(replacement);
}

void KDXBusDeleteCommand::Print() {
  std::fprintf(stderr, "KDXBusDeleteCommand object:%p from:%p\n", static_cast<void*>(fBus), static_cast<void*>(fMixer));
}
