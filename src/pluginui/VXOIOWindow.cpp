/*
 * Lets the user pick where a hardware insert sends its signal and where it takes it back, and
 * switch the insert to bypass. The constructor finds the widgets built from two static tables and
 * gives each popup a mapper, which fills the menu, turns a choice into a channel number on the
 * insert and then reads the insert back to set the shown name. The insert holds the routing; the
 * mappers cache just the name. The return side indexes a source list that must be rebuilt before a
 * menu stores indexes into it. A notifier refreshes both names when box channels are renamed.
 */
#include "pluginui/VXOIOWindow.h"

#include <new>

#include "console/VXOHeaderBarWidgets.h"
#include "framework/KDXDebug.h"
#include "framework/KDXMenu.h"
#include "framework/KDXResource.h"
#include "mixer/VXOSelectorMappers.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRef.h"
#include "model/VXOIORef.h"
#include "model/VXOMixerBus.h"
#include "platform/carbon/MacWindows.h"
#include "pluginui/VXOUIUtilities.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXTrackedButtonWidget.h"

namespace {

constexpr ResID kBackgroundPicture = 4600;
constexpr short kFloatingWindowDefinition = 1985;
constexpr short kDocumentWindowDefinition = 4;
constexpr char kCheckMark = 0x12;
constexpr long kNoHelpDelay = 0;
// The position sub-key: "io00" plus slot + 256 x view strip.
constexpr UInt32 kPositionKeyBase = 'io00';

// Each row is tag, top, left, width and height, and a zero row ends the table. For example 'lsnd'
// starts at 23 and is 16 high, so it ends at 39, where its popup 'send' begins.
KDXControlAreaDescriptor sVXOIOWindowLayout[] = {
    {'spcr', -1, 0, 193, 15},    {'mbyp', -1, 192, 64, 15},  {'lsnd', 23, 24, 208, 16}, {'send', 39, 24, 208, 24},
    {'lrtn', 71, 24, 208, 16},   {'retn', 87, 24, 208, 24},  {'bevl', 14, 0, 256, 120}, {0, 0, 0, 0, 0}};

// 'bevl', 'lsnd' and 'lrtn' take the widget kit's creators (kinds 10 and 4)
// when the first window is made.
KDXWidgetDescriptor sVXOIOWindowWidgetDescriptors[] = {
    {'spcr', VXOHeaderBarSpacerCreator, "", nullptr},
    {'mbyp', VXOHeaderBarButtonCreator, "Bypass", nullptr},
    {'bevl', nullptr, "Background", nullptr},
    {'send', VXOHeaderBarPopupMenuCreator, "Send To:", nullptr},
    {'retn', VXOHeaderBarPopupMenuCreator, "Return From:", nullptr},
    {'lsnd', nullptr, "Send To:", nullptr},
    {'lrtn', nullptr, "Return From:", nullptr},
    {0, nullptr, nullptr, nullptr}};

// Fills the creators in on the static table itself, so a second window just writes the same values
// again. It runs while the base constructor's arguments are evaluated, so the table is complete
// before the base class receives it.
KDXWidgetDescriptor* Descriptors() {
  for (KDXWidgetDescriptor* d = sVXOIOWindowWidgetDescriptors; d->tag != 0; ++d) {
    if (d->tag == 'bevl') d->creator = LookupRegisteredWidgetCreationProc(kVXOBevelKind);
    if (d->tag == 'lsnd' || d->tag == 'lrtn') d->creator = LookupRegisteredWidgetCreationProc(kVXOLabelKind);
  }
  return sVXOIOWindowWidgetDescriptors;
}

void AddText(KDXMenu* menu, const KDXString& text) { menu->AddItem(short(menu->GetNumberOfItems() + 1), text, false); }
void AddSeparator(KDXMenu* menu) { menu->AddItem(short(menu->GetNumberOfItems() + 1), KDXString("-"), true); }
short Last(KDXMenu* menu) { return menu->GetNumberOfItems(); }

// The window's own list of sources, apart from the mixer window's.
namespace own {
// Owned pointers, shared by all return mappers whose insert has no target bus. An update deletes
// them, so a pointer from NthSource must not be kept across a rebuild.
std::vector<VXOChannelRef*> sSources;

void VXOUpdateSourceCache(long width, VXOPlugInProcessingHost* host) {
  for (VXOChannelRef* ref : sSources) delete ref;
  sSources.clear();
  VXOAppendAvailableSources(width, host, sSources);
}

// An index outside the list, such as one kept from a longer list, gives null instead of a bad
// read.
VXOChannelRef* VXOQueryNthAvailableSource(long n) {
  return n >= 0 && n < long(sSources.size()) ? sSources[size_t(n)] : nullptr;
}
}  // namespace own

void Redraw(KDXPopupReadout* readout, long state) {
  if (readout == nullptr) return;
  // The qualified name calls the button class's SetState directly, past any override in the
  // readout's own class. The 0 suppresses the notification, so showing a state does not act like a
  // user's choice.
  readout->KDXTrackedMultistateButtonWidget::SetState(int(state), 0);
  readout->Refresh();
}

}  // namespace

// ---- the mappers

void VXOIOSelectorMapper::CleanUpSubMenus() {
  // Each submenu leaves the menu list before it is deleted. With no submenus the loop does
  // nothing, and the call still matters because it undoes the help delay set by StartMenu.
  for (KDXMenu* m : fSubMenus) {
    m->RemoveMenuAsPopup();
    delete m;
  }
  fSubMenus.clear();
  RestoreHelpDelay();
}

void VXOIOSelectorMapper::StartMenu(KDXMenu* menu) {
  SetHelpDelay(kNoHelpDelay);
  menu->TrimMenuTo(0);
  // Id 0 is what lets MainMenuItem tell this menu's choices from a submenu's. Emptying the menu
  // first makes the next item added number 1, which the callers rely on for "No Send" and "Thru".
  menu->SetMenuID(0);
  fMenu = menu;
}

// The low 16 bits of a choice hold the menu id and the high bits the item, the reverse of what
// MenuSelect returns: item 3 of this menu comes in as 0x00030000. The result has to be a separate
// bool, since 0 is also a valid reference (path 0, or source 0).
bool VXOIOSelectorMapper::MainMenuItem(KDXMenuChoice choice, short& item, UInt32& reference) const {
  if ((choice & 0xFFFF) != 0) return false;
  item = short(choice >> 16);
  reference = fMenu != nullptr && item >= 1 && item <= fMenu->GetNumberOfItems() ? fMenu->GetItemRefCon(item) : 0;
  return fMenu != nullptr && item >= 1 && item <= fMenu->GetNumberOfItems();
}

long VXOIOSendSelectorMapper::BuildMenu(KDXMenu* menu) {
  StartMenu(menu);
  AddText(menu, KDXString("No Send"));
  menu->SetItemHelpText(1, KDXString("Don't Send input to a HW Output"));
  VXOAbstractChannelStrip* s = fInsert->QuerySourceStrip();
  if (s != nullptr) {
    const long w = s->QueryStripWidth(), n = s->QueryNumOutputPaths();
    const long current = fInsert->QuerySendChannelNumber();
    // One group per strip channel, stepping by the strip width. With width 2 and 6 paths the first
    // group lists paths 0, 2 and 4 and the second 1, 3 and 5, so a path's place in the menu does
    // not give its number.
    for (long c = 0; c < w; ++c) {
      AddSeparator(menu);
      for (long p = c; p < n; p += w) {
        KDXString name(""), help("");
        s->QueryNthOutputPathName(p, name);
        AddText(menu, name);
        const short at = Last(menu);
        // The path number travels with the item, and HandleItemSelection reads it back from there.
        menu->SetItemRefCon(at, UInt32(p));
        s->QueryNthOutputPathHWName(p, help);
        // The current path is tested first, so it stays selectable and is never checked for use
        // elsewhere. Other paths already taken are disabled, and their help text names the source
        // that holds them.
        if (p == current) {
          menu->SetItemMark(at, kCheckMark);
          menu->SetItemStyle(at, ::bold);
          menu->SetLastSelectedItem(at);
        } else if (s->QueryOutputPathAssignedToSomethingElse(p, -1)) {
          menu->DisableItem(at);
          KDXString source("");
          s->QueryNthOutputPathSourceName(p, source);
          help = help + KDXString(" - Sourced by: ") + source;
        }
        menu->SetItemHelpText(at, help);
      }
    }
  }
  return menu->GetNumberOfItems();
}

void VXOIOSendSelectorMapper::HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) {
  short item = 0;
  UInt32 reference = 0;
  if (!MainMenuItem(choice, item, reference)) return;
  // Item 1 carries no path number, so it is recognised by position and stored as -1, the value for
  // no send.
  fInsert->SetSendChannelNumber(item == 1 ? -1 : long(reference));
  RefreshCurrentSelectionName(readout);
}

void VXOIOSendSelectorMapper::RefreshCurrentSelectionName(KDXPopupReadout* readout) {
  const long ch = fInsert->QuerySendChannelNumber();
  VXOAbstractChannelStrip* s = fInsert->QuerySourceStrip();
  // A stored channel without a source strip also reads "No Send", because the strip is what
  // supplies the path names.
  if (ch >= 0 && s != nullptr) {
    s->QueryNthOutputPathName(ch, fCurrentName);
    Redraw(readout, ch + 2);
  } else {
    fCurrentName = KDXString("No Send");
    Redraw(readout, 0);
  }
}

VXOIOReturnSelectorMapper::VXOIOReturnSelectorMapper(VXOIORef* insert) : VXOIOSelectorMapper(insert) {
  // The list must exist before the window asks for the current name right after construction;
  // RefreshCurrentSelectionName searches it but does not build it.
  RebuildSources();
}

// Without a strip the insert counts as mono, which also gives Listed a nonzero divisor.
long VXOIOReturnSelectorMapper::Width() const {
  VXOAbstractChannelStrip* s = fInsert->QuerySourceStrip();
  return s != nullptr ? s->QueryStripWidth() : 1;
}

// NumberOfSources and NthSource choose between the bus's cache and the window's list by the same
// test. The three must stay in step, or an index would point into the wrong list.
void VXOIOReturnSelectorMapper::RebuildSources() {
  if (VXOMixerBus* b = fInsert->QueryTargetBus())
    b->UpdateSourceCache();
  else
    own::VXOUpdateSourceCache(Width(), nullptr);
}

long VXOIOReturnSelectorMapper::NumberOfSources() const {
  if (VXOMixerBus* b = fInsert->QueryTargetBus()) return b->QueryNumberOfAvailableSources();
  return long(own::sSources.size());
}

const VXOChannelRef* VXOIOReturnSelectorMapper::NthSource(long n) const {
  if (VXOMixerBus* b = fInsert->QueryTargetBus()) return b->QueryNthAvailableSource(n);
  return own::VXOQueryNthAvailableSource(n);
}

// With width 2, a pair starting at channel 4 is listed and one starting at 5 is not, as 5 % 2 is
// 1. The null test also covers an index past the end of the window's own list.
bool VXOIOReturnSelectorMapper::Listed(const VXOChannelRef* source) const {
  const long w = Width();
  return source != nullptr && source->mType == VXOChannelRef::kBoxChannels && source->QueryRefWidth() == w &&
         source->QueryChannelNum() % w == 0;
}

long VXOIOReturnSelectorMapper::BuildMenu(KDXMenu* menu) {
  StartMenu(menu);
  AddText(menu, KDXString("Thru"));
  menu->SetItemHelpText(1, KDXString("Pass Insert Input To the Insert Output"));
  // Rebuilding must come before the loop, since the indexes stored in the items refer to this list
  // and hold until the next rebuild.
  RebuildSources();
  AddSeparator(menu);
  const long current = fInsert->QueryReturnChannelNumber();
  for (long i = 0; i < NumberOfSources(); ++i) {
    const VXOChannelRef* source = NthSource(i);
    if (!Listed(source)) continue;
    KDXString name(""), help("");
    source->QueryUserName(name, -1);
    source->QueryHardwareName(help);
    AddText(menu, name);
    const short at = Last(menu);
    menu->SetItemHelpText(at, help);
    // Stores the index in the full source list, not the menu position. If source 0 is not listed
    // and source 1 is, source 1 becomes item 3 (after "Thru" and the separator) and carries 1.
    menu->SetItemRefCon(at, UInt32(i));
    if (source->QueryChannelNum() == current) {
      menu->SetItemStyle(at, ::bold);
      menu->SetItemMark(at, kCheckMark);
    }
  }
  return menu->GetNumberOfItems();
}

void VXOIOReturnSelectorMapper::HandleItemSelection(KDXPopupReadout*, KDXMenuChoice choice) {
  short item = 0;
  UInt32 reference = 0;
  if (!MainMenuItem(choice, item, reference)) return;
  if (item == 1) {
    fInsert->SetReturnChannelNumber(-1, -1);
  } else {
    const VXOChannelRef* source = NthSource(long(reference));
    // If the index no longer leads to a source, the insert keeps its present return.
    if (source == nullptr) return;
    fInsert->SetReturnChannelNumber(source->QueryChannelNum(), source->QueryGraphSource(0).chan);
  }
  RefreshCurrentSelectionName(nullptr);
}

void VXOIOReturnSelectorMapper::RefreshCurrentSelectionName(KDXPopupReadout* readout) {
  const long ch = fInsert->QueryReturnChannelNumber();
  if (ch == -1) {
    fCurrentName = KDXString("Thru");
    Redraw(readout, 0);
    return;
  }
  // The state is the menu position less one: "Thru" is 0, the separator 1 and the first listed
  // source 2. Only listed sources advance the counter, in the order BuildMenu adds them. If none
  // matches, the old name and state stay.
  long counter = 2;
  for (long i = 0; i < NumberOfSources(); ++i) {
    const VXOChannelRef* source = NthSource(i);
    if (!Listed(source)) continue;
    if (source->QueryChannelNum() == ch) {
      source->QueryUserName(fCurrentName, -1);
      Redraw(readout, counter);
      return;
    }
    ++counter;
  }
}

// The channel index is ignored: the current name is simply looked up again, whichever channel was
// renamed.
void VXOIOWindowChannelNotifier::OutputChannelNameChanged(SInt32) { fWindow->RefreshSendName(); }
void VXOIOWindowChannelNotifier::InputChannelNameChanged(SInt32) { fWindow->RefreshReturnName(); }

// ---- the window

VXOIOWindow::VXOIOWindow(VXOIORef* insert, bool floating)
    : VXOSlotEditorWindow(sVXOIOWindowLayout, Descriptors(),
                          floating ? kFloatingWindowDefinition : kDocumentWindowDefinition, floating ? 1 : 0),
      fInsert(insert) {
  fChannelNotifier = new VXOIOWindowChannelNotifier(insert != nullptr ? insert->QueryTargetUnit() : nullptr, this);
  VXOAbstractChannelStrip* strip = insert != nullptr ? insert->QuerySourceStrip() : nullptr;
  const long view = strip != nullptr ? strip->QueryViewStripNumber() : 0;
  // Slot 3 on view strip 2 adds 3 + 512 to 'io00', which gives 'io23'. Keys stay distinct as long
  // as the slot is below 256.
  fPositionKey = kPositionKeyBase + UInt32((insert != nullptr ? insert->QuerySourceSlot() : 0) + 256 * view);

  // A missing widget, or one of another class, leaves its pointer null, so each use below and in
  // the refresh methods tests for it.
  fSpacer = FindWidget('spcr');
  fBypass = dynamic_cast<KDXTrackedButtonWidget*>(FindWidget('mbyp'));
  fSendLabel = dynamic_cast<KDXCSLabelWidget*>(FindWidget('lsnd'));
  fReturnLabel = dynamic_cast<KDXCSLabelWidget*>(FindWidget('lrtn'));
  fSendPopup = dynamic_cast<VXOHeaderBarPopupMenu*>(FindWidget('send'));
  fReturnPopup = dynamic_cast<VXOHeaderBarPopupMenu*>(FindWidget('retn'));

  if (fSpacer != nullptr) {
    KDXRect r;
    fSpacer->QueryWidgetBounds(r);
    // KDXRect takes top, left, right, bottom here, and the bindings use the same order. The spacer
    // is tied to both the left and right edges, so it stretches with the window, while the bypass
    // button is tied to the right edge on both sides and keeps its width.
    fSpacer->SetWidgetBounds(KDXRect(r.top, 0, r.right, r.bottom));
    fSpacer->SetBindings(KDXRect(kKDXBindNear, kKDXBindNear, kKDXBindFar, kKDXBindNear));
  }
  if (fBypass != nullptr) {
    fBypass->SetBindings(KDXRect(kKDXBindNear, kKDXBindFar, kKDXBindFar, kKDXBindNear));
    fBypass->SetState(insert != nullptr && insert->QueryMasterBypass() ? 1 : 0, 0);
  }
  if (fSendPopup != nullptr && insert != nullptr) {
    fSendMapper = new VXOIOSendSelectorMapper(insert);
    fSendPopup->SetMapper(fSendMapper);
    // The mapper is attached before its first refresh, so that the readout already has it as its
    // source of text when it is redrawn.
    fSendMapper->RefreshCurrentSelectionName(fSendPopup);
    fSendPopup->SetDoScaleFont(1);
  }
  if (fReturnPopup != nullptr && insert != nullptr) {
    fReturnMapper = new VXOIOReturnSelectorMapper(insert);
    fReturnPopup->SetMapper(fReturnMapper);
    fReturnMapper->RefreshCurrentSelectionName(fReturnPopup);
    fReturnPopup->SetDoScaleFont(1);
  }
  for (KDXCSLabelWidget* label : {fSendLabel, fReturnLabel})
    if (label != nullptr) label->SetDoScaleFont(1);

  fBackgroundResource = new (std::nothrow) KDXPictureResource(kBackgroundPicture);
  KDXAssertText(fBackgroundResource != nullptr, "fBackgroundPict != NULL", "The I/O window's background");
  LoadBackgroundResource();
  FinishConstruction();
}

VXOIOWindow::~VXOIOWindow() {
  // The notifier points back to this window and calls its refresh methods, so it goes first, while
  // the window's members still exist.
  delete fChannelNotifier;
  fChannelNotifier = nullptr;
}

void VXOIOWindow::RefreshBypass() {
  if (fBypass != nullptr && fInsert != nullptr) fBypass->SetState(fInsert->QueryMasterBypass() ? 1 : 0, 0);
}

void VXOIOWindow::RefreshSendName() {
  if (fSendMapper != nullptr) fSendMapper->RefreshCurrentSelectionName(fSendPopup);
}

void VXOIOWindow::RefreshReturnName() {
  if (fReturnMapper != nullptr) fReturnMapper->RefreshCurrentSelectionName(fReturnPopup);
}

bool VXOIOWindow::HandleWidgetKeyDown(long message, short modifiers) {
  const long c = message & 0xFF;
  // The low byte of the message is the character code; 77 and 109 are M and m. Returning true
  // marks the key as taken, so the base class does not see it.
  if (c == 77 || c == 109) return true;
  return VXOSlotEditorWindow::HandleWidgetKeyDown(message, modifiers);
}

short VXOIOWindow::HitTestWidgets(TWind* window, const KDXPoint& p) {
  // The base class handles the click first, so the button's state read below is the one the click
  // left. A negative hit means that no widget was hit.
  const short hit = VXOSlotEditorWindow::HitTestWidgets(window, p);
  KDXWidget* w = hit >= 0 ? GetNthWidget(hit) : nullptr;
  if (w != nullptr && w == fBypass && fInsert != nullptr) {
    fInsert->SetMasterBypass(fBypass->QueryState() != 0);
    fCenter.Notify(kSlotTouched);
  }
  return hit;
}
