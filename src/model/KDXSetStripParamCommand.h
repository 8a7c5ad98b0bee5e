// The undo steps of a strip's own values: one parameter (recorded by the
// first touch of a gesture, holding the value from before it) and the
// colour. Performing one goes through the strip's ordinary setter, which
// records the value it replaces as the opposite step. A strip that is gone
// (or a tag standing in for it) is left alone. Main thread only.
#pragma once

#include "framework/KDXUndoManager.h"
#include "platform/carbon/QDPorts.h"

class KDXString;
class VXOAbstractChannelStrip;

class KDXSetStripParamCommand : public KDXCommand {
 public:
  KDXSetStripParamCommand(VXOAbstractChannelStrip* strip, long index, double value);
  // Touch, set, and the touch count lowered again: the touch records the
  // opposite step even though no gesture runs.
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  // "Change Strip Parameter Value".
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;

  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }
  long QueryIndex() const { return fIndex; }
  double QueryValue() const { return fValue; }

 private:
  VXOAbstractChannelStrip* fStrip;
  SInt32 fIndex;
  double fValue;
};

class KDXSetStripColorCommand : public KDXCommand {
 public:
  // colour: the strip's colour before the change.
  KDXSetStripColorCommand(VXOAbstractChannelStrip* strip, const RGBColor& colour);
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  // "Set Strip Color".
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;

  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }

 private:
  VXOAbstractChannelStrip* fStrip;
  RGBColor fColor;
};
