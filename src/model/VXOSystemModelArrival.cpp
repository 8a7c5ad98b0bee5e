// Box arrival: the unit-added queue and its pass, which takes the boxes
// announced together in, brings them online and settles, box by box,
// whether the console's state, the box's snapshot or the factory default
// mixer wins; the consistency of the boxes' snapshots; the factory default
// mixer; the two questions and the age of a stamp in words.
#include "model/VXOSystemModelArrival.h"

#include <ctime>
#include <cstdio>
#include <string>

#include "boxaccess/VXOBoxState.h"
#include "boxaccess/VXODriverReference.h"
#include "framework/KDXDebug.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemModel.h"
#include "platform/core/Clock.h"

namespace {

constexpr double kUnitAddedDelay = 0.1;  // boxes announced together share one pass
constexpr UInt32 kSyncPreference = 'CSYN';
constexpr SInt32 kSyncAsk = 0;
constexpr SInt32 kSyncUseBox = 1;

// Output paths of the strips' direct outputs on the FireWire returns, by
// box type; -1 = none.
constexpr SInt32 s4774OutputPaths[16] = {20, 21, 22, 23, 24, 25, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
constexpr SInt32 sTRV2OutputPaths[16] = {22, 23, 28, 29, 30, 31, 32, 33, 34, 35, -1, -1, -1, -1, -1, -1};
constexpr SInt32 sTRV8OutputPaths[16] = {20, 21, 22, 23, 24, 25, 28, 29, 30, 31, 32, 33, 34, 35, -1, -1};

const SInt32* FactoryOutputPathsFor(SInt32 boxType) {
  switch (boxType) {
    case 0:
    case 1:
      return s4774OutputPaths;
    case 2:
    case 3:
      return sTRV2OutputPaths;
    case 8:
      return sTRV8OutputPaths;
    default:
      return nullptr;
  }
}

// Input path types of the per-box path lists.
constexpr SInt32 kOpticalPath = 1;
constexpr SInt32 kDigitalPath = 2;
constexpr SInt32 kFireWirePath = 3;
constexpr SInt32 kNoStripPath = 12;

constexpr long kMonitorBusOutputPath = 18;

}  // namespace

// ---- the queue

void VXOSystemModel::UnitAdded(VXOConnection* connection, uint32_t uid) {
  // A pass that is asking a question waits with the box until it is over
  // (its queue and flags belong to the boxes it took).
  if (fUnitAddedPassRunning) {
    fUnitAddedHeld.push_back({connection, uid, false});
    return;
  }
  QueueUnitAdded(connection, uid, false);
  fUnitAddedTimer->Reschedule(kUnitAddedDelay);
}

void VXOSystemModel::QueueUnitAdded(VXOConnection* connection, UInt32 uid, bool isNew) {
  fUnitAddedQueue.push_back({connection, uid, isNew});
}

// ---- the pass

void VXOSystemModel::ProcessUnitAddedQueue() {
  // The timer may fire in a question's modal loop; that pass is this one.
  if (fUnitAddedPassRunning) return;
  fUnitAddedPassRunning = true;

  // Taken before any box of the pass is touched.
  const bool consistent = CheckIfHardwareTimestampsAreConsistent();
  for (UnitAddedInfo& info : fUnitAddedQueue) info.fIsNew = AddUnitToModel(info.fConnection, info.fUniqueID);
  for (const UnitAddedInfo& info : fUnitAddedQueue) {
    KDXVXOBackingData* unit = FindUnit(info.fUniqueID);
    if (unit == nullptr) continue;
    if (unit->QueryIsOnline()) {
      dprintf_level(0, "VXOSystemModel[%p]: unit %p - UID: %x already online [ERROR!]\n", static_cast<void*>(this),
                    static_cast<void*>(unit), unsigned(info.fUniqueID));
    } else {
      dprintf_level(4, "VXOSystemModel[%p]: unit %p - UID: %x known -- bringing online\n", static_cast<void*>(this),
                    static_cast<void*>(unit), unsigned(info.fUniqueID));
      unit->BringOnline();
      unit->TakeInFrontPanelPrefs();
    }
  }

  bool answeredUseConsole = false;
  while (!fUnitAddedQueue.empty()) {
    const bool suppressed = fSuppressStatePush;
    fSuppressStatePush = true;
    // Last announced first.
    const UnitAddedInfo info = fUnitAddedQueue.back();
    fUnitAddedQueue.pop_back();
    const SInt32 box = VXOGetBoxNumberFromUniqueID(info.fConnection, info.fUniqueID);
    KDXVXOBackingData* unit = FindUnit(info.fUniqueID);
    if (unit != nullptr) {
      if (unit->QueryMixerWidth() == 0 && box >= 0) {
        // A unit made from a stored state before its box was attached.
        unit->SetMixerWidth(SInt32(VXOQueryMixerWidthInChannels(info.fConnection, UInt32(box))));
        unit->SetMixerBusses(SInt32(VXOQueryMixerNumBusses(info.fConnection, UInt32(box))));
      }
      unit->InitMIDI();
      UInt32 length = 0;
      UInt64 boxStamp = 0;
      const bool hasSnapshot =
          box >= 0 && VXOGetBoxStateInfo(UInt32(box), &length, &boxStamp) == 0 && length > 0 && boxStamp != 0;

      if (fAutoChooseConsoleState && !info.fIsNew) {
        unit->AssertState(true);
      } else if (!answeredUseConsole && consistent && hasSnapshot) {
        if (boxStamp == fSystemStateTimestamp) {
          // Box and console hold the same state.
        } else if (!ReadStateFromBox(unit, long(length))) {
          unit->AssertState(true);
        } else if (fSystemStateTimestamp == 0) {
          // A snapshot that read but does not apply leaves the console's
          // state, which then goes to the box.
          if (!fCurrentStateWasAutoloaded || !ApplyLastReadBoxState(boxStamp)) unit->AssertState(true);
        } else {
          unit->BringOffline();
          VXOAskWhichStateToUseDialog question(unit, boxStamp, fSystemStateTimestamp);
          answeredUseConsole = question.QueryWasCancelled();
        }
      } else if (info.fIsNew) {
        unit->ReinitProcessingHostsFromHardware();
        ApplyFactoryDefaultStateToUnit(unit);
      } else if (answeredUseConsole || !consistent) {
        unit->AssertState(true);
      } else {
        unit->BringOffline();
        VXOAskAboutFactoryDefaultStateDialog question(unit);
        answeredUseConsole = question.QueryWasCancelled();
      }

      if (VXOGetBoxNumberFromUniqueID(info.fConnection, info.fUniqueID) < 0) {
        // Unplugged while its question was on screen: the answer brought it
        // online, but its box is gone and the clients were told so.
        unit->BringOffline();
        unit->SetCurrentBoxID(-1);
      } else {
        // Whichever way its state came, the library's mirror now holds it.
        unit->SeedMixerMirror();
        unit->RefreshFromFrontPanel(false);
        BroadcastUnitAdded(info.fUniqueID);
        fSuppressStatePush = true;
        UnitSRChanged(info.fConnection, info.fUniqueID);
      }
    }
    fSuppressStatePush = suppressed;
  }

  fAutoChooseConsoleState = false;
  fCurrentStateWasAutoloaded = true;
  SaveStateToBoxes(nullptr);

  fUnitAddedPassRunning = false;
  // Boxes announced while a question was on screen: a pass of their own.
  if (!fUnitAddedHeld.empty()) {
    for (const UnitAddedInfo& held : fUnitAddedHeld) QueueUnitAdded(held.fConnection, held.fUniqueID, false);
    fUnitAddedHeld.clear();
    fUnitAddedTimer->Reschedule(kUnitAddedDelay);
  }
}

bool VXOSystemModel::CheckIfHardwareTimestampsAreConsistent() {
  bool haveReference = false;
  UInt64 reference = 0;
  for (KDXVXOBackingData* unit : fUnits) {
    // Looked up afresh: a known box that has just come back still carries
    // the box number of its absence.
    const SInt32 box = VXOGetBoxNumberFromUniqueID(nullptr, unit->QueryUniqueID());
    if (box < 0) continue;
    UInt32 length = 0;
    UInt64 stamp = 0;
    if (VXOGetBoxStateInfo(UInt32(box), &length, &stamp) != 0) continue;
    if (!haveReference) {
      haveReference = true;
      reference = stamp;
    } else if (stamp != reference) {
      return false;
    }
  }
  return true;
}

// ---- the factory default mixer

void VXOSystemModel::ApplyFactoryDefaultStateToUnit(KDXVXOBackingData* unit) {
  if (unit == nullptr) return;
  const SInt32 boxType = unit->QueryBoxType();
  const SInt32* outputPaths = FactoryOutputPathsFor(boxType);
  if (outputPaths == nullptr) return;

  AccumulateChangesForAllGraphs();
  unit->SetConfigurationInitialised(false);
  if (VXOConsoleWindowServices* window = VXOQueryConsoleWindowServices()) {
    const SInt32 box = unit->QueryCurrentBoxID();
    const long type = box >= 0 ? long(VXOGetBoxType(nullptr, UInt32(box))) : long(boxType);
    window->InitBoxConfig(type, *unit);
  }
  VXOMixerBus* monitor = mMixerModel->NewBus(KDXString("Monitor"), kVXOPathStereo, 0, -1);

  const SInt32 inputs = unit->QueryNumberOfInputPaths();
  SInt32 outputIndex = 0;
  bool firstFireWire = true;
  for (SInt32 i = 0; i < inputs;) {
    const SInt32 type = unit->QueryInputPathType(i);
    const SInt32 step = type == kOpticalPath || type == kDigitalPath || type == kFireWirePath ? 2 : 1;
    if (type == kNoStripPath) {
      i += step;
      continue;
    }
    VXOChannelRef source(unit, 1, i, step);
    VXOAbstractChannelStrip* strip = mMixerModel->NewHardwareStrip(source, monitor);
    if (type == kFireWirePath && firstFireWire) {
      // The computer's first pair plays on the Monitor bus.
      firstFireWire = false;
      if (strip) strip->SetMute(0.0);
      outputIndex = -2;
    } else if (strip != nullptr) {
      strip->SetMute(1.0);
      if (type == kFireWirePath) {
        // The path lists hold at most nine FireWire pairs; the bound keeps
        // a longer list from reading past the table.
        if (outputIndex >= 0 && outputIndex < 16 && outputPaths[outputIndex] != -1)
          strip->AssignBusToNthOutputPath(outputPaths[outputIndex], 1);
      } else {
        strip->AssignBusToNthOutputPath(outputIndex, 1);
      }
    }
    outputIndex += step;
    i += step;
  }

  monitor->AssignBusToNthOutputPath(kMonitorBusOutputPath);
  monitor->SetMultToNthOutputPath(boxType == 2 || boxType == 3 ? 20 : 26, true);
  fFactoryDefaultStateLoaded = true;

  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  windows->SyncWithModel(0, false);
  windows->ResizeWindowToRevealMixer();
  windows->SetVisible(VXOStateWindow::kMixer, true);
  if (VXOConsoleWindowServices* window = VXOQueryConsoleWindowServices()) window->RefreshCurrentUI();
  FlushChangesForAllGraphs();
}

// ---- the questions

namespace {

// The answer 'CSYN' gives without asking: true when it gave one (the
// handler has run; the dialog was not shown and is not cancelled: a
// preference's answer is no "Use Console" of the user's).
bool AnswerFromPreference(KDXYesNoDialog& dialog) {
  SInt32 sync = kSyncAsk;
  QueryPreferenceDefault(kSyncPreference, sync, SInt32(kSyncAsk), 0);
  if (sync == kSyncAsk) return false;
  if (sync == kSyncUseBox)
    dialog.HandleChangesAccepted();
  else
    dialog.HandleChangesDismissed();
  return true;
}

// Asks with "Use Box" and "Use Console", the Cancel button's left edge 50
// pixels further left for its longer title.
void AskWithBoxOrConsole(KDXYesNoDialog& dialog, KDXNibControl* cancel, const std::string& message) {
  dialog.SetMessageText(KDXString(message.c_str()));
  dialog.SetOkButtonText(KDXString("Use Box"));
  dialog.SetCancelButtonText(KDXString("Use Console"));
  if (cancel != nullptr) cancel->SetRelativeBounds(KDXRect(0, -50, 0, 0));
  dialog.PresentDialog();
}

std::string Age(UInt64 stamp) {
  KDXString text;
  GetRelativeDateAndTime(stamp, text);
  return text.GetStorage() ? text.GetStorage() : "";
}

}  // namespace

VXOAskWhichStateToUseDialog::VXOAskWhichStateToUseDialog(KDXVXOBackingData* unit, UInt64 boxTimestamp,
                                                         UInt64 consoleTimestamp)
    : KDXYesNoDialog(KDXString("")), fBoxTimestamp(boxTimestamp), fUnit(unit) {
  if (AnswerFromPreference(*this)) return;
  std::string message = "The state of VXO Console and the hardware differ. The state of VXO Console was last changed ";
  message.append(Age(consoleTimestamp)).append(". The state of the box was last changed ").append(Age(boxTimestamp));
  message.append(".\n\nWould you like to load the state from the hardware "
                 "or would you like to update the hardware with the console state?");
  AskWithBoxOrConsole(*this, QueryCancelButton(), message);
}

void VXOAskWhichStateToUseDialog::HandleChangesAccepted() {
  fUnit->BringOnline();
  // A snapshot that does not apply leaves the console's state, which then
  // goes to the box.
  if (gVXOSystemModel == nullptr || !gVXOSystemModel->ApplyLastReadBoxState(fBoxTimestamp)) fUnit->AssertState(true);
}

void VXOAskWhichStateToUseDialog::HandleChangesDismissed() {
  fUnit->BringOnline();
  fUnit->AssertState(true);
}

VXOAskAboutFactoryDefaultStateDialog::VXOAskAboutFactoryDefaultStateDialog(KDXVXOBackingData* unit)
    : KDXYesNoDialog(KDXString("")), fUnit(unit) {
  if (AnswerFromPreference(*this)) return;
  char name[256] = "";
  VXOGetBoxNameForTypeAndSerial(unit->QueryUniqueID(), "", name);
  const std::string message =
      std::string(name) +
      " is in the Factory Default state and VXO Console has a different configuration stored for the box.\n\n" +
      "Would you like to load the state from the hardware or would you like to update the hardware with the "
      "console state?";
  AskWithBoxOrConsole(*this, QueryCancelButton(), message);
}

void VXOAskAboutFactoryDefaultStateDialog::HandleChangesAccepted() {
  VXOSystemModel* model = gVXOSystemModel;
  if (model == nullptr) return;
  model->AccumulateChangesForAllGraphs();
  model->QueryMixerModel()->DeleteElementsThatReferenceUnit(fUnit);
  model->FlushChangesForAllGraphs();
  fUnit->BringOnline();
  fUnit->ReinitProcessingHostsFromHardware();
  model->AccumulateChangesForAllGraphs();
  model->ApplyFactoryDefaultStateToUnit(fUnit);
  model->FlushChangesForAllGraphs();
}

void VXOAskAboutFactoryDefaultStateDialog::HandleChangesDismissed() {
  fUnit->BringOnline();
  fUnit->AssertState(true);
}

// ---- the age of a stamp

void GetRelativeDateAndTime(UInt64 timestamp, KDXString& text) {
  // 64-bit seconds: no wrap in 2038, and a stamp from the future (a box
  // written by a console whose clock ran ahead) reads as just now.
  const int64_t seconds = int64_t(timestamp >> 12);
  int64_t elapsed = int64_t(vxo::clock::WallSeconds()) - seconds;
  if (elapsed < 0) elapsed = 0;
  char buffer[256];
  if (elapsed <= 59) {
    std::snprintf(buffer, sizeof buffer, "%d seconds ago", int(elapsed));
  } else if (elapsed <= 3599) {
    std::snprintf(buffer, sizeof buffer, "%d minutes and %d seconds ago", int(elapsed / 60), int(elapsed % 60));
  } else if (elapsed <= 86399) {
    std::snprintf(buffer, sizeof buffer, "%d hours and %d minutes ago", int(elapsed / 3600),
                  int((elapsed % 3600) / 60));
  } else {
    const time_t when = time_t(seconds);
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr || std::strftime(buffer, sizeof buffer, "on %F at %R", &local) == 0)
      buffer[0] = 0;
  }
  text = buffer;
}
