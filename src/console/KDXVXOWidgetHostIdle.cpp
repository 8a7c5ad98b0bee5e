// The I/O pane's idle pass: lock lights, power mode, headphone buttons,
// meters, box information, sample rate and clock source of the selected
// box; the name plaques' edit handler; the reset of every meter.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOMeters.h"
#include "boxaccess/VXOSampleRate.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXStandardDialogs.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOSystemModel.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXMeterWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/QVMeter.h"

namespace {

// It has no arguments or result so that it fits sPoseOldFirmwareWarning, the pointer through which
// IdleWidgets calls it.
void PoseOldFirmwareWarning() { KDXMessageDialog dialog(7403, 1, 0); }

// Whether a meter's idle would draw or clear its holds (a hidden meter
// draws nothing). The pass presents only when something drew.
bool MeterWouldRedraw(KDXMeterWidget* m) {
  // The owner is tested for null before IsFrozen is called on it. A false answer here keeps
  // IdleWidgets from opening an accumulation for this meter.
  if (!m->fVisible || !m->fDrawingEnabled || m->fOwner == nullptr || m->fOwner->IsFrozen()) return false;
  const QVMeter* meter = m->QueryMeter();
  const QVMeteringData* record = m->QueryMeteringDataPtr();
  return meter != nullptr && record != nullptr && meter->WouldUpdate(*record);
}

// A record's first and third words: the peak-hold and peak levels.
void Copy(QVMeteringData& to, const VXOMeterEntry& from) {
  // Just these two fields are written; whatever else the record holds stays as it was.
  to.fPeakHold = from.peak;
  to.fPeak = from.level;
}

// Any nonzero lock word counts as 1, so a word of 4 matches a light already in state 1 and nothing
// is redrawn. The caption changes together with the state, so the two cannot disagree.
void SetLockLight(KDXGlossyTrackedButton* light, UInt32 locked) {
  if (light == nullptr || light->QueryState() == int(locked != 0)) return;
  light->SetState(locked != 0 ? 1 : 0, 0);
  KDXString caption(locked != 0 ? "Locked" : "Unlocked");
  KDXLocalizeString(caption);
  light->SetName(caption);
  light->Refresh();
}

}  // namespace

void (*KDXVXOWidgetHost::sPoseOldFirmwareWarning)() = PoseOldFirmwareWarning;

// Draws straight away rather than waiting for an idle, so the caller must have the backing
// focused, as IdleWidgets does around its four calls. A null label is a layout without that field.
void KDXVXOWidgetHost::ClearLabel(KDXCSLabelWidget* label) {
  if (label == nullptr) return;
  label->SetName(KDXString(""));
  NeutralizeBackground(label->fBounds);
  BoundedFlush(label->fBounds);
}

void KDXVXOWidgetHost::SetLabelText(KDXCSLabelWidget* label, const KDXString& text) {
  if (label == nullptr) return;
  // The flag is set before the name, so it is already in force when the new text arrives.
  label->SetShouldNeutralize(1);
  label->SetName(text);
}

// Steps 1 to 11 depend on whether there are units; 12 and 13 run either way. fShownSerialNumber
// carries the state from pass to pass: -1 means no box is shown, other values name the box whose
// labels are up.
void KDXVXOWidgetHost::IdleWidgets() {
  KDXVXOConsoleWindow* window = dynamic_cast<KDXVXOConsoleWindow*>(fHostingWindow);
  const long units = gVXOSystemModel != nullptr ? long(gVXOSystemModel->GetNumberOfUnits()) : 0;
  if (units == 0) {
    // 1. Nothing to show: the labels empty once.
    fKnownUnitCount = 0;
    // The -1 also marks the labels as already empty, so later passes without units skip this
    // block. When units return, it makes step 3 select box 0, and the zeroed unit count makes step
    // 2 rebuild the tabs.
    if (fShownSerialNumber != -1) {
      fShownSerialNumber = -1;
      FocusBacking();
      ClearLabel(fSerialLabel);
      ClearLabel(fModelLabel);
      ClearLabel(fFirmwareLabel);
      ClearLabel(fLoadLabel);
      UnfocusBacking();
    }
  } else {
    // 2. The tabs follow the unit count.
    if (units != fKnownUnitCount) {
      // The boxes are cached before step 3 selects one and before the current box is queried
      // below.
      CacheBoxes();
      fKnownUnitCount = units;
    }
    // 3. Nothing shown yet: box 0.
    if (fShownSerialNumber == -1 && window != nullptr) {
      KDXVXOConsoleWindow::SelectBoxFromUI(0);
      window->QueryBoxTabSelector()->ActivateNthProxy(0);
      window->SetCurrentBox(0);
    }
    // 4. The selected box's meters, read at most every 33 ms.
    KDXVXOBackingData* unit = QueryCurrentBoxConfig();
    // The refresh comes before step 7 takes its meter pointers, so the copies there use this
    // reading.
    unit->RefreshMeterData();
    const SInt32 type = unit->QueryBoxType();
    const bool card = unit->QueryHas7kCard() != 0;
    // These flags overlap: kerno4774 requires the card and so implies wide, and trv2 with a card
    // is wide too. The chains in step 7 therefore test the narrower cases first; with wide in
    // front they would not be reached.
    const bool trv2 = type == 2 || type == 3;
    const bool wide = type == 8 || card;
    const bool kerno4774 = (type == 0 || type == 1) && card;
    const UInt32 box = UInt32(QueryCurrentBoxID());
    // 5. One status read for the pass. The pass's drawing is collected in
    // one accumulation, opened at the first change: a pass that changes
    // nothing presents nothing.
    bool accumulating = false;
    // Safe to repeat: only the first call opens the accumulation. The flag is set even without a
    // backing, which is why each flush tests both.
    auto begin = [&] {
      if (!accumulating && fBacking != nullptr) fBacking->Accumulate();
      accumulating = true;
    };
    // Must stay ahead of the lock, power and button queries below, which are meant to answer from
    // this one read.
    VXORefreshSystemStatus(fConnection, box);
    // 6. Lights and buttons, touched only on a change.
    auto differs = [](KDXGlossyTrackedButton* b, UInt32 on) { return b != nullptr && b->QueryState() != int(on != 0); };
    const UInt32 locked = VXOBoxLocked(fConnection, box), diLocked = VXOBoxDILocked(fConnection, box);
    // The comma keeps both calls under the if and runs begin first, so the accumulation is open
    // before the light draws.
    if (differs(fSyncLockLight, locked)) begin(), SetLockLight(fSyncLockLight, locked);
    if (differs(fDigitalLockLight, diLocked)) begin(), SetLockLight(fDigitalLockLight, diLocked);
    // The first light stands for the whole group; differs still passes over a null one among the
    // other three. The lock words start at zero, so an entry the call leaves alone reads as
    // unlocked.
    if (fDigitalLockLights[0] != nullptr) {
      UInt32 locks[4] = {};
      VXOBoxDILocked7k(fConnection, box, locks);
      for (int i = 0; i < 4; ++i)
        if (differs(fDigitalLockLights[i], locks[i])) begin(), fDigitalLockLights[i]->SetState(locks[i] != 0 ? 1 : 0, 0);
    }
    if (fPowerModeButton != nullptr) {
      const UInt32 high = VXOBoxIsInHighPowerMode(fConnection, box);
      if (differs(fPowerModeButton, high)) begin(), fPowerModeButton->SetState(high != 0 ? 1 : 0, 0);
    }
    if (fCansMuteButton != nullptr && fCansDimButton != nullptr) {
      // Bit 0 is mute and bit 1 is dim: a word of 2 gives dim 1 and mute 0, and 3 sets both.
      const UInt32 word = VXOBoxButtonState(fConnection, box);
      const UInt32 dim = (word >> 1) & 1, mute = word & 1;
      if (differs(fCansDimButton, dim)) begin(), fCansDimButton->SetState(int(dim), 0);
      if (differs(fCansMuteButton, mute)) begin(), fCansMuteButton->SetState(int(mute), 0);
    }
    // 7. Meters.
    const VXOMeterEntry* in = unit->QueryInputMeters();
    const VXOMeterEntry* out = unit->QueryOutputMeters();
    const long n = unit->QueryNumberOfInputPaths();
    // Records 0 and 1 take meters 0 and 1, records 2 and 3 take 16 and 17, and records 10 to 17
    // take 8 to 15. Records 4 to 9 are not written here.
    if (trv2 && card) {
      for (int d = 0; d < 2; ++d) Copy(fInputMeteringData[d], in[d]);
      for (int d = 2; d < 4; ++d) Copy(fInputMeteringData[d], in[d + 14]);
      for (int d = 10; d < 18; ++d) Copy(fInputMeteringData[d], in[d - 2]);
    } else if (trv2) {
      for (long d = 0; d < n && d < 52; ++d) {
        // The first four match one to one, then the source skips ahead by 14: record 4 reads meter
        // 18. The test on j keeps that jump inside the source array.
        const long j = d <= 3 ? d : d + 14;
        if (j < kKDXInputMeters) Copy(fInputMeteringData[d], in[j]);
      }
    } else if (wide) {
      for (long j = 0; j < n - 2 && j < kKDXInputMeters; ++j) {
        // Meters 8 to 17 move up two places, so meter 8 lands in record 10 and records 8 and 9 are
        // left out by the loop. For kerno4774 they are filled afterwards from meters 16 and 17.
        const long d = j >= 8 && j <= 17 ? j + 2 : j;
        if (d < 52) Copy(fInputMeteringData[d], in[j]);
      }
      if (kerno4774) {
        Copy(fInputMeteringData[8], in[16]);
        Copy(fInputMeteringData[9], in[17]);
      }
    } else {
      for (long j = 0; j < n && j < kKDXInputMeters && j < 52; ++j) Copy(fInputMeteringData[j], in[j]);
    }
    // The plain copy comes first: outputs 0 to 19 in place, then meters 20 to 35 as the buses. The
    // cases below overwrite single output records and would be lost if they ran earlier.
    for (int j = 0; j < 20; ++j) Copy(fOutputMeteringData[j], out[j]);
    for (int j = 0; j < 16; ++j) Copy(fBusMeteringData[j], out[20 + j]);
    if (kerno4774) {
      // Each line reads the source array, not the records, so the pairs can trade places without a
      // temporary.
      Copy(fOutputMeteringData[16], out[18]);
      Copy(fOutputMeteringData[17], out[19]);
      Copy(fOutputMeteringData[18], out[17]);
      Copy(fOutputMeteringData[19], out[16]);
    } else if (trv2 && card) {
      Copy(fOutputMeteringData[4], out[18]);
      Copy(fOutputMeteringData[5], out[19]);
    } else if (wide) {
      Copy(fOutputMeteringData[18], out[17]);
      Copy(fOutputMeteringData[19], out[16]);
    }
    // 8. The meters and faders redraw from their records.
    for (KDXMeterWidget* m : fMeters) {
      // The first null ends the list, so the array must be filled without gaps; a widget behind a
      // gap would not idle. The two fader loops follow the same rule.
      if (m == nullptr) break;
      if (MeterWouldRedraw(m)) begin(), m->Idle();
    }
    for (KDXMeteredFaderWidget* f : fMixFaders) {
      if (f == nullptr) break;
      if (f->HasIdleWork()) begin(), f->Idle();
    }
    for (KDXMeteredFaderWidget* f : fMixMasterFaders) {
      if (f == nullptr) break;
      if (f->HasIdleWork()) begin(), f->Idle();
    }
    // 9. Firmware, when another box is shown or it went on- or offline.
    const long serial = unit->QueryUniqueID() != 0 ? long(unit->QueryBoxSerialNumber()) : -1;
    const bool offline = !unit->QueryIsOnline();
    // This must run before step 10, which updates fShownSerialNumber and would hide the change of
    // box. When the same box drops offline the serial numbers match, and the second test alone
    // brings up "Offline".
    if (fFirmwareLabel != nullptr &&
        ((serial != -1 && serial != fShownSerialNumber) || (fShowingOffline != 0) != offline)) {
      KDXString text("Offline");
      bool warn = false;
      if (offline) {
        fShowingOffline = 1;
      } else {
        fShowingOffline = 0;
        UInt32 major = 0, minor = 0, build = 0;
        VXOGetBoxFirmware(fConnection, box, &major, &minor, &build);
        char version[48];
        // The build has at least two digits, so 1, 2 and 9 read "1.2.09".
        std::snprintf(version, sizeof version, "%u.%u.%.2u", unsigned(major), unsigned(minor), unsigned(build));
        text = version;
        // Packing major, minor and build into 10, 10 and 12 bits lets one comparison order whole
        // versions. The limit 0x402009 is 1.2.9: that version still warns, while 1.2.10 packs to
        // 0x40200A and does not.
        const UInt32 code = (major & 0x3FF) << 22 | (minor & 0x3FF) << 12 | (build & 0xFFF);
        warn = code <= 0x402009;
      }
      begin();
      SetLabelText(fFirmwareLabel, text);
      // The box is recorded as shown before the warning is posed, so that a
      // pass run from the dialog's modal loop does not pose it again.
      if (warn) {
        if (fSerialLabel == nullptr && serial != -1) fShownSerialNumber = serial;
        // Does step 10's work early, so that the labels are complete behind the dialog; step 10
        // then finds the serial number already recorded and skips.
        if (serial != -1 && serial != fShownSerialNumber) {
          fShownSerialNumber = serial;
          char s[16];
          std::snprintf(s, sizeof s, "%.5ld", serial);
          SetLabelText(fSerialLabel, KDXString(s));
          char model[256] = {};
          unit->QueryModelName(model);
          SetLabelText(fModelLabel, KDXString(model));
          const char* driver = VXOGetDriverVersionString();
          SetLabelText(fDriverLabel, KDXString(driver != nullptr ? driver : ""));
        }
        // The accumulation is flushed before the dialog so the new labels are presented and none
        // stays open while a nested pass runs. Clearing the flag lets steps 10 and 11 open another
        // and stops the last flush from closing this one twice.
        if (accumulating && fBacking != nullptr) fBacking->AccumulateFlush();
        accumulating = false;
        sPoseOldFirmwareWarning();
      }
    }
    // 10. Serial number, model and driver.
    if (fSerialLabel != nullptr && serial != -1 && serial != fShownSerialNumber) {
      begin();
      fShownSerialNumber = serial;
      char s[16];
      // Pads to five digits: 123 shows as "00123".
      std::snprintf(s, sizeof s, "%.5ld", serial);
      SetLabelText(fSerialLabel, KDXString(s));
      char model[256] = {};
      unit->QueryModelName(model);
      SetLabelText(fModelLabel, KDXString(model));
      const char* driver = VXOGetDriverVersionString();
      SetLabelText(fDriverLabel, KDXString(driver != nullptr ? driver : ""));
    }
    // A pane without a serial label (the legacy mixer pane) still records
    // the box it shows, or step 3 would take it back to box 0 each pass.
    if (fSerialLabel == nullptr && serial != -1) fShownSerialNumber = serial;
    // 11. The expansion card's DSP load, every pass.
    if (fLoadLabel != nullptr) {
      KDXString load("");
      VXOPlugInProcessingHost* host = unit->QueryUbergraphHost();
      // Without a host, or with it offline, the text stays empty and any old figure is wiped. A
      // load of 0.426 rounds to "43 %".
      if (host != nullptr && host->QueryIsOnline()) {
        char text[32];
        std::snprintf(text, sizeof text, "%d %%", int(std::lround(host->QueryLoad() * 100.0)));
        load = text;
      }
      // The label's own name serves as the memory of what is shown. Null storage is compared as an
      // empty string, since strcmp must not be given null.
      const char* shown = fLoadLabel->fName.GetStorage();
      if (std::strcmp(shown != nullptr ? shown : "", load.GetStorage() != nullptr ? load.GetStorage() : "") != 0)
        begin(), SetLabelText(fLoadLabel, load);
    }
    if (accumulating && fBacking != nullptr) fBacking->AccumulateFlush();
  }
  // 12. Sample rate, also without units.
  const UInt32 box = UInt32(QueryCurrentBoxID());
  if (fSampleRatePopup != nullptr) {
    const double rate = VXOGetBoxSampleRate(fConnection, box);
    if (rate != fSampleRate) {
      // Stored before the call, because UpdateSRPopup reads the field.
      fSampleRate = rate;
      UpdateSRPopup();
    }
  }
  // 13. Clock source.
  if (fClockSourcePopup != nullptr) {
    const long source = long(VXOGetBoxClockSource(fConnection, box));
    if (source != fClockSource) {
      // The source number is itself the popup's state, so no table is needed as for the sample
      // rate.
      fClockSource = source;
      fClockSourcePopup->SetState(source, 0);
    }
  }
}

// The rate's place in the table is the popup's state: 88200 gives 2. These whole numbers are exact
// in a double, so plain equality works. A rate not in the table leaves the popup as it was.
void KDXVXOWidgetHost::UpdateSRPopup() {
  static const double kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
  if (fSampleRatePopup == nullptr) return;
  for (long i = 0; i < 6; ++i)
    if (fSampleRate == kRates[i]) {
      fSampleRatePopup->SetState(i, 0);
      return;
    }
}

// As in the idle pass, each list ends at its first null.
void KDXVXOWidgetHost::ResetAllMeters() {
  for (KDXMeterWidget* m : fMeters) {
    if (m == nullptr) break;
    m->ResetHolds();
  }
  for (KDXMeteredFaderWidget* f : fMixFaders) {
    if (f == nullptr) break;
    f->ResetHolds();
  }
  for (KDXMeteredFaderWidget* f : fMixMasterFaders) {
    if (f == nullptr) break;
    f->ResetHolds();
  }
}

// The pointer must have been a KDXVXOWidgetHost pointer when it became void, since the cast back
// does no adjustment or check.
void KDXVXOWidgetHost::sResetAllMeters(void* pane) {
  if (pane != nullptr) static_cast<KDXVXOWidgetHost*>(pane)->ResetAllMeters();
}

// ---- the name plaques' edits

long KDXChannelNameUpdateHandler::PathForChannel(KDXVXOBackingData* unit, bool input, long channel) {
  // Without a host, inputs 8 to 15 become paths 10 to 17 and inputs 16 and 17 become 8 and 9,
  // while output 18 becomes 16. Channels below 8, and all channels of a unit with a host, keep
  // their number.
  if (unit->QueryUbergraphHost() == nullptr && channel >= 8) {
    if (input) return channel <= 15 ? channel + 2 : channel - 8;
    return channel - 2;
  }
  return channel;
}

// Uses the same path translation as HandleUpdate, so the name offered for editing belongs to the
// path that will be written.
int KDXChannelNameUpdateHandler::GetInitialString(KDXString& out) {
  KDXVXOBackingData* unit = fPane->QueryCurrentBoxConfig();
  const SInt32 path = SInt32(PathForChannel(unit, fIsInput != 0, fChannel));
  if (fIsInput)
    unit->QueryNthInputPathUserName(path, out);
  else
    unit->QueryNthOutputPathUserName(path, out);
  return 1;
}

int KDXChannelNameUpdateHandler::HandleUpdate(const KDXString& name) {
  KDXVXOBackingData* unit = fPane->QueryCurrentBoxConfig();
  const SInt32 path = SInt32(PathForChannel(unit, fIsInput != 0, fChannel));
  if (fIsInput)
    unit->SetNthInputPathUserName(path, name);
  else
    unit->SetNthOutputPathUserName(path, name);
  // The plaque is updated directly to show the new name; without one the name is still stored in
  // the unit.
  if (fPlaque != nullptr) fPlaque->SetName(name);
  return 1;
}
