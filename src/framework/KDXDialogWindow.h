// KDXDialogWindow: a window built from a 'DLOG' template and its 'DITL'
// item list that manages its items itself: push buttons, check boxes and
// radio buttons as platform controls, resource controls, static text,
// edit fields (all edited by one text engine), icons, pictures and user
// items drawn by the subclass. Return and Enter press the default item,
// Escape and Command-period the cancel item; Tab moves between edit
// fields; text dropped on the edit field goes in; PoseModal runs the
// modal loop (and takes the next scripted answer, platform/carbon/Dialogs.h).
// Item numbers of the accessors count from 1; indexes (HitTest, PoseModal,
// HandleItem, EditFocus, the default and cancel items) from 0. A dialog
// whose 'DLOG' or 'DITL' is missing logs it, shows nothing, and PoseModal
// answers -1 at once. After an accepted quit (Dialogs.h) PoseModal ends
// as if the cancel item were pressed, -1 without one. Main thread only.
#pragma once

#include <string>

#include "framework/TWind.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Drag.h"
#include "platform/waste/WASTE.h"

class KDXFont;

// One DITL item.
struct KDXDialogItemRecord {
  Handle itemHandle = nullptr;    // texts, icons, pictures; none for controls and user items
  ControlRef control = nullptr;   // control items
  Rect itemRect{0, 0, 0, 0};
  UInt8 itemType = 0;             // as read (bit 7: disabled); an icon found as a colour icon is 33
};

// Item types (the low seven bits).
enum : UInt8 {
  kDialogUserItem = 0,
  kDialogButtonItem = 4,
  kDialogCheckBoxItem = 5,
  kDialogRadioItem = 6,
  kDialogResourceControlItem = 7,
  kDialogStaticTextItem = 8,
  kDialogEditTextItem = 16,
  kDialogIconItem = 32,
  kDialogColorIconItem = 33,
  kDialogPictureItem = 64,
  kDialogDisabledItemFlag = 128,
};

class KDXDialogWindow : public TWind {
 public:
  KDXDialogWindow();
  ~KDXDialogWindow() override;

  void Activate(int becomingActive) override;
  short HitTest(Point global) override;
  int HandleKeyDown(long message, short modifiers) override;
  void Insert(char* text) override;
  void Idle() override;
  void BecomingUnfocused() override;
  void Focus() override;
  void Draw() override;
  void Show() override;
  void Hide() override;
  UInt32 GetWindowType() override { return 'klog'; }
  bool IsWindowType(UInt32 type) override { return type == 'klog' || type == 'wind'; }
  bool IsModal() override { return fModal; }

  virtual void HandleItem(short /*index*/) {}
  virtual bool KeyFilterHook(long& /*message*/, short& /*modifiers*/) { return true; }
  virtual void KeyProcessedHook() {}
  virtual short PoseModal();
  virtual void HitTestUserItem(short /*index*/, Point /*local*/) {}
  virtual void Unfocus();
  virtual void BecomingFocused();
  virtual void NextEditText();
  virtual bool EditFocus(short index);
  virtual void DrawUserItem(short /*item*/) {}
  virtual void HandleScrollBarHit(short /*index*/, short /*part*/, ControlRef /*control*/) {}

  // False (nothing built) when the 'DLOG' or 'DITL' is missing.
  bool InitDialogWindow(short dialogId);

  void GetItemRect(short item, Rect& r);
  void InvalidateItem(short item);
  void SetCustomFont(KDXFont* font) { fCustomFont = font; }
  bool GetText(short item, char* buffer, long size);
  long GetTextLength(short item);
  // length -1: a C string; -2: a Pascal string; null text: empty.
  bool SetText(short item, const char* text, long length);
  void SetControlName(short item, const char* title);
  short GetControlItemValue(short item);
  void SetControlItemValue(short item, short value);
  void SetDefault(short item);
  void SetCancel(short item) { fCancelItem = short(item - 1); }
  void DefaultOutlineDrawer(short item);
  void DoinkTheDefault();
  void DoinkCancel();
  void SetupBackground();
  void RestoreBackground();
  void DrawItem(short item, RgnHandle region);

  short QueryItemCount() const { return fItemCount; }
  short QueryDefaultItem() const { return fDefaultItem; }
  short QueryCancelItem() const { return fCancelItem; }
  short QueryEditItem() const { return fEditItem; }
  bool QueryEditActive() const { return fEditActive != 0; }
  WEReference QueryTextEngine() const { return fTextEngine; }
  const KDXDialogItemRecord* QueryItem(short index) const;

  static OSErr KDXDialogTrackingHandler(DragTrackingMessage message, WindowRef window, void* reference, DragRef drag);
  static OSErr KDXDialogReceiveHandler(WindowRef window, void* reference, DragRef drag);
  // The edit field's drag hilite region for the text engine, from the
  // window the drag is tracked in; false when it is not a dialog's with an
  // edit field.
  static Boolean KDXDialogWindowDragRgnGetterProc(RgnHandle region, WindowRef window);

 protected:
  void DrawEditText(short index, RgnHandle region);
  void DrawStatText(short index);
  // Makes the custom font, else the system font, the current port's.
  void UseDialogFont() const;
  // Applies a scripted answer: true when it ended the loop's wait.
  bool ApplyAnswer();
  void Press(short index);
  // The opening line's description: title or message, texts, buttons.
  std::string DescribeForLog();
  // After an accepted quit: the cancel item is the answer (none without one).
  void EndForQuit();

  Handle fTemplate = nullptr;
  Handle fItemTemplate = nullptr;
  short fItemCount = -1;
  KDXDialogItemRecord* fItems = nullptr;
  KDXFont* fCustomFont = nullptr;
  WEReference fTextEngine = nullptr;
  short fEditItem = -1;
  KDXDialogItemRecord* fEditRecord = nullptr;
  UInt16 fEditActive = 0;
  short fDefaultItem = 1;
  short fCancelItem = -1;
  short fResultItem = -1;
  bool fModal = false;
  bool fEditHighlight = false;
  UInt32 fBackgroundDepth = 0;
  RGBColor fSavedBackColors[100] = {};
  RGBColor fStaticTextBackground{0xFFFF, 0xFFFF, 0xFFFF};
  bool fThemeBackground = true;
  short fLastKeyModifiers = 0;
  bool fDragHandlersInstalled = false;

  static DragTrackingHandlerUPP sTrackingHandler;
  static DragReceiveHandlerUPP sReceiveHandler;
};
