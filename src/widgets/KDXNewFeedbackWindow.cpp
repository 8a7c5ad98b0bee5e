/*
 * Paints a progress window from stored members: texts, rectangles, visibility flags, a value and
 * its maximum. Nearly every setter stores its member and calls UpdateContents, which drops the
 * call when the tick has already had one or the window has not been made visible, and otherwise
 * has DrawContent run. That draws the ground, the text lines, the bar and the time into the
 * offscreen, back to front, and copies the result to the window in one flush. Value and maximum
 * feed both the bar's length and the time estimate, which also needs the tick StartClock noted at
 * the first progress report.
 */
#include "widgets/KDXNewFeedbackWindow.h"

#include <algorithm>
#include <cstdio>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"
#include "framework/TWindManager.h"
#include "platform/carbon/QDPorts.h"
#include "platform/core/Clock.h"

KDXNewFeedbackWindow* gNewFeedback = nullptr;

const KDXRect KDXNewFeedbackWindow::kMinRect(0, 0, 10, 10);
KDXPictureResource KDXNewFeedbackWindow::fBarLow(234);
KDXPictureResource KDXNewFeedbackWindow::fBarHigh(235);
KDXPictureResource KDXNewFeedbackWindow::fBarMiddle(236);

namespace {

constexpr double kTicksPerSecond = 60.0;

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kBackground{0xDDDD, 0xDDDD, 0xDDDD};
// In both the frame and the track the highlight is the darker grey and the shadow the lighter one,
// so the top and left edges come out darker than the bottom and right ones.
const RGBColor kFrameHighlight{0xAA00, 0xAA00, 0xAA00}, kFrameCorner{0xDD00, 0xDD00, 0xDD00},
    kFrameShadow{0xFF00, 0xFF00, 0xFF00};
const RGBColor kTrackHighlight{0x8800, 0x8800, 0x8800}, kTrackShadow{0xDD00, 0xDD00, 0xDD00},
    kTrackFill{0xBB00, 0xBB00, 0xBB00};
const RGBColor kBarShadow{0x5500, 0x5500, 0x5500};

void Fore(const RGBColor& c) { RGBForeColor(&c); }

// Leaves the pen at (h1, v1), so a LineTo after it continues the line around a corner. Equal end
// points paint a single pixel, which is how the frame's corners are drawn.
void Segment(SInt32 h0, SInt32 v0, SInt32 h1, SInt32 v1) {
  MoveTo(SInt16(h0), SInt16(v0));
  LineTo(SInt16(h1), SInt16(v1));
}

}  // namespace

KDXNewFeedbackWindow::TextItem::TextItem() : font("Helvetica", 10) {}

KDXNewFeedbackWindow::KDXNewFeedbackWindow(short windowDefinition) {
  fOffscreen = std::make_unique<KDXFastOffscreen>(kMinRect, kMinRect, 0);
  static const unsigned char kNoTitle[] = {0};
  NewWindow(Rect(kMinRect), 1, 0, 0, kNoTitle, windowDefinition, kKDXInFront);
  gNewFeedback = this;
  fStartTick = 0;
  fLastRemaining = -1;
  fLastUpdateTick = 0;
  // No bar is -1 pixels long, so the first BumpProgressValue asks for a redraw even while the
  // bar's length is still 0.
  fLastBarLength = -1;
}

KDXNewFeedbackWindow::~KDXNewFeedbackWindow() {
  // Deleting an older window leaves a newer one registered. Deleting the registered one clears the
  // pointer and does not bring an older window back.
  if (gNewFeedback == this) gNewFeedback = nullptr;
}

// ---- setters

KDXNewFeedbackWindow& KDXNewFeedbackWindow::MakeWindowVisible() {
  fMadeVisible = 1;
  Show();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetFeedbackBounds(const KDXRect& b) {
  // KDXRect takes top, left, right, bottom, unlike QuickDraw's Rect, which has bottom before
  // right; the width therefore comes third.
  fFeedbackBounds = KDXRect(0, 0, b.right - b.left, b.bottom - b.top);
  SetWindowBounds(b, 0);
  // A buffer of no pixels cannot be made: the minimum stands in.
  fOffscreen->ResizeBounds(fFeedbackBounds.IsEmpty() ? kMinRect : fFeedbackBounds,
                           fFeedbackBounds.IsEmpty() ? kMinRect : fFeedbackBounds);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetFeedbackTitle(const KDXString& title) {
  SetWindowName(title);
  return *this;
}

void KDXNewFeedbackWindow::QueryFeedbackTitle(KDXString& title) { QueryWindowName(title); }

// These setters do not compare with the old value: each call asks for a redraw. The time line has
// no text setter because DrawTime writes that text itself.
#define VXO_FEEDBACK_SETTER(Name, Type, Member) \
  KDXNewFeedbackWindow& KDXNewFeedbackWindow::Name(Type value) { \
    Member = value;                                              \
    UpdateContents();                                            \
    return *this;                                                \
  }
VXO_FEEDBACK_SETTER(SetMessageText, const KDXString&, fMessage.text)
VXO_FEEDBACK_SETTER(SetActivityText, const KDXString&, fActivity.text)
VXO_FEEDBACK_SETTER(SetStepText, const KDXString&, fStep.text)
VXO_FEEDBACK_SETTER(SetMessageFont, const KDXFont&, fMessage.font)
VXO_FEEDBACK_SETTER(SetActivityFont, const KDXFont&, fActivity.font)
VXO_FEEDBACK_SETTER(SetStepFont, const KDXFont&, fStep.font)
VXO_FEEDBACK_SETTER(SetTimeFont, const KDXFont&, fTime.font)
VXO_FEEDBACK_SETTER(SetMessageBounds, const KDXRect&, fMessage.bounds)
VXO_FEEDBACK_SETTER(SetActivityBounds, const KDXRect&, fActivity.bounds)
VXO_FEEDBACK_SETTER(SetStepBounds, const KDXRect&, fStep.bounds)
VXO_FEEDBACK_SETTER(SetTimeBounds, const KDXRect&, fTime.bounds)
VXO_FEEDBACK_SETTER(SetMessageVisibility, int, fMessage.visible)
VXO_FEEDBACK_SETTER(SetActivityVisibility, int, fActivity.visible)
VXO_FEEDBACK_SETTER(SetStepVisibility, int, fStep.visible)
VXO_FEEDBACK_SETTER(SetTimeVisibility, int, fTime.visible)
VXO_FEEDBACK_SETTER(SetMessageJustification, KDXWidgetJustification, fMessage.justification)
VXO_FEEDBACK_SETTER(SetActivityJustification, KDXWidgetJustification, fActivity.justification)
VXO_FEEDBACK_SETTER(SetStepJustification, KDXWidgetJustification, fStep.justification)
VXO_FEEDBACK_SETTER(SetTimeJustification, KDXWidgetJustification, fTime.justification)
VXO_FEEDBACK_SETTER(SetProgressBounds, const KDXRect&, fProgressBounds)
VXO_FEEDBACK_SETTER(SetProgressVisibility, int, fProgressVisible)
VXO_FEEDBACK_SETTER(SetSplashBounds, const KDXRect&, fSplashBounds)
VXO_FEEDBACK_SETTER(SetSplashVisibility, int, fSplashVisible)
#undef VXO_FEEDBACK_SETTER

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetSplashId(short id) {
  // Replaces and frees the picture set before. It shows only once SetSplashVisibility has turned
  // the splash on as well.
  fSplash = std::make_unique<KDXPictureResource>(ResID(id));
  UpdateContents();
  return *this;
}

void KDXNewFeedbackWindow::StartClock() {
  // 0 means "not started": a first report at tick 0 takes tick 1.
  if (fStartTick == 0) fStartTick = std::max<UInt32>(TickCount(), 1);
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetProgressMax(long maximum) {
  if (maximum == fProgressMax) return *this;
  fProgressMax = maximum;
  // The value is cut to the maximum here and in both progress calls, so the maximum has to be set
  // first: while it is still 0, a reported value of 5 is stored as 0.
  fProgressValue = std::min(fProgressValue, fProgressMax);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetProgressValue(long value) {
  // Comes before the test for an unchanged value, so that an opening report of 0 already starts
  // the time measurement.
  StartClock();
  if (value == fProgressValue) return *this;
  fProgressValue = std::min(value, fProgressMax);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::BumpProgressValue(long steps) {
  StartClock();
  fProgressValue = std::min(fProgressValue + steps, fProgressMax);
  // With a maximum of 1000 and 100 pixels of bar, about nine in ten single steps leave the length
  // alone and cost no drawing. The time line is redrawn together with the bar, so it too waits for
  // the next pixel.
  const long length = RawBarLength();
  if (length != fLastBarLength) {
    fLastBarLength = length;
    UpdateContents();
  }
  // The operation holds the main thread: events and idle work go on here.
  GiveApplicationTime();
  return *this;
}

// ---- drawing

long KDXNewFeedbackWindow::RawBarLength() const {
  // Nothing to show without a maximum or before anything is done.
  if (fProgressMax <= 0 || fProgressValue <= 0) return 0;
  // For a rectangle 104 wide, 50 of 100 gives 0.5 x 103 = 51.5, cut to 51; a finished operation
  // gives 103. The value never exceeds the maximum, so the fraction stays at or below 1.
  const float fraction = float(fProgressValue) / float(fProgressMax);
  return long(SInt16(fraction * float((fProgressBounds.right - fProgressBounds.left) - 1)));
}

// The two end pictures take two pixels each, so lengths that would show them cut or overlapping by
// one are rounded up: 1 to 2, and 2 to 5 to 6.
long KDXNewFeedbackWindow::BarLength() const {
  const long k = RawBarLength();
  if (k == 1) return 2;
  if (k >= 2 && k <= 5) return 6;
  return k;
}

SInt32 KDXNewFeedbackWindow::JustifiedLeft(const KDXRect& b, KDXWidgetJustification j, SInt32 width) {
  switch (j) {
    case -1:
      return b.right - width;
    case 1:
      return (b.left + b.right - width) / 2;
    default:
      return b.left;
  }
}

void KDXNewFeedbackWindow::UpdateContents() {
  // At most one redraw a tick; a later one draws everything.
  const UInt32 now = TickCount();
  // The call is dropped, not postponed: its change is already stored and shows with the next draw.
  if (now == fLastUpdateTick) return;
  fLastUpdateTick = now;
  if (!fMadeVisible) return;
  if (Setup()) {
    // An empty update bracket: what is drawn now is the whole content.
    BeginUpdate();
    EndUpdate();
    DrawContent();
  }
  // Runs whether or not Setup succeeded.
  Restore();
}

void KDXNewFeedbackWindow::DrawContent() {
  fOffscreen->Focus();
  Fore(kBlack);
  RGBBackColor(&kWhite);
  DrawBackground();
  DrawTextItem(fMessage);
  DrawTextItem(fActivity);
  DrawTextItem(fStep);
  DrawProgress();
  DrawTime();
  // The elements leave their own colours behind; the hook starts with black on white regardless.
  Fore(kBlack);
  RGBBackColor(&kWhite);
  DrawContentHook();
  fOffscreen->Unfocus();
  // Follows Unfocus, so that the port current at this point is the window's and not the
  // offscreen's.
  fOffscreen->TargetCurrentPort();
  fOffscreen->Flush();
}

void KDXNewFeedbackWindow::DrawBackground() {
  // A splash replaces the grey fill altogether, so its rectangle has to cover the content if the
  // previous drawing is to disappear. Without a picture loaded the grey is painted even when the
  // splash is switched on.
  if (fSplashVisible && fSplash != nullptr) {
    fSplash->Draw(fSplashBounds);
    return;
  }
  Fore(kBackground);
  KDXPaintRect(fFeedbackBounds);
  Fore(kBlack);
}

void KDXNewFeedbackWindow::DrawTextItem(TextItem& item) {
  if (!item.visible) return;
  // Neither Measure nor Draw is handed a font, so the item's own must be current before both.
  item.font.SetCurrent();
  const SInt32 baseline = (item.bounds.top + item.bounds.bottom + item.font.GetHeight()) / 2;
  const SInt32 width = item.text.Measure();
  MoveTo(SInt16(JustifiedLeft(item.bounds, item.justification, width)), SInt16(baseline));
  item.text.Draw();
}

void KDXNewFeedbackWindow::DrawTime() {
  if (!fTime.visible) return;
  if (fProgressMax <= 0 || fProgressValue <= 0 || fStartTick == 0) {
    // Nothing done yet: no estimate (and no division by nothing).
    fTime.text = KDXString("");
    fLastRemaining = -1;
  } else {
    const float f = float(fProgressValue) / float(fProgressMax);
    const float elapsed = float(TickCount() - fStartTick);
    // Time spent divided by the fraction done is the expected total, and the share not yet done is
    // what remains: 600 ticks at 25 of 100 give 10 s / 0.25 x 0.75 = 30, shown as 0:30 s.
    const long r = long(elapsed / float(kTicksPerSecond) / f * (1.0f - f));
    if (r != fLastRemaining) {
      char text[40];
      std::snprintf(text, sizeof text, "%ld:%02ld s", r / 60, r % 60);
      fTime.text = KDXString(text);
      fLastRemaining = r;
    }
  }
  DrawTextItem(fTime);
}

void KDXNewFeedbackWindow::DrawProgress() {
  if (!fProgressVisible) return;
  // LineTo paints its end pixel too, so the outer frame covers columns left to right and rows top
  // to bottom inclusive, one more each way than the rectangle's width and height.
  const KDXRect& b = fProgressBounds;
  const SInt32 n = (b.right - b.left) - 1;
  // The outer frame, lit from the top left, then a black one inside it.
  Fore(kFrameHighlight);
  Segment(b.left, b.bottom - 1, b.left, b.top);
  LineTo(SInt16(b.right - 1), SInt16(b.top));
  Fore(kFrameCorner);
  Segment(b.right, b.top, b.right, b.top);
  Fore(kFrameShadow);
  Segment(b.right, b.top + 1, b.right, b.bottom);
  LineTo(SInt16(b.left + 1), SInt16(b.bottom));
  Fore(kFrameCorner);
  Segment(b.left, b.bottom, b.left, b.bottom);
  Fore(kBlack);
  KDXFrameRect(KDXRect(b.top + 1, b.left + 1, b.right, b.bottom));

  // Inside the black frame: columns left + 2 ... right - 2, rows top + 2 ... bottom - 2.
  const SInt32 x0 = b.left + 2, x1 = b.right - 2, top = b.top + 2, bottom = b.bottom - 2;
  const SInt32 k = SInt32(BarLength());
  // A full bar stops at the black frame.
  const SInt32 shown = std::min(k, x1 - x0 + 1);
  // With b from 10 to 114, x0 is 12, x1 is 112 and n is 103. Half done gives k = 51: the bar has
  // columns 12 to 62, the track begins at 63, and the black edge and its shadow then overwrite
  // columns 63 and 64. From k = 101 on there is no track left.
  if (k < n - 1 && x0 + k <= x1) {
    const SInt32 left = x0 + k;
    Fore(kTrackFill);
    KDXPaintRect(KDXRect(top, left, x1 + 1, bottom + 1));
    Fore(kTrackHighlight);
    Segment(left, bottom, left, top);
    LineTo(SInt16(x1), SInt16(top));
    Fore(kTrackShadow);
    Segment(x1, top + 1, x1, bottom);
    LineTo(SInt16(left + 1), SInt16(bottom));
  }
  if (k > 0 && k < n - 1) {
    // The bar's end: a black edge, then its shadow on the track.
    if (x0 + k <= x1) {
      Fore(kBlack);
      Segment(x0 + k, top, x0 + k, bottom);
    }
    if (x0 + k + 1 <= x1) {
      Fore(kBarShadow);
      Segment(x0 + k + 1, top, x0 + k + 1, bottom);
    }
  }
  // The ends from two pixels on and the middle wherever they leave a gap,
  // so that a bar of 2 or 6 pixels shows whole.
  if (shown >= 2) {
    fBarLow.Draw(KDXRect(top, x0, x0 + 2, bottom + 1));
    fBarHigh.Draw(KDXRect(top, x0 + shown - 2, x0 + shown, bottom + 1));
  }
  // At 6 pixels the ends leave the columns x0 + 2 and x0 + 3 free for the middle picture; a longer
  // bar stretches it.
  if (shown > 4) fBarMiddle.Draw(KDXRect(top, x0 + 2, x0 + shown - 2, bottom + 1));
  Fore(kBlack);
}
