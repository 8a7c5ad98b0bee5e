/*
 * Shows one number as centred text and lets the user retype it in place. Draw formats fValue and
 * leaves the rectangle of the text in fTextRect; DoPopup opens its entry over that rectangle, so
 * typing relies on an earlier drawing. A hit runs Touch, DoPopup and Release in one call that
 * lasts until the entry closes. The typed text then becomes fValue, the generic-parameter helper
 * hears it and Refresh follows, while a value set by SetGenericParameterValue skips the helper.
 */
#include "widgets/KDXParameterReadoutWidget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/TCursor.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/SaveGrafPort.h"

namespace {

const RGBColor kGreen{0, 65535, 0};
constexpr size_t kEntryBytes = 256;  // what the entry may hand back, and its NUL

}  // namespace

KDXParameterReadoutWidget::KDXParameterReadoutWidget(const KDXRect& bounds, const KDXString& name,
                                                     KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

KDXLabeler KDXParameterReadoutWidget::SetLabeler(KDXLabeler labeler) { return std::exchange(fLabeler, labeler); }

KDXTextValueConverter KDXParameterReadoutWidget::SetTextValueConverter(KDXTextValueConverter converter) {
  return std::exchange(fTextValueConverter, converter);
}

void KDXParameterReadoutWidget::SetGenericParameterValue(long, double value, int) {
  fValue = value;
  Refresh();
}

// The empty string set first covers a labeler that writes nothing and leaves length alone. The
// clamp at the end is needed because snprintf answers the length it wanted, not what it wrote:
// "%.2f" of 1e300 wants 304 characters, and with a room of 256 the NUL goes to index 255.
void KDXParameterReadoutWidget::Format(char* text, long room, const char* builtIn) const {
  long length = room - 1;
  text[0] = '\0';
  if (fLabeler != nullptr) {
    fLabeler(nullptr, fValue, text, length);
  } else {
    const int n = std::snprintf(text, size_t(room), builtIn, fValue);
    length = n < 0 ? 0 : n;
  }
  text[std::clamp<long>(length, 0, room - 1)] = '\0';
}

void KDXParameterReadoutWidget::Draw() {
  // Leaving here keeps fTextRect from the last completed drawing.
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  NeutralizeBackground(fBounds);
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  fCustomFont->SetCurrent();
  char text[kEntryBytes];
  Format(text, long(sizeof text), "%.2f");
  // A labeler may write Mac Roman bytes (the micro sign 0xB5, the infinity
  // sign 0xB0): text that is no UTF-8 is read as Mac Roman.
  KDXString shown(text);
  if (!vxo::cf::IsValidUTF8(text, std::strlen(text))) {
    CFStringRef roman = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
    if (roman != nullptr) {
      shown = KDXString(roman);
      CFRelease(roman);
    }
  }
  shown.TrimTo(fBounds.Width(), false);
  const SInt32 w = shown.Measure(), half = fCustomFont->GetHeight() / 2;
  const SInt32 middle = (fBounds.top + fBounds.bottom) / 2 - 1;
  const SInt32 x = (fBounds.left + fBounds.right - w) / 2;
  // The order is top, left, right, bottom. Bounds from 10 to 110 across and 20 to 40 down, with a
  // text 40 wide and a font height of 12, give x = 40, middle = 29 and a rectangle from 23 to 35
  // down.
  const KDXRect r(middle - half, x, x + w, middle + half);
  RGBForeColor(&kGreen);
  shown.Draw(r);
  fTextRect = KDXRect(r.top - 3, r.left - 3, r.right + 3, r.bottom + 3);
  UnfocusParent();
}

bool KDXParameterReadoutWidget::HitTest(TWind* window, const KDXPoint& where) {
  if (!fEnabled || !KDXWidget::HitTest(window, where)) return false;
  // Release waits for the entry to close, so the widget stays touched for as long as the user
  // types.
  Touch();
  DoPopup();
  gCursor.Arrow();
  Release();
  return true;
}

bool KDXParameterReadoutWidget::DoPopup() {
  char text[kEntryBytes];
  Format(text, long(sizeof text), "%g");
  bool didTab, clickedOut;
  Point click{0, 0};
  {
    GrafPtr port = nullptr;
    GetPort(&port);
    SaveGrafPort saved(port);
    WindowRef windowRef = port != nullptr ? GetWindowFromPort(port) : nullptr;
    TWind* window = windowRef != nullptr ? gWindowServer.FindWindowFromWindowRef(windowRef) : nullptr;
    // The constructor runs the whole edit: once it returns, text holds the accepted input, or is
    // unchanged after a cancelled or refused one. fTextRect is in local coordinates, so the port
    // current here must be the one it was drawn in.
    KDXPopupEntry entry(fTextRect, text, ValidateChar, ValidateString, this, window, sizeof text);
    // Typed values are kept as they come: a readout has no range.
    fValue = fTextValueConverter != nullptr ? fTextValueConverter(nullptr, text) : std::atof(text);
    didTab = entry.QueryDidTab();
    clickedOut = entry.QueryClickOut(click);
  }
  GlobalToLocal(&click);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, fValue);
  Refresh();
  // A click out that ended the entry reaches its window as any other
  // click: passed on here as well, it would land twice.
  (void)clickedOut;
  // The host hears of the Tab last, when the value is already stored, reported and redrawn.
  if (fOwner != nullptr && didTab) fOwner->TabPopupableControl(fWidgetNumber, true);
  return true;
}
