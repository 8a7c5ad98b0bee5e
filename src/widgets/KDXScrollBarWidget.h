// KDXScrollBarWidget: the toolkit's scroll bar, horizontal when it is less
// tall than wide, vertical otherwise, drawn and hit-tested through the
// theme scroll bar (platform/carbon/Appearance.h): two arrows, a track and
// a proportional thumb. Its value runs from a minimum to a maximum; the
// thumb covers a span of that range; an arrow or a wheel step moves it by
// the step, a click in the track by the span. Position, span and step are
// kept as fractions (position 0 ... 1 - span of the travel, span and step
// of maximum - minimum), so a later change of the range scales the span
// and the step with it. Every change the user makes, and SetValue with
// notify, is reported to the bar's callback and then to the generic-
// parameter callback with minimum + range x position + 1e-7, which is what
// QueryValue answers. The tracking loops run inside HitTest until the
// button goes up. KDXScrollBarAdapter turns the callback into a virtual
// ValueChanged; KDXScrollbarCreator builds a bar for the descriptor
// tables. Main thread only.
#pragma once

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"
#include "platform/carbon/Appearance.h"
#include "widgets/KDXWidget.h"

class KDXScrollBarWidget : public KDXWidget {
 public:
  typedef void (*Helper)(void* reference, double value);

  // Position 0, range 0 ... 1, span 0.25, no step set; the hidden backing
  // over the bounds one pixel wider and taller; the arrow pictures and
  // images built once for the process.
  KDXScrollBarWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXScrollBarWidget() override;

  // ---- overridden operations of KDXWidget
  void DoShowHide() override;
  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // SetValue(value, notify); the index is ignored.
  void SetGenericParameterValue(long index, double value, int notify) override;
  // Nothing when the visibility is already that one.
  void ShowHide(int visible) override;
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  KDXPoint MoveWidgetTo(const KDXPoint& topLeft) override;
  // Visible, drawing enabled and the host not frozen: the first draw keeps
  // what lay under the bar; then the theme's track and arrows.
  void Draw() override;
  // Tracks an arrow, the track or the thumb until the button goes up;
  // false (and nothing done) unless enabled and strictly inside.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // A hit when shown, enabled and strictly inside; on the bar's own axis
  // (1 vertical, 0 horizontal) it steps back for a positive delta and on
  // otherwise, notifying.
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool directionInverted) override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}
  // The bounds one pixel wider through the host's BoundedFlush.
  void FlushParent() override;

  // ---- the bar's own operations
  void SetHelper(Helper helper) { fHelper = helper; }
  Helper QueryHelper() const { return fHelper; }
  void SetReference(void* reference) { fReference = reference; }
  // Each stores the bound and redraws; the position stays, nothing is reported.
  void SetMinimum(double minimum);
  void SetMaximum(double maximum);
  // In value units: the fraction of the range, 0 ... 1. When the thumb no
  // longer fits, it moves back and the new value is reported.
  void SetSpan(double span);
  // In value units: a fraction of the range from now on; nothing redrawn.
  void SetStepSize(double step);
  // Below the minimum the thumb goes to the start, above maximum - span to
  // the end. Nothing when the position does not change; otherwise drawn
  // and, with notify, reported.
  void SetValue(double value, int notify);

  double QueryValue() const;
  // QueryValue rounded to the nearest whole number.
  double QueryIntValue() const;
  double QueryMaximum() const { return fMaximum; }
  double QueryMinimum() const { return fMinimum; }
  double QuerySpan() const { return (fMaximum - fMinimum) * fSpan; }
  double QueryStepSize() const { return (fMaximum - fMinimum) * fStep; }
  double QueryPosition() const { return fPosition; }
  bool QueryIsNearMax() const { return fPosition + fSpan > 0.9; }
  bool QueryIsHorizontal() const { return fHorizontal != 0; }
  // The theme's track record for the bar as it stands (tests and drawing).
  void FillTrackInfo(ThemeTrackDrawInfo& info) const;

  // ---- fields, in order
  SInt32 fDownArrowPressed = 0;  // down or right, held with the mouse inside it
  SInt32 fUpArrowPressed = 0;    // up or left
  SInt32 fInnerArrow = 0;        // the held arrow is the inner one of a pair
  double fPosition = 0;
  double fMaximum = 1;
  double fMinimum = 0;
  double fSpan = 0.25;
  double fStep = 0;
  SInt32 fStepSet = 0;
  KDXFastOffscreen* fHiddenBacking = nullptr;  // owned
  SInt32 fCaptureBackground = 1;
  SInt32 fHorizontal = 0;
  Helper fHelper = nullptr;
  void* fReference = nullptr;

  // Class-wide, for the life of the process: only the sizes of the four
  // plain images lay the arrows out.
  static KDXPictureResource *fUpArrow, *fUpArrowClicked, *fDownArrow, *fDownArrowClicked, *fLeftArrow,
      *fLeftArrowClicked, *fRightArrow, *fRightArrowClicked;
  static KDXBackingPixmap *fUpArrowImage, *fUpArrowClickedImage, *fDownArrowImage, *fDownArrowClickedImage,
      *fLeftArrowImage, *fLeftArrowClickedImage, *fRightArrowImage, *fRightArrowClickedImage;

 private:
  // Orientation from the bounds; the step, unless set, one pixel of travel.
  void CalcRectangles();
  ThemeTrackPressState PressState() const;
  // The callback, then the generic-parameter callback, with the value.
  void Report();
  // The position clamped to 0 ... 1 - span; when it changed, stored,
  // reported and drawn inside a focus of the host.
  void MoveTo(double position);
  // One arrow or page loop: the part followed while the button is down.
  void TrackRepeat(ControlPartCode part, double step, SInt32* pressed, bool arrows);
  void TrackThumb(const KDXPoint& p);
};

// Binds a scroll bar to an object that wants ValueChanged: it becomes the
// bar's callback and reference; destroying the adapter clears the bar's
// callback (the reference stays).
class KDXScrollBarAdapter {
 public:
  explicit KDXScrollBarAdapter(KDXScrollBarWidget* bar);
  virtual ~KDXScrollBarAdapter();
  virtual void ValueChanged(double value) = 0;
  KDXScrollBarWidget* QueryScrollBar() const { return fScrollBar; }
  static void AdapterCallback(void* reference, double value);

 protected:
  KDXScrollBarWidget* fScrollBar;  // not owned
};

// The descriptor tables' creator: a bar with bounds, label and host; the
// parameters are ignored and the bounds choose the orientation.
KDXWidget* KDXScrollbarCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* parameters);
