/*
 * Carries out a send by driving a hidden strip that it asks the mixer to make and later to remove.
 * Bus, colour and gain requests are passed on to that strip, and the pre or post-fader answer is
 * read from it. The strip can go away before the send does, so its pointer is tested with
 * QueryIsValid before use. The window methods all work on the one shared send window, whichever
 * send they are called on.
 */
#include "model/VXOSendRef.h"

#include "framework/KDXScreenUpdates.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOStateWindows.h"
#include "model/VXOStripSourceNameRef.h"
#include "model/VXOSystemModel.h"

namespace {
// Holds the model's undo recording off while it lives: the send strip is
// part of the send, not a step of its own.
class UndoPause {
 public:
  // The manager is remembered so that the destructor re-enables the same one that was disabled;
  // without a manager the pause does nothing.
  UndoPause() : fManager(QueryMixerUndoManager()) {
    if (fManager != nullptr) fManager->DisableAddingCommands();
  }
  ~UndoPause() {
    if (fManager != nullptr) fManager->EnableAddingCommands();
  }
  UndoPause(const UndoPause&) = delete;
  UndoPause& operator=(const UndoPause&) = delete;

 private:
  KDXUndoManager* fManager;
};

// The send window shows the sends of one bus; bringing it in step is
// targeting it at that bus again.
void ResyncSendWindow() {
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  if (windows->WindowExists(VXOStateWindow::kSend)) windows->TargetSendWindow(windows->QuerySendTarget());
}
}  // namespace

VXOSendRef::VXOSendRef() = default;

VXOSendRef::VXOSendRef(VXOAbstractChannelStrip* strip, long slot) : mStrip(strip), mSlot(slot) {
  // A strip that is not valid or has no mixer leaves mSendStrip null, while the strip and slot
  // passed in are kept. The send then reports no target bus.
  VXOAbstractMixer* mixer = VXOAbstractChannelStrip::QueryIsValid(strip) ? strip->QueryOwner() : nullptr;
  if (mixer == nullptr) return;
  VXOChannelRef source;
  source.mType = VXOChannelRef::kStripSlotOutput;
  source.mIsInput = 0;
  source.mIndex = 0;
  source.mStripRef = strip;
  source.mSlot = SInt32(slot);
  {
    UndoPause pause;
    mSendStrip = mixer->NewHardwareStrip(source, nullptr);
  }
  if (mSendStrip == nullptr) return;
  mSendStrip->SetIsSend(true);
  mSendStrip->SetRecordEnable(1.0);
}

VXOSendRef::~VXOSendRef() {
  // When the strip has already gone, there is nothing to remove and the window is left alone.
  if (!VXOAbstractChannelStrip::QueryIsValid(mSendStrip)) return;
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  // This must be worked out before RemoveStrip, while the strip can still be asked for its bus. A
  // send without a bus also matches a window that targets none.
  const bool shown = windows->WindowExists(VXOStateWindow::kSend) &&
                     windows->QuerySendTarget() == mSendStrip->QueryTargetBus();
  if (VXOAbstractMixer* mixer = mSendStrip->QueryOwner()) {
    UndoPause pause;
    mixer->RemoveStrip(mSendStrip);
  }
  mSendStrip = nullptr;
  // The window is targeted again only after the removal, so that it is rebuilt without this send.
  if (shown) ResyncSendWindow();
}

VXOMixerBus* VXOSendRef::QueryTargetBus() {
  return VXOAbstractChannelStrip::QueryIsValid(mSendStrip) ? mSendStrip->QueryTargetBus() : nullptr;
}

void VXOSendRef::SetTargetBus(VXOMixerBus* bus) {
  // Setting the bus already targeted stops here and spares the mixer a mapping update.
  if (!VXOAbstractChannelStrip::QueryIsValid(mSendStrip) || mSendStrip->QueryTargetBus() == bus) return;
  mSendStrip->SetTargetBus(bus);
  // The mapping update follows the change of bus, so that it works from the new target.
  if (VXOAbstractMixer* mixer = mSendStrip->QueryOwner()) mixer->UpdateModelMapping();
}

void VXOSendRef::QueryDescription(KDXString& name) {
  if (VXOMixerBus* bus = QueryTargetBus()) {
    bus->QueryBusName(name);
    return;
  }
  name = "n/a Send";
}

bool VXOSendRef::QueryIsSendPostFader() {
  if (!VXOAbstractChannelStrip::QueryIsValid(mSendStrip)) return false;
  // A strip not marked as a send answers from the record-enable state of its assigned tracks
  // instead of its own parameter.
  if (!mSendStrip->QueryIsSend()) return mSendStrip->QueryRecordEnableStateForAssignedTracks() != 0;
  // Any value other than zero counts as post-fader, 0.5 as much as 1.0.
  return mSendStrip->QueryParameter(VXOAbstractChannelStrip::kRecordEnableParameter) != 0.0;
}

void VXOSendRef::UpdateStripGain() {
  // The query also guards the pointer: it answers false for a strip that is not valid, so the call
  // is never made on one. A pre-fader send is left as it is.
  if (QueryIsSendPostFader()) mSendStrip->DoUpdateMixerCrossPoints();
}

void VXOSendRef::SetColor(const RGBColor& colour) {
  if (!VXOAbstractChannelStrip::QueryIsValid(mSendStrip)) return;
  mSendStrip->SetStripColor(colour);
  ResyncSendWindow();
}

void VXOSendRef::QuerySendWindowTitle(VXOMixerBus* bus, KDXString& title) {
  KDXString name("");
  if (bus != nullptr) bus->QueryBusName(name);
  title = KDXString("Sends: ") + name;
}

void VXOSendRef::BuildSharedUI(VXOMixerBus* bus) { VXOQueryStateWindowServices()->TargetSendWindow(bus); }

bool VXOSendRef::QuerySharedUI() { return VXOQueryStateWindowServices()->WindowExists(VXOStateWindow::kSend); }

void VXOSendRef::OpenUI() {
  KDXScreenUpdateHold hold;
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  // Targeting the window makes it when there is none, titles it after the
  // bus and brings it in step with the model.
  windows->TargetSendWindow(QueryTargetBus());
  // This has to follow the targeting, because RefreshUIName returns early while no window exists.
  // Showing the window comes last, when target and title are set.
  RefreshUIName();
  windows->SetVisible(VXOStateWindow::kSend, true);
}

bool VXOSendRef::QueryUIIsVisible() {
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  // Visibility is asked only of a window that exists.
  return windows->WindowExists(VXOStateWindow::kSend) && windows->QueryVisible(VXOStateWindow::kSend);
}

void VXOSendRef::RefreshUIName() {
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  if (!windows->WindowExists(VXOStateWindow::kSend)) return;
  KDXString title("");
  QuerySendWindowTitle(QueryTargetBus(), title);
  windows->SetSendWindowTitle(title);
}

void VXOSendRef::sRefreshUIName() {
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  if (!windows->WindowExists(VXOStateWindow::kSend)) return;
  KDXString title("");
  // The bus comes from the window itself, so this works without a send at hand.
  QuerySendWindowTitle(windows->QuerySendTarget(), title);
  windows->SetSendWindowTitle(title);
}

// Replaces the base record instead of extending it: signatures, sidechain and preset selection are
// not archived for a send. The insert name is written here directly, since the base takes it only
// from version 1 on.
void VXOSendRef::ArchiveWith(QVArchiver* archiver, long) {
  archiver->ArchiveObject("mInsertName", mInsertName);
  VXOArchiveStripField(archiver, "mStrip", mStrip);
  archiver->Archive("mSlot", mSlot);
  // The send strip follows its source strip in the mixer's list, so the
  // send writes it whole (the list then names it); a mere reference would
  // read back as no send strip.
  VXOAbstractChannelStrip* sendStrip = archiver->QueryIsUnarchiving() || VXOAbstractChannelStrip::QueryIsValid(mSendStrip)
                                           ? mSendStrip
                                           : nullptr;
  // When writing, a strip that is no longer valid goes out as null, so the archiver never follows
  // the stale pointer. The member itself changes only on reading.
  archiver->ArchiveObject("mSendStrip", sendStrip, true);
  if (archiver->QueryIsUnarchiving()) mSendStrip = sendStrip;
}

VXOSendRef* VXOSendRef_Factory() { return new VXOSendRef(); }
