/*
 * Runs a modal dialog from its own constructor and keeps the last key typed into its key field for
 * the caller to query afterwards. The constructor turns the given key code into a virtual key
 * code, switches the command-key hooks off, poses the dialog and switches them on again. Meanwhile
 * EditFocus decides whether keys are captured, and KeyFilterHook stores them and redraws the
 * field. The hook flags are globals shared with the command-key server.
 */
#include "framework/KDXCommandKeyDialog.h"

#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXKeyCodeDrawing.h"
#include "framework/TMenuManager.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/TextState.h"

namespace {
constexpr RGBColor kBackground{0xD000, 0xD000, 0xD000};
constexpr UInt8 kPeriodKey = 0x2F;
constexpr UInt8 kReturnKey = 0x24;
}  // namespace

KDXCommandKeyDialog::KDXCommandKeyDialog(const KDXString& name, UInt8 key, long modifiers) {
  // The first row with the code wins: 'S' is found at row 1, so fKey becomes 1. Without a match
  // fKey stays kNoKey and the modifiers stay 0.
  for (UInt8 k = 0; k < 128; ++k) {
    if (key != 0 && gKey2charMap[k].code == key) {
      fKey = k;
      fModifiers = modifiers;
      break;
    }
  }
  fStaticTextBackground = kBackground;
  // Command keys must not run while a key is being captured.
  gProcessKeyHooks = false;
  if (InitDialogWindow(kDialogID)) {
    // The item constants count from 0 while these calls take numbers from 1, hence the + 1;
    // EditFocus and QueryItem take the constants as they are.
    SetText(kNameItem + 1, name.GetStorage() != nullptr ? name.GetStorage() : "", -1);
    SetDefault(kOKItem + 1);
    SetCancel(kCancelItem + 1);
    EditFocus(kKeyFieldItem);
    fEndItem = PoseModal();
    Hide();
  }
  gProcessKeyHooks = true;
  // EditFocus may have left this flag on; if it stayed on, matching keys would beep instead of
  // running their commands.
  gCheckKeyHooks = false;
  if (gMenuManager != nullptr) gMenuManager->EnableAllMenus();
}

void KDXCommandKeyDialog::QueryKey(UInt8& key, long& modifiers) const {
  const UInt8 code = KDXGetCharForKey(fKey);
  if (code == 0 || code == kKDXNoKeyCode) {
    key = 0;
    modifiers = 0;
    return;
  }
  key = code;
  modifiers = fModifiers;
}

bool KDXCommandKeyDialog::KeyFilterHook(long& message, short& modifiers) {
  if (!fKeyFocus) return true;
  // The key code sits in bits 8 to 15 of a key event's message: 0x2F2E gives 0x2F.
  const UInt8 keyCode = UInt8((message >> 8) & 0xFF);
  const bool command = (modifiers & cmdKey) != 0;
  if ((keyCode == kPeriodKey && command) || (keyCode == kReturnKey && !command)) return true;
  fKey = keyCode;
  fModifiers = modifiers;
  DrawItem(kKeyFieldItem + 1, nullptr);
  // Not the dialog's: on to the key hooks, which beep at a taken combination.
  return false;
}

void KDXCommandKeyDialog::HitTestUserItem(short index, Point) {
  if (index == kKeyClickItem || index == kKeyFieldItem) EditFocus(kKeyFieldItem);
}

bool KDXCommandKeyDialog::EditFocus(short index) {
  const bool field = index == kKeyFieldItem;
  const bool changed = field != fKeyFocus;
  fKeyFocus = field;
  gCheckKeyHooks = field;
  if (changed || field) DrawItem(kKeyFieldItem + 1, nullptr);
  return field ? true : KDXDialogWindow::EditFocus(index);
}

void KDXCommandKeyDialog::Draw() {
  if (!Setup()) {
    Restore();
    return;
  }
  BeginUpdate();
  Rect content;
  GetPortBounds(GetWindowPort(GetWindowRef()), &content);
  RGBBackColor(&kBackground);
  EraseRect(&content);
  RgnHandle vis = NewRgn();
  // BeginUpdate has cut the visible region down to the part that needs updating, so the region has
  // to be fetched between it and EndUpdate.
  GetPortVisibleRegion(GetWindowPort(GetWindowRef()), vis);
  for (short item = 1; item <= fItemCount; ++item) DrawItem(item, vis);
  UpdateControls(GetWindowRef(), vis);
  DisposeRgn(vis);
  EndUpdate();
  Restore();
}

void KDXCommandKeyDialog::DrawUserItem(short item) {
  if (item == kKeyFieldItem + 1) DrawKeyField();
  if (item == kDefaultRingItem + 1) DrawDefaultRing();
}

void KDXCommandKeyDialog::DrawKeyField() {
  const KDXDialogItemRecord* rec = QueryItem(kKeyFieldItem);
  if (rec == nullptr || !Setup()) {
    Restore();
    return;
  }
  Rect r = rec->itemRect;
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  RGBForeColor(&white);
  PaintRect(&r);
  RGBForeColor(&black);
  const SInt16 frame = fKeyFocus ? 2 : 1;
  PenSize(frame, frame);
  FrameRect(&r);
  PenNormal();
  UseDialogFont();
  FontInfo info;
  GetFontInfo(&info);
  MoveTo(SInt16(r.left + 4), SInt16(r.bottom - 3 - info.descent));
  DrawKeyCode(fKey, fModifiers);
  Restore();
}

void KDXCommandKeyDialog::DrawDefaultRing() {
  const KDXDialogItemRecord* rec = QueryItem(kDefaultRingItem);
  if (rec == nullptr || !Setup()) {
    Restore();
    return;
  }
  Rect r = rec->itemRect;
  // Grown by 4 and framed with a 3-pixel pen, the ring leaves one pixel free around the item.
  InsetRect(&r, -4, -4);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  PenSize(3, 3);
  FrameRoundRect(&r, 16, 16);
  PenNormal();
  Restore();
}
