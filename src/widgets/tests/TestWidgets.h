// Small widgets the widget core's tests drive: one that journals what it is
// asked to do, one that takes the keyboard focus, and one that tracks the
// mouse as a control does until the button goes up.
#pragma once

#include <string>
#include <vector>

#include "framework/GiveApplicationTime.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace vxo::test {

// Journals its draws, keys, focus changes and its going away as "NAME what".
class JournalWidget : public KDXWidget {
 public:
  JournalWidget(const KDXRect& bounds, const std::string& name, KDXWidgetHost* host, Journal& journal,
                bool canFocus = false)
      : KDXWidget(bounds, KDXString(name.c_str()), host), fJournal(journal), fLabel(name), fCanFocus(canFocus) {}
  ~JournalWidget() override { fJournal.Add(fLabel + " deleted"); }
  void Draw() override {
    ++fDraws;
    KDXWidget::Draw();
  }
  bool CanFocus() override { return fCanFocus; }
  void GainingKeyboardFocus() override {
    KDXWidget::GainingKeyboardFocus();
    fJournal.Add(fLabel + " gains");
  }
  void LosingKeyboardFocus() override {
    KDXWidget::LosingKeyboardFocus();
    fJournal.Add(fLabel + " loses");
  }
  void SelectFocussedItem() override { fJournal.Add(fLabel + " selects"); }
  bool HandleKeyDown(long message, short) override {
    fJournal.Add(fLabel + " key " + std::to_string((message >> 8) & 0xFF));
    return true;
  }
  bool SetCursor(KDXPoint& p) override {
    fJournal.Add(fLabel + " cursor " + std::to_string(p.h) + "," + std::to_string(p.v));
    return fSetsCursor;
  }
  bool CanPopup() override { return fCanPopup; }
  bool DoPopup() override {
    fJournal.Add(fLabel + " popup");
    return fPopupOpens;
  }

  Journal& fJournal;
  std::string fLabel;
  bool fCanFocus;
  bool fSetsCursor = true;
  bool fCanPopup = false, fPopupOpens = true;
  int fDraws = 0;
};

// A control's tracking loop: from the click until the button goes up it
// reads the mouse once a pass and gives the system one tick; it takes the
// click when the button went up inside.
class TrackingWidget : public KDXWidget {
 public:
  TrackingWidget(const KDXRect& bounds, KDXWidgetHost* host) : KDXWidget(bounds, KDXString("track"), host) {}
  bool HitTest(TWind*, const KDXPoint& p) override {
    if (!WouldHit(p)) return false;
    fClick = p;
    fOffset = gTrackingOriginOffset;
    fSeen.clear();
    KDXPoint mouse = p;
    while (StillDown()) {
      GiveApplicationTime();
      KDXGetMouse(mouse);
      if (fSeen.empty() || !(fSeen.back() == mouse)) fSeen.push_back(mouse);
    }
    KDXGetMouse(mouse);  // where it went up
    if (fSeen.empty() || !(fSeen.back() == mouse)) fSeen.push_back(mouse);
    return fBounds.left < mouse.h && mouse.h < fBounds.right && fBounds.top < mouse.v && mouse.v < fBounds.bottom;
  }
  KDXPoint fClick;
  KDXPoint fOffset;             // the tracking offset while it tracked
  std::vector<KDXPoint> fSeen;  // each new mouse position the loop read
};

// Paints its bounds in one colour when it may draw; counts draws and idles.
class FillWidget : public KDXWidget {
 public:
  FillWidget(const KDXRect& bounds, KDXWidgetHost* host, const RGBColor& colour)
      : KDXWidget(bounds, KDXString("fill"), host), fColour(colour) {}
  void Draw() override {
    ++fDraws;
    if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
    FocusParent();
    RGBForeColor(&fColour);
    KDXPaintRect(fBounds);
    UnfocusParent();
  }
  void Idle() override { ++fIdles; }
  RGBColor fColour;
  int fDraws = 0, fIdles = 0;
};

}  // namespace vxo::test
