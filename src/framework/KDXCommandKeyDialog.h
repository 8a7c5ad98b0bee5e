// The small modal dialog that captures a command key: it shows the
// command's name and its current key, and the next key typed while its key
// field has the focus becomes the captured key (Command-period cancels,
// Return without Command confirms). While it is up command keys do not
// run; a combination another entry already uses beeps. Built from dialog
// resource 158; it poses itself modally when constructed. Main thread only.
#pragma once

#include "framework/KDXDialogWindow.h"
#include "framework/KDXString.h"

class KDXCommandKeyDialog : public KDXDialogWindow {
 public:
  // Item indexes of dialog 158.
  enum : short {
    kOKItem = 0,
    kCancelItem = 1,
    kDefaultRingItem = 3,
    kNameItem = 4,
    kKeyClickItem = 5,
    kKeyFieldItem = 6,
  };
  static constexpr short kDialogID = 158;
  // A virtual key code without a key-table code: no key.
  static constexpr UInt8 kNoKey = 53;

  // key: a key-table code (0: none); modifiers: the Carbon modifier word.
  KDXCommandKeyDialog(const KDXString& name, UInt8 key, long modifiers);

  // The captured key's code and modifiers; 0 and 0 for a key without a code.
  void QueryKey(UInt8& key, long& modifiers) const;
  bool WasCancelled() const { return fEndItem != kOKItem; }
  // The captured key as a virtual key code (kNoKey: none).
  UInt8 QueryVirtualKey() const { return fKey; }
  bool QueryKeyFieldFocused() const { return fKeyFocus; }

  UInt32 GetWindowType() override { return 'ckdg'; }
  bool IsWindowType(UInt32 type) override { return type == 'ckdg' || KDXDialogWindow::IsWindowType(type); }
  bool KeyFilterHook(long& message, short& modifiers) override;
  void HitTestUserItem(short index, Point local) override;
  bool EditFocus(short index) override;
  void DrawUserItem(short item) override;
  void Draw() override;

 private:
  void DrawKeyField();
  void DrawDefaultRing();

  UInt8 fKey = kNoKey;
  long fModifiers = 0;
  short fEndItem = -1;
  bool fKeyFocus = false;
};
