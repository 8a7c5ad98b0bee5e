/*
 * Lets the user pick a device, a sample rate and a buffer size in a modal dialog and returns the
 * choice as a struct. The constructor loads three menus, ties them to popup controls and brings
 * them in line with the given device. Choices act on the hardware at once, through HandleItem.
 * Refresh therefore records each usable device's rate and buffer size before the first change, and
 * leaving without OK puts them back.
 */
#include "analyser/KDXCoreAudioDriverDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/TWindManager.h"
#include "framework/TMenuManager.h"
#include "platform/carbon/Controls.h"

// Entry i belongs to item i + 3 of the rate menu, so the order here and in the menu must agree.
const float gSupportedSampleRates[9] = {32000, 44100, 48000, 64000, 88200, 96000, 128000, 176400, 192000};

namespace {

enum : short {  // item indexes (items from 1)
  // These count from 0, while QueryPopupValue and SetPopupValue take numbers from 1 and subtract
  // one; hence the "+ 1" in their calls.
  kOKIndex = 0,
  kCancelIndex = 1,
  kRingItem = 3,
  kDeviceIndex = 4,
  kHiddenIndex = 6,
  kRateIndex = 7,
  kBufferIndex = 8,
};
constexpr short kRateItems = 9;   // items 3 to 11 of menu 601
constexpr short kBufferItems = 8;  // 32 to 4096 frames

ControlRef ControlOf(const KDXDialogWindow& d, short index) {
  const KDXDialogItemRecord* r = d.QueryItem(index);
  return r != nullptr ? r->control : nullptr;
}

void AttachMenu(ControlRef c, MenuRef menu) {
  if (c == nullptr || menu == nullptr) return;
  SetControlData(c, kControlEntireControl, kControlPopupButtonMenuHandleTag, sizeof menu, &menu);
  SetControlMinimum(c, 1);
  // The popup's value is a menu item number, so its range follows the menu. At least 1 is kept, so
  // the maximum does not fall below the minimum when the menu has no items.
  SetControlMaximum(c, SInt16(std::max<UInt16>(CountMenuItems(menu), 1)));
}

// The number in a menu item's text.
double NumberOf(MenuRef menu, short item) {
  Str255 text;
  GetMenuItemText(menu, MenuItemIndex(item), text);
  char c[256];
  // The first byte of a Str255 is its length, at most 255, so the text and its terminator fit into
  // 256 bytes.
  std::memcpy(c, text + 1, text[0]);
  c[text[0]] = 0;
  // Parsing stops at the first character that is not part of a number, so a unit after the figure
  // does no harm.
  return std::strtod(c, nullptr);
}

void SetItemText(MenuRef menu, short item, const char* text) {
  Str255 p;
  p[0] = UInt8(std::min<size_t>(std::strlen(text), 255));
  std::memcpy(p + 1, text, p[0]);
  SetMenuItemText(menu, MenuItemIndex(item), p);
}

}  // namespace

short KDXCoreAudioDriverDialog::QueryPopupValue(short item) const {
  ControlRef c = ControlOf(*this, short(item - 1));
  return c != nullptr ? GetControlValue(c) : 0;
}

void KDXCoreAudioDriverDialog::SetPopupValue(short item, short value) {
  if (ControlRef c = ControlOf(*this, short(item - 1))) SetControlValue(c, value);
}

short KDXCoreAudioDriverDialog::BufferSizeItem(unsigned long frames) {
  // Finds the first size that is not below frames: 500 gives item 5, which is 512. Anything above
  // 4096 ends at the last item.
  short k = 1;
  while (k < kBufferItems && (32ul << (k - 1)) < frames) k++;
  return k;
}

KDXCoreAudioDriverDialog::KDXCoreAudioDriverDialog(KDXCoreAudioSearchContext* context, long selected,
                                                   unsigned long frames, bool run)
    : fSearchContext(context), fSelectedDevice(selected), fGivenDevice(selected), fChosenBufferSize(frames) {
  fDeviceMenu = GetMenu(600);
  fRateMenu = GetMenu(601);
  fBufferSizeMenu = GetMenu(602);
  for (MenuRef m : {fDeviceMenu, fRateMenu, fBufferSizeMenu})
    if (m != nullptr) InsertMenu(m, kInsertHierarchicalMenu);
  if (fDeviceMenu != nullptr && context != nullptr) {
    for (long i = 0; i < context->QueryCount(); i++) {
      const char* name = context->QueryTuple(i)->fDeviceName;
      // A device without a name still gets an item, so that item i + 1 stays device i.
      CFStringRef text = CFStringCreateWithCString(nullptr, name != nullptr ? name : "", kCFStringEncodingUTF8);
      AppendMenuItemTextWithCFString(fDeviceMenu, text, 0, 0, nullptr);
      CFRelease(text);
    }
  }
  // The destructor still removes the menus if the window cannot be built.
  if (!InitDialogWindow(7002)) return;
  SetDefault(1);
  SetCancel(2);
  AttachMenu(ControlOf(*this, kDeviceIndex), fDeviceMenu);
  AttachMenu(ControlOf(*this, kRateIndex), fRateMenu);
  AttachMenu(ControlOf(*this, kBufferIndex), fBufferSizeMenu);
  if (ControlRef hidden = ControlOf(*this, kHiddenIndex)) HideControl(hidden);
  SetPopupValue(kDeviceIndex + 1, short(selected + 1));
  SetPopupValue(kRateIndex + 1, 1);
  SetPopupValue(kBufferIndex + 1, BufferSizeItem(frames));
  // Treats the given device as if it had just been picked, which fills in the rate menu and
  // records the device's settings before the user can change them.
  HandleItem(kDeviceIndex);
  if (run) PoseModal();
}

KDXCoreAudioDriverDialog::~KDXCoreAudioDriverDialog() {
  for (MenuRef m : {fDeviceMenu, fRateMenu, fBufferSizeMenu}) {
    if (m == nullptr) continue;
    // Taken out of the menu list before its reference is released, since its ID is read from it
    // here.
    DeleteMenu(GetMenuID(m));
    ReleaseMenu(m);
  }
}

void KDXCoreAudioDriverDialog::Remember(KDXCoreAudioDriverTuple* tuple) {
  // The first record wins. A later one would hold values that this dialog has already changed.
  for (const Opening& o : fOpenings)
    if (o.tuple == tuple) return;
  long minimum, maximum, current, granularity;
  tuple->CoreAudioGetBufferSize(&minimum, &maximum, &current, &granularity);
  fOpenings.push_back({tuple, float(tuple->fNominalRate), current});
}

KDXCoreAudioDriverTuple* KDXCoreAudioDriverDialog::Refresh() {
  KDXCoreAudioDriverTuple* t = fSearchContext != nullptr ? fSearchContext->QueryTuple(fSelectedDevice) : nullptr;
  if (t != nullptr) {
    // Opening again looks the device up by its UID and reads its present rate. Callers change
    // settings only after this, so the record holds the earlier values.
    t->OpenCoreAudioDriver();
    if (t->fUsable) Remember(t);
  }
  return t;
}

void KDXCoreAudioDriverDialog::RestoreOpenings() {
  for (const Opening& o : fOpenings) {
    o.tuple->OpenCoreAudioDriver();
    if (!o.tuple->fUsable) continue;
    o.tuple->CoreAudioSetSampleRate(o.rate);
    // Set directly, because CoreAudioSetBufferSize would round to a power of two: a former size of
    // 480 would come back as 256.
    UInt32 frames = UInt32(o.frames);
    AudioDeviceSetProperty(o.tuple->fDeviceID, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, sizeof frames,
                           &frames);
  }
}

void KDXCoreAudioDriverDialog::HandleItem(short index) {
  switch (index) {
    case kDeviceIndex: {
      // Popup values count from 1 and devices from 0. A missing control reads as 0, which becomes
      // -1 and finds no tuple.
      fSelectedDevice = QueryPopupValue(kDeviceIndex + 1) - 1;
      KDXCoreAudioDriverTuple* t = Refresh();
      if (fRateMenu != nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", t != nullptr ? t->fNominalRate : 0.0);
        // Item 1 shows the rate at which the device runs now, and the popup is set back to it
        // below.
        SetItemText(fRateMenu, 1, text);
        for (short i = 0; i < kRateItems; i++) {
          if (t != nullptr && t->CoreAudioCanSampleRate(gSupportedSampleRates[i]))
            EnableMenuItem(fRateMenu, MenuItemIndex(i + 3));
          else
            DisableMenuItem(fRateMenu, MenuItemIndex(i + 3));
        }
      }
      SetPopupValue(kRateIndex + 1, 1);
      if (fWindPtr != nullptr) DrawControls(fWindPtr);
      break;
    }
    case kRateIndex: {
      const short item = QueryPopupValue(kRateIndex + 1);
      // A rate the device cannot run at is not taken.
      if (fRateMenu == nullptr || !IsMenuItemEnabled(fRateMenu, MenuItemIndex(item)) || item == 2) break;
      // The rate is read from the item's text, so item 1 yields the device's own rate as it was
      // written there.
      fChosenRate = float(NumberOf(fRateMenu, item));
      if (KDXCoreAudioDriverTuple* t = Refresh()) t->CoreAudioSetSampleRate(fChosenRate);
      break;
    }
    case kBufferIndex: {
      if (fBufferSizeMenu == nullptr) break;
      fChosenBufferSize = (unsigned long)NumberOf(fBufferSizeMenu, QueryPopupValue(kBufferIndex + 1));
      if (KDXCoreAudioDriverTuple* t = Refresh()) t->CoreAudioSetBufferSize(long(fChosenBufferSize));
      break;
    }
    case kHiddenIndex: {
      // The setting is switched off only while the device is reopened, and its former value is
      // then put back.
      const int monopolised = gWindowServer.QueryMonopolizeMachine();
      gWindowServer.SetMonopolizeMachine(0);
      Refresh();
      gWindowServer.SetMonopolizeMachine(monopolised);
      break;
    }
    default:
      break;
  }
}

short KDXCoreAudioDriverDialog::PoseModal() {
  short item;
  do {
    // The qualified name calls the base class; a plain call would enter this method again.
    item = KDXDialogWindow::PoseModal();
  } while (item != kOKIndex && item != kCancelIndex && item != -1);
  fOKChosen = item == kOKIndex;
  // A result of -1 is handled like Cancel. The device goes back to the given one, and the other
  // two values become the marks that DoHardwareConfigDialog reads as no choice.
  if (!fOKChosen) {
    RestoreOpenings();
    fSelectedDevice = fGivenDevice;
    fChosenRate = -1.0f;
    fChosenBufferSize = 0xFFFFFFFF;
  }
  if (gMenuManager != nullptr) gMenuManager->EnableAllMenus();
  return item;
}

void KDXCoreAudioDriverDialog::DrawUserItem(short item) {
  if (item == kRingItem) DefaultOutlineDrawer(kRingItem);
}

KDXCoreAudioDialogChoice KDXRunCoreAudioDriverDialog(KDXCoreAudioSearchContext* context, long selected, long frames) {
  // The answer is copied out before the local dialog is destroyed, and its destructor then removes
  // the three menus.
  KDXCoreAudioDriverDialog dialog(context, selected, (unsigned long)frames);
  return {dialog.QuerySelectedDevice(), dialog.QueryChosenRate(), dialog.QueryChosenBufferSize(),
          dialog.QueryOKChosen()};
}
