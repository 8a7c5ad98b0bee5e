// The framework's ready-made modal dialogs. Two families: windows of the
// interface file "Dialogs" (string request, popup selection, yes/no) that
// run the platform's app-modal loop, and dialogs built from 'DLOG'/'DITL'
// resources (about box, save changes, message, delete, file error) that run
// the framework's modal loop. Each is constructed (most also run by their
// constructor), asked for its answer and deleted by the caller. The flash
// progress panel is shown around the flash directory consolidation.
// Main thread only.
#pragma once

#include "framework/KDXDialogWindow.h"
#include "framework/KDXString.h"
#include "framework/TWind.h"

class KDXMenu;
class KDXNibControl;
class KDXNibTextControl;
class KDXNibPopupControl;
class KDXCommandEventHandler;
class KDXYesNoDialogCommandHandler;

// ---- interface-file dialogs

class KDXStringRequestDialog : public TWind {
 public:
  KDXStringRequestDialog(const KDXString& title, const char* defaultText);
  KDXStringRequestDialog(const KDXString& title, const KDXString& defaultText);
  // Masked: the field shows asterisks in place of what is typed (passwords).
  KDXStringRequestDialog(const KDXString& title, const char* defaultText, bool masked);
  ~KDXStringRequestDialog() override;
  UInt32 GetWindowType() override { return 'srdg'; }
  bool IsWindowType(UInt32 type) override { return type == 'srdg' || TWind::IsWindowType(type); }

  bool WasCancelled() const { return fCancelled; }
  void QueryResponse(KDXString& text);

 private:
  void Init(const KDXString& title, const char* defaultText, bool masked = false);
  void PoseModal();
  KDXCommandEventHandler* fHandler = nullptr;
  KDXNibTextControl* fField = nullptr;
  bool fCancelled = false;
};

class KDXPopupSelectionDialog : public TWind {
 public:
  KDXPopupSelectionDialog(const KDXString& title, KDXMenu* menu, CFStringRef windowName, CFStringRef nibName);
  ~KDXPopupSelectionDialog() override;
  UInt32 GetWindowType() override { return 'psDG'; }
  bool IsWindowType(UInt32 type) override { return type == 'psDG' || TWind::IsWindowType(type); }

  bool WasCancelled() const { return fCancelled; }
  // The chosen item, from 1.
  short QueryResponse();

 protected:
  void PoseModal();
  KDXCommandEventHandler* fHandler = nullptr;
  KDXNibControl* fLabel = nullptr;
  KDXNibPopupControl* fPopup = nullptr;
  bool fCancelled = false;
};

class KDXPopupStringSelectionDialog : public KDXPopupSelectionDialog {
 public:
  KDXPopupStringSelectionDialog(const KDXString& title, KDXMenu* menu, const KDXString& defaultText);
  ~KDXPopupStringSelectionDialog() override;
  UInt32 GetWindowType() override { return 'pssG'; }
  bool IsWindowType(UInt32 type) override { return type == 'pssG' || KDXPopupSelectionDialog::IsWindowType(type); }
  void QueryStringResponse(KDXString& text);

 private:
  KDXNibTextControl* fField = nullptr;
};

class KDXYesNoDialog : public TWind {
 public:
  explicit KDXYesNoDialog(const KDXString& message);
  ~KDXYesNoDialog() override;
  virtual void HandleChangesAccepted() {}
  virtual void HandleChangesDismissed() {}

  void SetMessageText(const KDXString& text);
  void SetOkButtonText(const KDXString& text);
  void SetCancelButtonText(const KDXString& text);
  void HideCancel();
  // Shows the dialog and runs the app-modal loop until OK or Cancel; after
  // an accepted quit it ends (or ended) as cancelled, without asking.
  void PresentDialog();
  bool QueryWasCancelled() const { return fCancelled; }

 protected:
  // The Cancel button, whose frame a derived dialog may widen
  // (SetRelativeBounds: top, left, right, bottom offsets).
  KDXNibControl* QueryCancelButton() const { return fCancel; }

 private:
  friend class KDXYesNoDialogCommandHandler;
  void Dismiss();
  bool fCancelled = false;
  bool fAnswered = false;
  KDXYesNoDialogCommandHandler* fHandler = nullptr;
  KDXNibTextControl* fMessage = nullptr;
  KDXNibControl* fOk = nullptr;
  KDXNibControl* fCancel = nullptr;
};

// ---- resource-built dialogs

class KDXSaveRequestDialog : public KDXDialogWindow {
 public:
  explicit KDXSaveRequestDialog(const KDXString& question);
  UInt32 GetWindowType() override { return 'srdg'; }
  bool IsWindowType(UInt32 type) override { return type == 'srdg' || KDXDialogWindow::IsWindowType(type); }
  short PoseModal() override;
  void DrawUserItem(short item) override;
  bool QueryAnswer() const { return fAnswer == 1; }
  bool WasCancelled() const { return fAnswer == 2; }
  short QueryAnswerItem() const { return fAnswer; }

 private:
  short fAnswer = 0;
};

class KDXMessageDialog : public KDXDialogWindow {
 public:
  KDXMessageDialog(short dialogId, int pose, int hasCancel);
  UInt32 GetWindowType() override { return 'mgdg'; }
  bool IsWindowType(UInt32 type) override { return type == 'mgdg' || KDXDialogWindow::IsWindowType(type); }
  short PoseModal() override;
  void DrawUserItem(short item) override;
  short QueryAnswer() const { return fAnswer; }

 private:
  short fAnswer = 0;
};

class KDXDeleteDialog : public KDXDialogWindow {
 public:
  KDXDeleteDialog(char* message, char* okTitle, char* cancelTitle);
  UInt32 GetWindowType() override { return 'ddlg'; }
  bool IsWindowType(UInt32 type) override { return type == 'ddlg' || KDXDialogWindow::IsWindowType(type); }
  short PoseModal() override;
  void DrawUserItem(short item) override;
  bool WasCancelled() const { return fAnswer == 5; }
  short QueryAnswer() const { return fAnswer; }

 private:
  short fAnswer = 0;
};

class KDXFileErrorDialog : public KDXDialogWindow {
 public:
  KDXFileErrorDialog(short error, short fileRefNum, int pose, short unused);
  UInt32 GetWindowType() override { return 'fedg'; }
  bool IsWindowType(UInt32 type) override { return type == 'fedg' || KDXDialogWindow::IsWindowType(type); }
  short PoseModal() override;
  void DrawUserItem(short item) override;
  short QueryAnswer() const { return fAnswer; }

  // The message for an error and an open file (0: none), as item 4 shows it.
  static KDXString ComposeMessage(short error, short fileRefNum);

 private:
  short fAnswer = 0;
};

class KDXZororidaAboutDialog : public KDXDialogWindow {
 public:
  KDXZororidaAboutDialog();
  ~KDXZororidaAboutDialog() override;
  UInt32 GetWindowType() override { return 'adlg'; }
  bool IsWindowType(UInt32 type) override { return type == 'adlg' || KDXDialogWindow::IsWindowType(type); }
  short PoseModal() override;
  void DrawUserItem(short item) override;

 private:
  KDXFont* fPlain = nullptr;
  KDXFont* fBold = nullptr;
};

// The build string the about box draws; the program registers it at
// start-up (none: nothing is drawn).
void KDXSetBuildStringProc(void (*proc)(KDXString& text));

// ---- the flash progress panel
void KDXStartFlashProgress();
void KDXEndFlashProgress();

// The framework's questions on these dialogs. Save changes: one of the
// kKDXSaveAnswer codes of KDXDocument.h (Cancel when the dialog cannot be
// built). Yes/no: true for OK. A message: note alert 137 with the text.
int KDXAskSaveChanges(const char* question);
bool KDXAskYesNo(const char* text, const char* yesButton, const char* noButton);
void KDXReportMessage(const char* message);
