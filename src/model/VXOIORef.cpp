/*
 * Wires a strip slot out to static outputs of its graph and back in from static inputs. The object
 * holds only the strip, the slot, the channel numbers and the bypass state; the graph is found
 * through the strip's slot manager each time it is needed. Changing the send removes the old
 * connections and then makes the new ones, while changing the return or the bypass re-wires the
 * slot and refreshes the routing behind it. Reading an archive fills the fields without connecting
 * anything.
 */
#include "model/VXOIORef.h"

#include "framework/KDXScreenUpdates.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSlotWindows.h"
#include "model/VXOStripSourceNameRef.h"
#include "model/VXOSystemModel.h"

VXOIORef::VXOIORef() = default;

VXOIORef::VXOIORef(VXOAbstractChannelStrip* strip, long slot) : mStrip(strip), mSlot(slot) {}

// The send is undone while the strip can still be asked for its graph. If the strip is no longer
// valid, no graph is found and only the number is reset.
VXOIORef::~VXOIORef() {
  DisconnectSend();
  delete fWindow;
}

// The strip pointer is tested with QueryIsValid before it is used, so a strip that fails the test
// gives no slot manager and, in Width, 0 channels.
VXOSlotManager* VXOIORef::Inserts() const {
  return VXOAbstractChannelStrip::QueryIsValid(mStrip) ? mStrip->QueryInserts() : nullptr;
}

long VXOIORef::Width() const { return VXOAbstractChannelStrip::QueryIsValid(mStrip) ? mStrip->QueryStripWidth() : 0; }

VXOMixerBus* VXOIORef::QueryTargetBus() const {
  return VXOAbstractChannelStrip::QueryIsValid(mStrip) ? mStrip->QueryTargetBus() : nullptr;
}

KDXVXOBackingData* VXOIORef::QueryTargetUnit() const {
  VXOSlotManager* inserts = Inserts();
  VXOPlugInGraphBase* graph = inserts != nullptr ? inserts->QueryOwningGraph() : nullptr;
  VXOPlugInProcessingHost* host = graph != nullptr ? graph->QueryPlugInProcessingHost() : nullptr;
  if (host == nullptr || gVXOSystemModel == nullptr) return nullptr;
  return gVXOSystemModel->FindUnit(UInt32(host->QueryBoxUID()));
}

// All strip channels must fit. With 8 static outputs and a width of 2, a send at 6 fits (6 + 2 =
// 8) and one at 7 does not; -1 means no send.
bool VXOIORef::SendFits(VXOPlugInGraphBase* graph) const {
  return graph != nullptr && mSendChanneNumber >= 0 && mSendChanneNumber + Width() <= graph->QueryNumStaticOutputs();
}

void VXOIORef::ConnectSend() {
  VXOSlotManager* inserts = Inserts();
  VXOPlugInGraphBase* graph = inserts != nullptr ? inserts->QueryOwningGraph() : nullptr;
  // A send whose outputs the graph does not have is no send.
  if (!SendFits(graph)) return;
  VXOGraphChangeBatch batch(graph);
  VXOSequentialOutputPath path(mSendChanneNumber);
  // The path starts at the send channel, and the name reference is handed over with it; this
  // object keeps no pointer to it.
  inserts->ConnectSlotOutput(mSlot, path, new VXOStripIOSourceNameRef(mStrip, 0, mSlot));
}

void VXOIORef::DisconnectSend() {
  if (mSendChanneNumber == -1) return;
  VXOSlotManager* inserts = Inserts();
  VXOPlugInGraphBase* graph = inserts != nullptr ? inserts->QueryOwningGraph() : nullptr;
  // A send that never fitted fed nothing: the outputs are someone else's.
  if (SendFits(graph)) {
    // A send at 4 on a strip of width 2 frees outputs 4 and 5.
    for (long i = 0; i < Width(); i++) {
      const long output = mSendChanneNumber + i;
      graph->Disconnect(VXOPlugInGraphBase::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, int32_t(output)));
      graph->SetRecordEnable(int32_t(output), false);
    }
  }
  // Reset even when nothing was connected, so a second call returns at once.
  mSendChanneNumber = -1;
}

void VXOIORef::SetSendChannelNumber(long channel) {
  if (channel == mSendChanneNumber) return;
  VXOSlotManager* inserts = Inserts();
  // This batch spans both the disconnect and the connect.
  VXOGraphChangeBatch batch(inserts != nullptr ? inserts->QueryOwningGraph() : nullptr);
  // Must run before the new number is stored, because it works out which outputs to free from the
  // old one. Passing -1 as the channel therefore just removes the send.
  DisconnectSend();
  mSendChanneNumber = channel;
  ConnectSend();
}

void VXOIORef::ConnectReturn() {
  VXOSlotManager* inserts = Inserts();
  // A slot manager is returned only for a valid strip, so mStrip can be used below without another
  // test.
  if (inserts == nullptr) return;
  VXOGraphChangeBatch batch(inserts->QueryOwningGraph());
  // The slot is wired before the strip and the bus refresh their routing, so both refreshes see
  // its new output.
  inserts->ConnectSlot(mSlot);
  mStrip->RefreshOutputRouting();
  if (VXOMixerBus* bus = mStrip->QueryTargetBus()) bus->RefreshOutputRouting();
}

void VXOIORef::SetReturnChannelNumber(long channel, long nodeChannel) {
  if (channel == mReturnChannelNumber) return;
  mReturnChannelNumber = channel;
  mReturnInputNodeChannelNumber = nodeChannel;
  // Both numbers are in place by now, ready for the slot to be re-wired with them.
  ConnectReturn();
}

void VXOIORef::SetMasterBypass(bool bypass) {
  if (bypass == mBypass) return;
  mBypass = bypass;
  if (fWindow != nullptr) fWindow->RefreshBypass();
  // Bypass decides whether the return stands as the slot's output, so the slot is wired again. The
  // send stays connected.
  ConnectReturn();
}

void VXOIORef::OpenUI() {
  KDXScreenUpdateHold hold;
  VXOSlotWindowServices* windows = VXOQuerySlotWindowServices();
  // The window is made on the first opening and kept for later ones, until the destructor deletes
  // it.
  if (fWindow == nullptr && windows != nullptr) fWindow = windows->NewIOWindow(this);
  if (fWindow == nullptr) return;
  RefreshUIName();
  fWindow->Show();
}

bool VXOIORef::QueryUIIsVisible() { return fWindow != nullptr && fWindow->IsVisible(); }

KDXNotificationCenter* VXOIORef::QueryNotificationCenter() {
  return fWindow != nullptr ? fWindow->QueryNotificationCenter() : nullptr;
}

void VXOIORef::RefreshUIName() {
  if (fWindow != nullptr) fWindow->SetWindowTitle(KDXString("I/O: ") + mInsertName);
}

void VXOIORef::ArchiveWith(QVArchiver* archiver, long version) {
  archiver->ArchiveObject("mInsertName", mInsertName);
  VXOArchiveStripField(archiver, "mStrip", mStrip);
  archiver->Archive("mSlot", mSlot);
  archiver->Archive("mSendChanneNumber", mSendChanneNumber);
  // Later versions added fields. An older record leaves them as they are, which for an object from
  // the factory means -1 for the return channels and no bypass.
  if (version >= 1) archiver->Archive("mReturnChannelNumber", mReturnChannelNumber);
  if (version >= 2) archiver->Archive("mReturnInputNodeChannelNumber", mReturnInputNodeChannelNumber);
  if (version >= 3) archiver->Archive("mBypass", mBypass);
}

VXOIORef* VXOIORef_Factory() { return new VXOIORef(); }
