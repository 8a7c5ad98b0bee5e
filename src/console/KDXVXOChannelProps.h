// KDXVXOChannelProps: the channel naming dialog ('vxoC'), a floating
// window of the interface file "ChannelProps". It names one input or
// output of the routing matrix's box and sets whether it is linked with
// its neighbour: arrow buttons and Tab step through the channels, a popup
// of canned names fills the name field, OK stores. One dialog exists at a
// time; closing only hides it. Inputs are renamed through the backing
// data's undoable rename (which announces the new name); every change
// marks the console state dirty. Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXNibControl.h"
#include "framework/TWind.h"

class KDXMatrixWidgetDWH;
class KDXMenu;
class KDXPortPathTuple;
class KDXVXOChannelProps;

// The 19 canned names of the canned-names popup.
extern const char* const gStandardChannelNames[19];

class KDXChannelPropsPopupControl : public KDXNibPopupControl {
 public:
  KDXChannelPropsPopupControl(KDXVXOChannelProps* dialog, OSType signature);
  // After each choice: the dialog's ControlHit.
  void PostTrack() override;

 private:
  KDXVXOChannelProps* fDialog;
};

class KDXChanPropsCommandHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXChanPropsCommandHandler(KDXVXOChannelProps* dialog);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;

 private:
  KDXVXOChannelProps* fDialog;
};

// Tab and Shift-Tab of the text-input events at the user focus target.
class KDXWindowKeyEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXWindowKeyEventHandler(KDXVXOChannelProps* dialog);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;

 private:
  KDXVXOChannelProps* fDialog;
};

class KDXVXOChannelProps : public TWind {
 public:
  static constexpr UInt32 kWindowType = 'vxoC';

  explicit KDXVXOChannelProps(KDXMatrixWidgetDWH* matrix);
  ~KDXVXOChannelProps() override;

  // The frontmost naming dialog, or null.
  static KDXVXOChannelProps* FindVXOChannelPropsWindow();

  void Show() override;
  UInt32 GetWindowType() override { return kWindowType; }
  bool IsWindowType(UInt32 type) override { return type == kWindowType || type == 'wind'; }
  // Keys go to the user focus target as text-input events first (Tab),
  // then to the window's controls.
  int HandleKeyDown(long message, short modifiers) override;
  // A click in the window goes to the control under it: the buttons send
  // their commands, the popups run and report through ControlHit.
  short HandleHitTest(const KDXPoint& local) override;

  void SetMatrix(KDXMatrixWidgetDWH* matrix) { fMatrix = matrix; }
  void SetTarget(long box, long kind, long channel);
  void ValidateTarget(long& box, long& kind, long& channel);
  void UpdateCurrentPath();
  void HandleOk();
  void BumpChannelDown();
  void BumpChannelUp();
  void BumpBoxDown();
  void BumpBoxUp();
  void InsertCannedChannelName();
  void ControlHit(KDXNibControl* control);

  static long BuildStandardChannelNamesMenu(KDXMenu* menu, long dialog);
  static long BuildBoxMenu(KDXMenu* menu, long dialog);
  static long BuildChannelPopupMenu(KDXMenu* menu, long dialog);
  static ControlKeyFilterResult ChannelPropsTabFilter(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                                      EventModifiers* modifiers, long reference);

  long QueryBox() const { return fBox; }
  long QueryKind() const { return fKind; }
  long QueryChannel() const { return fChannel; }
  KDXPortPathTuple* QueryPath() const { return fPath; }
  KDXNibTextControl* QueryNameField() const { return fNameField; }
  KDXNibTextControl* QueryTypeField() const { return fTypeField; }
  KDXChannelPropsPopupControl* QueryLinkPopup() const { return fLinkPopup; }
  KDXChannelPropsPopupControl* QueryNamesPopup() const { return fNamesPopup; }
  KDXChannelPropsPopupControl* QueryKindPopup() const { return fKindPopup; }
  KDXChannelPropsPopupControl* QueryChannelPopup() const { return fChannelPopup; }
  KDXChannelPropsPopupControl* QueryBoxPopup() const { return fBoxPopup; }

 private:
  KDXPortPathTuple* PathOf(long box, long kind, long channel);
  void MarkDirty();

  KDXMatrixWidgetDWH* fMatrix;  // not owned
  long fBox = 0;
  long fKind = 0;
  long fChannel = 0;
  KDXPortPathTuple* fPath = nullptr;  // not owned
  KDXChannelPropsPopupControl* fNamesPopup;
  KDXChannelPropsPopupControl* fBoxPopup;
  KDXChannelPropsPopupControl* fKindPopup;
  KDXChannelPropsPopupControl* fChannelPopup;
  KDXChannelPropsPopupControl* fLinkPopup;
  KDXNibTextControl* fTypeField;
  KDXNibTextControl* fNameField;
  KDXWindowCloseEventHandler* fCloseHandler;
  KDXChanPropsCommandHandler* fCommandHandler;
  KDXWindowKeyEventHandler* fKeyHandler;
};
