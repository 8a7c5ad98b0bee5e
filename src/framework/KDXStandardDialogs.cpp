/*
 * Builds and runs the modal dialogs and turns the way each one ends into an answer. The
 * interface-file windows attach a command handler that records OK or Cancel and quits the
 * app-modal loop. The resource-built dialogs pass their ending items to PoseUntil, which poses
 * them until one of those is hit. Several constructors run the whole dialog, so the answer is
 * ready when they return; others leave time to set texts first. The question functions at the end
 * wrap construction, run and answer in one call.
 */
#include "framework/KDXStandardDialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXDebug.h"
#include "framework/KDXDocument.h"
#include "framework/KDXFont.h"
#include "framework/KDXFrameworkSeams.h"
#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/TMenuManager.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/carbon/Resources.h"
#include "platform/cf/CFString.h"
#include "platform/cocoa/NSAutoreleasePool.h"
#include "platform/cocoa/NSPanel.h"

namespace {

const char kDialogsNib[] = "Dialogs";

// A null string gives an empty one, and so does a text that does not fit the buffer: at most 511
// bytes of UTF-8 plus the terminator.
std::string FromCF(CFStringRef s) {
  if (s == nullptr) return std::string();
  char buffer[512];
  if (!CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8)) return std::string();
  return buffer;
}

void EnableMenusAfterModal() {
  if (gMenuManager != nullptr) gMenuManager->EnableAllMenus();
}

// 'ok  ' and 'not!' end the app-modal loop of the window, setting or
// clearing the cancelled flag; other commands go on.
class OkCancelHandler : public KDXWindowCommandEventHandler {
 public:
  // The flag belongs to the dialog, and the handler writes through the pointer, so the dialog must
  // outlive it; the dialogs' destructors delete the handler themselves.
  OkCancelHandler(TWind* window, bool* cancelled) : KDXWindowCommandEventHandler(window), fWindow(window), fCancelled(cancelled) {}
  OSStatus HandleCommand(HICommand& command) override {
    // Reporting the command as not handled lets Carbon offer it to the next handler.
    if (command.commandID != 'ok  ' && command.commandID != 'not!') return eventNotHandledErr;
    *fCancelled = command.commandID == 'not!';
    QuitAppModalLoopForWindow(fWindow->GetWindowRef());
    return noErr;
  }

 private:
  TWind* fWindow;
  bool* fCancelled;
};

void RunAppModal(TWind* window) {
  if (window->GetWindowRef() == nullptr) return;
  window->Focus();
  window->Show();
  RunAppModalLoopForWindow(window->GetWindowRef());
  EnableMenusAfterModal();
}

void (*gBuildStringProc)(KDXString&) = nullptr;

}  // namespace

// ---- string request

KDXStringRequestDialog::KDXStringRequestDialog(const KDXString& title, const char* defaultText)
    : TWind(kDialogsNib, "StringRequest", 0, kKDXInFront) {
  Init(title, defaultText);
}

KDXStringRequestDialog::KDXStringRequestDialog(const KDXString& title, const KDXString& defaultText)
    : TWind(kDialogsNib, "StringRequest", 0, kKDXInFront) {
  Init(title, defaultText.GetStorage());
}

KDXStringRequestDialog::KDXStringRequestDialog(const KDXString& title, const char* defaultText, bool masked)
    : TWind(kDialogsNib, "StringRequest", 0, kKDXInFront) {
  Init(title, defaultText, masked);
}

// Everything must be in place before PoseModal at the end, which returns only when the dialog is
// over. The handler in particular has to exist by then, as it is what quits the loop on OK or
// Cancel.
void KDXStringRequestDialog::Init(const KDXString& title, const char* defaultText, bool masked) {
  KDXAssert(fWindPtr != nullptr, "The interface file \"Dialogs\" has no window \"StringRequest\"");
  fHandler = new OkCancelHandler(this, &fCancelled);
  SetWindowName(title);
  fField = new KDXNibTextControl(this, 'STR ', 0);
  // The password tag is set before the default text, so that text goes into a field that is
  // already masked.
  if (masked && fField->QueryControlRef() != nullptr) {
    const Boolean on = true;
    SetControlData(fField->QueryControlRef(), kControlEntireControl, kControlEditTextPasswordTag, sizeof on, &on);
  }
  if (defaultText != nullptr) fField->SetText(defaultText);
  fField->KeyboardFocus();
  PoseModal();
}

void KDXStringRequestDialog::PoseModal() { RunAppModal(this); }

KDXStringRequestDialog::~KDXStringRequestDialog() {
  delete fHandler;
  delete fField;
}

// The field lives as long as the dialog, so the text can still be read after the loop has ended,
// but not once the dialog is deleted.
void KDXStringRequestDialog::QueryResponse(KDXString& text) { fField->GetText(text); }

// ---- popup selection

KDXPopupSelectionDialog::KDXPopupSelectionDialog(const KDXString& title, KDXMenu* menu, CFStringRef windowName,
                                                 CFStringRef nibName)
    : TWind(FromCF(nibName).c_str(), FromCF(windowName).c_str(), 0, kKDXInFront) {
  KDXAssert(fWindPtr != nullptr, "The popup selection window cannot be loaded");
  fHandler = new OkCancelHandler(this, &fCancelled);
  fLabel = new KDXNibControl(this, 'MLAB', 0);
  fPopup = new KDXNibPopupControl(this, 'CATE', 0);
  if (menu != nullptr) {
    fPopup->SetMenu(menu);
    // The menu's title labels the popup.
    KDXNibTextControl(this, 'MLAB', 0).SetText(menu->QueryTitle());
  }
  SetWindowName(title);
  // Only the plain popup window runs from this constructor. A derived dialog passes another window
  // name, adds its own controls after this constructor returns, and then calls PoseModal itself.
  if (FromCF(windowName) == "PopupSelection") {
    Show();
    Focus();
    if (fWindPtr != nullptr) RunAppModalLoopForWindow(fWindPtr);
    EnableMenusAfterModal();
  }
}

void KDXPopupSelectionDialog::PoseModal() {
  Show();
  Focus();
  if (fWindPtr != nullptr) RunAppModalLoopForWindow(fWindPtr);
  EnableMenusAfterModal();
}

KDXPopupSelectionDialog::~KDXPopupSelectionDialog() {
  delete fHandler;
  delete fLabel;
  delete fPopup;
}

// The control's value counts from 0 and the answer from 1: value 2 is answered as item 3.
short KDXPopupSelectionDialog::QueryResponse() { return short(fPopup->GetValue() + 1); }

// The window name given to the base keeps its constructor from running the loop, so the text field
// can be created, filled and focused before PoseModal.
KDXPopupStringSelectionDialog::KDXPopupStringSelectionDialog(const KDXString& title, KDXMenu* menu,
                                                             const KDXString& defaultText)
    : KDXPopupSelectionDialog(title, menu, CFSTR("PopupStringSelection"), CFSTR("Dialogs")) {
  fField = new KDXNibTextControl(this, 'STR ', 0);
  fField->SetText(defaultText);
  fField->KeyboardFocus();
  PoseModal();
}

KDXPopupStringSelectionDialog::~KDXPopupStringSelectionDialog() { delete fField; }

void KDXPopupStringSelectionDialog::QueryStringResponse(KDXString& text) { fField->GetText(text); }

// ---- yes / no

class KDXYesNoDialogCommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit KDXYesNoDialogCommandHandler(KDXYesNoDialog* dialog) : KDXWindowCommandEventHandler(dialog), fDialog(dialog) {}
  OSStatus HandleCommand(HICommand& command) override {
    if (command.commandID == 'ok  ') {
      // Tells PresentDialog that the user has answered, so a quit accepted meanwhile does not turn
      // this OK into a cancel.
      fDialog->fAnswered = true;
      QuitAppModalLoopForWindow(fDialog->GetWindowRef());
      // The hook runs inside the command handler, so it has finished before the modal loop returns
      // to PresentDialog.
      fDialog->HandleChangesAccepted();
      return noErr;
    }
    // While Cancel is hidden the command is consumed without effect and the loop goes on.
    if (command.commandID == 'not!') {
      // With the Cancel button hidden the question can only be accepted.
      if (fDialog->fCancel->QueryControlRef() != nullptr && !IsControlVisible(fDialog->fCancel->QueryControlRef())) return noErr;
      fDialog->Dismiss();
      return noErr;
    }
    return eventNotHandledErr;
  }

 private:
  KDXYesNoDialog* fDialog;
};

// Only builds the window. The caller can still change the texts or hide Cancel before
// PresentDialog runs it.
KDXYesNoDialog::KDXYesNoDialog(const KDXString& message) : TWind(kDialogsNib, "AskToQuit", 0, kKDXInFront) {
  KDXAssert(fWindPtr != nullptr, "The interface file \"Dialogs\" has no window \"AskToQuit\"");
  fHandler = new KDXYesNoDialogCommandHandler(this);
  fMessage = new KDXNibTextControl(this, 'MESG', 0);
  fOk = new KDXNibControl(this, 'OK  ', 0);
  fCancel = new KDXNibControl(this, 'CANC', 0);
  fMessage->SetText(message);
}

KDXYesNoDialog::~KDXYesNoDialog() {
  delete fHandler;
  delete fMessage;
  delete fOk;
  delete fCancel;
}

void KDXYesNoDialog::SetMessageText(const KDXString& text) { fMessage->SetText(text); }
void KDXYesNoDialog::SetOkButtonText(const KDXString& text) { fOk->SetTitle(text); }
void KDXYesNoDialog::SetCancelButtonText(const KDXString& text) { fCancel->SetTitle(text); }
void KDXYesNoDialog::HideCancel() { fCancel->Hide(); }

// Shared by the Cancel command, inside the loop, and by PresentDialog after a quit, when the loop
// has already returned. The flags are set before the hook, so an override sees the dialog as
// cancelled.
void KDXYesNoDialog::Dismiss() {
  fAnswered = true;
  fCancelled = true;
  QuitAppModalLoopForWindow(fWindPtr);
  HandleChangesDismissed();
}

void KDXYesNoDialog::PresentDialog() {
  if (fWindPtr == nullptr) return;
  // Cleared before each run, so that after the loop it tells an answer given in this run from a
  // loop ended by a quit.
  fAnswered = false;
  if (!vxo::carbon::ModalQuitAccepted()) Show();
  RunAppModalLoopForWindow(fWindPtr);
  // A quit ends the question as cancelled, even one that can only be
  // accepted (its Cancel hidden).
  if (!fAnswered && vxo::carbon::ModalQuitAccepted()) Dismiss();
}

// ---- resource-built dialogs

namespace {
// Runs the framework's modal loop until one of the items (from 1) ends it;
// 0 when the dialog could not be built.
short PoseUntil(KDXDialogWindow* dialog, std::initializer_list<short> ending) {
  for (;;) {
    // The qualified name calls the base version. A virtual call would reach the derived PoseModal,
    // which calls this function again without end.
    const short index = dialog->KDXDialogWindow::PoseModal();
    if (index < 0) return 0;
    // The loop's index counts from 0 and the items from 1, so index 3 matches item 4. An item
    // outside the list poses the dialog again, unless a quit was accepted.
    for (short item : ending)
      if (index + 1 == item) {
        EnableMenusAfterModal();
        return item;
      }
    // A quit ended it with an item that does not end this dialog: no answer.
    if (vxo::carbon::ModalQuitAccepted()) {
      EnableMenusAfterModal();
      return 0;
    }
  }
}
}  // namespace

// When the resources cannot be loaded the answer stays 0, which KDXAskSaveChanges reads as Cancel.
// Otherwise the question goes into item 6 and the dialog runs before the constructor returns.
KDXSaveRequestDialog::KDXSaveRequestDialog(const KDXString& question) {
  if (!InitDialogWindow(131)) return;
  SetText(6, question.GetStorage(), -1);
  SetDefault(1);
  SetCancel(2);
  CenterWindow();
  PoseModal();
}

// The member keeps the item from 1, while the result counts from 0: item 4 is returned as 3, and
// no answer as -1.
short KDXSaveRequestDialog::PoseModal() {
  fAnswer = PoseUntil(this, {1, 2, 4});
  return short(fAnswer - 1);
}

void KDXSaveRequestDialog::DrawUserItem(short item) {
  if (item == 3) DefaultOutlineDrawer(3);
}

KDXMessageDialog::KDXMessageDialog(short dialogId, int pose, int hasCancel) {
  if (!InitDialogWindow(dialogId)) return;
  SetDefault(1);
  // Without a cancel button, cancelling is mapped to item 1, the default, so both ways out give
  // the same answer.
  SetCancel(hasCancel ? 3 : 1);
  if (pose) PoseModal();
}

short KDXMessageDialog::PoseModal() {
  // PoseUntil takes items from 1, hence the added ones. When default and cancel are the same item
  // the list holds it twice, which changes nothing.
  fAnswer = PoseUntil(this, {short(fDefaultItem + 1), short(fCancelItem + 1)});
  return short(fAnswer - 1);
}

void KDXMessageDialog::DrawUserItem(short item) {
  if (item == 2) DefaultOutlineDrawer(2);
}

KDXDeleteDialog::KDXDeleteDialog(char* message, char* okTitle, char* cancelTitle) {
  if (!InitDialogWindow(141)) return;
  SetDefault(1);
  SetCancel(5);
  SetText(4, message, -1);
  // A null title keeps the one from the dialog's resource.
  if (okTitle != nullptr) SetControlName(1, okTitle);
  if (cancelTitle != nullptr) SetControlName(5, cancelTitle);
  PoseModal();
}

short KDXDeleteDialog::PoseModal() {
  fAnswer = PoseUntil(this, {1, 5});
  return short(fAnswer - 1);
}

void KDXDeleteDialog::DrawUserItem(short item) {
  if (item == 2) DefaultOutlineDrawer(2);
}

// Builds the text from a template, string 200, in which #1 stands for the file name, #2 for the
// volume name and #3 for the error message. The message is picked from string list 200: errors -44
// and -46 share entry 3, and a code without a case gets entry 6.
KDXString KDXFileErrorDialog::ComposeMessage(short error, short fileRefNum) {
  short index = 6;
  switch (error) {
    case -34: index = 1; break;
    case -36: index = 2; break;
    case -44:
    case -46: index = 3; break;
    case -45: index = 4; break;
    case -61: index = 5; break;
    default: break;
  }
  Str255 message;
  GetIndString(message, 200, index);
  std::string texts[3];
  // The error text always counts as present; the two names count only once their lookups succeed.
  bool have[3] = {false, false, true};
  texts[2].assign(reinterpret_cast<const char*>(message + 1), message[0]);
  // The volume is looked up only after the file was found, so a volume name never appears without
  // a file name.
  if (fileRefNum != 0) {
    Str255 name{}, volume{};
    FCBPBRec fcb{};
    fcb.ioRefNum = fileRefNum;
    fcb.ioNamePtr = name;
    if (PBGetFCBInfoSync(&fcb) == noErr) {
      // The first byte of a Pascal string is its length. The name Log goes in as "Log" in quotes
      // with a blank on each side, so the template needs no blanks around #1.
      texts[0] = " \"" + std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "\" ";
      have[0] = true;
      HParamBlockRec vol{};
      vol.ioRefNum = fileRefNum;
      vol.ioNamePtr = volume;
      if (PBHGetVInfoSync(&vol) == noErr) {
        texts[1] = " \"" + std::string(reinterpret_cast<const char*>(volume + 1), volume[0]) + "\" ";
        have[1] = true;
      }
    }
  }
  std::string out;
  if (StringHandle t = GetString(200); t != nullptr) out.assign(reinterpret_cast<const char*>(*t + 1), (*t)[0]);
  size_t from = 0;
  for (int round = 0; round < 3; ++round) {
    // The first '#' that is not part of a "##" pair, with its digit.
    size_t at = std::string::npos;
    for (size_t i = from; i < out.size(); ++i) {
      if (out[i] != '#') continue;
      // Both signs of a pair stay in the text. Skipping the second keeps "##1" from being read as
      // a placeholder.
      if (i + 1 < out.size() && out[i + 1] == '#') {
        ++i;
        continue;
      }
      at = i;
      break;
    }
    // Stops when no sign is left or when it is the last character, with no digit after it.
    if (at == std::string::npos || at + 1 >= out.size()) break;
    const char digit = out[at + 1];
    if (digit < '1' || digit > '3') {
      from = at + 1;
      continue;
    }
    const int k = digit - '1';
    // A text that does not exist leaves the words on either side apart
    // ("The file on the volume"), not run together: one blank stays.
    std::string with = texts[k];
    size_t length = 2;
    if (!have[k]) {
      const bool blankBefore = at == 0 || out[at - 1] == ' ';
      const bool blankAfter = at + 2 >= out.size() || out[at + 2] == ' ';
      // In "file#1on" neither side has a blank, so a missing name leaves one: "file on". The start
      // and end of the text count as blanks, so nothing is added there.
      with = blankBefore || blankAfter ? "" : " ";
      if (at > 0 && blankBefore && at + 2 < out.size() && blankAfter) length = 3;  // "a #1 b": one blank of two
    }
    out.replace(at, length, with);
    // The search goes on behind the inserted text, so a file named "a#2" is not itself expanded.
    from = at + with.size();
  }
  return KDXString(out.c_str());
}

KDXFileErrorDialog::KDXFileErrorDialog(short error, short fileRefNum, int pose, short) {
  if (!InitDialogWindow(200)) return;
  // The composed string is a temporary that lives until the end of this statement, so its storage
  // stays valid during the call.
  SetText(4, ComposeMessage(error, fileRefNum).GetStorage(), -1);
  SetDefault(1);
  SetCancel(1);
  if (pose) PoseModal();
}

short KDXFileErrorDialog::PoseModal() {
  fAnswer = PoseUntil(this, {1});
  return short(fAnswer - 1);
}

void KDXFileErrorDialog::DrawUserItem(short item) {
  if (item == 2) DefaultOutlineDrawer(2);
}

// ---- about box

void KDXSetBuildStringProc(void (*proc)(KDXString& text)) { gBuildStringProc = proc; }

KDXZororidaAboutDialog::KDXZororidaAboutDialog() {
  // The classic faces are not here: the desktop's sans serif stands in.
  fPlain = new KDXFont("DejaVu Sans", 9, 0);
  fBold = new KDXFont("DejaVu Sans", 9, KDXFont::kBold);
  // The font and the background flag are set before InitDialogWindow, so they are in place while
  // the dialog is built.
  SetCustomFont(fPlain);
  fThemeBackground = false;
  // The one screen is 32 bits deep; 'DLOG' 129 serves screens of fewer than 3.
  const int depth = 32;
  if (!InitDialogWindow(depth < 3 ? 129 : 128)) return;
  SetDefault(1);
  SetCancel(1);
}

KDXZororidaAboutDialog::~KDXZororidaAboutDialog() {
  // The base class must let go of the font before it is deleted, since the base destructor runs
  // after this one.
  SetCustomFont(nullptr);
  delete fPlain;
  delete fBold;
}

short KDXZororidaAboutDialog::PoseModal() {
  const short answer = PoseUntil(this, {1});
  return short(answer - 1);
}

void KDXZororidaAboutDialog::DrawUserItem(short item) {
  if (item == 2) {
    DefaultOutlineDrawer(2);
  } else if (item == 13 && gBuildStringProc != nullptr) {
    KDXString build;
    gBuildStringProc(build);
    Rect r;
    GetItemRect(13, r);
    fBold->SetCurrent();
    // The pen is placed on the text's baseline, two pixels above the bottom of the item: bottom 40
    // gives 38.
    MoveTo(r.left, SInt16(r.bottom - 2));
    if (build.GetStorage() != nullptr) build.Draw();
  }
}

// ---- flash progress

namespace {
// Holds the one reference to the panel's controller; null while there is no panel.
NSWindowController* gFlashProgressController = nullptr;
}

void KDXStartFlashProgress() {
  if (!vxo::cocoa::LoadCocoaRuntime()) return;
  // The pool collects objects autoreleased during the set-up. The controller comes from an init
  // method, so by Cocoa's rule it is owned here and outlives the pool.
  NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
  // A second start while the panel exists keeps it and makes no new one.
  if (gFlashProgressController == nullptr) {
    gFlashProgressController = NSWindowController::initWithWindowNibName("FlashProgress");
    if (gFlashProgressController != nullptr) {
      gFlashProgressController->setUsesThreadedAnimation(true);
      gFlashProgressController->startAnimation();
      gFlashProgressController->makeKeyAndOrderFront();
    }
  }
  pool->release();
}

void KDXEndFlashProgress() {
  if (gFlashProgressController == nullptr) return;
  gFlashProgressController->release();
  // Cleared so that a further end does nothing and the next start builds a new panel.
  gFlashProgressController = nullptr;
}

// ---- the framework's questions

int KDXAskSaveChanges(const char* question) {
  KDXSaveRequestDialog dialog{KDXString(question)};
  // Item 1 saves, 2 or 0 cancels, and the remaining ending item, 4, discards the changes.
  if (dialog.QueryAnswer()) return kKDXSaveAnswerSave;
  // No dialog at all (its resources missing) keeps the document: Cancel.
  if (dialog.WasCancelled() || dialog.QueryAnswerItem() == 0) return kKDXSaveAnswerCancel;
  return kKDXSaveAnswerDontSave;
}

bool KDXAskYesNo(const char* text, const char* yesButton, const char* noButton) {
  KDXYesNoDialog dialog{KDXString(text)};
  // Null button texts leave the titles of the interface file. The texts must be set before
  // PresentDialog, which blocks until the answer.
  if (yesButton != nullptr) dialog.SetOkButtonText(KDXString(yesButton));
  if (noButton != nullptr) dialog.SetCancelButtonText(KDXString(noButton));
  dialog.PresentDialog();
  return !dialog.QueryWasCancelled();
}

void KDXReportMessage(const char* message) {
  Str255 text;
  // A Pascal string holds at most 255 bytes, as its length is one byte: a message of 300 is cut to
  // 255, and null becomes an empty text.
  const size_t n = message == nullptr ? 0 : std::min<size_t>(std::strlen(message), 255);
  text[0] = UInt8(n);
  if (n) std::memcpy(text + 1, message, n);
  ParamText(text, nullptr, nullptr, nullptr);
  NoteAlert(137, nullptr);
}
