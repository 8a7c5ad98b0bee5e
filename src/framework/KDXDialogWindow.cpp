/*
 * Builds a dialog from its 'DLOG' and 'DITL' resources, draws and operates its items, and can run
 * it modally. InitDialogWindow turns the item list into the fItems array; one text engine is
 * shared by the edit fields, and EditFocus moves it from field to field by handing it that field's
 * own text handle. Clicks, keys and scripted answers all end in fResultItem followed by
 * HandleItem, and PoseModal's loop runs until fResultItem is no longer -1. The public accessors
 * take item numbers from 1, while fResultItem, fEditItem, fDefaultItem and fCancelItem are indexes
 * from 0. Port work sits between Setup and Restore, with SetupBackground and RestoreBackground
 * nested inside.
 */
#include "framework/KDXDialogWindow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/TCursor.h"
#include "framework/TMenuManager.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Clock.h"
#include "platform/core/Memory.h"

// Shared by all dialogs: created by the first dialog that has an edit field and reused by later
// ones, so a dialog's destructor unregisters them from its window but does not dispose of them.
DragTrackingHandlerUPP KDXDialogWindow::sTrackingHandler = nullptr;
DragReceiveHandlerUPP KDXDialogWindow::sReceiveHandler = nullptr;

namespace {

// The message of a missing part; the dialog cannot be (fully) built.
void FatalThrow(int line, const char* part) {
  // Despite the name nothing is thrown: control returns to the caller, which has to leave by
  // itself. At logging level 0 the line is not even written.
  dprintf_level(1, "Fatal Throw at %d in File '%s' for %s.\n", line, "KDXDialogWindow", part);
}

// Resource numbers are big-endian and signed: the bytes FF FF give -1, which as the stored count
// of an item list means no items.
SInt16 I16(const UInt8* p) { return SInt16(UInt16(p[0] << 8 | p[1])); }

// The top bit of the type byte is the disabled flag, so it is masked off before comparing: 0x88 is
// type 8, disabled.
constexpr UInt8 TypeOf(const KDXDialogItemRecord& r) { return UInt8(r.itemType & 0x7F); }
bool IsControlItem(const KDXDialogItemRecord& r) {
  const UInt8 t = TypeOf(r);
  return t >= kDialogButtonItem && t <= kDialogResourceControlItem;
}
bool IsTextItem(const KDXDialogItemRecord& r) {
  return TypeOf(r) == kDialogStaticTextItem || TypeOf(r) == kDialogEditTextItem;
}
bool IsEnabled(const KDXDialogItemRecord& r) { return (r.itemType & kDialogDisabledItemFlag) == 0; }

// An empty text still gets a handle, of size 0. The result is null when memory runs out, which is
// why the users of itemHandle test it.
Handle NewTextHandle(const UInt8* bytes, size_t n) {
  Handle h = NewHandle(Size(n));
  if (h != nullptr && n > 0) std::memcpy(*h, bytes, n);
  return h;
}

LongRect Long(const Rect& r) { return LongRect{r.top, r.left, r.bottom, r.right}; }

// A negative inset grows the rectangle on all four sides: top 10, left 20, bottom 26, right 100
// grown by 3 becomes 7, 17, 29, 103.
Rect Grown(Rect r, SInt16 by) {
  InsetRect(&r, SInt16(-by), SInt16(-by));
  return r;
}

// The clip of an empty rectangle: engine calls inside it draw nothing.
struct NoDrawing {
  // Saves and replaces the clip of the current port, so the port must be set up before this object
  // is made, and the object must end before Restore switches the port away.
  NoDrawing() {
    saved = NewRgn();
    GetClip(saved);
    Rect none{0, 0, 0, 0};
    ClipRect(&none);
  }
  ~NoDrawing() {
    SetClip(saved);
    DisposeRgn(saved);
  }
  RgnHandle saved;
};

constexpr UInt32 kSelectAll = 0x0FFFFFFF;
constexpr OptionBits kEngineFeatures = 0x0DC1;

}  // namespace

KDXDialogWindow::KDXDialogWindow() { fFloating = 1; }

// The order matters: Unfocus still uses the engine and the window, so it comes first, and the
// engine must let go of the current field's text before the item texts are disposed of.
KDXDialogWindow::~KDXDialogWindow() {
  Unfocus();
  if (fDragHandlersInstalled && fWindPtr != nullptr) {
    RemoveTrackingHandler(sTrackingHandler, fWindPtr);
    RemoveReceiveHandler(sReceiveHandler, fWindPtr);
  }
  if (fTemplate != nullptr) ReleaseResource(fTemplate);
  if (fItemTemplate != nullptr) ReleaseResource(fItemTemplate);
  if (fTextEngine != nullptr) {
    // The engine disposes of the text it holds: detach the edit field's own
    // text, which is disposed of once, below.
    WEDirectlySetTextHandle(nullptr, fTextEngine);
    WEDispose(fTextEngine);
    fTextEngine = nullptr;
  }
  // Only text items own their handles. Icon and picture handles come from GetResource and belong
  // to the Resource Manager, so they are left alone here.
  for (short i = 0; i < fItemCount; ++i)
    if (IsTextItem(fItems[i]) && fItems[i].itemHandle != nullptr) DisposeHandle(fItems[i].itemHandle);
  delete[] fItems;
  fItems = nullptr;
}

namespace {
// The busy cursor while a dialog builds; it ends on every way out.
struct BusyCursor {
  BusyCursor() { gCursor.Busy(); }
  ~BusyCursor() { End(); }
  // May be called twice: the flag makes sure Done balances Busy once, whether the build ends it
  // explicitly or an early return leaves it to the destructor.
  void End() {
    if (on) gCursor.Done();
    on = false;
  }
  bool on = true;
};
}  // namespace

// Sets the font of the current port, so it belongs after Setup. Size 0 asks QuickDraw for the
// system font's default size.
void KDXDialogWindow::UseDialogFont() const {
  if (fCustomFont != nullptr) {
    fCustomFont->SetCurrent();
  } else {
    TextFont(systemFont);
    TextSize(0);
    TextFace(normal);
  }
}

// Works in three stages: check both resources, make the window, then create the items and the text
// engine. False means no usable dialog; templates already loaded are released by the destructor. A
// missing icon or picture is merely logged, and the dialog is built without it.
bool KDXDialogWindow::InitDialogWindow(short dialogId) {
  BusyCursor busy;
  fEditItem = -1;
  // An index from 0, so this initial default is item number 2 until SetDefault changes it. The
  // cancel item starts as -1, none.
  fDefaultItem = 1;
  fCancelItem = -1;
  fEditActive = 0;
  fModal = false;
  fResultItem = -1;
  fTemplate = GetResource('DLOG', dialogId);
  // The fixed part of a 'DLOG' takes 21 bytes: the bounds at 0, the window kind at 8, the go-away
  // flag at 12, the item list's id at 18 and the title's length byte at 20.
  if (fTemplate == nullptr || GetHandleSize(fTemplate) < 21) {
    FatalThrow(__LINE__, "fTemplate");
    return false;
  }
  const UInt8* dlog = reinterpret_cast<const UInt8*>(*fTemplate);
  const Size dlogSize = GetHandleSize(fTemplate);
  const Rect bounds{I16(dlog), I16(dlog + 2), I16(dlog + 4), I16(dlog + 6)};
  const SInt16 procID = I16(dlog + 8);
  const bool goAway = dlog[12] != 0;
  const SInt16 itemsID = I16(dlog + 18);
  Str255 title;
  // The title is cut to what the resource really holds: in a resource of 30 bytes at most 9 title
  // bytes are copied, whatever the length byte says.
  title[0] = UInt8(std::min<Size>(dlog[20], dlogSize - 21));
  std::memcpy(title + 1, dlog + 21, title[0]);
  fItemTemplate = GetResource('DITL', itemsID);
  if (fItemTemplate == nullptr || GetHandleSize(fItemTemplate) < 2) {
    FatalThrow(__LINE__, "fItemTemplate");
    return false;
  }
  // Read the items before making the window: a malformed list builds nothing.
  const UInt8* p = reinterpret_cast<const UInt8*>(*fItemTemplate);
  const Size n = GetHandleSize(fItemTemplate);
  // The list stores its item count minus one, so a stored -1 is an empty list and passes. The test
  // below bounds the count by the size: 30 bytes leave 28 after the count, room for at most 2
  // items.
  const SInt32 count = SInt32(I16(p)) + 1;
  // Each item takes at least 14 bytes.
  if (count < 0 || count > (n - 2) / 14) {
    FatalThrow(__LINE__, "fItemTemplate");
    return false;
  }
  struct Raw {
    Rect rect;
    UInt8 type;
    // Points into the item resource instead of copying it, so fItemTemplate has to stay loaded
    // until the items are built.
    const UInt8* data;
    UInt8 length;
  };
  std::vector<Raw> raw;
  Size at = 2;
  for (SInt32 i = 0; i < count; ++i) {
    if (at + 14 > n) {
      FatalThrow(__LINE__, "fItemTemplate");
      return false;
    }
    const UInt8* item = p + at;
    Raw r{Rect{I16(item + 4), I16(item + 6), I16(item + 8), I16(item + 10)}, item[12], item + 14, item[13]};
    // An item at offset 2 with 5 data bytes ends at 21, and the padding moves the next one to 22.
    // The end is tested before the padding, so a last item of odd length needs no pad byte in the
    // resource.
    at += 14 + r.length;
    if (at > n) {
      FatalThrow(__LINE__, "fItemTemplate");
      return false;
    }
    at += at & 1;  // each item is padded to an even length
    raw.push_back(r);
  }
  NewWindow(bounds, fFloating, 0, goAway, title, procID, kKDXInFront);
  if (fWindPtr == nullptr) return false;
  fItemCount = short(count);
  // An empty list still allocates one record, so fItems is not null after a successful build.
  fItems = new KDXDialogItemRecord[size_t(std::max<SInt32>(count, 1))];
  short editCount = 0, firstEdit = -1;
  Rect editRect{0, 0, 0, 0};
  for (short i = 0; i < fItemCount; ++i) {
    gCursor.Step(4);
    KDXDialogItemRecord& rec = fItems[i];
    const Raw& r = raw[size_t(i)];
    rec.itemRect = r.rect;
    rec.itemType = r.type;
    switch (TypeOf(rec)) {
      case kDialogButtonItem:
      case kDialogCheckBoxItem:
      case kDialogRadioItem: {
        Str255 t;
        t[0] = r.length;
        std::memcpy(t + 1, r.data, r.length);
        // The difference of the item types gives the control kind: 0 for a push button, 1 for a
        // check box, 2 for a radio button. The reference holds the item's index from 0, by which
        // HitTest gets from a control back to its item.
        rec.control = NewControl(fWindPtr, &rec.itemRect, t, true, 0, 0, 1, SInt16(TypeOf(rec) - kDialogButtonItem),
                                 SRefCon(i));
        break;
      }
      case kDialogResourceControlItem:
        if (r.length >= 2) rec.control = GetNewControl(I16(r.data), fWindPtr);
        if (rec.control != nullptr) SetControlReference(rec.control, SRefCon(i));
        break;
      case kDialogEditTextItem:
        ++editCount;
        // The engine starts on the first edit field. The case then falls through, because an edit
        // field keeps its text in a handle just as static text does.
        if (firstEdit < 0) {
          firstEdit = i;
          editRect = rec.itemRect;
        }
        [[fallthrough]];
      case kDialogStaticTextItem:
        rec.itemHandle = NewTextHandle(r.data, r.length);
        break;
      case kDialogIconItem: {
        const SInt16 id = r.length >= 2 ? I16(r.data) : 0;
        // A colour icon is preferred to the one-bit icon of the same id. The type is changed to
        // match what was found, since DrawItem picks the drawing by it; the disabled flag is kept.
        if ((rec.itemHandle = GetResource('cicn', id)) != nullptr) {
          rec.itemType = UInt8((rec.itemType & kDialogDisabledItemFlag) | kDialogColorIconItem);
        } else if ((rec.itemHandle = GetResource('ICON', id)) == nullptr) {
          FatalThrow(__LINE__, "fItems[i].itemHandle");
        }
        break;
      }
      case kDialogPictureItem:
        if ((rec.itemHandle = GetResource('PICT', r.length >= 2 ? I16(r.data) : 0)) == nullptr)
          FatalThrow(__LINE__, "fItems[i].itemHandle");
        break;
      default:
        break;
    }
  }
  // Set before EditFocus below, because the Focus inside it activates the engine only when there
  // is a current edit item.
  fEditItem = firstEdit;
  fEditHighlight = editCount > 0;
  if (editCount > 0) {
    Setup();
    {
      // The inner block ends this object, and so puts the clip back, before Restore gives up the
      // port.
      NoDrawing quiet;
      UseDialogFont();  // the engine lays its text out in the port's font
      const LongRect r = Long(editRect);
      WENew(&r, &r, kEngineFeatures, &fTextEngine);
      WESetDragRgnGetterProc(KDXDialogWindowDragRgnGetterProc, fTextEngine);
      if (sTrackingHandler == nullptr) sTrackingHandler = NewDragTrackingHandlerUPP(KDXDialogTrackingHandler);
      if (sReceiveHandler == nullptr) sReceiveHandler = NewDragReceiveHandlerUPP(KDXDialogReceiveHandler);
      InstallTrackingHandler(sTrackingHandler, fWindPtr, this);
      InstallReceiveHandler(sReceiveHandler, fWindPtr, this);
      fDragHandlersInstalled = true;
      EditFocus(firstEdit);
      // Comes after EditFocus, which puts back the selection the field had before; in the other
      // order the whole text would not end up selected.
      WESetSelection(0, kSelectAll, fTextEngine);
    }
    Restore();
  } else {
    Focus();
  }
  busy.End();
  gCursor.Arrow();
  return true;
}

// Takes an index from 0, unlike the accessors below, and returns null outside the list.
const KDXDialogItemRecord* KDXDialogWindow::QueryItem(short index) const {
  return index >= 0 && index < fItemCount ? &fItems[index] : nullptr;
}

// ---- accessors (item numbers from 1)

void KDXDialogWindow::GetItemRect(short item, Rect& r) {
  if (item >= 1 && item <= fItemCount) r = fItems[item - 1].itemRect;
}

void KDXDialogWindow::InvalidateItem(short item) {
  if (item < 1 || item > fItemCount || fWindPtr == nullptr) return;
  Rect r = fItems[item - 1].itemRect;
  // The frame of an edit field lies up to 3 pixels outside its rectangle, so that margin has to be
  // redrawn too.
  if (TypeOf(fItems[item - 1]) == kDialogEditTextItem) r = Grown(r, 3);
  InvalWindowRect(fWindPtr, &r);
}

// Copies at most size - 1 bytes and ends them with a zero byte: with a size of 4, "Hello" gives
// "Hel". The engine edits the item's own handle, so typed text is seen here without being fetched
// from the engine.
bool KDXDialogWindow::GetText(short item, char* buffer, long size) {
  if (item < 1 || item > fItemCount || buffer == nullptr || size < 1) return false;
  const KDXDialogItemRecord& rec = fItems[item - 1];
  if (!IsTextItem(rec)) return false;
  const long n = rec.itemHandle ? std::min<long>(long(GetHandleSize(rec.itemHandle)), size - 1) : 0;
  if (n > 0) std::memcpy(buffer, *rec.itemHandle, size_t(n));
  buffer[n] = '\0';
  return true;
}

long KDXDialogWindow::GetTextLength(short item) {
  if (item < 1 || item > fItemCount) return 0;
  const KDXDialogItemRecord& rec = fItems[item - 1];
  return IsTextItem(rec) && rec.itemHandle ? long(GetHandleSize(rec.itemHandle)) : 0;
}

// A length of -1 means a C string and -2 a Pascal string, whose first byte is its length; other
// negative lengths are refused, and a null text empties the item. False is also returned for items
// without text and when memory runs out.
bool KDXDialogWindow::SetText(short item, const char* text, long length) {
  if (item < 1 || item > fItemCount) return false;
  KDXDialogItemRecord& rec = fItems[item - 1];
  if (!IsTextItem(rec)) return false;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(text);
  if (text == nullptr) {
    length = 0;
  } else if (length == -1) {
    length = long(std::strlen(text));
  } else if (length == -2) {
    length = bytes[0];
    bytes += 1;
  } else if (length < 0) {
    return false;
  }
  InvalidateItem(item);
  const short index = short(item - 1);
  const bool owner = fTextEngine != nullptr && index == fEditItem;
  // The engine is working on this very handle. It is deactivated before the handle changes size
  // and contents, and EditFocus afterwards installs the text again and recalculates the lines,
  // which would otherwise still describe the old text.
  if (owner) {
    WEDeactivate(fTextEngine);
    if (Setup()) {
      SetupBackground();
      Rect r = rec.itemRect;
      EraseRect(&r);
      RestoreBackground();
    }
    Restore();
  }
  if (rec.itemHandle == nullptr) rec.itemHandle = NewHandle(0);
  SetHandleSize(rec.itemHandle, Size(length));
  if (MemError() != noErr) return false;
  if (length > 0) std::memcpy(*rec.itemHandle, bytes, size_t(length));
  if (owner) {
    EditFocus(index);
    WESetSelection(0, kSelectAll, fTextEngine);
  }
  return true;
}

void KDXDialogWindow::SetControlName(short item, const char* title) {
  if (item < 1 || item > fItemCount || fItems[item - 1].control == nullptr || title == nullptr) return;
  Str255 t;
  t[0] = UInt8(std::min<size_t>(std::strlen(title), 255));
  std::memcpy(t + 1, title, t[0]);
  SetControlTitle(fItems[item - 1].control, t);
}

// Answers for check boxes and radio buttons; other items, including controls made from a resource,
// give 0, so 0 does not prove that an item is a box switched off.
short KDXDialogWindow::GetControlItemValue(short item) {
  if (item < 1 || item > fItemCount) return 0;
  const KDXDialogItemRecord& rec = fItems[item - 1];
  if (TypeOf(rec) != kDialogCheckBoxItem && TypeOf(rec) != kDialogRadioItem) return 0;
  return GetControlValue(rec.control);
}

void KDXDialogWindow::SetControlItemValue(short item, short value) {
  if (item < 1 || item > fItemCount) return;
  const KDXDialogItemRecord& rec = fItems[item - 1];
  if (TypeOf(rec) != kDialogCheckBoxItem && TypeOf(rec) != kDialogRadioItem) return;
  SetControlValue(rec.control, value);
}

// Passing 0 stores -1, which DoinkTheDefault takes as no default. The window's default button
// changes only when the item is a push button.
void KDXDialogWindow::SetDefault(short item) {
  fDefaultItem = short(item - 1);
  if (item >= 1 && item <= fItemCount && TypeOf(fItems[item - 1]) == kDialogButtonItem && fWindPtr != nullptr)
    SetWindowDefaultButton(fWindPtr, fItems[item - 1].control);
}

void KDXDialogWindow::DefaultOutlineDrawer(short item) {
  if (item < 1 || item > fItemCount) return;
  // The rectangle grows by 4 and QuickDraw's 3-pixel pen draws inside it, which leaves a gap of 1
  // pixel between the ring and the button.
  Rect r = Grown(fItems[item - 1].itemRect, 4);
  PenState pen;
  GetPenState(&pen);
  RGBColor fore;
  GetForeColor(&fore);
  ForeColor(blackColor);
  PenSize(3, 3);
  FrameRoundRect(&r, 16, 16);
  SetPenState(&pen);
  RGBForeColor(&fore);
}

// Takes an index from 0. The result is stored before HandleItem runs, so the handler already finds
// it there, and whatever value it leaves decides whether PoseModal's loop goes on.
void KDXDialogWindow::Press(short index) {
  if (index < 0 || index >= fItemCount) return;
  const KDXDialogItemRecord& rec = fItems[index];
  if (TypeOf(rec) == kDialogButtonItem && rec.control != nullptr) {
    // Already highlighted or inactive: nothing at all.
    if (GetControlHilite(rec.control) != kControlNoPart) return;
    HiliteControl(rec.control, kControlButtonPart);
    vxo::clock::SleepFor(10 * vxo::clock::kNanosPerTick);  // the flash: 10 ticks
    HiliteControl(rec.control, kControlNoPart);
  }
  fResultItem = index;
  HandleItem(index);
}

void KDXDialogWindow::DoinkTheDefault() {
  if (fDefaultItem >= 0) Press(fDefaultItem);
}

void KDXDialogWindow::DoinkCancel() {
  if (fCancelItem >= 0) Press(fCancelItem);
}

// ---- background

void KDXDialogWindow::SetupBackground() {
  // The platform's document and dialog backgrounds are both white in the
  // plain look; the bracket keeps the colour nesting all the same.
  if (fBackgroundDepth < 100) GetBackColor(&fSavedBackColors[fBackgroundDepth]);
  // The depth is counted even past the 100 colours that can be saved, so that the calls stay
  // paired. RestoreBackground tests the same limit after stepping down and skips exactly the
  // levels that saved nothing.
  ++fBackgroundDepth;
  BackColor(whiteColor);
}

void KDXDialogWindow::RestoreBackground() {
  if (fBackgroundDepth == 0) return;
  --fBackgroundDepth;
  if (fBackgroundDepth < 100) RGBBackColor(&fSavedBackColors[fBackgroundDepth]);
}

// ---- the window's slots

void KDXDialogWindow::Show() { TWind::Show(); }

void KDXDialogWindow::Hide() {
  Unfocus();
  TWind::Hide();
}

void KDXDialogWindow::Focus() {
  TWind::Focus();
  BecomingFocused();
}

void KDXDialogWindow::Unfocus() {
  TWind::Unfocus();
  BecomingUnfocused();
}

void KDXDialogWindow::BecomingFocused() {
  // An engine that is already active is left alone, so Focus, Activate and EditFocus may all come
  // through here in one pass.
  if (fTextEngine == nullptr || fEditItem < 0 || fEditActive) return;
  if (Setup()) {
    NoDrawing quiet;
    WEActivate(fTextEngine);
  }
  Restore();
  fEditActive = 1;
  if (fWindPtr) {
    // The frame looks different when the field is active, so it is redrawn together with its
    // 3-pixel margin.
    Rect r = Grown(fItems[fEditItem].itemRect, 3);
    InvalWindowRect(fWindPtr, &r);
  }
}

void KDXDialogWindow::BecomingUnfocused() {
  if (fTextEngine == nullptr || !fEditActive) return;
  WEDeactivate(fTextEngine);
  fEditActive = 0;
  if (fWindPtr && fEditItem >= 0) {
    Rect r = Grown(fItems[fEditItem].itemRect, 3);
    InvalWindowRect(fWindPtr, &r);
  }
}

void KDXDialogWindow::Activate(int becomingActive) {
  if (fItemCount <= 0) {
    TWind::Activate(becomingActive);
    return;
  }
  fEditHighlight = becomingActive != 0 && fTextEngine != nullptr;
  // Compared before the focus changes below: the field is redrawn here only if its active state is
  // about to differ.
  if (fEditItem >= 0 && (becomingActive != 0) != (fEditActive != 0)) InvalidateItem(short(fEditItem + 1));
  if (fTextEngine == nullptr) return;
  if (becomingActive) {
    Focus();
    BecomingFocused();
  } else {
    Unfocus();
  }
}

void KDXDialogWindow::Idle() {
  if (fTextEngine == nullptr || !fEditActive) return;
  // Restore follows even when Setup returned false; the two calls are paired throughout this
  // class.
  if (Setup()) WEIdle(nullptr, fTextEngine);
  Restore();
}

void KDXDialogWindow::Insert(char* text) {
  if (fTextEngine == nullptr || !fEditActive || text == nullptr) return;
  if (Setup()) {
    SetupBackground();
    // Each byte goes through the engine as if it were typed. The cast through UInt8 keeps bytes
    // above 127 positive: 0xE9 arrives as 233, not -23.
    for (const char* c = text; *c != '\0'; ++c) WEKey(SInt16(UInt8(*c)), 0, fTextEngine);
    RestoreBackground();
  }
  Restore();
}

// Controls are tried first, then the other items by rectangle. Each way out calls HandleItem once,
// with -1 when nothing was hit, and after Restore, so a handler runs outside this port setup. The
// index returned is the one found before HandleItem ran, even if the handler resets fResultItem.
short KDXDialogWindow::HitTest(Point global) {
  fResultItem = -1;
  if (fWindPtr == nullptr) {
    HandleItem(-1);
    return -1;
  }
  Setup();
  Point local = global;
  GlobalToLocal(&local);
  const EventModifiers modifiers = EventModifiers(GetCurrentKeyModifiers());
  ControlRef control = nullptr;
  const ControlPartCode part = FindControl(local, fWindPtr, &control);
  if (control != nullptr && part != kControlNoPart) {
    const short index = short(GetControlReference(control));
    switch (part) {
      case kControlUpButtonPart:
      case kControlDownButtonPart:
      case kControlPageUpPart:
      case kControlPageDownPart:
      case kControlIndicatorPart:
        HandleScrollBarHit(index, part, control);
        break;
      default: {
        // For these parts an action of -1 tells the Control Manager to use the control's own
        // action procedure while it tracks, as pop-up menus and similar controls need.
        const bool ownAction = part == kControlLabelPart || part == kControlMenuPart || part == kControlTrianglePart;
        const ControlPartCode ended =
            TrackControl(control, local, ownAction ? reinterpret_cast<ControlActionUPP>(-1) : nullptr);
        // Tracking ends in another part, or none, when the mouse is let go elsewhere; that is no
        // hit. A disabled item is tracked too but gives no result.
        if (ended == part && index >= 0 && index < fItemCount && IsEnabled(fItems[index])) {
          fResultItem = index;
          // Among the control types 4 to 7 only 5, the check box, has 1 in its low two bits, so it
          // alone is toggled here. A radio button keeps its value, as its group is not known here.
          if ((fItems[index].itemType & 3) == 1) SetControlValue(control, GetControlValue(control) ? 0 : 1);
        }
        break;
      }
    }
  } else {
    short hit = -1;
    // Runs from the last item to the first, so where items overlap the later one in the list gets
    // the click.
    for (short i = short(fItemCount - 1); i >= 0; --i)
      if (PtInRect(local, &fItems[i].itemRect)) {
        hit = i;
        break;
      }
    if (hit < 0) {
      Restore();
      HandleItem(-1);
      return -1;
    }
    KDXDialogItemRecord& rec = fItems[hit];
    if (TypeOf(rec) == kDialogUserItem) HitTestUserItem(hit, local);
    if (TypeOf(rec) == kDialogEditTextItem && fTextEngine != nullptr) {
      // The engine must be on the clicked field before WEClick, or the point would be matched
      // against another field's text. A click in the field already active skips this and works on
      // the current selection.
      if (!(hit == fEditItem && fEditActive)) EditFocus(hit);
      SetupBackground();
      WEClick(local, EventModifiers(modifiers & shiftKey), TickCount(), fTextEngine);
      RestoreBackground();
    }
    // A control item gets here when FindControl found no usable part under the mouse; such a click
    // gives no result.
    if (IsEnabled(rec) && !IsControlItem(rec)) fResultItem = hit;
  }
  Restore();
  const short result = fResultItem;
  HandleItem(result);
  return result;
}

// Returns 1 when the key was taken and 0 when the caller should pass it on. Cancel and default
// keys are handled before the edit field is looked at, so they work in dialogs without one.
int KDXDialogWindow::HandleKeyDown(long message, short modifiers) {
  if (!KeyFilterHook(message, modifiers)) return 0;
  // Kept for NextEditText, which goes backwards when Shift or Command was down.
  fLastKeyModifiers = modifiers;
  // The event message carries the key code in bits 8 to 15 and the character in the low byte:
  // 0x240D is key code 0x24 with character 0x0D.
  const UInt8 keyCode = UInt8((message >> 8) & 0xFF);
  const UInt8 ch = UInt8(message & 0xFF);
  if ((keyCode == 0x2F && (modifiers & cmdKey)) || keyCode == 0x35) {
    DoinkCancel();
    return 1;
  }
  if (keyCode == 0x24 || keyCode == 0x34 || keyCode == 0x4C) {
    DoinkTheDefault();
    return 1;
  }
  if (fTextEngine == nullptr || !fEditActive) return 0;
  if (modifiers & cmdKey) {
    bool edited = true;
    Setup();
    SetupBackground();
    switch (ch) {
      case 'a':
      case 'A':
        WESetSelection(0, kSelectAll, fTextEngine);
        break;
      case 'c':
      case 'C':
        WECopy(fTextEngine);
        break;
      case 'v':
      case 'V':
        WEPaste(fTextEngine);
        break;
      case 'x':
      case 'X':
        WECut(fTextEngine);
        break;
      case 'z':
      case 'Z':
        WEUndo(fTextEngine);
        break;
      default:
        edited = false;
        break;
    }
    RestoreBackground();
    Restore();
    if (edited && gMenuHooks.hiliteMenu != nullptr) gMenuHooks.hiliteMenu(0);
    if (keyCode == 0x30) {
      NextEditText();
      KeyProcessedHook();
      return 1;
    }
    // The key goes on to the key hooks and menus, also after an edit.
    return 0;
  }
  if (keyCode == 0x30) {
    NextEditText();
    KeyProcessedHook();
    return 1;
  }
  if (keyCode == 0x7A || keyCode == 0x78 || keyCode == 0x63 || keyCode == 0x76) {
    Setup();
    SetupBackground();
    if (keyCode == 0x7A) WEUndo(fTextEngine);
    if (keyCode == 0x78) WECut(fTextEngine);
    if (keyCode == 0x63) WECopy(fTextEngine);
    if (keyCode == 0x76) WEPaste(fTextEngine);
    RestoreBackground();
    Restore();
    KeyProcessedHook();
    return 1;
  }
  // Control combinations are not typed into the field but left to the caller.
  if (modifiers & controlKey) return 0;
  gCursor.Obscure();  // until the mouse moves
  Setup();
  SetupBackground();
  WEKey(SInt16(ch), EventModifiers(modifiers), fTextEngine);
  RestoreBackground();
  Restore();
  KeyProcessedHook();
  return 1;
}

void KDXDialogWindow::NextEditText() {
  if (fTextEngine == nullptr || !fEditActive || fItemCount <= 0) return;
  const bool back = (fLastKeyModifiers & (cmdKey | shiftKey)) != 0;
  const short from = fEditItem;
  for (short step = 1; step <= fItemCount; ++step) {
    // Adding the count before the second remainder keeps the index positive when going back: among
    // 5 items, one step back from 0 gives -1, then 4. The last step comes round to the starting
    // field, so a lone edit field is simply selected again.
    const short i = short(((from + (back ? -step : step)) % fItemCount + fItemCount) % fItemCount);
    if (EditFocus(i)) {
      WESetSelection(0, kSelectAll, fTextEngine);
      InvalidateItem(short(i + 1));
      Draw();
      return;
    }
  }
}

// Moves the shared engine to an edit field, and returns false for other items, which is how
// NextEditText skips them. Calling it for the current field keeps the selection, as SetText and
// the build rely on being able to do.
bool KDXDialogWindow::EditFocus(short index) {
  if (index < 0 || index >= fItemCount) return false;
  fEditRecord = &fItems[index];
  if (TypeOf(fItems[index]) != kDialogEditTextItem || fTextEngine == nullptr) return false;
  BecomingUnfocused();
  Focus();
  fEditActive = 1;
  SInt32 keepStart = 0, keepEnd = 0;
  const bool keep = index == fEditItem;
  if (keep) WEGetSelection(&keepStart, &keepEnd, fTextEngine);
  // The selection is collapsed before the text is exchanged, so that no offsets of the old text
  // are applied to the new one.
  WESetSelection(0, 0, fTextEngine);
  WEDeactivate(fTextEngine);
  const Rect& r = fItems[index].itemRect;
  LongRect view = Long(r), dest = Long(r);
  // A field from top 10 to bottom 26 is 16 pixels high and gets one endless line; one of 17 pixels
  // wraps at its right edge. The view rectangle stays the item's own, so long lines are still cut
  // off at the field.
  if (r.bottom - r.top < 17) dest.right = 32767;  // single-line fields do not wrap
  WESetViewRect(&view, fTextEngine);
  WESetDestRect(&dest, fTextEngine);
  if (fItems[index].itemHandle == nullptr) fItems[index].itemHandle = NewHandle(0);
  Setup();
  // The previous field's text is detached, not disposed of: it stays the field's.
  WEDirectlySetTextHandle(nullptr, fTextEngine);
  WEUseText(fItems[index].itemHandle, fTextEngine);
  WECalText(fTextEngine);
  WEActivate(fTextEngine);
  Restore();
  if (keep) WESetSelection(keepStart, keepEnd, fTextEngine);
  // Changed this late because the steps above still need the previous field, both to redraw its
  // frame and to tell whether the selection is kept.
  fEditItem = index;
  if (fWindPtr) {
    Rect frame = Grown(r, 3);
    InvalWindowRect(fWindPtr, &frame);
  }
  Draw();
  return true;
}

// ---- drawing

void KDXDialogWindow::Draw() {
  if (!Setup()) {
    Restore();
    return;
  }
  // Until EndUpdate the visible region is limited to what was invalidated. Items outside it are
  // skipped by DrawItem, so code that wants something redrawn must invalidate it before calling
  // Draw.
  BeginUpdate();
  RgnHandle vis = NewRgn();
  GetPortVisibleRegion(GetWindowPort(fWindPtr), vis);
  Rect bounds;
  GetRegionBounds(vis, &bounds);
  SetupBackground();
  EraseRect(&bounds);
  RestoreBackground();
  for (short item = 1; item <= fItemCount; ++item) DrawItem(item, vis);
  UpdateControls(fWindPtr, vis);
  DisposeRgn(vis);
  EndUpdate();
  Restore();
}

void KDXDialogWindow::DrawItem(short item, RgnHandle region) {
  if (item < 1 || item > fItemCount) return;
  const short index = short(item - 1);
  const KDXDialogItemRecord& rec = fItems[index];
  // The test includes an edit field's frame, so that the field is redrawn when just its margin was
  // invalidated. A null region draws the item unconditionally.
  Rect r = TypeOf(rec) == kDialogEditTextItem ? Grown(rec.itemRect, 3) : rec.itemRect;
  if (region != nullptr && !RectInRgn(&r, region)) return;
  switch (TypeOf(rec)) {
    case kDialogEditTextItem:
      DrawEditText(index, region);
      break;
    case kDialogColorIconItem:
    case kDialogIconItem:
      if (rec.itemHandle != nullptr && TypeOf(rec) == kDialogIconItem && GetHandleSize(rec.itemHandle) >= 128) {
        // A 32 x 32 one-bit icon, scaled to the item.
        const UInt8* bits = reinterpret_cast<const UInt8*>(*rec.itemHandle);
        const RGBColor black{0, 0, 0};
        const int w = rec.itemRect.right - rec.itemRect.left, h = rec.itemRect.bottom - rec.itemRect.top;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // Each pixel looks up its source bit, 4 bytes to a row: in an item 16 pixels wide, x =
            // 5 takes bit column 10, which is byte 1 of the row with mask 0x20.
            const int bx = x * 32 / std::max(1, w), by = y * 32 / std::max(1, h);
            if (bits[by * 4 + bx / 8] & (0x80 >> (bx % 8)))
              SetCPixel(SInt16(rec.itemRect.left + x), SInt16(rec.itemRect.top + y), &black);
          }
      } else if (rec.itemHandle != nullptr) {
        FrameRect(&rec.itemRect);  // colour icons are not decoded: their place is shown
      }
      break;
    case kDialogPictureItem:
      if (rec.itemHandle != nullptr) DrawPicture(reinterpret_cast<PicHandle>(rec.itemHandle), &rec.itemRect);
      break;
    case kDialogUserItem:
      DrawUserItem(item);
      break;
    case kDialogStaticTextItem:
      DrawStatText(index);
      break;
    default:
      break;  // controls are drawn by the platform
  }
}

void KDXDialogWindow::DrawEditText(short index, RgnHandle region) {
  const KDXDialogItemRecord& rec = fItems[index];
  SetupBackground();
  UseDialogFont();
  // The engine draws the field it is active in; any other field is drawn straight from its text
  // handle.
  const bool owner = index == fEditItem && fTextEngine != nullptr && fEditActive;
  Rect r = rec.itemRect;
  if (owner) {
    EraseRect(&r);
    WEUpdate(region, fTextEngine);
  } else if (rec.itemHandle != nullptr) {
    EraseRect(&r);
    TETextBox(*rec.itemHandle, SInt32(GetHandleSize(rec.itemHandle)), &r, teFlushLeft);
  }
  PenState pen;
  GetPenState(&pen);
  RGBColor fore;
  GetForeColor(&fore);
  Rect frame = Grown(rec.itemRect, 3);
  // Both styles fill the same 3-pixel margin: 2 black and 1 white when active, 1 black and 2 white
  // otherwise. Changing from one to the other therefore leaves nothing of the old frame behind.
  if (owner && fEditHighlight) {
    ForeColor(blackColor);
    PenSize(2, 2);
    FrameRect(&frame);
    ForeColor(whiteColor);
    PenSize(1, 1);
    Rect inner = Grown(rec.itemRect, 1);
    FrameRect(&inner);
  } else {
    ForeColor(blackColor);
    PenSize(1, 1);
    FrameRect(&frame);
    ForeColor(whiteColor);
    PenSize(2, 2);
    Rect inner = Grown(rec.itemRect, 2);
    FrameRect(&inner);
  }
  SetPenState(&pen);
  RGBForeColor(&fore);
  RestoreBackground();
}

void KDXDialogWindow::DrawStatText(short index) {
  const KDXDialogItemRecord& rec = fItems[index];
  RGBColor back;
  GetBackColor(&back);
  // Static text has a background colour of its own; the previous one is held in a local variable
  // and put back at the end, outside the SetupBackground nesting.
  RGBBackColor(&fStaticTextBackground);
  UseDialogFont();
  Rect r = rec.itemRect;
  EraseRect(&r);
  if (rec.itemHandle != nullptr) TETextBox(*rec.itemHandle, SInt32(GetHandleSize(rec.itemHandle)), &r, teFlushLeft);
  RGBBackColor(&back);
}

// ---- the modal loop

bool KDXDialogWindow::ApplyAnswer() {
  // Lets a prepared answer stand in for the user. The result is true when it ended the dialog;
  // otherwise the answer has been used up and the modal loop waits for events.
  vxo::answers::Answer answer;
  if (!vxo::answers::Take(answer)) return false;
  switch (answer.kind) {
    case vxo::answers::Answer::kItem: {
      const short index = short(answer.item - 1);
      if (index < 0 || index >= fItemCount) return false;
      // Press does not change a control's value, so a check box is toggled here first, as HitTest
      // does for a real click.
      if ((fItems[index].itemType & 3) == 1 && fItems[index].control != nullptr)
        SetControlValue(fItems[index].control, GetControlValue(fItems[index].control) ? 0 : 1);
      Press(index);
      return fResultItem != -1;
    }
    case vxo::answers::Answer::kText:
      // The text replaces that of the current edit field, and the default item is then pressed as
      // if the user had confirmed it.
      if (fEditItem >= 0) SetText(short(fEditItem + 1), answer.text.c_str(), -1);
      DoinkTheDefault();
      return fResultItem != -1;
    case vxo::answers::Answer::kCancel:
      DoinkCancel();
      return fResultItem != -1;
    case vxo::answers::Answer::kCommand:
    case vxo::answers::Answer::kChoose:
    case vxo::answers::Answer::kSave:
      // A dialog has items, not commands or files: it waits for the user.
      return false;
  }
  return false;
}

std::string KDXDialogWindow::DescribeForLog() {
  Str255 t;
  GetWTitle(fWindPtr, t);
  const std::string title(reinterpret_cast<const char*>(t + 1), t[0]);
  std::vector<std::string> texts;
  std::vector<vxo::carbon::ModalButton> buttons;
  for (short i = 0; i < fItemCount; ++i) {
    const KDXDialogItemRecord& rec = fItems[i];
    if (TypeOf(rec) == kDialogStaticTextItem && rec.itemHandle != nullptr) {
      texts.emplace_back(*rec.itemHandle, size_t(GetHandleSize(rec.itemHandle)));
    } else if (TypeOf(rec) == kDialogButtonItem && rec.control != nullptr && IsControlVisible(rec.control)) {
      vxo::carbon::ModalButton b;
      Str255 name;
      GetControlTitle(rec.control, name);
      b.title.assign(reinterpret_cast<const char*>(name + 1), name[0]);
      b.isDefault = i == fDefaultItem;
      b.isCancel = i == fCancelItem;
      // Numbered from 1, the same way ApplyAnswer reads an item answer.
      b.answer = "item " + std::to_string(i + 1);
      buttons.push_back(b);
    }
  }
  return vxo::carbon::DescribeModal(title, texts, buttons);
}

// After an accepted quit: the dialog ends as if its cancel item were
// pressed (no flash), with no answer at all when it has none.
void KDXDialogWindow::EndForQuit() {
  fResultItem = fCancelItem;
  if (fCancelItem >= 0) HandleItem(fCancelItem);
}

// Returns the index from 0 of the item that ended the dialog, so 0 stands for item number 1, or -1
// when there is no window or the quit ended a dialog without a cancel item.
short KDXDialogWindow::PoseModal() {
  if (fWindPtr == nullptr || fItemCount < 0) return -1;
  if (vxo::carbon::ModalQuitAccepted()) {
    // Nothing more is asked once the quit is accepted.
    dprintf_level(3, "Dialog not shown, the program is quitting: %s\n", DescribeForLog().c_str());
    EndForQuit();
    const short result = fResultItem;
    fResultItem = -1;
    return result;
  }
  // The build merely stored a default index; this call also makes the item the window's default
  // button.
  SetDefault(short(fDefaultItem + 1));
  Show();
  // The subclass enables them again when it is done.
  if (gMenuManager != nullptr) gMenuManager->DisableAllMenus();
  fModal = true;
  // The opening line: the title, else the first static text (the message),
  // then the other texts and the buttons.
  vxo::answers::LogOpening("Dialog", DescribeForLog());
  // Clears what an earlier click or key may have left, which would end the loop at once. The
  // prepared answer is applied after this, so its result survives and the loop is not entered.
  fResultItem = -1;
  ApplyAnswer();
  while (fResultItem == -1) {
    EventRecord event{};
    if (WaitNextEvent(everyEvent, &event, 1, nullptr)) {
      // Everything already waiting is served before the pause: a burst of
      // Apple events is answered at once, not one a tick.
      do {
        gWindowServer.HandleEvent(event);
      } while (fResultItem == -1 && !vxo::carbon::ModalQuitAccepted() &&
               WaitNextEvent(everyEvent, &event, 0, nullptr));
    } else {
      // The null event is passed on as well, so that the window server is still called when
      // nothing happens.
      gWindowServer.HandleEvent(event);
    }
    GiveApplicationTime();
    if (fResultItem == -1 && vxo::carbon::ModalQuitAccepted()) {
      dprintf_level(3, "Dialog ended as cancelled: the program is quitting\n");
      EndForQuit();
      // Needed besides the loop's own condition: without a cancel item the result stays -1 and the
      // loop would go on.
      break;
    }
  }
  const short result = fResultItem;
  fResultItem = -1;
  return result;
}

// ---- drags

OSErr KDXDialogWindow::KDXDialogTrackingHandler(DragTrackingMessage message, WindowRef window, void*, DragRef drag) {
  TWind* w = TWindManager::OwnWindow(window);
  // The type check has to come before the cast: drags can reach windows of other classes, and only
  // a 'klog' window is taken to be a KDXDialogWindow. The dialog is found through its window, not
  // through the reference given at installation.
  if (w == nullptr || !w->IsWindowType('klog')) return 0;
  auto* dialog = static_cast<KDXDialogWindow*>(w);
  if (dialog->fTextEngine == nullptr) return 0;
  dialog->Setup();
  OSErr err = WETrackDrag(message, drag, dialog->fTextEngine);
  dialog->Restore();
  return err;
}

OSErr KDXDialogWindow::KDXDialogReceiveHandler(WindowRef window, void*, DragRef drag) {
  // The highlight is removed before the drop changes the text, and also when the drop is then
  // ignored.
  HideDragHilite(drag);
  TWind* w = TWindManager::OwnWindow(window);
  if (w == nullptr || !w->IsWindowType('klog')) return 0;
  auto* dialog = static_cast<KDXDialogWindow*>(w);
  if (dialog->fTextEngine == nullptr) return 0;
  dialog->Setup();
  dialog->SetupBackground();
  OSErr err = WEReceiveDrag(drag, dialog->fTextEngine);
  dialog->RestoreBackground();
  dialog->Restore();
  return err;
}

Boolean KDXDialogWindow::KDXDialogWindowDragRgnGetterProc(RgnHandle region, WindowRef window) {
  TWind* w = TWindManager::OwnWindow(window);
  if (w == nullptr || !w->IsWindowType('klog')) return false;
  auto* dialog = static_cast<KDXDialogWindow*>(w);
  if (dialog->fEditItem < 0) return false;
  Rect r = dialog->fItems[dialog->fEditItem].itemRect;
  // Matches the region to the state of the frame: an item at top 10, left 20, bottom 26, right 100
  // gives 9, 20, 27, 101 when active and 8, 18, 28, 102 otherwise.
  if (dialog->fEditHighlight && dialog->fEditActive) {
    r.top -= 1;
    r.bottom += 1;
    r.right += 1;
  } else {
    InsetRect(&r, -2, -2);
  }
  RectRgn(region, &r);
  return true;
}
