// The I/O pane's clicks: after the widget host's own hit test has run the
// widget's tracking and callback, the pane acts on the strips (pane bar,
// box tabs with their hold-and-drag, mix tabs), the rate and clock popups,
// the level popups with their linked partners, the digital popups, the
// link buttons and the driver label. A press still down 40 ticks after
// the click is a hold. Main thread only.
#include <algorithm>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOSampleRate.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/KDXVXOWidgetHostControls.h"
#include "framework/GiveApplicationTime.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXMultiWidgetHostWindow.h"
#include "widgets/KDXRoundedTrackedButton.h"

// HandleWidgetHit indexes this table with the rate popup's position, so item 0 is 44100 and item 3
// is 96000. The order must agree with the rates VXOSampleRateMapper lists, and the bound of 6
// tested there must follow the table's length.
const double KDXVXOWidgetHost::gSRMap[6] = {44100, 48000, 88200, 96000, 176400, 192000};

namespace {

// A tick is about a sixtieth of a second, so the hold takes roughly two thirds of a second.
constexpr UInt32 kHoldTicks = 40;

// Waits while the button stays down, at most 40 ticks after start.
bool Held(UInt32 start) {
  while (StillDown() && TickCount() - start <= kHoldTicks) GiveApplicationTime();
  // The button is asked again because the loop ends in two ways: a release gives false here,
  // running out of time gives true. The unsigned subtraction in the loop stays right when the tick
  // count wraps past zero.
  return StillDown();
}

bool OptionDown() { return (GetCurrentKeyModifiers() & optionKey) != 0; }

}  // namespace

short KDXVXOWidgetHost::HitTestWidgets(TWind* window, const KDXPoint& where) {
  // The scope opens before the base call, so a failure in the widget's own callback and a second
  // one in HandleWidgetHit give one message for the click.
  const KDXBoxReportScope oneReport;
  const short hit = KDXDITLWidgetHost::HitTestWidgets(window, where);
  if (hit >= 0) HandleWidgetHit(window, where, hit);
  return hit;
}

void KDXVXOWidgetHost::WidgetTouched(long) {
  if (fHostingWindow != nullptr) fHostingWindow->DocumentIsDirty();
}

void KDXVXOWidgetHost::WidgetUntouched(long) {
  if (fHostingWindow != nullptr) fHostingWindow->DocumentIsDirty();
}

// Runs after the widget has already changed its own state, and passes that state on. The tab
// strips come first and return, since they change which bus, pane or box is current; the branches
// after them work on the selected box.
void KDXVXOWidgetHost::HandleWidgetHit(TWind* window, const KDXPoint& where, short hit) {
  // Nested inside the scope of HitTestWidgets this one merely counts; it takes effect by itself
  // when the method is called directly.
  const KDXBoxReportScope oneReport;
  // The hold is timed from here, so the time a branch spends before it calls Held counts towards
  // the 40 ticks.
  const UInt32 start = TickCount();
  KDXWidget* w = GetNthWidget(hit);
  if (w == nullptr) return;
  // The driver label's hidden switch: the kernel driver's logging level.
  if (fDriverLabel != nullptr && w == fDriverLabel && !OptionDown()) VXOToggleDriverLoggingLevel();

  if (fMixTabs != nullptr && w == fMixTabs) {
    // The strips keep the bus left, then show the new one.
    KDXVXOConsoleWindow::SelectMixBusFromUI(QueryCurrentMixBus());
    // The bus is selected before the pane is redrawn, so a hold opens the tab's popup over strips
    // that already show the new bus. A short click ends with the switch alone.
    UpdateMixerPane(0);
    if (Held(start)) fMixTabs->DoParamPopup(window, where);
    return;
  }
  if (fRadioButtonBar != nullptr && w == fRadioButtonBar) {
    // The tab's position is used directly as the host's number in the window, so the bar's tabs
    // must stand in the order of the hosts.
    if (fHostingWindow != nullptr) fHostingWindow->ActivateNthHost(fRadioButtonBar->QueryCurrentTab());
    return;
  }
  if (fBoxTabs != nullptr && w == fBoxTabs) {
    if (Held(start)) {
      const long from = fBoxTabs->QueryCurrentTab();
      const long count = fBoxTabs->QueryNumberOfTabs();
      const long t = fBoxTabs->HandleDrag(window, where);
      // A drop answering -1, or one on the tab it came from, moves nothing and goes on as a plain
      // click.
      if (t != -1 && t != from && gVXOSystemModel != nullptr) {
        gVXOSystemModel->MoveUnit(UInt32(from), UInt32(t), true);
        // A drop past the last tab puts the unit last: it is selected there.
        const long at = std::min(t, count - 1);
        // With three tabs, dragging tab 0 to position 3 calls MoveUnit(0, 3), but at is min(3, 2)
        // = 2, so tab 2 is selected. Dragging the last tab past the end gives at equal to from and
        // needs no new selection.
        if (at >= 0 && at != from) fBoxTabs->SelectTab(at);
      }
    }
    // Read again after the possible move, since the drag may have changed the current tab. The
    // same number then goes to the static selection, the window's tab selector and its current
    // box, which have to agree.
    const long c = fBoxTabs->QueryCurrentTab();
    KDXVXOConsoleWindow::SelectBoxFromUI(c);
    if (fMixTabs != nullptr) fMixTabs->RefreshTabs(1);
    if (auto* console = dynamic_cast<KDXVXOConsoleWindow*>(fHostingWindow)) {
      if (console->QueryBoxTabSelector() != nullptr) console->QueryBoxTabSelector()->ActivateNthProxy(c);
      console->SetCurrentBox(c);
    }
    // Comes last, so that the host is activated with the new box already current.
    ActivateHost();
    return;
  }

  // The box is looked up after the tab branches, which may have changed it. QueryCurrentBoxConfig
  // has to answer a record here, and s refers into it, so assignments to s change the stored state
  // directly.
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  KDXVXOBackingDataState& s = unit->QueryState();
  const UInt32 box = UInt32(QueryCurrentBoxID());
  if (fSampleRatePopup != nullptr && w == fSampleRatePopup) {
    const long item = fSampleRatePopup->QueryState();
    if (item < 0 || item >= 6) return;
    const double rate = gSRMap[item];
    // Choosing the rate the selected box already runs at sends nothing. The new rate goes to the
    // whole connection, not to one box, and fSampleRate follows after it was accepted.
    if (VXOGetBoxSampleRate(fConnection, box) != rate) {
      if (KDXCheckBoxResult(VXOSetSampleRate(fConnection, rate)))
        fSampleRate = rate;
      else
        UpdateSRPopup();
    }
  }
  if (fClockSourcePopup != nullptr && w == fClockSourcePopup) {
    const long source = fClockSourcePopup->QueryState();
    if (KDXCheckBoxResult(VXOSetBoxClockSource(fConnection, box, UInt32(source)))) {
      fClockSource = source;
    } else {
      // After a refusal the box is asked what it really uses, and the popup is put there with 0 as
      // second argument, which does not report the change.
      fClockSource = long(VXOGetBoxClockSource(fConnection, box));
      fClockSourcePopup->SetState(fClockSource, 0);
    }
  }
  if (fInputLevelPopups[0] != nullptr) {
    for (long ch = 0; ch < 8; ++ch) {
      if (fInputLevelPopups[ch] == nullptr || w != fInputLevelPopups[ch]) continue;
      UpdateChannelInputStateFromPopup(ch);
      // Flipping the lowest bit finds the other channel of the pair: 4 gives 5 and 5 gives 4, both
      // in pair 2.
      const long partner = ch ^ 1;
      if (unit->QueryInLink(SInt32(ch / 2)) && fInputLevelPopups[partner] != nullptr) {
        // The partner's popup must be set before the update, which reads its selection from that
        // popup. If the partner already has this level, the update returns early and its gain
        // stays.
        fInputLevelPopups[partner]->SetState(fInputLevelPopups[ch]->QueryState(), 0);
        UpdateChannelInputStateFromPopup(partner);
      }
      return;
    }
  }
  for (long ch = 0; ch < 8; ++ch) {
    if (fOutputLevelPopups[ch] == nullptr || w != fOutputLevelPopups[ch]) continue;
    UpdateChannelOutputStateFromPopup(ch);
    const long partner = ch ^ 1;
    // As for the inputs, but with the output link of the pair, which is independent of the input
    // link.
    if (unit->QueryOutLink(SInt32(ch / 2)) && fOutputLevelPopups[partner] != nullptr) {
      fOutputLevelPopups[partner]->SetState(fOutputLevelPopups[ch]->QueryState(), 0);
      UpdateChannelOutputStateFromPopup(partner);
    }
    return;
  }
  if (fDigitalInSourcePopup != nullptr && w == fDigitalInSourcePopup) {
    const SInt32 before = s.digitalInputSource;
    // Stored ahead of the call and undone on failure: going from 1 to 2 stores 2, and a refusal
    // brings both state and popup back to 1. The console counts as changed only when the accepted
    // value differs from before.
    s.digitalInputSource = SInt32(fDigitalInSourcePopup->QueryState());
    if (!KDXCheckBoxResult(VXOSetBoxDISource(fConnection, box, UInt32(s.digitalInputSource)))) {
      s.digitalInputSource = before;
      fDigitalInSourcePopup->SetState(before, 0);
    } else if (s.digitalInputSource != before) {
      VXOMarkConsoleStateChanged();
    }
    return;
  }
  if (fDigitalOutSourcePopup != nullptr && w == fDigitalOutSourcePopup) {
    // Sent only: the box keeps its digital-output source.
    KDXCheckBoxResult(VXOSetBoxDOSource(fConnection, box, UInt32(fDigitalOutSourcePopup->QueryState())));
    return;
  }
  if (fWordClockOutPopup != nullptr && w == fWordClockOutPopup) {
    const SInt32 before = s.wordClockOutputMode;
    s.wordClockOutputMode = SInt32(fWordClockOutPopup->QueryState());
    if (!KDXCheckBoxResult(VXOSetBoxWCOutMode(fConnection, box, UInt32(s.wordClockOutputMode)))) {
      s.wordClockOutputMode = before;
      fWordClockOutPopup->SetState(before, 0);
    } else if (s.wordClockOutputMode != before) {
      VXOMarkConsoleStateChanged();
    }
    return;
  }
  for (SInt32 j = 0; j < 4; ++j) {
    // Pair j holds channels 2j and 2j + 1, so button 1 links channels 2 and 3. Input or output a
    // is the model that b copies, whichever of the two was touched last.
    const long a = 2 * j, b = 2 * j + 1;
    if (fInputLinkButtons[j] != nullptr && w == fInputLinkButtons[j]) {
      const bool on = fInputLinkButtons[j]->QueryState() != 0;
      // The link is stored before b is changed, so the gains reported below already act on both
      // channels. Switching it off leaves both channels as they are.
      unit->SetInLink(j, on);
      VXOMarkConsoleStateChanged();
      if (!on) return;
      // Input b follows input a. Input a's gain is taken first: b's level
      // update resets b's gain, which the link repeats on a.
      const double gain = fInputGainKnobs[a] != nullptr ? fInputGainKnobs[a]->QueryValue() : 0;
      const SInt32 sel = s.inputPath[a];
      const SInt32 type = unit->QueryNthInputPathTypeForIndex(SInt32(a), sel);
      VXOKnobLimitsTuple limits = {};
      unit->QueryNthInputPathTypeKnobLimits(type, &limits);
      // Sent here as well as in UpdateChannelInputStateFromPopup, because that method returns
      // early when b already has the level, and does not run when a popup is absent.
      KDXCheckBoxResult(VXOSetBoxNthPad(fConnection, box, UInt32(b), limits.flag5));
      if (fInputLevelPopups[a] != nullptr && fInputLevelPopups[b] != nullptr) {
        fInputLevelPopups[b]->SetState(fInputLevelPopups[a]->QueryState(), 0);
        UpdateChannelInputStateFromPopup(b);
      }
      s.inputPath[b] = sel;
      s.inputBlocks[b].path = sel;
      if (fPhantomButtons[a] != nullptr && fPhantomButtons[b] != nullptr) {
        // Reported, so that the box's phantom power is what the button shows.
        fPhantomButtons[b]->SetState(fPhantomButtons[a]->QueryState(), 1);
        fPhantomButtons[b]->SetEnable(type >= 0 && limits.flag4 != 0 ? 1 : 0);
      }
      if (fInputGainKnobs[a] != nullptr && fInputGainKnobs[b] != nullptr) {
        // The range must fit a's level before the gain is set. The reported value then reaches the
        // box, and through the link brings a back to the gain it had.
        KDXSetKnobLimits(fInputGainKnobs[b], limits);
        fInputGainKnobs[b]->SetValueForce(gain, 1);
      }
      return;
    }
    if (fOutputLinkButtons[j] != nullptr && w == fOutputLinkButtons[j]) {
      const bool on = fOutputLinkButtons[j]->QueryState() != 0;
      unit->SetOutLink(j, on);
      VXOMarkConsoleStateChanged();
      if (!on) return;
      // Taken before b's level changes, for the same reason as with the inputs. If a is at -6 and
      // the level's starting gain is 0, the update puts b and then a at 0; the saved -6, forced on
      // b at the end, returns both to -6.
      const double gain = fOutputGainKnobs[a] != nullptr ? fOutputGainKnobs[a]->QueryValue() : 0;
      if (fOutputLevelPopups[a] != nullptr && fOutputLevelPopups[b] != nullptr) {
        fOutputLevelPopups[b]->SetState(fOutputLevelPopups[a]->QueryState(), 0);
        UpdateChannelOutputStateFromPopup(b);
      }
      // Copied outside the popup branch so that the stored level follows a even without popups,
      // and before the knob reports, because the gain is scaled by the stored level.
      s.outputPath[b] = s.outputPath[a];
      s.outputBlocks[b].path = s.outputPath[a];
      if (size_t(b) < s.currentOutputPath.size()) s.currentOutputPath[size_t(b)] = s.outputPath[a];
      if (fOutputGainKnobs[a] != nullptr && fOutputGainKnobs[b] != nullptr) {
        VXOKnobLimitsTuple limits = {};
        unit->QueryNthOutputPathTypeKnobLimits(unit->QueryNthOutputPathTypeForIndex(SInt32(a), s.outputPath[a]),
                                               &limits);
        KDXSetKnobLimits(fOutputGainKnobs[b], limits);
        fOutputGainKnobs[b]->SetValueForce(gain, 1);
      }
      return;
    }
  }
}
