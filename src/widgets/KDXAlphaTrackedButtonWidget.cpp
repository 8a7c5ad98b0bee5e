/*
 * Runs a button from press to report. HitTest holds control while the mouse is down, with fClicked
 * marking the pressed look, and settles fState only after the loop; SetState is the way in for
 * changes made by the program. Both repaint through Draw and flush, since Draw itself does not,
 * and both tell the callbacks through ReportState.
 */
#include "widgets/KDXAlphaTrackedButtonWidget.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "framework/KDXSwitchBuffers.h"
#include "framework/KDXText.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "widgets/KDXWidgetHost.h"

namespace {

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// The edges do not count: with left 10 and right 20, only 11 to 19 are inside.
bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

UInt16 Times(UInt16 c, double f) { return UInt16(std::min(65535.0, c * f)); }

}  // namespace

KDXAlphaTrackedButtonWidget::KDXAlphaTrackedButtonWidget(const KDXRect& bounds, const KDXString& name,
                                                         KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

void KDXAlphaTrackedButtonWidget::SetGenericParameterValue(long, double value, int notify) {
  SetState(int(value), notify);
}

void KDXAlphaTrackedButtonWidget::ReportState() {
  if (fHelper != nullptr) fHelper(fState, fRefCon);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, double(fState));
}

// The new state is stored before anything is reported, so a callback that sets the same value
// again returns at once instead of recursing.
int KDXAlphaTrackedButtonWidget::SetState(int state, int notify) {
  const int previous = fState;
  if (state == fState) return previous;
  fState = state;
  Draw();
  FlushParent();
  if (notify) ReportState();
  return previous;
}

// Notifies, so a changed value arriving here also goes out to the callbacks.
void KDXAlphaTrackedButtonWidget::UpdateGraphicFromParameter(double value) {
  if (fTouchCount == 0) SetState(int(value), 1);
}

bool KDXAlphaTrackedButtonWidget::HitTest(TWind* window, const KDXPoint& p) {
  const bool hit = fEnabled && KDXWidget::HitTest(window, p);
  // Kept from before the loop: the toggle and the final report both compare with it, even if
  // DoWhileDown changes fState during the press.
  const SInt32 oldState = fState;
  if (!hit) return false;
  Touch();
  // The press acts once; held, the button repeats as a held key does:
  // after the keyboard's first delay, then at its repeat rate.
  bool inside = false, result = false, acted = false;
  UInt32 next = 0;
  do {
    GiveApplicationTime();
    if (vxo::carbon::ModalQuitAccepted()) {
      inside = result = false;  // a quit ends the press as cancelled
      break;
    }
    KDXPoint mouse;
    KDXGetMouse(mouse);
    const bool now = StrictlyInside(fBounds, mouse);
    // inside starts false, so the first pass with the mouse inside counts as a change and paints
    // the pressed look.
    if (now != inside) {
      inside = now;
      fClicked = inside ? 1 : 0;
      Draw();
      FlushParent();
      result = inside;
    }
    // In a do loop, continue goes on to the StillDown test, so dragging outside only pauses the
    // action. The deadline stands still meanwhile, and an overdue repeat fires as soon as the
    // mouse returns.
    if (!inside) continue;
    // The signed difference below survives a wrap of the tick count: ticks 5 against next
    // 0xFFFFFFFE gives 7, which is due.
    const UInt32 ticks = TickCount();
    if (!acted) {
      acted = true;
      next = ticks + LMGetKeyThresh();
      DoWhileDown();
    } else if (SInt32(ticks - next) >= 0) {
      // Counted from now, not from the old deadline, so a slow pass is not followed by a burst of
      // repeats.
      next = ticks + LMGetKeyRepThresh();
      DoWhileDown();
    }
  } while (StillDown());
  // With fClickSetsOn a button that is already on stays 1, equals oldState and reports nothing.
  // After a quit inside is false, so the state is left alone.
  if (fToggles && inside) fState = fClickSetsOn ? 1 : (oldState == 0 ? 1 : 0);
  fClicked = 0;
  Draw();
  FlushParent();
  if (fState != oldState) ReportState();
  Release();
  return result;
}

void KDXAlphaTrackedButtonWidget::Draw() {
  if (!fDrawingEnabled || fSwitchBuffers == nullptr || !fVisible || fOwner == nullptr || fOwner->IsFrozen())
    return;
  RGBColor neutral, shadow;
  fOwner->QueryNeutralColor(neutral);
  fOwner->QueryShadowColor(shadow);
  FocusParent();

  KDXRect size;
  fSwitchBuffers->QueryBounds(size);
  const KDXPoint hot = fSwitchBuffers->QueryHotSpot();
  const SInt32 c = (fBounds.left + fBounds.right) / 2;
  // The arguments go top, left, right, bottom, unlike QuickDraw's Rect. With c = 150, hot.h = 20
  // and a width of 40, the image spans 130 to 170.
  KDXRect image(fBounds.bottom - size.Height(), c - hot.h, c - hot.h + size.Width(), fBounds.bottom);

  // Cleared first because the images are partly transparent and would otherwise blend over the
  // previous look.
  NeutralizeBackground(fBounds);
  RGBForeColor(&kBlack);
  // Pressed, the button shows the state a click would give.
  if (fClicked && fState)
    fSwitchBuffers->FlushDownOffAt(image);
  else if (fClicked)
    fSwitchBuffers->FlushDownOnAt(image);
  else if (fState)
    fSwitchBuffers->FlushUpOnAt(image);
  else
    fSwitchBuffers->FlushUpOffAt(image);

  if (fShowName) {
    SetCustomFontCurrent();
    RGBColor text = kWhite;
    if (!fEnabled)
      text = shadow;
    else if ((double(neutral.red) + neutral.green + neutral.blue) / 196605.0 > 0.5)
      text = RGBColor{Times(neutral.red, 0.2), Times(neutral.green, 0.2), Times(neutral.blue, 0.2)};
    RGBForeColor(&text);

    const char* bytes = fName.GetStorage();
    const long length = bytes != nullptr ? long(std::strlen(bytes)) : 0;
    long lines = 1;
    for (long i = 0; i < length; ++i)
      if (bytes[i] == '\n') ++lines;
    const SInt32 ascent = fCustomFont->GetHeight(), step = ascent + fCustomFont->GetLeading();
    const SInt32 height = SInt32(lines) * step;
    // For bounds 100 to 140, one line, ascent 10 and leading 2, the first case gives (240 - 12) /
    // 2 + 10 - 2 = 122.
    SInt32 baseline = fVerticalJustification == 1 ? (fBounds.top + fBounds.bottom - height) / 2 + ascent - 2
                                                  : (fBounds.top + image.top - height) / 2 + ascent;
    long start = 0;
    // The <= lets an empty name or an empty last line take its turn; the tests on n keep bytes
    // from being used when it is null.
    while (start <= length) {
      long end = start;
      while (end < length && bytes[end] != '\n') ++end;
      const long n = end - start;
      const SInt32 w = n > 0 ? KDXTextWidth(bytes + start, 0, n) : 0;
      MoveTo(SInt16(c - w / 2), SInt16(baseline));
      if (n > 0) KDXDrawText(bytes + start, 0, n);
      baseline += step;
      start = end + 1;
    }
  }
  RGBForeColor(&kBlack);
  UnfocusParent();
}

KDXAlphaTrackedToggleButtonWidget::KDXAlphaTrackedToggleButtonWidget(const KDXRect& bounds, const KDXString& name,
                                                                     KDXWidgetHost* host)
    : KDXAlphaTrackedButtonWidget(bounds, name, host) {
  fToggles = 1;
}
