// KDXSheet: the base of every sheet, a window-modal panel built from an
// interface file that ends with OK or Cancel. The OK ('ok  ') and Cancel
// ('not!') commands of its window reach HandleOK and HandleCancel; a
// dismissed sheet deletes itself at the next turn of the event loop, so
// that the handler that dismissed it can still return through its code.
// A sheet shown takes the next scripted answer (platform/carbon/Dialogs.h)
// at the next loop turn. Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXTimer.h"
#include "framework/TWind.h"

class KDXSheet;

// A one-shot timer that deletes its sheet.
class KDXSheetDeleter : public KDXCarbonEventTimer {
 public:
  explicit KDXSheetDeleter(KDXSheet* sheet);
  void HandleTimerEvent() override;

 private:
  KDXSheet* fSheet;
};

class KDXSheet : public TWind {
 public:
  KDXSheet(TWind* parent, CFStringRef nibFile, CFStringRef windowName, bool floating, WindowRef behind);
  KDXSheet(TWind* parent, const char* nibFile, const char* windowName, bool floating, WindowRef behind);
  // Deletes the command handler and a pending deleter, then the window.
  ~KDXSheet() override;

  // Logs the opening and arms the next scripted answer, if any.
  void ShowSheet(TWind* parent) override;
  // Clicks and keys reach the sheet's controls (Return and Escape press
  // its default and cancel buttons); its controls are its content.
  short HitTest(Point global) override;
  int HandleKeyDown(long message, short modifiers) override;
  void DrawContent() override;
  // Both dismiss; subclasses take or discard their values first.
  virtual void HandleOK();
  virtual void HandleCancel();

  // Arms the deleter (once per sheet).
  void DismissSheet();
  TWind* QueryParent() const { return fParent; }
  bool IsDismissed() const { return fDeleter != nullptr; }

 private:
  class AnswerTimer;
  void Init(TWind* parent);

  TWind* fParent = nullptr;
  KDXSheetCommandHandler* fCommandHandler = nullptr;
  KDXSheetDeleter* fDeleter = nullptr;
  AnswerTimer* fAnswerTimer = nullptr;
};
