#include "console/KDXInsetNamePlaque.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/LineState.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/KDXWidgetHost.h"

namespace {

// Names go to the entry in a 256-byte buffer: at most 255 bytes and the NUL.
constexpr size_t kNameBuffer = 256;

RGBColor Scaled(const RGBColor& c, double f) {
  auto one = [f](UInt16 v) { return UInt16(std::min(65535.0, double(v) * f)); };
  return RGBColor{one(c.red), one(c.green), one(c.blue)};
}

void CopyName(const KDXString& name, char (&text)[kNameBuffer]) {
  const char* s = name.GetStorage() ? name.GetStorage() : "";
  const size_t n = std::min(std::strlen(s), kNameBuffer - 1);
  std::memcpy(text, s, n);
  text[n] = '\0';
}

}  // namespace

KDXInsetNamePlaque::~KDXInsetNamePlaque() { delete fHandler; }

void KDXInsetNamePlaque::Draw() {
  if (fVisible == 0 || fDrawingEnabled == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  FocusParent();
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  fCustomFont->Plain();
  fCustomFont->Bold();
  fCustomFont->SetCurrent();
  fCustomFont->ComputeParameters();
  const UInt8 style = fCustomFont->GetStyle();

  KDXString text(fName);
  const SInt32 h = fCustomFont->GetHeight(), d = fCustomFont->GetDepth();
  const KDXRect& b = fBounds;
  RGBColor neutral{};
  fOwner->QueryNeutralColor(neutral);
  const RGBColor light = Scaled(neutral, 1.5), dark = Scaled(neutral, 0.5);

  const SInt32 bottom = b.top + h + d + 3;
  fPlate = KDXRect(b.top + 1, b.left + 1, b.right - 2, bottom);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  KDXPaintRect(fPlate);
  // A sunken plate: dark edges at the top and left, light ones at the
  // bottom and right.
  LineState line(nullptr, 0, 0);
  for (SInt32 y = b.top; y <= bottom; ++y) {
    KDXBlendAlpha(line, 0.6, dark, SInt16(b.left), SInt16(y));
    KDXBlendAlpha(line, 0.6, light, SInt16(b.right - 2), SInt16(y));
  }
  for (SInt32 x = b.left; x <= b.right - 2; ++x) {
    KDXBlendAlpha(line, 0.6, dark, SInt16(x), SInt16(b.top));
    KDXBlendAlpha(line, 0.6, light, SInt16(x), SInt16(bottom));
  }

  const RGBColor green{0, 0xFFFF, 0};
  RGBForeColor(&green);
  const SInt32 room = (b.right - 2) - (b.left + 1);
  if (text.Measure() > room) text.DevowelizeTo(room, false);
  if (text.Measure() > room) {
    fCustomFont->Condensed();
    fCustomFont->SetCurrent();
  }
  if (text.Measure() > room) text.TrimTo(room, false);
  const SInt32 width = text.Measure();
  const SInt32 left = (b.left + b.right - width) / 2 - 1;
  // The text's box holds the font's whole line, ascent and descent, one
  // black row in from the plate's top and bottom: a box ending at the
  // widget's middle lay above the baseline on a widget not twice the
  // plate's height, and cut the letters' feet and the tails of "g" and "y".
  text.Draw(KDXRect(b.top + 2, left, left + width, b.top + 2 + h + d));

  fCustomFont->SetStyle(style);
  fCustomFont->SetCurrent();
  RGBForeColor(&black);
  UnfocusParent();
  FlushParent();
}

bool KDXInsetNamePlaque::HitTest(TWind* window, const KDXPoint& p) {
  fEnabled = 1;
  if (!KDXWidget::HitTest(window, p)) return false;
  DoPopup();
  return true;
}

bool KDXInsetNamePlaque::DoPopup() {
  char text[kNameBuffer];
  CopyName(fName, text);
  GrafPtr port = nullptr;
  GetPort(&port);
  WindowRef ref = port != nullptr ? GetWindowFromPort(CGrafPtr(port)) : nullptr;
  TWind* window = ref != nullptr ? gWindowServer.FindWindowFromWindowRef(ref) : nullptr;

  KDXRect area(fPlate.top - 1, fPlate.left, fPlate.right, fPlate.bottom + 1);
  if (fHandler != nullptr) {
    KDXString initial;
    if (fHandler->GetInitialString(initial) != 0) {
      CopyName(initial, text);
      const SInt32 width = KDXString(text).Measure();
      if (area.Width() < width + 4) {
        area.left = (area.left + area.right - (width + 4)) / 2;
        area.right = area.left + width + 4;
      }
    }
  }
  bool cancelled, tabbed;
  {
    KDXPopupEntry entry(area, text, nullptr, nullptr, nullptr, window, sizeof text);
    cancelled = entry.QueryWasCancelled();
    tabbed = entry.QueryDidTab();
  }
  SetPort(port);
  if (!cancelled && fHandler != nullptr && fHandler->HandleUpdate(KDXString(text)) != 0) Refresh();
  if (tabbed && fOwner != nullptr) fOwner->TabPopupableControl(fWidgetNumber, true);
  // A click outside that ended the entry goes on to its window by itself
  // (the entry leaves it in the event stream), so it is not handed on
  // here a second time.
  return true;
}
