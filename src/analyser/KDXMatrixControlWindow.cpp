/*
 * Shows and edits how the driver's channels are routed to the analyser channels and to the
 * outputs, and keeps the channel names. Popups write straight into the audio interface's routing
 * matrices, while the name fields serve as the store from which analyser channel names are
 * composed on request. DriverChanged rebuilds the fields, lamps and source menu for the active
 * driver; the number of popups is settled earlier, in BuildPopups. Matrix entries count sources
 * from 0, menu items and driver channels from 1, so conversions by one occur throughout.
 */
#include "analyser/KDXMatrixControlWindow.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXPanel.h"
#include "analyser/KDXTDMAudioDriver.h"
#include "framework/KDXDebug.h"
#include "framework/KDXTimer.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"
#include "widgets/KDXEditTextWidget.h"
#include "widgets/KDXSCheckBoxWidget.h"

// Holds the text behind the pointer that QueryAnalyzerChannelName returns. The next call
// overwrites it, so a caller that needs two names at once must copy the first.
KDXString gChanName("");
KDXMatrixControlServices* gMatrixControl = nullptr;
// Receives the channel counted from 0, unlike the driver's own channel numbers.
void (*gNameChangedProc)(long channel, const char* name) = nullptr;

namespace {

// Layout.
constexpr SInt32 kMargin = 8;
constexpr SInt32 kRowLabel = 34;      // "In" and "Out" before the popups
constexpr SInt32 kPopupWidth = 64;
constexpr SInt32 kPopupHeight = 20;
constexpr SInt32 kNameWidth = 200;
constexpr SInt32 kNameHeight = 18;
constexpr SInt32 kNameAlign = 60;

class ToggleAdapter : public KDXTrackedButtonWidgetAdapter {
 public:
  explicit ToggleAdapter(std::function<void()> f) : fChanged(std::move(f)) {}
  // The new value is ignored: the callbacks read the check box state themselves, which lets
  // DriverChanged call the same methods directly.
  void HandleValueChange(long) override { fChanged(); }

 private:
  std::function<void()> fChanged;
};

class LampTimer : public KDXCarbonEventTimer {
 public:
  explicit LampTimer(KDXMatrixControlWindow* window)
      : KDXCarbonEventTimer(kKDXLampInterval, kKDXLampInterval), fWindow(window) {}
  void HandleTimerEvent() override { fWindow->UpdateChannelLamps(); }

 private:
  KDXMatrixControlWindow* fWindow;
};

// A popup whose choice routes its analyser channel (item k: source k - 1).
class RoutingPopup : public KDXToggleItemPopupMeuWidget {
 public:
  RoutingPopup(const KDXRect& bounds, KDXWidgetHost* host, KDXMenu* menu, bool output, long channel)
      : KDXToggleItemPopupMeuWidget(bounds, KDXString(""), host, menu), fOutput(output), fChannel(channel) {}
  // The base class runs the menu first, and the routing changes only after a valid choice.
  // Choosing item 3 stores source 2 in the matrix and 3 as the popup's value. The driver is told
  // about input routing changes, not about output ones.
  bool HitTest(TWind* window, const KDXPoint& p) override {
    const bool inside = KDXToggleItemPopupMeuWidget::HitTest(window, p);
    if (inside && QueryWasLastHitValid() && gAudioInterface != nullptr) {
      long* matrix = fOutput ? gAudioInterface->QueryOutputRoutingMatrix() : gAudioInterface->QueryRoutingMatrix();
      matrix[fChannel] = QueryLastSelectedItem() - 1;
      SetGenericParameterValue(0, double(QueryLastSelectedItem()), 0);
      if (!fOutput && gAudioInterface->QueryActiveAudioDriver() != nullptr)
        gAudioInterface->QueryActiveAudioDriver()->HandleMatrixChange();
    }
    return inside;
  }

 private:
  bool fOutput;
  long fChannel;
};

// Adapts the member function to the plain function pointer in gAnalyzerChannelNameProc, and
// answers null when no matrix window exists.
const char* AnalyserName(long n) { return gMatrixControl != nullptr ? gMatrixControl->QueryAnalyzerChannelName(n) : nullptr; }

}  // namespace

KDXMatrixControlWindow::KDXMatrixControlWindow(const KDXPoint& topLeft)
    : KDXWidgetWindow(KDXRect(topLeft.v, topLeft.h, topLeft.h + 2 * kNameWidth + 3 * kMargin, topLeft.v + 200),
                      KDXString("Matrix"), documentProc, 0) {
  gMatrixControl = this;
  gAnalyzerChannelNameProc = AnalyserName;
  BuildPopups();
  // The toggles start below the two popup rows, at 8 + 2 * 24 = 56, which puts the first row of
  // names at 80.
  const SInt32 toggles = kMargin + 2 * (kPopupHeight + 4);
  fShowNamesButton = new KDXSCheckBoxWidget(KDXRect(toggles, kMargin, kMargin + 120, toggles + 16),
                                            KDXString("Show Names"), this);
  fNameEditButton = new KDXSCheckBoxWidget(KDXRect(toggles, kMargin + 140, kMargin + 260, toggles + 16),
                                           KDXString("Edit Names"), this);
  // Set before the adapter is attached, so this initial state cannot run ChangeWindowSize while
  // the name fields are still missing.
  fShowNamesButton->SetState(1, 0);
  fShowNamesButton->SetAdapter(new ToggleAdapter([this] { ChangeWindowSize(); }));
  fNameEditButton->SetAdapter(new ToggleAdapter([this] { HandleChannelNameLock(); }));
  const SInt32 names = toggles + 16 + 8;
  fFirstColumnNameRect = KDXRect(names, kMargin, kMargin + kNameWidth, names + kNameHeight);
  fSecondColumnNameRect = KDXRect(names, 2 * kMargin + kNameWidth, 2 * kMargin + 2 * kNameWidth, names + kNameHeight);
  // Comes last because it needs the toggles, the popups and both column rectangles.
  DriverChanged();
}

KDXMatrixControlWindow::~KDXMatrixControlWindow() {
  // The timer goes first, since its ticks use the lamp widgets removed next.
  delete fLampTimer;
  while (QueryNumberOfWidgets() > 0) RemoveNthWidget(QueryNumberOfWidgets() - 1);
  // A window created later may have taken over the globals; they are cleared only if they still
  // belong to this one.
  if (gMatrixControl == this) {
    gMatrixControl = nullptr;
    gAnalyzerChannelNameProc = nullptr;
  }
}

void KDXMatrixControlWindow::BuildPopups() {
  // Capped at the matrix size because each popup's index is used directly as a matrix index.
  // Without an audio interface there are no popups.
  fNumberOfPopups = SInt32(gAudioInterface != nullptr ? std::min(gAudioInterface->QueryNumAnalyzerChannels(), kKDXMatrixSize) : 0);
  RefreshPopupMenu();
  for (int row = 0; row < 2; row++) {
    const SInt32 top = kMargin + row * (kPopupHeight + 4);
    for (SInt32 i = 0; i < fNumberOfPopups; i++) {
      const SInt32 left = kMargin + kRowLabel + i * (kPopupWidth + 2);
      // Both rows are given the same menu, so RefreshPopupMenu has a single list to refill.
      auto* p = new RoutingPopup(KDXRect(top, left, left + kPopupWidth, top + kPopupHeight), this, &fSourceMenu,
                                 row == 1, i);
      (row == 0 ? fInputPopups : fOutputPopups).push_back(p);
    }
  }
  // Wide enough for its popups.
  Rect content;
  GetWindowBounds(fWindPtr, kWindowContentRgn, &content);
  // Eight popups need 16 + 34 + 8 * 66 = 578 pixels, more than the 424 the constructor asks for. A
  // wider window keeps its width.
  const SInt32 width = std::max<SInt32>(content.right - content.left,
                                        kMargin * 2 + kRowLabel + fNumberOfPopups * (kPopupWidth + 2));
  SizeWindow(short(width), short(content.bottom - content.top), 0);
}

void KDXMatrixControlWindow::RefreshPopupMenu() {
  while (fSourceMenu.GetNumberOfItems() > 0) fSourceMenu.DeleteItem(fSourceMenu.GetNumberOfItems());
  KDXAudioDriver* driver = gAudioInterface != nullptr ? gAudioInterface->QueryActiveAudioDriver() : nullptr;
  const long sources = driver != nullptr ? driver->QueryChannelsPerFrame() : 0;
  // Item s stands for driver channel s, which the routing matrix stores as s - 1.
  for (long s = 1; s <= sources; s++) fSourceMenu.AddItem(short(s), KDXString(driver->QueryChannelName(s)), false);
}

void KDXMatrixControlWindow::DriverChanged() {
  const bool tdm = gUseTDMDriver != 0;
  // The widget number is asked for at the moment of each removal, not collected beforehand, as
  // removals can change it.
  for (KDXEditTextWidget* w : fChannelNames) RemoveNthWidget(w->QueryWidgetNumber());
  fChannelNames.clear();
  for (KDXGreenLEDWidget* w : fChannelLEDs) RemoveNthWidget(w->QueryWidgetNumber());
  fChannelLEDs.clear();

  FocusBacking();
  KDXAudioDriver* driver = gAudioInterface != nullptr ? gAudioInterface->QueryActiveAudioDriver() : nullptr;
  fNumberOfChannels = SInt32(driver != nullptr ? std::max(driver->QueryChannelsPerFrame(), 0L) : 0);
  KDXRect first = fFirstColumnNameRect, second = fSecondColumnNameRect;
  for (SInt32 n = 1; n <= fNumberOfChannels; n++) {
    // Odd channels fill the left column and even ones the right. Channel 5 comes after two steps
    // of 22 pixels, so its top is 80 + 44 = 124.
    const KDXRect plain = n % 2 == 1 ? first : second;
    KDXRect name = plain;
    // Leaves room for the lamp, which takes the 10 pixels at the left of the undivided rectangle.
    if (tdm) name.left += 10;
    char label[32];
    std::snprintf(label, sizeof label, "In %d: ", int(n));
    auto* field = new KDXEditTextWidget(name, KDXString(label), this);
    KDXAssertText(field != NULL, "fChannelNames[i] != NULL", "Allocating a channel name field");
    fChannelNames.push_back(field);
    // Fields start locked; HandleChannelNameLock below applies the Edit Names state.
    field->SetEnable(0);
    field->SetText(KDXString(driver->QueryChannelName(n)));
    field->SetAlign(kNameAlign);
    if (tdm) {
      fChannelLEDs.push_back(new KDXGreenLEDWidget(
          KDXRect(plain.top + 3, plain.left, plain.left + 10, plain.bottom + 3), KDXString(""), this));
    }
    if (n % 2 == 0) {
      first.Offset(0, first.Height() + 4);
      second.Offset(0, second.Height() + 4);
    }
  }
  UnfocusBacking();
  delete fLampTimer;
  // The timer exists only while there are lamps to update, which takes the TDM driver and at least
  // one channel.
  fLampTimer = fChannelLEDs.empty() ? nullptr : new LampTimer(this);
  RefreshPopupMenu();
  if (Setup()) {
    KDXInvalWindowRect(fWindPtr, KDXRect(-32000, -32000, 32000, 32000));
    Draw();
    Restore();
    HandleChannelNameLock();
    ChangeWindowSize();
  }
}

// With any other driver the cast gives null and the lamps go dark.
void KDXMatrixControlWindow::UpdateChannelLamps() {
  KDXAudioDriver* driver = gAudioInterface != nullptr ? gAudioInterface->QueryActiveAudioDriver() : nullptr;
  auto* tdm = dynamic_cast<KDXTDMAudioDriver*>(driver);
  for (size_t n = 0; n < fChannelLEDs.size(); n++)
    fChannelLEDs[n]->SetLit(tdm != nullptr && tdm->TakeSourcePeak(long(n) + 1) >= kKDXLampThreshold);
}

// Runs when Edit Names is toggled and after a driver change. Names are reported in both directions
// of the toggle, but the popups are reloaded from the matrices only when editing is off.
void KDXMatrixControlWindow::HandleChannelNameLock() {
  const int editing = fNameEditButton != nullptr && fNameEditButton->QueryState();
  Freeze();
  for (KDXEditTextWidget* w : fChannelNames) w->SetEnable(editing);
  Unfreeze();
  if (editing && !fChannelNames.empty()) SetKeyboardFocus(fChannelNames[0]);
  if (!editing) SetKeyboardFocus(nullptr);
  for (size_t n = 0; n < fChannelNames.size(); n++) {
    if (gUseTDMDriver && gNameChangedProc != nullptr) {
      KDXString text;
      fChannelNames[n]->QueryText(text);
      gNameChangedProc(long(n), text);
    }
    fChannelNames[n]->Refresh();
  }
  if (!editing && gAudioInterface != nullptr) {
    const long* in = gAudioInterface->QueryRoutingMatrix();
    const long* out = gAudioInterface->QueryOutputRoutingMatrix();
    // Source 2 is shown as item 3, the reverse of what RoutingPopup stores.
    for (size_t i = 0; i < fInputPopups.size(); i++) fInputPopups[i]->SetGenericParameterValue(0, double(in[i] + 1), 0);
    for (size_t i = 0; i < fOutputPopups.size(); i++)
      fOutputPopups[i]->SetGenericParameterValue(0, double(out[i] + 1), 0);
    fLastRoutingUpdate = TickCount();
  }
}

void KDXMatrixControlWindow::ChangeWindowSize() {
  KDXWidget* reference = fShowNamesButton;
  // Channels fill the rows in order, so the last field always lies in the lowest row.
  if (fShowNamesButton != nullptr && fShowNamesButton->QueryState() && !fChannelNames.empty())
    reference = fChannelNames.back();
  if (reference == nullptr || fWindPtr == nullptr) return;
  KDXRect bounds;
  reference->QueryWidgetBounds(bounds);
  Rect content;
  GetWindowBounds(fWindPtr, kWindowContentRgn, &content);
  KDXRect r(content);
  // The widget's bottom is relative to the content, hence the added top. Five channels end at 142
  // and give a height of 146; with names hidden the toggles end at 72 and give 76.
  r.bottom = r.top + bounds.bottom + 4;
  SetWindowBoundsNoForce(r, 0);
  if (Setup()) {
    KDXInvalWindowRect(fWindPtr, KDXRect(-32000, -32000, 32000, 32000));
    Draw();
    Restore();
  }
}

const char* KDXMatrixControlWindow::QueryAnalyzerChannelName(long channel) {
  if (gAudioInterface == nullptr || channel < 1 || channel > kKDXMatrixSize) {
    gChanName = "n/c";
    return gChanName;
  }
  const long* m = gAudioInterface->QueryRoutingMatrix();
  const long* modes = gAudioInterface->QueryPairModes();
  // Reads the edit field rather than the driver, so an edited name counts at once. A source
  // outside the current channels gives "n/c".
  auto nameOf = [&](long input) -> KDXString {
    KDXString text("n/c");
    if (input >= 0 && input < fNumberOfChannels && size_t(input) < fChannelNames.size())
      fChannelNames[size_t(input)]->QueryText(text);
    return text;
  };
  // Channels 1 and 2 share mode entry 0, channels 3 and 4 entry 1.
  const long mode = modes[(channel - 1) / 2];
  if (mode == 0) {
    gChanName = channel <= fNumberOfPopups ? nameOf(m[channel - 1]) : KDXString("n/c");
  } else if (mode == 1) {
    const bool odd = channel % 2 == 1;
    // Channels 3 and 4 both give 2, so they are named from the same two sources: "A+B" for channel
    // 3 and "A-B" for channel 4.
    const long first = odd ? channel - 1 : channel - 2;  // the pair's first channel, from 0
    // A pair whose second channel lies past the popups names nothing.
    if (first + 2 > fNumberOfPopups) {
      gChanName = "n/c";
    } else {
      gChanName = nameOf(m[first]) + (odd ? "+" : "-");
      gChanName += nameOf(m[first + 1]);
    }
  }
  return gChanName;
}
