// VXOSendRef, a slot that sends the strip's signal at that slot to a mixer
// bus through a send strip: a hidden hardware strip of the same mixer
// whose source is this slot's output and whose record-enable parameter
// holds the pre (0) or post-fader (1.0) choice. The reference makes the
// send strip, with undo recording off, and removes it again. The shared
// send window (the mixer's send window) shows the sends of one bus.
// Main thread only.
#pragma once

#include "model/VXOPlugInRef.h"
#include "platform/carbon/QDPorts.h"

class VXOAbstractChannelStrip;
class VXOMixerBus;

class VXOSendRef : public VXOPlugInRef {
 public:
  // No strips, slot -1 (the archive factory's).
  VXOSendRef();
  // Makes the send strip: post-fader, no target bus.
  VXOSendRef(VXOAbstractChannelStrip* strip, long slot);
  // Removes the send strip from its mixer (no undo step); brings the send
  // window in step when it showed this send's bus.
  ~VXOSendRef() override;

  const char* GetFactoryName() override { return "VXOSendRef"; }
  long GetArchiveVersionNumber() override { return 0; }
  void ArchiveWith(QVArchiver* archiver, long version) override;
  long QueryRefType() override { return kSendRef; }
  // The target bus's name, or "n/a Send" without a send strip.
  void QueryDescription(KDXString& name) override;
  void OpenUI() override;
  bool QueryUIIsVisible() override;
  void RefreshUIName() override;
  virtual void SetColor(const RGBColor& colour);
  virtual bool QueryIsSendPostFader();
  virtual void UpdateStripGain();

  VXOAbstractChannelStrip* QuerySendStrip() const { return mSendStrip; }
  VXOAbstractChannelStrip* QuerySourceStrip() const { return mStrip; }
  long QuerySourceSlot() const { return mSlot; }
  // The send strip's target bus while the send strip lives, else none.
  VXOMixerBus* QueryTargetBus();
  void SetTargetBus(VXOMixerBus* bus);

  // The shared send window: targeted at the bus (made when there is none).
  static void BuildSharedUI(VXOMixerBus* bus);
  // Whether the shared send window exists.
  static bool QuerySharedUI();
  // Titles the shared window after the bus it shows.
  static void sRefreshUIName();
  // "Sends: " and the bus's name (nothing after it without a bus).
  static void QuerySendWindowTitle(VXOMixerBus* bus, KDXString& title);

 private:
  VXOAbstractChannelStrip* mStrip = nullptr;
  long mSlot = -1;
  VXOAbstractChannelStrip* mSendStrip = nullptr;
};

VXOSendRef* VXOSendRef_Factory();
