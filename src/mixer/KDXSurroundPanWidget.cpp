/*
 * Shows a pan position as a puck in a box and turns clicks, drags, menu choices and wheel steps
 * into an x, y pair for the adapter. Positions run from 0 to 1 with 0.5 in the middle, while a
 * negative x selects a direct route instead: -1 is the first channel, -2 the second. Input arrives
 * in HitTest or HitTestWheel and goes through SetValues, which stores, notifies and refreshes.
 * Draw derives fPanArea from the font height, and the mouse conversion relies on that area, so it
 * matches the picture only after a draw.
 */
#include "mixer/KDXSurroundPanWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "model/VXOMixerBus.h"
#include "platform/carbon/Cursors.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/QDRegions.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXTrackMouseLocation.h"
#include "widgets/KDXTransferFunctionWidget.h"
#include "widgets/KDXWidgetHost.h"

// The condition isn't evaluated while _checkAssert() is false, so it must have no side effects.
// The do-while form makes the macro a single statement after an if.
#define KDXPanAssert(cond, text, message)                                                             \
  do {                                                                                                \
    if (_checkAssert() && !(cond)) KDXFailAssertion(text, message, __LINE__, "KDXSurroundPanWidget"); \
  } while (0)

namespace {

// NaN compares unequal to everything, itself included, so putting it in fX and fY defeats the
// unchanged test in SetValues.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr long kWheelCommandBit = 0x100, kWheelShiftBit = 0x200;

double Unit(double v) { return std::clamp(v, 0.0, 1.0); }

bool ValidType(long type) { return type >= 0 && type < kVXONumBusTypes; }

// The sub-path index of channel c of the bus format, -1 past its channels.
SInt32 SubPath(long type, long c) {
  // The table is flat, with kVXOMaxBusChannels entries for each type: channel 2 of type 3 is at 3
  // * kVXOMaxBusChannels + 2.
  if (!ValidType(type) || c < 0 || c >= kVXOMaxBusChannels) return -1;
  return kBusMap[type * kVXOMaxBusChannels + c];
}

}  // namespace

KDXSurroundPanWidget::KDXSurroundPanWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host), fPanArea(bounds) {
  fPuck = CreateDot(RGBColor{0, 65535, 0}, 5.0, 0, 0, false);
  KDXPanAssert(fPuck != nullptr, "dot != NULL", "");
  fPopup = new KDXTransparentPopupMenuWidget(bounds, KDXString("Bus Popup"), host, CFSTR("VXOConsoleMenus"),
                                             CFSTR("DirectRouteChannels"));
  fPopup->SetBuildHelper(&KDXSurroundPanWidget::BuildDirectRouteMenu, this);
}

// Compares addresses only and never follows fPopup, because the host may have deleted the popup by
// now.
bool KDXSurroundPanWidget::PopupStillInHost() const {
  if (fOwner == nullptr || fPopup == nullptr) return false;
  for (long i = 0; i < fOwner->QueryNumberOfWidgets(); ++i)
    if (fOwner->GetNthWidget(i) == fPopup) return true;
  return false;
}

KDXSurroundPanWidget::~KDXSurroundPanWidget() {
  delete fPuck;
  delete fAdapter;
  delete mDirectRouteFont;
  // The host may have deleted the popup already; one it still holds is
  // taken out (a host being destroyed leaves it to its maker).
  if (PopupStillInHost()) {
    // The helper carries this object as its reference, so it is unhooked before the popup is given
    // up.
    fPopup->SetBuildHelper(nullptr, nullptr);
    if (fOwner->fBeingDestroyed)
      delete fPopup;
    else
      fOwner->RemoveWidget(fPopup);
  } else if (fOwner == nullptr) {
    delete fPopup;
  }
}

// Takes ownership of the adapter. Setting the current one again must do nothing, or the delete
// below would free the object being kept.
void KDXSurroundPanWidget::SetAdapter(KDXSurroundPanWidgetAdapter* adapter) {
  if (adapter == fAdapter) return;
  delete fAdapter;
  fAdapter = adapter;
}

// HitTest and HitTestWheel put Touch and Release around their value changes, so the adapter can
// tell where a gesture starts and ends.
void KDXSurroundPanWidget::Touch() {
  KDXWidget::Touch();
  if (fAdapter) fAdapter->Touch();
}

void KDXSurroundPanWidget::Release() {
  KDXWidget::Release();
  if (fAdapter) fAdapter->Release();
}

// An x of 1.4 becomes 1 and an x of -3 stays, while y is held to 0 to 1 even for a direct route.
// An unchanged pair returns without notice or redraw. The fields are set before the adapter is
// called, so an adapter that asks the widget sees the new pair.
void KDXSurroundPanWidget::SetValues(double x, double y, bool notify) {
  x = std::min(x, 1.0);  // negative values pass: direct routes
  y = Unit(y);
  if (x == fX && y == fY) return;
  fX = x;
  fY = y;
  if (notify && fAdapter) fAdapter->HandleValueChange(x, y);
  Refresh();
}

void KDXSurroundPanWidget::QueryCenterPoint(KDXPoint& p) const {
  const SInt16 w = SInt16(fPanArea.right - fPanArea.left), h = SInt16(fPanArea.bottom - fPanArea.top);
  // Five pixels of the width are kept back for the puck. With left 10, width 55 and fX 0.5 this
  // gives 10 + 50 * 0.5 + 2 = 37, and InvertFromCenterPoint turns 37 back into (37 - 10 - 2) / 50
  // = 0.5.
  p.h = SInt32(std::trunc(fPanArea.left + (w - 5) * fX + 2));
  p.v = SInt32(std::trunc(fPanArea.top + (h - 5) * fY + 3));
}

// Writes the fields directly, without notice or redraw; TrackPosition sends them on through
// SetValues. Points outside the area are held to its edge, and a direct route is lost because the
// result is never negative.
void KDXSurroundPanWidget::InvertFromCenterPoint(KDXPoint p) {
  const double w = (fPanArea.right - fPanArea.left) - 5, h = (fPanArea.bottom - fPanArea.top) - 5;
  // An area too small to show a puck has no positions but the centre.
  fX = w > 0 ? Unit((p.h - fPanArea.left - 2) / w) : 0.5;
  fY = h > 0 ? Unit((p.v - fPanArea.top - 2) / h) : 0.5;
}

const char* KDXSurroundPanWidget::QueryDirectRouteName() const {
  if (!(fX < 0) || !ValidType(fBusType)) return "";
  // An x of -2 gives channel index 1. The clamp covers both ends: -0.3 rounds to 0 and would give
  // index -1, and a route beyond the bus's channel count falls back to its last channel.
  long c = std::lround(-fX) - 1;
  c = std::clamp<long>(c, 0, kBusTypeToChannelCountMap[fBusType] - 1);
  const SInt32 index = SubPath(fBusType, c);
  return index >= 0 ? kBusShortSubPathNames[index] : "";
}

long KDXSurroundPanWidget::BuildDirectRouteMenu(KDXMenu* menu, void* reference) {
  auto* self = static_cast<KDXSurroundPanWidget*>(reference);
  if (menu == nullptr || self == nullptr) return 0;
  menu->TrimMenuTo(0);
  short n = 0;
  // Stops at the first unused channel so that the items stay contiguous: item n is channel n - 1,
  // which is what lets HitTest store the choice as x = -n.
  for (long i = 0; i < kVXOMaxBusChannels; ++i) {
    const SInt32 index = SubPath(self->fBusType, i);
    if (index < 0) break;
    menu->AddItem(short(n + 1), KDXString(kBusSubPathNameOnly[index]), false);
    ++n;
  }
  return n;
}

// ---- drawing

void KDXSurroundPanWidget::Draw() {
  if (fOwner == nullptr || !fVisible || fOwner->IsFrozen()) return;
  FocusParent();
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXPanAssert(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
    if (fCustomFont == nullptr) {
      // Each way out after FocusParent has to undo it, this early one included.
      UnfocusParent();
      return;
    }
  }
  fCustomFont->SetCurrent();
  FontInfo fi;
  GetFontInfo(&fi);
  fLineHeight = fi.ascent + fi.descent + fi.leading;

  // The title line.
  const KDXRect title(fBounds.top, fBounds.left, fBounds.right, fBounds.top + fLineHeight);
  NeutralizeBackground(title);
  RGBColor neutral{0xD000, 0xD000, 0xD000};
  fOwner->QueryNeutralColor(neutral);
  RGBColor label{65535, 65535, 65535};
  // 196605 is 3 * 65535, so this is the mean brightness from 0 to 1. The default grey of 0xD000
  // gives about 0.81 and so a dark label at a fifth of the background; a dark background keeps the
  // white one.
  if ((double(neutral.red) + neutral.green + neutral.blue) / 196605.0 > 0.5)
    label = RGBColor{UInt16(neutral.red * 0.2), UInt16(neutral.green * 0.2), UInt16(neutral.blue * 0.2)};
  RGBForeColor(&label);
  MoveTo(SInt16((fBounds.left + fBounds.right) / 2 - fName.Measure() / 2), SInt16(fBounds.top + fi.ascent));
  fName.Draw();

  // The box overlaps the title line by one pixel. KDXRect takes top, left, right, bottom here,
  // whereas the QuickDraw Rect below is top, left, bottom, right.
  fPanArea = KDXRect(fBounds.top + fLineHeight - 1, fBounds.left, fBounds.right, fBounds.bottom);
  if (mDirectRouteFont == nullptr) {
    mDirectRouteFont = new (std::nothrow) KDXFont(*fCustomFont);
    KDXPanAssert(mDirectRouteFont != nullptr, "mDirectRouteFont != NULL", "Copying current font");
    if (mDirectRouteFont != nullptr)
      mDirectRouteFont->SetSize(SInt16(std::max<SInt32>(1, (fPanArea.bottom - fPanArea.top) - 20)));
  }

  DrawShadowedBox(fPanArea);
  RgnHandle saved = NewRgn();
  GetClip(saved);
  const Rect inner{SInt16(fPanArea.top + 1), SInt16(fPanArea.left + 1), SInt16(fPanArea.bottom - 1),
                   SInt16(fPanArea.right - 1)};
  ClipRect(&inner);
  const RGBColor grey{32768, 32768, 32768};
  RGBForeColor(&grey);
  if (!(fX < 0)) {
    const SInt16 midH = SInt16((fPanArea.left + fPanArea.right) / 2), midV = SInt16((fPanArea.top + fPanArea.bottom) / 2);
    MoveTo(midH, SInt16(fPanArea.top + 1));
    LineTo(midH, SInt16(fPanArea.bottom - 2));
    MoveTo(SInt16(fPanArea.left + 1), midV);
    LineTo(SInt16(fPanArea.right - 2), midV);
    if (fPuck != nullptr) {
      KDXPoint c;
      QueryCenterPoint(c);
      KDXRect b;
      fPuck->QueryBounds(b);
      fPuck->TargetCurrentPort();
      // The puck's bounds are relative to its own origin, so adding the centre point moves them
      // into place.
      fPuck->FlushAt(KDXRect(b.top + c.v, b.left + c.h, b.right + c.h, b.bottom + c.v));
    }
  } else if (mDirectRouteFont != nullptr) {
    mDirectRouteFont->SetCurrent();
    FontInfo big;
    GetFontInfo(&big);
    const KDXString text(QueryDirectRouteName());
    MoveTo(SInt16((fPanArea.left + fPanArea.right) / 2 - text.Measure() / 2),
           SInt16((fPanArea.top + fPanArea.bottom + big.ascent) / 2 - 4));
    text.Draw();
  }
  fCustomFont->SetCurrent();
  UnfocusParent();
  SetClip(saved);
  DisposeRgn(saved);
}

// ---- clicks, drags and the wheel

void KDXSurroundPanWidget::SetPolar(double r, double a) {
  // Each axis is clamped by itself, so a large radius ends on the square's border, not on a
  // circle: r = 1 at 45 degrees gives 1.207 on both axes and lands in the corner at 1, 1.
  SetValues(Unit(0.5 + r * std::cos(a)), Unit(0.5 + r * std::sin(a)), true);
}

void KDXSurroundPanWidget::TrackPolar(bool distance, const KDXPoint& click) {
  // Radius and angle are kept here and not read back from the clamped pair, so a drag past the
  // border and back retraces its path. A negative radius comes out on the opposite side of the
  // centre.
  double r = std::hypot(fX - 0.5, fY - 0.5);
  double a = std::atan2(fY - 0.5, fX - 0.5);
  GrafPtr port = nullptr;
  GetPort(&port);
  KDXPoint last = click;
  HideCursor();
  for (;;) {
    KDXPoint p;
    unsigned short result = 0;
    if (KDXTrackMouseLocation(port, p, result) != noErr || result == kMouseTrackingMouseUp) break;
    // Moving right or up raises the value, left or down lowers it. Going 4 right and 2 up gives 6
    // * 0.025 = 0.15, or 0.045 with the command key held.
    const double dh = p.h - last.h, dv = p.v - last.v;
    last = p;
    if (dh == 0 && dv == 0) continue;
    const double k = KDXIsCommandKeyDown() ? 0.3 : 1.0;
    if (distance)
      r = std::clamp(r + (dh - dv) * 0.025 * k, -2.0, 2.0);
    else
      a += (dh - dv) * 0.025 * k;
    SetPolar(r, a);
  }
  ShowCursor();
}

void KDXSurroundPanWidget::TrackPosition(const KDXPoint& click) {
  GrafPtr port = nullptr;
  GetPort(&port);
  HideCursor();
  auto follow = [this](const KDXPoint& p) {
    InvertFromCenterPoint(p);
    const double x = fX, y = fY;
    fX = fY = kNoValue;  // cleared, so that the pair always goes out
    SetValues(x, y, true);
  };
  // Applied before the loop, so the puck jumps to the pointer even when the mouse never moves.
  follow(click);
  KDXPoint last = click;
  for (;;) {
    KDXPoint p;
    unsigned short result = 0;
    if (KDXTrackMouseLocation(port, p, result) != noErr) break;
    // Handled before the mouse-up test, so a release at a new point still counts.
    if (!(p == last)) {
      last = p;
      follow(p);
    }
    if (result == kMouseTrackingMouseUp) break;
  }
  ShowCursor();
}

bool KDXSurroundPanWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  Touch();
  const bool option = KDXIsOptionKeyDown(), shift = KDXIsShiftKeyDown();
  // Control or the second button wins over the other keys. After that, option alone centres the
  // puck, shift turns it around the centre, shift with option changes its distance, and a plain
  // click drags it.
  if (KDXIsControlKeyDown() || KDXIs2ndButtonClick()) {
    fPopup->SetWidgetBounds(fBounds);
    // An x of -3 preselects item 3; a position in the field preselects 0, no item.
    fPopup->SelectNthItem(fX < 0 ? short(std::lround(-fX)) : 0);
    fPopup->DelegatedHitTest(window, p);
    double x = fX;
    if (fPopup->QueryWasLastHitValid()) {
      const long n = fPopup->QueryLastSelectedItem();
      // Without a valid choice x keeps its old value, so leaving the menu doesn't disturb the
      // route or the position.
      if (n > 0) x = -double(n);
    }
    const double y = fY;
    fX = fY = kNoValue;  // the adapter hears the pair even when unchanged
    SetValues(x, y, true);
  } else if (option && !shift) {
    SetValues(0.5, 0.5, true);
  } else if (shift) {
    TrackPolar(option, p);
  } else {
    TrackPosition(p);
  }
  Release();
  return true;
}

bool KDXSurroundPanWidget::HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) {
  int wheelOff = 0;
  QueryPreferenceDefault('scWl', wheelOff, 0, 'ena ');
  if (wheelOff != 0 || !fVisible || !fEnabled) return false;
  // The comparison is strict, so a point exactly on the border is not taken.
  if (!(fBounds.left < p.h && p.h < fBounds.right && fBounds.top < p.v && p.v < fBounds.bottom)) return false;
  Touch();
  const double steps = inverted ? -double(delta) : double(delta);
  const double k = (modifiers & kWheelCommandBit) != 0 ? 0.3 : 1.0;
  double x = fX, y = fY;
  if ((modifiers & kWheelShiftBit) != 0) {
    // The radius is worked out anew from the stored pair on each event, unlike in TrackPolar, so
    // once the border has clamped the pair, later turns go on from the clamped radius.
    const double r = std::hypot(x - 0.5, y - 0.5), a = std::atan2(y - 0.5, x - 0.5) + steps * 0.05 * k;
    x = Unit(0.5 + r * std::cos(a));
    y = Unit(0.5 + r * std::sin(a));
  } else if (axis == 1) {
    // Positive steps lower the value: 2 steps from 0.5 give 0.4, or 0.47 with the command bit. A
    // direct route survives here, since only y changes.
    y = Unit(y + steps * -0.05 * k);
  } else {
    // On a direct route this leaves the route: one step from x = -2 gives -2.05, which Unit turns
    // into 0, the left edge.
    x = Unit(x + steps * -0.05 * k);
  }
  SetValues(x, y, true);
  Release();
  return true;
}
