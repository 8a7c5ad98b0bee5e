/*
 * Puts back one strip parameter or the strip's colour. Each command keeps the strip and the value
 * it was constructed with, and Perform hands that value to the strip once QueryIsValid has
 * accepted the pointer. Retarget changes which strip that is.
 */
#include "model/KDXSetStripParamCommand.h"

#include <cstdio>

#include "framework/KDXString.h"
#include "model/VXOAbstractChannelStrip.h"

// A tag has its lowest bit set and never names a live strip; a strip that
// was deleted without a tag taking its place is not live either, and its
// memory is never read.

KDXSetStripParamCommand::KDXSetStripParamCommand(VXOAbstractChannelStrip* strip, long index, double value)
    : KDXCommand(strip), fStrip(strip), fIndex(SInt32(index)), fValue(value) {}

void KDXSetStripParamCommand::Perform(KDXUndoManager*) {
  if (!VXOAbstractChannelStrip::QueryIsValid(fStrip)) return;
  // The touch has to come before the set, while the value to be recorded is still the old one; the
  // release balances the touch.
  fStrip->TouchParameter(fIndex);
  fStrip->SetParameter(fIndex, fValue);
  fStrip->ReleaseParameter(fIndex);
}

void KDXSetStripParamCommand::Retarget(void* old, void* replacement) {
  // The base class was given the strip too, so both copies must change.
  KDXCommand::Retarget(old, replacement);
  if (fStrip == old) fStrip = static_cast<VXOAbstractChannelStrip*>(replacement);
}

void KDXSetStripParamCommand::QueryMenuDescription(KDXString& description) {
  description = "Change Strip Parameter Value";
}

void KDXSetStripParamCommand::Print() {
  std::fprintf(stderr, "KDXSetStripParamCommand object:%p param: %d to:%g\n", static_cast<void*>(fStrip), int(fIndex),
               fValue);
}

KDXSetStripColorCommand::KDXSetStripColorCommand(VXOAbstractChannelStrip* strip, const RGBColor& colour)
    : KDXCommand(strip), fStrip(strip), fColor(colour) {}

void KDXSetStripColorCommand::Perform(KDXUndoManager*) {
  if (VXOAbstractChannelStrip::QueryIsValid(fStrip)) fStrip->SetStripColor(fColor);
}

void KDXSetStripColorCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  // The replacement may be a tag, so Perform has to validate the field before using it.
  if (fStrip == old) fStrip = static_cast<VXOAbstractChannelStrip*>(replacement);
}

void KDXSetStripColorCommand::QueryMenuDescription(KDXString& description) { description = "Set Strip Color"; }

void KDXSetStripColorCommand::Print() {
  // Channels print as four hex digits: 255 shows as 0x00ff.
  std::fprintf(stderr, "KDXSetStripColorCommand object:%p to:(0x%.4x, 0x%.4x, 0x%.4x)\n",
               static_cast<void*>(fStrip), unsigned(fColor.red), unsigned(fColor.green), unsigned(fColor.blue));
}
