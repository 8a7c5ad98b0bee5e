// VXOIORef, a hardware insert: the signal arriving at the slot leaves the
// strip's graph through the static outputs from the send channel on (one
// per strip channel) to the box's output paths, and comes back through the
// graph's static inputs from the return node channel on, which the slot
// manager takes as the slot's output while the insert is not bypassed. The
// channels are checked against the graph's static outputs and inputs when
// wired: a send or return outside them is no send or no return.
// Main thread only.
#pragma once

#include "model/VXOPlugInRef.h"

class KDXVXOBackingData;
class VXOAbstractChannelStrip;
class VXOMixerBus;
class VXOSlotManager;
class VXOSlotWindow;

class VXOIORef : public VXOPlugInRef {
 public:
  // Slot and every channel -1 (the archive factory's).
  VXOIORef();
  // No send, no return, not bypassed, no window.
  VXOIORef(VXOAbstractChannelStrip* strip, long slot);
  // Disconnects the send, then deletes the window.
  ~VXOIORef() override;

  const char* GetFactoryName() override { return "VXOIORef"; }
  long GetArchiveVersionNumber() override { return 3; }
  void ArchiveWith(QVArchiver* archiver, long version) override;
  long QueryRefType() override { return kIORef; }
  void QueryDescription(KDXString& name) override { name = "I/O"; }
  void OpenUI() override;
  bool QueryUIIsVisible() override;
  KDXNotificationCenter* QueryNotificationCenter() override;
  bool QueryMasterBypass() override { return mBypass; }
  void SetMasterBypass(bool bypass) override;
  void RefreshUIName() override;

  VXOAbstractChannelStrip* QuerySourceStrip() const { return mStrip; }
  long QuerySourceSlot() const { return mSlot; }
  long QuerySendChannelNumber() const { return mSendChanneNumber; }
  long QueryReturnChannelNumber() const { return mReturnChannelNumber; }
  long QueryReturnInputNodeChannelNumber() const { return mReturnInputNodeChannelNumber; }
  VXOMixerBus* QueryTargetBus() const;
  // The box whose processing host runs the strip's graph, or none.
  KDXVXOBackingData* QueryTargetUnit() const;

  // The slot's signal onto the send outputs (nothing without a send, or for
  // one outside the graph's static outputs).
  void ConnectSend();
  // The send outputs unfed and their record enable cleared; no send after.
  void DisconnectSend();
  void SetSendChannelNumber(long channel);
  // The slot re-wired, the strip's and its bus's output routing refreshed.
  void ConnectReturn();
  void SetReturnChannelNumber(long channel, long nodeChannel);
  VXOSlotWindow* QueryWindow() const { return fWindow; }

 private:
  VXOSlotManager* Inserts() const;
  bool SendFits(VXOPlugInGraphBase* graph) const;
  long Width() const;

  VXOAbstractChannelStrip* mStrip = nullptr;
  long mSlot = -1;
  VXOSlotWindow* fWindow = nullptr;
  long mSendChanneNumber = -1;
  long mReturnChannelNumber = -1;
  long mReturnInputNodeChannelNumber = -1;
  bool mBypass = false;
};

VXOIORef* VXOIORef_Factory();
