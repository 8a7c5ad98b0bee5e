/*
 * Runs the dialog that edits one path's name and link, where a target is a box, a kind (0 input, 1
 * output) and a channel. Button commands, Tab keys and popup choices all end in the same sequence:
 * UpdateCurrentPath stores the fields into the path held in fPath, then SetTarget validates the
 * new target, looks up its path and refills the controls. That order matters, because the store
 * reads the controls and the old target together. The popups get their items from static build
 * helpers, which receive the dialog as a long reference.
 */
#include "console/KDXVXOChannelProps.h"

#include <cstring>
#include <new>

#include "console/KDXMatrixWidgetDWH.h"
#include "console/KDXVXOConsoleBoxTables.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXMenu.h"
#include "framework/KDXString.h"
#include "framework/TWindManager.h"
#include "model/KDXPortPathTuple.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"

// The menu builder adds these in order with a literal count of 19, so the array size and that loop
// must change together.
const char* const gStandardChannelNames[19] = {"Kick",  "Snare", "OH L",   "OH R",     "F.Tom", "R.Tom", "HiHat",
                                               "Bass",  "DI",    "Bass DI", "Sax",     "L.Voc", "Guitar", "Piano",
                                               "Keyboard", "Synth", "Room", "Board", "Mix"};

namespace {

constexpr OSType kNamesPopup = 'NPUP', kBoxPopup = 'UPUP', kKindPopup = 'CPUP', kChannelPopup = 'HPUP',
                 kLinkPopup = 'LPUP', kTypeField = 'CTYP', kNameField = 'CNAM';

// Turns a missing string or missing storage into an empty one, so strcmp always gets a valid
// pointer and an unnamed path compares equal to an empty name field.
const char* Text(const KDXString* s) { return s != nullptr && s->GetStorage() != nullptr ? s->GetStorage() : ""; }

}  // namespace

// ---- the popup wrapper and the handlers

KDXChannelPropsPopupControl::KDXChannelPropsPopupControl(KDXVXOChannelProps* dialog, OSType signature)
    : KDXNibPopupControl(static_cast<TWind*>(dialog), signature, 0), fDialog(dialog) {}

void KDXChannelPropsPopupControl::PostTrack() { fDialog->ControlHit(this); }

// The handler hangs on the dialog window's own event target, so the window must exist before this
// is constructed.
KDXChanPropsCommandHandler::KDXChanPropsCommandHandler(KDXVXOChannelProps* dialog)
    : KDXCarbonEventHandler(GetWindowEventTarget(dialog->GetWindowRef()), kEventClassCommand, kEventCommandProcess),
      fDialog(dialog) {}

OSStatus KDXChanPropsCommandHandler::HandleEvent(EventHandlerCallRef, EventRef event) {
  HICommand command{};
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
      noErr)
    return eventNotHandledErr;
  // Returning noErr ends the event here; any other command is declined so that handlers further
  // along can take it.
  switch (command.commandID) {
    case 'CHN<':
      fDialog->BumpChannelDown();
      return noErr;
    case 'CHN>':
      fDialog->BumpChannelUp();
      return noErr;
    case 'BOX<':
      fDialog->BumpBoxDown();
      return noErr;
    case 'BOX>':
      fDialog->BumpBoxUp();
      return noErr;
    case 'INSR':
      fDialog->InsertCannedChannelName();
      return noErr;
    case 'ok  ':
      fDialog->HandleOk();
      return noErr;
    default:
      return eventNotHandledErr;
  }
}

KDXWindowKeyEventHandler::KDXWindowKeyEventHandler(KDXVXOChannelProps* dialog)
    : KDXCarbonEventHandler(GetUserFocusEventTarget(), kEventClassTextInput, kEventTextInputUnicodeForKeyEvent),
      fDialog(dialog) {}

OSStatus KDXWindowKeyEventHandler::HandleEvent(EventHandlerCallRef, EventRef event) {
  // The user focus target receives text for whichever window has the focus, so events meant for
  // another window are passed on untouched.
  if (GetUserFocusWindow() != fDialog->GetWindowRef()) return eventNotHandledErr;
  UniChar text[8] = {};
  ByteCount size = 0;
  GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, sizeof text, &size, text);
  EventRef key = nullptr;
  GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof key, nullptr, &key);
  UInt32 modifiers = 0;
  if (key != nullptr)
    GetEventParameter(key, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  if (modifiers & (cmdKey | controlKey)) return eventNotHandledErr;
  // The size reported can exceed the buffer when more text was sent than fits, so the count is
  // capped at the 8 characters in the array. A plain Tab reports 2 bytes, which gives one
  // character.
  const size_t count = std::min<size_t>(size / sizeof(UniChar), 8);
  for (size_t i = 0; i < count; ++i)
    if (text[i] == 9) {
      if (modifiers & shiftKey)
        fDialog->BumpChannelDown();
      else
        fDialog->BumpChannelUp();
      // Consuming the event keeps the Tab from reaching the name field as text.
      return noErr;
    }
  return eventNotHandledErr;
}

// ---- the dialog

KDXVXOChannelProps::KDXVXOChannelProps(KDXMatrixWidgetDWH* matrix)
    : TWind("ChannelProps", "ChannelProps", 1, reinterpret_cast<WindowRef>(-1)), fMatrix(matrix) {
  fNamesPopup = new KDXChannelPropsPopupControl(this, kNamesPopup);
  fBoxPopup = new KDXChannelPropsPopupControl(this, kBoxPopup);
  fKindPopup = new KDXChannelPropsPopupControl(this, kKindPopup);
  fChannelPopup = new KDXChannelPropsPopupControl(this, kChannelPopup);
  fLinkPopup = new KDXChannelPropsPopupControl(this, kLinkPopup);
  fTypeField = new KDXNibTextControl(static_cast<TWind*>(this), kTypeField, 0);
  fNameField = new KDXNibTextControl(static_cast<TWind*>(this), kNameField, 0);
  // The reference passed here and to the build helpers is the dialog pointer squeezed into a long,
  // which the helpers cast back; it needs a long as wide as a pointer.
  fNameField->SetKeyFilter(ChannelPropsTabFilter, long(reinterpret_cast<intptr_t>(this)));
  const long self = long(reinterpret_cast<intptr_t>(this));
  fBoxPopup->SetBuildHelper(BuildBoxMenu, self);
  fChannelPopup->SetBuildHelper(BuildChannelPopupMenu, self);
  fNamesPopup->SetBuildHelper(BuildStandardChannelNamesMenu, self);
  fNamesPopup->SetCheckCurrentItem(false);
  fCloseHandler = new KDXWindowCloseEventHandler(this);
  fCommandHandler = new KDXChanPropsCommandHandler(this);
  fKeyHandler = new KDXWindowKeyEventHandler(this);
}

// The dialog owns its controls and handlers. They go first, while the TWind part still exists,
// since the base destructor runs only after this body.
KDXVXOChannelProps::~KDXVXOChannelProps() {
  delete fNamesPopup;
  delete fBoxPopup;
  delete fKindPopup;
  delete fChannelPopup;
  delete fLinkPopup;
  delete fTypeField;
  delete fNameField;
  delete fCloseHandler;
  delete fCommandHandler;
  delete fKeyHandler;
}

KDXVXOChannelProps* KDXVXOChannelProps::FindVXOChannelPropsWindow() {
  // The cast relies on the type code alone, so no other window class may answer to 'vxoC'.
  return static_cast<KDXVXOChannelProps*>(gWindowServer.FindFrontWind(kWindowType));
}

void KDXVXOChannelProps::Show() {
  TWind::Show();
  // Keys go to the dialog: the user focus and the window manager's.
  Focus();
}

short KDXVXOChannelProps::HandleHitTest(const KDXPoint& local) {
  if (fWindPtr == nullptr) return -1;
  ControlRef control = nullptr;
  // A Point holds the vertical coordinate first, hence v before h.
  const Point p{SInt16(local.v), SInt16(local.h)};
  if (FindControl(p, fWindPtr, &control) == kControlNoPart || control == nullptr) return -1;
  HandleControlClick(control, p, EventModifiers(GetCurrentKeyModifiers()), nullptr);
  return 1;
}

int KDXVXOChannelProps::HandleKeyDown(long message, short modifiers) {
  // The text-input event a key makes, at the user focus target.
  EventRef key = nullptr, text = nullptr;
  CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, kEventAttributeNone, &key);
  // The message packs the key code above the character: 0x3009 gives key code 0x30 and character
  // 9, a Tab.
  const UInt32 code = UInt32((message & keyCodeMask) >> 8), mods = UInt32(UInt16(modifiers));
  const char ch = char(message & charCodeMask);
  const UniChar uch = UniChar(UInt8(ch));
  SetEventParameter(key, kEventParamKeyCode, typeUInt32, sizeof code, &code);
  SetEventParameter(key, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
  SetEventParameter(key, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
  CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, kEventAttributeNone, &text);
  SetEventParameter(text, kEventParamTextInputSendText, typeUnicodeText, sizeof uch, &uch);
  // The raw key event travels inside the text event, because KDXWindowKeyEventHandler takes the
  // modifiers from there to tell Tab from Shift-Tab.
  SetEventParameter(text, kEventParamTextInputSendKeyboardEvent, typeEventRef, sizeof key, &key);
  SetEventParameter(text, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
  const OSStatus handled = SendEventToEventTarget(text, GetUserFocusEventTarget());
  ReleaseEvent(text);
  ReleaseEvent(key);
  // Only a key that no text-input handler took is replayed as a classic key record to the window's
  // controls.
  if (handled == noErr) return 1;
  EventRecord e{};
  e.what = keyDown;
  e.message = UInt32(message);
  e.modifiers = EventModifiers(modifiers);
  return vxo::carbon::KeyWindowControls(GetWindowRef(), e) ? 1 : 0;
}

KDXPortPathTuple* KDXVXOChannelProps::PathOf(long box, long kind, long channel) {
  if (fMatrix == nullptr) return nullptr;
  // Channels count from 0 within a box; adding the box's base gives the index in the matrix's list
  // of all paths.
  if (kind == 0) return fMatrix->QueryNthInputPath(fMatrix->QueryNthBoxInputPathBase(box) + channel);
  if (kind == 1) return fMatrix->QueryNthOutputPath(fMatrix->QueryNthBoxOutputPathBase(box) + channel);
  return nullptr;
}

void KDXVXOChannelProps::ValidateTarget(long& box, long& kind, long& channel) {
  const long boxes = GlobalGetNumberOfBoxes();
  if (box < 0) box = 0;
  if (box > boxes - 1) box = boxes - 1;
  if (fMatrix == nullptr || (kind != 0 && kind != 1)) return;
  // Box 1's base equals the number of channels in box 0, and that number is used as the size of
  // every box. With 18 channels, box 1 channel -1 becomes box 0 channel 17, and box 0 channel 18
  // becomes box 1 channel 0. At either end of the console the channel stops instead. The carry
  // moves by one box at most.
  const long m = kind == 0 ? fMatrix->QueryNthBoxInputPathBase(1) : fMatrix->QueryNthBoxOutputPathBase(1);
  if (channel < 0) {
    if (box > 0) {
      box -= 1;
      channel += m;
    } else {
      channel = 0;
    }
  } else if (channel > m - 1) {
    if (box < boxes - 1) {
      box += 1;
      channel -= m;
    } else {
      channel = m > 0 ? m - 1 : 0;
    }
  }
}

void KDXVXOChannelProps::SetTarget(long box, long kind, long channel) {
  ValidateTarget(box, kind, channel);
  KDXPortPathTuple* path = PathOf(box, kind, channel);
  fBox = box;
  fKind = kind;
  fChannel = channel;
  fPath = path;
  // Without a path the target is still recorded but the controls keep their old contents;
  // UpdateCurrentPath then stores nothing, because fPath is null.
  if (path == nullptr) return;
  const SInt32 type = path->fAudioPathType;
  fTypeField->SetText(type >= 0 && type < kKDXPathTypes ? gPathTypeNames[type] : "");
  fNameField->SetText(Text(path->fUserName));
  fNameField->KeyboardFocus();
  fBoxPopup->SetValue(box);
  fKindPopup->SetValue(kind);
  fChannelPopup->SetValue(channel);
  fLinkPopup->SetValue(path->fLink);
}

void KDXVXOChannelProps::MarkDirty() {
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
}

void KDXVXOChannelProps::UpdateCurrentPath() {
  if (fPath == nullptr || fMatrix == nullptr) return;
  KDXString name;
  fNameField->GetText(name);
  bool changed = false;
  if (std::strcmp(Text(fPath->fUserName), Text(&name)) != 0) {
    KDXVXOBackingData* bd = fMatrix->QueryCurrentBoxConfig();
    // The backing data wants the index over all boxes, so an input adds its box's base: channel 4
    // of a box whose base is 18 is input 22.
    const long index = fChannel + (fKind == 0 ? fMatrix->QueryNthBoxInputPathBase(fBox) : 0);
    if (fKind == 0 && bd != nullptr) {
      // The undoable rename, which also announces the new name.
      bd->SetNthInputPathUserName(SInt32(index), name);
    } else if (fPath->fUserName == nullptr) {
      // An output name is written straight into the path, and a path that had none gets its first
      // string here.
      fPath->fUserName = new KDXString(name);
    } else {
      *fPath->fUserName = name;
    }
    changed = true;
  }
  // A popup with no selection can answer a negative value, which is stored as unlinked.
  const long link = fLinkPopup->GetValue() < 0 ? 0 : fLinkPopup->GetValue();
  if (fPath->fLink != link) changed = true;
  fPath->fLink = SInt32(link);
  if (fKind == 0 || fKind == 1) {
    // Flipping the lowest bit finds the other half of the pair: 4 and 5 are partners, as are 0 and
    // 1. Both halves must carry the same link value, so the partner is written too, if it exists.
    KDXPortPathTuple* partner = PathOf(fBox, fKind, fChannel ^ 1);
    if (partner != nullptr) {
      if (partner->fLink != link) changed = true;
      partner->fLink = SInt32(link);
    }
  }
  if (changed) MarkDirty();
  fMatrix->UpdateParent();
  fMatrix->RefreshMixerTabs();
}

void KDXVXOChannelProps::HandleOk() {
  UpdateCurrentPath();
  Hide();
}

// Each step stores the edits before moving. Channel -1 is allowed as a request here, as
// ValidateTarget turns it into the previous box's last channel or stops at 0.
void KDXVXOChannelProps::BumpChannelDown() {
  Focus();
  UpdateCurrentPath();
  SetTarget(fBox, fKind, fChannel - 1);
}

void KDXVXOChannelProps::BumpChannelUp() {
  Focus();
  UpdateCurrentPath();
  SetTarget(fBox, fKind, fChannel + 1);
}

// The box is clamped at the first and last one, and the channel number is kept.
void KDXVXOChannelProps::BumpBoxDown() {
  Focus();
  UpdateCurrentPath();
  SetTarget(fBox - 1, fKind, fChannel);
}

void KDXVXOChannelProps::BumpBoxUp() {
  Focus();
  UpdateCurrentPath();
  SetTarget(fBox + 1, fKind, fChannel);
}

void KDXVXOChannelProps::InsertCannedChannelName() {
  KDXString text;
  // The choice is read before the popup goes back to 0. The text only lands in the name field; the
  // path changes at the next UpdateCurrentPath.
  fNamesPopup->GetCurrentItem(text);
  fNamesPopup->SetValue(0);
  fNameField->SetText(text);
}

void KDXVXOChannelProps::ControlHit(KDXNibControl* control) {
  if (control == fKindPopup) {
    UpdateCurrentPath();
    // The popup is read after the store and before SetTarget overwrites its value along with the
    // other controls.
    SetTarget(fBox, fKindPopup->GetValue(), fChannel);
  } else if (control == fChannelPopup) {
    UpdateCurrentPath();
    SetTarget(fBox, fKind, fChannelPopup->GetValue());
  }
}

long KDXVXOChannelProps::BuildStandardChannelNamesMenu(KDXMenu* menu, long) {
  if (menu == nullptr) return 0;
  // Emptied first, since the helper may run again on a menu it has already filled.
  menu->TrimMenuTo(0);
  for (short i = 0; i < 19; ++i) menu->AddItem(short(i + 1), KDXString(gStandardChannelNames[i]), false);
  return 19;
}

long KDXVXOChannelProps::BuildBoxMenu(KDXMenu* menu, long reference) {
  auto* dialog = reinterpret_cast<KDXVXOChannelProps*>(intptr_t(reference));
  if (menu == nullptr || dialog == nullptr || dialog->fPath == nullptr) return 0;
  menu->TrimMenuTo(0);
  // The boxes the console offers, under the console's box names.
  const long boxes = GlobalGetNumberOfBoxes();
  // Menu items count from 1 while boxes count from 0.
  for (long i = 0; i < boxes; ++i) menu->AddItem(short(i + 1), KDXString(GlobalGetBoxName(i)), false);
  return boxes;
}

long KDXVXOChannelProps::BuildChannelPopupMenu(KDXMenu* menu, long reference) {
  auto* dialog = reinterpret_cast<KDXVXOChannelProps*>(intptr_t(reference));
  if (menu == nullptr || dialog == nullptr || dialog->fPath == nullptr || dialog->fMatrix == nullptr) return 0;
  menu->TrimMenuTo(0);
  short n = 0;
  // The list has no count to ask for here; the walk ends at the first index without a path, and
  // that index is the number of items.
  for (;; ++n) {
    KDXPortPathTuple* t =
        dialog->fKind == 1 ? dialog->fMatrix->QueryNthOutputPath(n) : dialog->fMatrix->QueryNthInputPath(n);
    if (t == nullptr) break;
    menu->AddItem(short(n + 1), KDXString(Text(t->fHardwareName)), false);
  }
  return n;
}

ControlKeyFilterResult KDXVXOChannelProps::ChannelPropsTabFilter(ControlRef, SInt16*, SInt16* charCode,
                                                                 EventModifiers* modifiers, long) {
  const EventModifiers m = modifiers != nullptr ? *modifiers : 0;
  const char c = charCode != nullptr ? char(*charCode) : 0;
  // With the command key down only select all, copy, paste, cut and undo get through. The test for
  // 0 is needed because strchr also finds a string's terminator, so a null character would
  // otherwise pass.
  if (m & cmdKey) return std::strchr("ACVXZacvxz", c) != nullptr && c != 0 ? kControlKeyFilterPassKey
                                                                           : kControlKeyFilterBlockKey;
  if (m & controlKey) return kControlKeyFilterBlockKey;
  return kControlKeyFilterPassKey;
}
