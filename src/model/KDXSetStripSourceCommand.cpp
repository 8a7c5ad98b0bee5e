/*
 * Puts back a strip's input source, its target bus or the path of one of its numbered outputs. The
 * source and output commands read the old value from the strip as they are constructed, so they
 * must be made before the change; the target command is handed its bus. Each Perform passes the
 * stored value to the strip's setter, or prints what was invalid and changes nothing. Retarget
 * keeps the strip, and any stored source strip or bus, matched to the objects that replace them.
 */
#include "model/KDXSetStripSourceCommand.h"

#include <cstdint>
#include <cstdio>

#include "framework/KDXString.h"
#include "model/VXOAbstractChannelStrip.h"

namespace {
// An undo tag: odd, so never an object's address.
bool IsTag(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1u) != 0; }

// Gives %p the void pointer it requires, since a variadic call does not convert a typed pointer by
// itself.
const void* Shown(const void* p) { return p; }

// T comes from the field, so one helper serves strips and buses.
template <typename T>
void Swap(T*& field, void* old, void* replacement) {
  if (field == old) field = static_cast<T*>(replacement);
}
}  // namespace

// ---- source

KDXSetStripSourceCommand::KDXSetStripSourceCommand(VXOAbstractChannelStrip* strip)
    : KDXCommand(strip), fStrip(strip) {
  // Starts as the empty reference; a strip that is not alive has nothing
  // to give.
  if (VXOAbstractChannelStrip::QueryIsValid(strip)) strip->QuerySource(fSource);
}

// Null is even and so no tag: a source without a strip or bus passes and can be restored. Only the
// target strip has to be alive.
bool KDXSetStripSourceCommand::ReferencesAreValid() const {
  return VXOAbstractChannelStrip::QueryIsValid(fStrip) && !IsTag(fSource.mStripRef) && !IsTag(fSource.mMixBus);
}

void KDXSetStripSourceCommand::Perform(KDXUndoManager*) {
  if (ReferencesAreValid()) {
    fStrip->SetSource(fSource);
    return;
  }
  // Separate tests without else, so a step with several bad references reports each one.
  if (!VXOAbstractChannelStrip::QueryIsValid(fStrip))
    std::fprintf(stderr, "Invalid target strip in KDXSetStripSourceCommand (%p)\n", Shown(fStrip));
  if (IsTag(fSource.mStripRef))
    std::fprintf(stderr, "Invalid source strip ref in KDXSetStripSourceCommand (%p)\n", Shown(fSource.mStripRef));
  if (IsTag(fSource.mMixBus))
    std::fprintf(stderr, "Invalid source bus ref in KDXSetStripSourceCommand (%p)\n", Shown(fSource.mMixBus));
}

void KDXSetStripSourceCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  // One object may stand in more than one field, so each is tried.
  Swap(fStrip, old, replacement);
  Swap(fSource.mStripRef, old, replacement);
  Swap(fSource.mMixBus, old, replacement);
}

void KDXSetStripSourceCommand::QueryMenuDescription(KDXString& description) { description = "Set Strip Input"; }

void KDXSetStripSourceCommand::Print() {
  std::fprintf(stderr, "KDXSetStripSourceCommand object:%p\n", Shown(fStrip));
}

// ---- target bus

KDXSetStripTargetCommand::KDXSetStripTargetCommand(VXOAbstractChannelStrip* strip, VXOMixerBus* bus)
    : KDXCommand(strip), fStrip(strip), fBus(bus) {}

void KDXSetStripTargetCommand::Perform(KDXUndoManager*) {
  if (!VXOAbstractChannelStrip::QueryIsValid(fStrip)) {
    std::fprintf(stderr, "Invalid target strip in KDXSetStripTargetCommand (%p)\n", Shown(fStrip));
    return;
  }
  // A bus that was deleted is no bus to assign.
  if (IsTag(fBus)) {
    std::fprintf(stderr, "Invalid target bus in KDXSetStripTargetCommand (%p)\n", Shown(fBus));
    return;
  }
  // A null bus is no tag either and is passed on as it is.
  fStrip->SetTargetBus(fBus);
}

void KDXSetStripTargetCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  Swap(fStrip, old, replacement);
  Swap(fBus, old, replacement);
}

void KDXSetStripTargetCommand::QueryMenuDescription(KDXString& description) { description = "Assign Bus"; }

void KDXSetStripTargetCommand::Print() {
  std::fprintf(stderr, "KDXSetStripTargetCommand object:%p to:%p\n", Shown(fStrip), Shown(fBus));
}

// ---- direct outputs

KDXSetStripDirectOutCommand::KDXSetStripDirectOutCommand(VXOAbstractChannelStrip* strip, long k)
    : KDXCommand(strip),
      fStrip(strip),
      fPath(VXOAbstractChannelStrip::QueryIsValid(strip) ? SInt32(strip->QueryAssignedOutputPath(k)) : -1),
      fOutput(SInt32(k)) {}

void KDXSetStripDirectOutCommand::Perform(KDXUndoManager*) {
  if (!VXOAbstractChannelStrip::QueryIsValid(fStrip)) {
    std::fprintf(stderr, "Invalid target strip in KDXSetStripDirectOutCommand (%p)\n", Shown(fStrip));
    return;
  }
  // Path first, then output; both are integers, so swapped arguments would still compile. If
  // output 1 was on path 6 when recorded, path 6 goes back to output 1.
  fStrip->AssignBusToNthOutputPath(fPath, fOutput);
}

void KDXSetStripDirectOutCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  // Path and output are plain numbers, so the strip is all there is to swap.
  Swap(fStrip, old, replacement);
}

void KDXSetStripDirectOutCommand::QueryMenuDescription(KDXString& description) {
  // Output 0 is the post-insert one; any other number reads as pre-insert.
  description = fOutput != 0 ? "Set Strip Pre Insert Direct Out" : "Set Strip Post Insert Direct Out";
}

void KDXSetStripDirectOutCommand::Print() {
  std::fprintf(stderr, "KDXSetStripDirectOutCommand object:%p\n", Shown(fStrip));
}
