// The feedback (progress) window of a long operation: a floating window
// with a title, a step line, a time line and a progress bar, built on a
// 'DLOG'/'DITL' pair (items 1 step, 2 time, 3 bar). A stand-in until the
// widget toolkit's own window exists: it keeps the layout, texts and
// progress the caller sets, draws the step text and a plain bar, and
// leaves out the message and activity lines' drawing, the remaining-time
// display and the splash picture. The window made last is gNewFeedback
// until it is deleted. Main thread only.
#pragma once

#include "framework/KDXDialogWindow.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"

class KDXNewFeedbackWindow : public KDXDialogWindow {
 public:
  // Invisible until MakeWindowVisible; a missing dialog resource leaves a
  // window that keeps its state but shows nothing.
  explicit KDXNewFeedbackWindow(short dialogResource);
  ~KDXNewFeedbackWindow() override;
  UInt32 GetWindowType() override { return 'fbwd'; }
  bool IsWindowType(UInt32 type) override { return type == 'fbwd' || KDXDialogWindow::IsWindowType(type); }
  bool IsModal() override { return false; }
  void DrawUserItem(short item) override;

  // Each setter answers the window, so that calls chain.
  KDXNewFeedbackWindow& MakeWindowVisible();
  // The window moves and sizes to b (global); the content starts at 0, 0.
  KDXNewFeedbackWindow& SetFeedbackBounds(const KDXRect& b);
  KDXNewFeedbackWindow& SetFeedbackTitle(const KDXString& title);
  KDXNewFeedbackWindow& SetStepText(const KDXString& text);
  KDXNewFeedbackWindow& SetStepBounds(const KDXRect& r);
  KDXNewFeedbackWindow& SetStepVisibility(int visible);
  KDXNewFeedbackWindow& SetTimeBounds(const KDXRect& r);
  KDXNewFeedbackWindow& SetTimeVisibility(int visible);
  KDXNewFeedbackWindow& SetProgressBounds(const KDXRect& r);
  KDXNewFeedbackWindow& SetProgressVisibility(int visible);
  // The value is limited to the maximum.
  KDXNewFeedbackWindow& SetProgressMax(long maximum);
  KDXNewFeedbackWindow& SetProgressValue(long value);
  // Advances the value (up to the maximum), redraws when the bar grew by a
  // pixel, then gives the application time.
  KDXNewFeedbackWindow& BumpProgressValue(long steps);

  // What the window shows (tests read these).
  void QueryFeedbackTitle(KDXString& title);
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

 private:
  struct TextItem {
    KDXString text;
    KDXRect bounds;
    int visible = 0;
  };
  void UpdateContents();
  void PlaceItem(short item, const KDXRect& r);
  long BarLength() const;

  TextItem fStep, fTime;
  long fProgressMax = 0;
  long fProgressValue = 0;
  KDXRect fProgressBounds;
  int fProgressVisible = 0;
  KDXRect fFeedbackBounds;
  int fMadeVisible = 0;
  bool fBuilt = false;
  UInt32 fStartTick = 0;
  long fLastBarLength = -1;
  UInt32 fLastUpdateTick = 0;
};

// The feedback window made last and not yet deleted; null when none.
extern KDXNewFeedbackWindow* gNewFeedback;
