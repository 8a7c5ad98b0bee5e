/*
 * Runs a sheet from its showing to its deletion through zero-delay timers. ShowSheet may arm a
 * timer that plays a scripted answer; the window's commands lead to HandleOK or HandleCancel,
 * which arm the deleter. The deleter then destroys the sheet from the event loop, and the sheet's
 * destructor frees the handler and both timers.
 */
#include "framework/KDXSheet.h"

#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"

// Applies a scripted answer at the next loop turn, once the subclass has
// finished showing the sheet.
class KDXSheet::AnswerTimer : public KDXCarbonEventTimer {
 public:
  AnswerTimer(KDXSheet* sheet, const vxo::answers::Answer& answer)
      : KDXCarbonEventTimer(0.0, 0.0), fSheet(sheet), fAnswer(answer) {}
  void HandleTimerEvent() override {
    // The sheet can be dismissed before this timer fires; an answer applied then would act on a
    // sheet that is only waiting to be deleted.
    if (fSheet->IsDismissed()) return;
    vxo::answers::ApplyToWindow(fSheet->GetWindowRef(), fAnswer, 'ok  ', 'not!');
  }

 private:
  KDXSheet* fSheet;
  vxo::answers::Answer fAnswer;
};

KDXSheetDeleter::KDXSheetDeleter(KDXSheet* sheet) : KDXCarbonEventTimer(0.0, 0.0), fSheet(sheet) {}

void KDXSheetDeleter::HandleTimerEvent() {
  // The sheet's destructor deletes this deleter; nothing here runs after.
  if (fSheet != nullptr) delete fSheet;
}

KDXSheet::KDXSheet(TWind* parent, CFStringRef nibFile, CFStringRef windowName, bool floating, WindowRef behind)
    : TWind(vxo::cf::UTF8Of(nibFile).c_str(), vxo::cf::UTF8Of(windowName).c_str(), floating ? 1 : 0, behind) {
  Init(parent);
}

KDXSheet::KDXSheet(TWind* parent, const char* nibFile, const char* windowName, bool floating, WindowRef behind)
    : TWind(nibFile, windowName, floating ? 1 : 0, behind) {
  Init(parent);
}

void KDXSheet::Init(TWind* parent) {
  fParent = parent;
  fCommandHandler = new KDXSheetCommandHandler(this);
}

KDXSheet::~KDXSheet() {
  delete fCommandHandler;
  fCommandHandler = nullptr;
  delete fDeleter;  // removes its timer, even from within its own firing
  fDeleter = nullptr;
  delete fAnswerTimer;
  fAnswerTimer = nullptr;
}

void KDXSheet::ShowSheet(TWind* parent) {
  TWind::ShowSheet(parent);
  KDXString title;
  QueryWindowName(title);
  vxo::answers::LogOpening("Sheet", title.GetStorage() ? title.GetStorage() : "");
  vxo::answers::Answer answer;
  // A sheet shown again while it still has its answer timer takes no second answer from the queue;
  // the null test comes first, so Take is not even called.
  if (fAnswerTimer == nullptr && vxo::answers::Take(answer)) fAnswerTimer = new AnswerTimer(this, answer);
}

short KDXSheet::HitTest(Point global) {
  vxo::carbon::ClickWindowControls(GetWindowRef(), global, EventModifiers(GetCurrentKeyModifiers()));
  return 0;
}

int KDXSheet::HandleKeyDown(long message, short modifiers) {
  EventRecord key{keyDown, (unsigned long)(UInt32(message)), 0, Point{0, 0}, EventModifiers(modifiers)};
  // The result 1 means that a control took the key.
  return vxo::carbon::KeyWindowControls(GetWindowRef(), key) ? 1 : 0;
}

void KDXSheet::DrawContent() { DrawControls(GetWindowRef()); }

void KDXSheet::HandleOK() { DismissSheet(); }
void KDXSheet::HandleCancel() { DismissSheet(); }

void KDXSheet::DismissSheet() {
  // A second dismissal keeps the first deleter, so the sheet is deleted once.
  if (fDeleter == nullptr) fDeleter = new KDXSheetDeleter(this);
}
