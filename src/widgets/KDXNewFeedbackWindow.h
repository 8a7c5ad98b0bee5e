// KDXNewFeedbackWindow: the small floating window that reports the progress
// of a long operation: a message, an activity and a step line, a progress
// bar, the estimated time left and, instead of the plain grey ground,
// optionally a splash picture. Each element has its own rectangle, font,
// visibility and justification, set by the code that runs the operation.
// The window draws into an offscreen of its own and copies it to the
// screen at most once a tick. The window made last is gNewFeedback until
// it is deleted, so that code far from its maker (the firmware programming)
// can set the step text and advance the bar. Main thread only; the
// operation lets the event loop breathe through BumpProgressValue.
#pragma once

#include <memory>

#include "framework/KDXFont.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "framework/TWind.h"
#include "widgets/KDXWidget.h"

class KDXFastOffscreen;
class KDXPictureResource;

class KDXNewFeedbackWindow : public TWind {
 public:
  // One line of text.
  struct TextItem {
    TextItem();
    KDXString text;
    KDXFont font;  // "Helvetica" 10 point
    KDXRect bounds;
    int visible = 0;
    // 0 and -2 left, 1 centred, -1 right.
    KDXWidgetJustification justification = 0;
  };

  // Floating, invisible, at the minimum rectangle {0, 0, 10, 10}, with no
  // title and the given window definition, in front of all windows; it
  // becomes gNewFeedback. Nothing is drawn before MakeWindowVisible.
  explicit KDXNewFeedbackWindow(short windowDefinition);
  // Clears gNewFeedback when it is this window.
  ~KDXNewFeedbackWindow() override;
  KDXNewFeedbackWindow(const KDXNewFeedbackWindow&) = delete;
  KDXNewFeedbackWindow& operator=(const KDXNewFeedbackWindow&) = delete;

  // ---- added virtual operations, in order
  // Redraws, at most once a tick and only once made visible.
  virtual void UpdateContents();
  virtual void DrawProgress();
  // The time left, from the time since the first progress report and the
  // fraction done; empty while nothing is done or there is no maximum.
  virtual void DrawTime();
  virtual void DrawTextItem(TextItem& item);
  // The splash picture, or the bounds painted grey 0xDDDD.
  virtual void DrawBackground();
  // For subclasses, called last with the offscreen focused.
  virtual void DrawContentHook() {}
  // Each setter answers the window, so that calls chain.
  virtual KDXNewFeedbackWindow& MakeWindowVisible();
  // The window moves and sizes to b (global); the content starts at 0, 0.
  virtual KDXNewFeedbackWindow& SetFeedbackBounds(const KDXRect& b);
  virtual KDXNewFeedbackWindow& SetFeedbackTitle(const KDXString& title);
  virtual KDXNewFeedbackWindow& SetMessageText(const KDXString& text);
  virtual KDXNewFeedbackWindow& SetActivityText(const KDXString& text);
  virtual KDXNewFeedbackWindow& SetStepText(const KDXString& text);
  virtual KDXNewFeedbackWindow& SetMessageFont(const KDXFont& font);
  virtual KDXNewFeedbackWindow& SetActivityFont(const KDXFont& font);
  virtual KDXNewFeedbackWindow& SetStepFont(const KDXFont& font);
  virtual KDXNewFeedbackWindow& SetTimeFont(const KDXFont& font);
  virtual KDXNewFeedbackWindow& SetMessageBounds(const KDXRect& r);
  virtual KDXNewFeedbackWindow& SetActivityBounds(const KDXRect& r);
  virtual KDXNewFeedbackWindow& SetStepBounds(const KDXRect& r);
  virtual KDXNewFeedbackWindow& SetTimeBounds(const KDXRect& r);
  virtual KDXNewFeedbackWindow& SetMessageVisibility(int visible);
  virtual KDXNewFeedbackWindow& SetActivityVisibility(int visible);
  virtual KDXNewFeedbackWindow& SetStepVisibility(int visible);
  virtual KDXNewFeedbackWindow& SetTimeVisibility(int visible);
  virtual KDXNewFeedbackWindow& SetMessageJustification(KDXWidgetJustification j);
  virtual KDXNewFeedbackWindow& SetActivityJustification(KDXWidgetJustification j);
  virtual KDXNewFeedbackWindow& SetStepJustification(KDXWidgetJustification j);
  virtual KDXNewFeedbackWindow& SetTimeJustification(KDXWidgetJustification j);
  // The value limited to the maximum; the first report starts the clock.
  virtual KDXNewFeedbackWindow& SetProgressValue(long value);
  // Advances the value (up to the maximum), redraws only when the bar's
  // length in pixels changed, then gives the application time.
  virtual KDXNewFeedbackWindow& BumpProgressValue(long steps);
  // A lower maximum brings the value down to it.
  virtual KDXNewFeedbackWindow& SetProgressMax(long maximum);
  virtual KDXNewFeedbackWindow& SetProgressBounds(const KDXRect& r);
  virtual KDXNewFeedbackWindow& SetProgressVisibility(int visible);
  virtual KDXNewFeedbackWindow& SetSplashId(short id);
  virtual KDXNewFeedbackWindow& SetSplashBounds(const KDXRect& r);
  virtual KDXNewFeedbackWindow& SetSplashVisibility(int visible);

  // ---- TWind
  // Everything into the offscreen, then one flush to the window.
  void DrawContent() override;
  bool IsModal() override { return false; }

  // ---- what the window shows (tests and the firmware update read these)
  void QueryFeedbackTitle(KDXString& title);
  const TextItem& QueryMessage() const { return fMessage; }
  const TextItem& QueryActivity() const { return fActivity; }
  const TextItem& QueryStep() const { return fStep; }
  const TextItem& QueryTime() const { return fTime; }
  const KDXString& QueryStepText() const { return fStep.text; }
  long QueryProgressValue() const { return fProgressValue; }
  long QueryProgressMax() const { return fProgressMax; }
  const KDXRect& QueryFeedbackBounds() const { return fFeedbackBounds; }
  const KDXRect& QueryStepBounds() const { return fStep.bounds; }
  const KDXRect& QueryTimeBounds() const { return fTime.bounds; }
  const KDXRect& QueryProgressBounds() const { return fProgressBounds; }
  int QueryStepVisibility() const { return fStep.visible; }
  int QueryTimeVisibility() const { return fTime.visible; }
  int QueryProgressVisibility() const { return fProgressVisible; }
  bool QueryMadeVisible() const { return fMadeVisible != 0; }
  KDXFastOffscreen* QueryOffscreen() const { return fOffscreen.get(); }

  // Where a line of that width starts in the bounds by the justification.
  static SInt32 JustifiedLeft(const KDXRect& bounds, KDXWidgetJustification justification, SInt32 width);
  // The bar's length in pixels for the value, as drawn: value / maximum of
  // the inner length, 1 shown as 2 and 2 to 5 as 6; 0 without a maximum.
  long BarLength() const;

  static const KDXRect kMinRect;
  // The bar's pieces: pictures 234 (left end), 235 (right end), 236 (the
  // middle, stretched between them).
  static KDXPictureResource fBarLow, fBarHigh, fBarMiddle;

 protected:
  TextItem fMessage, fActivity, fStep, fTime;
  long fProgressMax = 0;
  long fProgressValue = 0;
  KDXRect fProgressBounds;
  int fProgressVisible = 0;
  std::unique_ptr<KDXPictureResource> fSplash;
  KDXRect fSplashBounds;
  int fSplashVisible = 0;
  UInt32 fStartTick = 0;
  long fLastRemaining = -1;  // seconds last shown; -1: none
  KDXRect fFeedbackBounds;
  int fMadeVisible = 0;
  long fLastBarLength = -1;
  UInt32 fLastUpdateTick = 0;
  std::unique_ptr<KDXFastOffscreen> fOffscreen;

 private:
  // The length value / maximum x inner length, truncated (0 without a maximum).
  long RawBarLength() const;
  void StartClock();
};

// The feedback window made last and not yet deleted; null when none.
extern KDXNewFeedbackWindow* gNewFeedback;
