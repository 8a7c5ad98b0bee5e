/*
 * Shows how far a long operation on the main thread has got. Apart from the title, a setter stores
 * its value first, passes it to the dialog item if the dialog was built, and then asks
 * UpdateContents for a redraw; DrawUserItem paints the bar from the stored fields. Values are
 * clamped to a maximum that starts at 0, so SetProgressMax has to come before SetProgressValue or
 * BumpProgressValue.
 */
#include "shell/KDXNewFeedbackWindow.h"

#include "framework/GiveApplicationTime.h"
#include "platform/carbon/QDPorts.h"
#include "platform/core/Clock.h"

KDXNewFeedbackWindow* gNewFeedback = nullptr;

namespace {
constexpr short kStepItem = 1, kTimeItem = 2, kProgressItem = 3;
const char* Text(const KDXString& s) { return s.GetStorage() ? s.GetStorage() : ""; }
}  // namespace

KDXNewFeedbackWindow::KDXNewFeedbackWindow(short dialogResource) {
  fFloating = 1;
  // A dialog with fewer than three items counts as not built, so fBuilt also vouches for items 1
  // to 3.
  fBuilt = InitDialogWindow(dialogResource) && fItemCount >= kProgressItem;
  if (fBuilt) {
    // Nothing shows until the caller has laid the window out.
    SetText(kStepItem, "", -1);
    SetText(kTimeItem, "", -1);
    SetWindowName(KDXString(""));
  }
  gNewFeedback = this;
}

KDXNewFeedbackWindow::~KDXNewFeedbackWindow() {
  // Deleting an older window leaves a newer one registered; deleting the newest leaves null even
  // if an older one still exists.
  if (gNewFeedback == this) gNewFeedback = nullptr;
}

void KDXNewFeedbackWindow::PlaceItem(short item, const KDXRect& r) {
  if (!fBuilt || item > fItemCount) return;
  // Item numbers start at 1 and the array at 0: the bar, item 3, is fItems[2].
  fItems[item - 1].itemRect = Rect(r);
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::MakeWindowVisible() {
  fMadeVisible = 1;
  if (fBuilt) Show();
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetFeedbackBounds(const KDXRect& b) {
  // Only the size is kept: left 100, top 50, right 500, bottom 200 becomes 0, 0, 400, 150.
  fFeedbackBounds = KDXRect(0, 0, b.right - b.left, b.bottom - b.top);
  if (fBuilt) SetWindowBounds(b, 0);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetFeedbackTitle(const KDXString& title) {
  if (fBuilt) SetWindowName(title);
  return *this;
}

// The title lives only in the real window, so without a dialog a title set earlier reads back
// empty.
void KDXNewFeedbackWindow::QueryFeedbackTitle(KDXString& title) {
  if (fBuilt)
    QueryWindowName(title);
  else
    title = KDXString("");
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetStepText(const KDXString& text) {
  fStep.text = text;
  if (fBuilt) SetText(kStepItem, fStep.visible ? Text(text) : "", -1);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetStepBounds(const KDXRect& r) {
  fStep.bounds = r;
  PlaceItem(kStepItem, r);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetStepVisibility(int visible) {
  fStep.visible = visible;
  // A hidden line keeps its text but draws none.
  if (fBuilt) SetText(kStepItem, visible ? Text(fStep.text) : "", -1);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetTimeBounds(const KDXRect& r) {
  fTime.bounds = r;
  PlaceItem(kTimeItem, r);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetTimeVisibility(int visible) {
  fTime.visible = visible;
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetProgressBounds(const KDXRect& r) {
  fProgressBounds = r;
  PlaceItem(kProgressItem, r);
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetProgressVisibility(int visible) {
  fProgressVisible = visible;
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetProgressMax(long maximum) {
  if (maximum == fProgressMax) return *this;
  fProgressMax = maximum;
  // Lowering the maximum pulls the value down with it: 80 of 100 becomes 50 of 50. Raising it
  // again does not bring the 80 back.
  if (fProgressValue > fProgressMax) fProgressValue = fProgressMax;
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::SetProgressValue(long value) {
  if (fStartTick == 0) fStartTick = TickCount();
  if (value == fProgressValue) return *this;
  fProgressValue = value < fProgressMax ? value : fProgressMax;
  UpdateContents();
  return *this;
}

KDXNewFeedbackWindow& KDXNewFeedbackWindow::BumpProgressValue(long steps) {
  if (fStartTick == 0) fStartTick = TickCount();
  const long next = fProgressValue + steps;
  fProgressValue = next < fProgressMax ? next : fProgressMax;
  const long length = BarLength();
  // With a maximum of 1000 and 200 pixels to fill, about five single steps pass between redraws.
  // The field starts at -1, so a first bump that leaves the bar at length 0 still asks for one.
  if (length != fLastBarLength) {
    fLastBarLength = length;
    UpdateContents();
  }
  // The operation holds the main thread: events and idle work go on here.
  GiveApplicationTime();
  return *this;
}

// With left 10, right 211, maximum 200 and value 50 this gives 0.25 * 200 = 50 pixels. The early
// return also avoids a division by zero.
long KDXNewFeedbackWindow::BarLength() const {
  if (fProgressMax <= 0) return 0;
  const float fraction = float(fProgressValue) / float(fProgressMax);
  return long(fraction * float(fProgressBounds.right - fProgressBounds.left - 1));
}

void KDXNewFeedbackWindow::UpdateContents() {
  // At most one redraw a tick; the next one draws everything.
  const UInt32 now = TickCount();
  if (now == fLastUpdateTick) return;
  fLastUpdateTick = now;
  if (!fMadeVisible || !fBuilt) return;
  Draw();
}

void KDXNewFeedbackWindow::DrawUserItem(short item) {
  if (item != kProgressItem || !fProgressVisible) return;
  const Rect frame = Rect(fProgressBounds);
  const RGBColor black{0, 0, 0}, track{0xBB00, 0xBB00, 0xBB00}, bar{0x5500, 0x5500, 0x5500};
  RGBForeColor(&track);
  PaintRect(&frame);
  const long length = BarLength();
  if (length > 0) {
    const Rect filled{SInt16(frame.top + 1), SInt16(frame.left + 1), SInt16(frame.bottom - 1),
                      SInt16(frame.left + 1 + length)};
    RGBForeColor(&bar);
    PaintRect(&filled);
  }
  // The frame goes last because a full bar reaches the frame's right edge and would otherwise
  // cover that line. Black is also the colour left behind for later drawing.
  RGBForeColor(&black);
  FrameRect(&frame);
}
