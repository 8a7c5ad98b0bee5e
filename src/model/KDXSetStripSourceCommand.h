// The undo steps of a strip's routing: its source, its target bus and the
// path of one of its direct outputs. Each holds the value from before the
// change; performing it goes through the strip's ordinary setter, which
// records the value it replaces as the opposite step. Any object a command
// names may be an undo tag standing for an object that was deleted (odd:
// object addresses are even); a tag is never used as an object: the
// command then does nothing and writes its diagnostic line to the
// standard error. Main thread only.
#pragma once

#include "framework/KDXUndoManager.h"
#include "model/VXOChannelRef.h"

class KDXString;
class VXOAbstractChannelStrip;
class VXOMixerBus;

class KDXSetStripSourceCommand : public KDXCommand {
 public:
  // Captures the strip's current source.
  explicit KDXSetStripSourceCommand(VXOAbstractChannelStrip* strip);
  void Perform(KDXUndoManager* manager) override;
  // The strip, and the strip and bus the source designates.
  void Retarget(void* old, void* replacement) override;
  // "Set Strip Input".
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;

  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }
  const VXOChannelRef& QuerySource() const { return fSource; }
  // None of the strip, the source's strip and the source's bus is a tag
  // (and the strip is alive).
  bool ReferencesAreValid() const;

 private:
  VXOAbstractChannelStrip* fStrip;
  VXOChannelRef fSource;
};

class KDXSetStripTargetCommand : public KDXCommand {
 public:
  // bus: the strip's bus before the change (or none).
  KDXSetStripTargetCommand(VXOAbstractChannelStrip* strip, VXOMixerBus* bus);
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  // "Assign Bus".
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;

  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }
  VXOMixerBus* QueryBus() const { return fBus; }

 private:
  VXOAbstractChannelStrip* fStrip;
  VXOMixerBus* fBus;
};

class KDXSetStripDirectOutCommand : public KDXCommand {
 public:
  // Captures the current path of direct output k (0 post-insert, 1 pre).
  KDXSetStripDirectOutCommand(VXOAbstractChannelStrip* strip, long k);
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  // "Set Strip Post Insert Direct Out" for output 0, "Set Strip Pre
  // Insert Direct Out" for any other.
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;

  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }
  long QueryPath() const { return fPath; }
  long QueryOutput() const { return fOutput; }

 private:
  VXOAbstractChannelStrip* fStrip;
  SInt32 fPath;
  SInt32 fOutput;
};
