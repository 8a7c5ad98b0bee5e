/*
 * Fills the popup menus of a mixer strip and applies the user's pick to the strip, its bus or an
 * insert slot. BuildMenu empties the menu, adds items and stores in many of them a reference
 * number that points into the list they came from. HandleItemSelection later splits the choice
 * into item and menu id, finds the submenu by that id and reads the number back, so the lists must
 * not change between the two calls. Submenus belong to the mapper and go with its next cleanup.
 * The list of input sources sits in one cache at file level, which strips without a target bus
 * share.
 */
#include "mixer/VXOSelectorMappers.h"

#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"

// Constructed in this order: the cache, then the prefix.
KDXHandleBasedArray<VXOChannelRef*> sSourceCache;
// Number of entries in use. The queries, the delete loop and Append go by this count and not by
// the array's own size, so it has to change together with the array.
SInt32 sSourceCacheCount = 0;
KDXString kMultTo("Mult To: ");

namespace {

// Hands the ref over to the cache, which deletes it on the next VXOUpdateSourceCache. The count
// doubles as the index of the next free place.
void Append(VXOChannelRef* ref) {
  sSourceCache[UInt32(sSourceCacheCount)] = ref;  // grows the array
  ++sSourceCacheCount;
}

}  // namespace

// Appends newly allocated refs to out, and the caller owns them. The order matters to the input
// menu, which forms groups from neighbours: single channels box by box, then wide refs box by box,
// then the busses. Entries already in out are left alone.
void VXOAppendAvailableSources(long width, VXOPlugInProcessingHost* host, std::vector<VXOChannelRef*>& out) {
  if (gVXOSystemModel == nullptr) return;
  // The boxes whose card host serves: every box with a card, or only the
  // box of the given host.
  std::vector<KDXVXOBackingData*> boxes;
  for (UInt32 u = 0; u < gVXOSystemModel->GetNumberOfUnits(); ++u) {
    KDXVXOBackingData* box = gVXOSystemModel->GetUnit(u);
    if (box == nullptr || box->QueryUbergraphHost() == nullptr) continue;
    if (host != nullptr && box->QueryUbergraphHost() != host) continue;
    boxes.push_back(box);
  }
  for (KDXVXOBackingData* box : boxes)
    for (SInt32 c = 0; c < box->QueryNumberOfInputPaths(); ++c) out.push_back(new VXOChannelRef(box, 1, c, 1));
  // Wide refs may start at any channel as long as they fit, so they overlap. A box with 4 input
  // paths and width 2 gives starts 0, 1 and 2, while start 3 fails because 3 + 2 is more than 4.
  if (width > 1) {
    for (KDXVXOBackingData* box : boxes)
      for (SInt32 c = 0; c + width <= box->QueryNumberOfInputPaths(); ++c)
        out.push_back(new VXOChannelRef(box, 1, c, SInt32(width)));
  }
  if (VXOAbstractMixer* mixer = gVXOSystemModel->QueryMixerModel())
    for (long b = 0; b < mixer->QueryNumberOfBusses(); ++b) out.push_back(new VXOChannelRef(mixer->QueryNthBus(b), 0, 0));
}

// Frees the old refs before it gathers new ones, so a pointer obtained from
// VXOQueryNthAvailableSource is dead after this call. A null host takes in every box that has one.
void VXOUpdateSourceCache(long width, VXOPlugInProcessingHost* host) {
  for (SInt32 i = 0; i < sSourceCacheCount; ++i) {
    VXOChannelRef* ref = nullptr;
    sSourceCache.GetElement(UInt32(i), ref);
    delete ref;
  }
  sSourceCacheCount = 0;
  sSourceCache.Resize(0);
  std::vector<VXOChannelRef*> sources;
  VXOAppendAvailableSources(width, host, sources);
  for (VXOChannelRef* ref : sources) Append(ref);
}

SInt32 VXOQueryNumberOfAvailableSources() { return sSourceCacheCount; }

// The cache keeps ownership of the returned ref; callers must not delete it or hold it across a
// rebuild. An index outside 0 to count - 1 gives null.
VXOChannelRef* VXOQueryNthAvailableSource(SInt32 index) {
  if (index < 0 || index >= sSourceCacheCount) return nullptr;
  VXOChannelRef* ref = nullptr;
  sSourceCache.GetElement(UInt32(index), ref);
  return ref;
}

// ---- the strip's selector mappers

#include <cstring>
#include <memory>

#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInType.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerStripPane.h"
#include "mixer/KDXMixerStripSubPanes.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "mixer/KDXMixerPluginUI.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/carbon/TextState.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXPopupMenuWidget.h"
#include "widgets/KDXWidgetColors.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"

const char* const kMacroInsertionError =
    "Could not instantiate the macro. An error occured while trying to insert the macro and it has not been "
    "added to the mixer.";

namespace {

constexpr char kCheckMark = 0x12;
constexpr char kDiamondMark = 0x13;
constexpr OSStatus kNoDeviceError = -2003;

// A choice packs the item number in the high 16 bits and the menu id in the low 16. For example
// 0x00030002 is item 3 of menu 2. Items count from 1, and menu id 0 stands for the top menu, as
// ResetMenu sets it.
short ItemOf(KDXMenuChoice choice) { return short(choice >> 16); }
SInt16 MenuOf(KDXMenuChoice choice) { return SInt16(choice & 0xFFFF); }

void AddText(KDXMenu* menu, const KDXString& text) {
  menu->AddItem(short(menu->GetNumberOfItems() + 1), text, false);
}
void AddSeparator(KDXMenu* menu) { menu->AddItem(short(menu->GetNumberOfItems() + 1), KDXString("-"), true); }
// Items are numbered from 1, so the count is also the number of the item just appended. Read it
// right after AddText, before another item goes in.
short Last(KDXMenu* menu) { return menu->GetNumberOfItems(); }

using kdxmixer::Live;

// Menus with help texts pop up their tags at once.
constexpr long kNoHelpDelay = 0;

}  // namespace

// The model pointer is taken once, here. A mapper built while gVXOSystemModel is null keeps a null
// fModel, and PopulatePluginMenu then adds no entries.
VXOStripSelectorMapper::VXOStripSelectorMapper(KDXMixerStripPane* strip, const char* initialText)
    : fModel(gVXOSystemModel), fStrip(strip), fCurrentText(initialText) {}

// The qualified call runs the base cleanup alone. The derived versions, which also restore the
// help delay, are not reached from here.
VXOStripSelectorMapper::~VXOStripSelectorMapper() { VXOStripSelectorMapper::CleanUpSubMenus(); }

// Deletes the third level before the second, so no submenu goes while menus hanging from it
// remain. Each menu is taken out of the popup list before its delete, which undoes
// InsertMenuAsPopup. The lists end up empty, so a repeated call does nothing.
void VXOStripSelectorMapper::CleanUpSubMenus() {
  for (std::vector<KDXMenu*>* list : {&fSubSubMenus, &fSubMenus}) {
    for (KDXMenu* m : *list) {
      m->RemoveMenuAsPopup();
      delete m;
    }
    list->clear();
  }
}

// Searches the second level first, then the third, and returns the first match. Ids therefore have
// to be unique across both levels, or a pick would be looked up in the wrong menu. Null means that
// no current submenu has the id.
KDXMenu* VXOStripSelectorMapper::QuerySubMenu(SInt16 id) const {
  for (const std::vector<KDXMenu*>* list : {&fSubMenus, &fSubSubMenus})
    for (KDXMenu* m : *list)
      if (m->QueryMenuRef() != nullptr && GetMenuID(m->QueryMenuRef()) == id) return m;
  return nullptr;
}

// Creates a submenu, hangs it on the given parent item and records it in fSubMenus, which owns it
// from then on. The callers pass the item number as the id too, so a choice's menu id also tells
// which top item it came from.
KDXMenu* VXOStripSelectorMapper::NewSubMenu(KDXMenu* parent, long item, SInt16 id) {
  auto* menu = new KDXMenu(id, 0);
  KDXFont font(gStandardGUIFontName, 10);
  menu->SetMenuFont(font);
  menu->InsertMenuAsPopup();
  parent->SetSubMenu(short(item), *menu);
  fSubMenus.push_back(menu);
  return menu;
}

// Every BuildMenu starts with this, because the submenus of the last build would otherwise stay
// attached and keep their ids. Setting the id to 0 is what lets the handlers tell a pick in the
// top menu from one in a submenu.
void VXOStripSelectorMapper::ResetMenu(KDXMenu* menu) {
  CleanUpSubMenus();
  menu->TrimMenuTo(0);
  menu->SetMenuID(0);
}

// ---- input source

VXOInputSelectorMapper::VXOInputSelectorMapper(KDXMixerStripPane* strip) : VXOStripSelectorMapper(strip, "-") {}

namespace {

// The source list of a strip: its bus's cache, else the mixer's.
std::vector<const VXOChannelRef*> SourcesFor(KDXMixerStripPane* pane) {
  // The pointers in this list are borrowed from a cache and are valid until that cache is next
  // updated. Both branches refresh their cache first, so the list reflects the model at the time
  // the menu opens.
  std::vector<const VXOChannelRef*> list;
  if (VXOMixerBus* bus = pane->QueryTargetBus()) {
    bus->UpdateSourceCache();
    for (long i = 0; i < bus->QueryNumberOfAvailableSources(); ++i) list.push_back(bus->QueryNthAvailableSource(i));
  } else {
    VXOAbstractChannelStrip* strip = Live(pane->QueryTargetStrip());
    // The shared cache is rebuilt for this strip's width, so its content depends on which strip
    // asked last. Without a live strip the width falls back to 1, which leaves out the wide refs.
    VXOUpdateSourceCache(strip != nullptr ? strip->QueryStripWidth() : 1, nullptr);
    for (SInt32 i = 0; i < VXOQueryNumberOfAvailableSources(); ++i) list.push_back(VXOQueryNthAvailableSource(i));
  }
  return list;
}

// Decides whether two neighbours share a submenu. Box channels must agree in box and width, so the
// mono and stereo refs of one box form two groups; for other types the type alone counts, which
// puts the busses in a single group.
bool SameGroup(const VXOChannelRef& a, const VXOChannelRef& b) {
  if (a.mType != b.mType) return false;
  if (a.mType == VXOChannelRef::kBoxChannels) return a.mBoxUID == b.mBoxUID && a.QueryRefWidth() == b.QueryRefWidth();
  return true;
}

// Indexed by width - 1, so width 1 gives "[Mono] " and width 6 gives "[5.1] ". The caller clamps
// the width to 1 to 8 to stay inside the table.
const char* const kWidthPrefixes[8] = {"[Mono] ", "[Stereo] ", "[LCR] ", "[Quad] ",
                                       "[5.0] ",  "[5.1] ",    "[7.0] ", "[7.1] "};

}  // namespace

// Makes one top item with a submenu for each run of sources that SameGroup joins. With two boxes
// of 4 paths each and a stereo strip this gives mono and stereo items for both boxes, plus
// "Busses" if there are any: five top items.
long VXOInputSelectorMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  ResetMenu(menu);
  // Set after ResetMenu, since the cleanup in there can put the delay back.
  SetHelpDelay(kNoHelpDelay);
  fSources = SourcesFor(fStrip);
  VXOChannelRef current;
  fStrip->QueryStripSource(current);
  size_t i = 0;
  while (i < fSources.size()) {
    size_t end = i + 1;
    while (end < fSources.size() && SameGroup(*fSources[i], *fSources[end])) ++end;
    const VXOChannelRef& first = *fSources[i];
    const bool boxes = first.mType == VXOChannelRef::kBoxChannels;
    // Used both as index into the prefixes and as the step of the loop below, so it must be at
    // least 1 or that loop would not advance.
    const long w = boxes ? std::clamp<long>(first.QueryRefWidth(), 1, 8) : 1;
    KDXString title(boxes ? kWidthPrefixes[w - 1] : "Busses");
    if (boxes) {
      KDXString container("");
      first.QueryContainerName(container);
      title += container;
    }
    AddText(menu, title);
    const short top = Last(menu);
    // The group that holds the strip's present source is shown bold. For a box both the box and
    // the width must match; for a bus it is enough that the current source is a bus.
    const bool bold = boxes ? current.mType == VXOChannelRef::kBoxChannels && current.mBoxUID == first.mBoxUID &&
                                  current.QueryRefWidth() == first.QueryRefWidth()
                            : current.mType == VXOChannelRef::kMixBus;
    if (bold) menu->SetItemStyle(top, bold ? ::bold : 0);
    KDXMenu* sub = NewSubMenu(menu, top, top);
    const size_t count = end - i;
    // Lists the sources in w passes so that refs which do not overlap stand together. With w = 2
    // and starts 0, 1, 2 the first pass takes 0 and 2, and after a separator the second takes 1.
    for (long k = 0; k < w; ++k) {
      if (k > 0) AddSeparator(sub);
      for (size_t e = size_t(k); e < count; e += size_t(w)) {
        const VXOChannelRef& source = *fSources[i + e];
        KDXString name(""), hardware("");
        source.QueryUserName(name, -1);
        source.QueryHardwareName(hardware);
        AddText(sub, name);
        const short item = Last(sub);
        if (boxes) sub->SetItemHelpText(item, hardware);
        // The index into the whole of fSources, not into the group. Separators and the reordering
        // above mean the item number cannot be used to find the source.
        sub->SetItemRefCon(item, UInt32(i + e));
        if (bold && source == current) {
          sub->SetItemStyle(item, ::bold);
          sub->SetItemMark(item, kCheckMark);
        }
      }
    }
    i = end;
  }
  return menu->GetNumberOfItems();
}

bool VXOInputSelectorMapper::QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) {
  text = fCurrentText;
  return true;
}

void VXOInputSelectorMapper::HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) {
  const SInt16 id = MenuOf(choice);
  // Items of the top menu merely open submenus, so a choice with id 0 changes nothing.
  if (id <= 0) return;
  KDXMenu* sub = QuerySubMenu(id);
  if (sub == nullptr) return;
  const short item = ItemOf(choice);
  const UInt32 index = sub->GetItemRefCon(item);
  if (index >= fSources.size() || fSources[index] == nullptr) return;
  // The submenu id is the 1-based number of its top item, while the readout's state counts from 0,
  // hence the - 1. The qualified name calls that class's own SetState, whatever the readout
  // overrides.
  if (readout != nullptr) readout->KDXTrackedMultistateButtonWidget::SetState(id - 1, 0);
  sub->GetItem(item, fCurrentText);
  // A copy, so the value passed on stays good even if the cache that owns the original is rebuilt
  // meanwhile.
  const VXOChannelRef source = *fSources[index];
  fStrip->SetStripSource(source);
}

// Pairs with the SetHelpDelay in BuildMenu: the changed delay lasts as long as this mapper's menus
// do.
void VXOInputSelectorMapper::CleanUpSubMenus() {
  VXOStripSelectorMapper::CleanUpSubMenus();
  RestoreHelpDelay();
}

// ---- output

VXOOutputSelectorMapper::VXOOutputSelectorMapper(KDXMixerStripPane* strip) : VXOStripSelectorMapper(strip, "-") {}

namespace {

// The master strip's output text: the path, "MC" when it feeds only the
// monitor controller, "-" otherwise.
void MasterOutputText(VXOMixerBus* bus, KDXString& text) {
  if (bus->QueryAssignedOutputPath() != -1)
    bus->QueryNthOutputPathName(bus->QueryAssignedOutputPath(), text);
  else
    text = KDXString(bus->QueryIsAssignedToMonitorController() ? "MC" : "-");
}

}  // namespace

// Builds one of two layouts whose positions HandleItemSelection relies on. On a master strip item
// 1 toggles the monitor controller, 3 is "n/c" and the output paths start at 5. On other strips
// item 1 is "n/c" and the busses start at 3. Inserting or moving a fixed item means changing the
// handler too.
long VXOOutputSelectorMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  ResetMenu(menu);
  SetHelpDelay(kNoHelpDelay);
  if (fStrip->QueryStripType() == kMixerMasterStrip) {
    VXOMixerBus* bus = fStrip->QueryTargetBus();
    if (bus == nullptr) return 0;
    const bool monitored = bus->QueryIsAssignedToMonitorController();
    AddText(menu, KDXString(monitored ? "Remove from Monitor Controller" : "Add to Monitor Controller"));
    if (monitored) menu->SetItemMark(1, kDiamondMark);
    AddSeparator(menu);
    AddText(menu, KDXString("n/c"));
    if (bus->QueryAssignedOutputPath() == -1) {
      menu->SetItemMark(3, kCheckMark);
      menu->SetLastSelectedItem(3);
    }
    const long paths = bus->QueryNumOutputPaths();
    // Kept at 1 or more because it is the step of the inner loop; a step of 0 would never end.
    const long width = std::max(1L, bus->QueryWidth());
    for (long c = 0; paths > 0 && c < width; ++c) {
      AddSeparator(menu);
      // Groups the paths by their place within the bus width. With width 2 and 4 paths, items 5
      // and 6 are paths 0 and 2, item 7 is a separator, and items 8 and 9 are paths 1 and 3. The
      // path number therefore goes into the reference number.
      for (long p = c; p < paths; p += width) {
        KDXString name(""), hardware("");
        bus->QueryNthOutputPathName(p, name);
        bus->QueryNthOutputPathHWName(p, hardware);
        const bool multed = bus->QueryIsMultedToOutputPath(p);
        AddText(menu, multed ? kMultTo + name : name);
        const short item = Last(menu);
        menu->SetItemRefCon(item, UInt32(p));
        if (multed) menu->SetItemMark(item, kDiamondMark);
        // Comes after the mult mark so that the check mark replaces the diamond on a path that is
        // both assigned and multed.
        if (bus->QueryIsAssignedToOutputPath(p)) {
          menu->SetItemMark(item, kCheckMark);
          menu->SetLastSelectedItem(item);
        } else if (!multed && bus->QueryOutputPathAssignedToSomethingElse(p)) {
          // A path fed by something else cannot be picked, and its help text names the source. The
          // continue keeps the plain hardware text below from overwriting that.
          menu->DisableItem(item);
          KDXString by("");
          bus->QueryNthOutputPathSourceName(p, by);
          menu->SetItemHelpText(item, hardware + " - Sourced by: " + by);
          continue;
        }
        menu->SetItemHelpText(item, hardware);
      }
    }
    return menu->GetNumberOfItems();
  }
  AddText(menu, KDXString("n/c"));
  VXOAbstractMixer* mixer = kdxmixer::Mixer();
  if (mixer != nullptr && mixer->QueryNumberOfBusses() > 0) {
    AddSeparator(menu);
    VXOMixerBus* target = fStrip->QueryTargetBus();
    VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
    // Adds each bus without skipping, so bus b is always item b + 3. The handler computes the bus
    // from the item number, so a bus that cannot take this strip is disabled here and not left
    // out.
    for (long b = 0; b < mixer->QueryNumberOfBusses(); ++b) {
      VXOMixerBus* bus = mixer->QueryNthBus(b);
      KDXString name("");
      bus->QueryBusName(name);
      AddText(menu, name);
      const short item = Last(menu);
      if (bus == target) {
        menu->SetItemMark(item, kCheckMark);
        menu->SetLastSelectedItem(item);
      }
      if (strip != nullptr && !bus->QueryStripCanBeAssigned(strip)) menu->DisableItem(item);
    }
  }
  return menu->GetNumberOfItems();
}

bool VXOOutputSelectorMapper::QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) {
  text = fCurrentText;
  return true;
}

// Reacts to the top menu alone, as this mapper makes no submenus. The meaning of the item numbers
// depends on the strip type, matching the two layouts of BuildMenu.
void VXOOutputSelectorMapper::HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) {
  if (MenuOf(choice) != 0) return;
  const short item = ItemOf(choice);
  if (fStrip->QueryStripType() == kMixerMasterStrip) {
    VXOMixerBus* bus = fStrip->QueryTargetBus();
    if (bus == nullptr) return;
    if (item == 1) {
      bus->SetAssignedToMonitorController(!bus->QueryIsAssignedToMonitorController());
      MasterOutputText(bus, fCurrentText);
    } else if (item == 3) {
      bus->AssignBusToNthOutputPath(-1);
      MasterOutputText(bus, fCurrentText);
    } else if (item > 3 && readout != nullptr && readout->QueryPopupMenu() != nullptr) {
      KDXMenu* menu = readout->QueryPopupMenu()->QueryMenu();
      const long path = long(menu->GetItemRefCon(item));
      // With Shift held the pick adds or removes a mult and leaves the shown text alone. Without
      // it the path becomes the assigned output and its item text is shown.
      if (KDXIsShiftKeyDown()) {
        bus->SetMultToNthOutputPath(path, !bus->QueryIsMultedToOutputPath(path));
      } else {
        bus->AssignBusToNthOutputPath(path);
        menu->GetItem(item, fCurrentText);
      }
    }
    fStrip->RefreshRecordEnable();
    return;
  }
  if (item == 2) return;
  // Item 1 clears the assignment with -1; item 5, for example, selects bus 2. Item 2 is the
  // separator and has already been turned away.
  fStrip->SelectBusNumber(item == 1 ? -1 : item - 3);
  fCurrentText = KDXString("-");
  // The name is read back from the strip after the change, so the text shows the bus the strip
  // really has. The "-" set before it stays if there is none.
  if (VXOMixerBus* bus = fStrip->QueryTargetBus()) bus->QueryBusName(fCurrentText);
}

void VXOOutputSelectorMapper::CleanUpSubMenus() {
  VXOStripSelectorMapper::CleanUpSubMenus();
  RestoreHelpDelay();
}

// On a master strip with a bus the given name is replaced by text worked out from the bus;
// elsewhere it is shown as passed.
void VXOOutputSelectorMapper::SetCurrentSelectionName(const KDXString& name) {
  fCurrentText = name;
  if (fStrip->QueryStripType() == kMixerMasterStrip)
    if (VXOMixerBus* bus = fStrip->QueryTargetBus()) MasterOutputText(bus, fCurrentText);
}

// ---- direct outs

VXOReturnAssignSelectorMapper::VXOReturnAssignSelectorMapper(KDXMixerStripPane* strip, bool preInsert)
    : VXOStripSelectorMapper(strip, "-"), fPreInsert(preInsert) {}

// Fixed positions again: 1 is "n/c", 3 is "Auto" and the paths start at 5, after a separator at 4.
// Without a live strip the menu ends after "Auto". The value of Output() goes into each assignment
// query, so the marks concern this mapper's output and not the strip as a whole.
long VXOReturnAssignSelectorMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  ResetMenu(menu);
  SetHelpDelay(kNoHelpDelay);
  AddText(menu, KDXString("n/c"));
  AddSeparator(menu);
  AddText(menu, KDXString("Auto"));
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  if (strip == nullptr) return menu->GetNumberOfItems();
  const long k = Output();
  const long paths = strip->QueryNumOutputPaths();
  const long width = std::max(1L, strip->QueryStripWidth());
  for (long c = 0; paths > 0 && c < width; ++c) {
    AddSeparator(menu);
    // The same grouping by width as in the master output menu, which again makes the stored path
    // number necessary.
    for (long p = c; p < paths; p += width) {
      KDXString name(""), hardware("");
      strip->QueryNthOutputPathName(p, name);
      strip->QueryNthOutputPathHWName(p, hardware);
      AddText(menu, name);
      const short item = Last(menu);
      menu->SetItemRefCon(item, UInt32(p));
      if (strip->QueryIsMultedToOutputPath(p, k)) menu->SetItemMark(item, kDiamondMark);
      if (strip->QueryIsAssignedToOutputPath(p, k)) {
        menu->SetItemMark(item, kCheckMark);
        menu->SetLastSelectedItem(item);
      } else if (strip->QueryOutputPathAssignedToSomethingElse(p, k)) {
        menu->DisableItem(item);
        KDXString by("");
        strip->QueryNthOutputPathSourceName(p, by);
        menu->SetItemHelpText(item, hardware + " - Sourced by: " + by);
        continue;
      }
      menu->SetItemHelpText(item, hardware);
    }
  }
  return menu->GetNumberOfItems();
}

bool VXOReturnAssignSelectorMapper::QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) {
  text = fCurrentText;
  return true;
}

void VXOReturnAssignSelectorMapper::HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) {
  if (MenuOf(choice) != 0) return;
  const short item = ItemOf(choice);
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  if (strip == nullptr) return;
  const int k = int(Output());
  if (item == 1) {
    strip->AssignBusToNthOutputPath(-1, k);
    fStrip->DeassignDirectOut(k);
  } else if (item == 3) {
    fStrip->AutoAssignDirectOut(k);
  } else if (item >= 5 && readout != nullptr && readout->QueryPopupMenu() != nullptr) {
    strip->AssignBusToNthOutputPath(long(readout->QueryPopupMenu()->QueryMenu()->GetItemRefCon(item)), k);
    fStrip->RefreshRecordEnable();
  }
  // The text is taken from the strip and not from the chosen item, so after "Auto" the user sees
  // the path that was assigned instead of the word itself.
  RefreshCurrentSelectionName();
}

void VXOReturnAssignSelectorMapper::CleanUpSubMenus() {
  VXOStripSelectorMapper::CleanUpSubMenus();
  RestoreHelpDelay();
}

// Leaves the old text in place when the strip is no longer live.
void VXOReturnAssignSelectorMapper::RefreshCurrentSelectionName() {
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  if (strip == nullptr) return;
  strip->QueryNthOutputPathName(strip->QueryAssignedOutputPath(Output()), fCurrentText);
}

// ---- character

namespace {
// The position in this table is the character number given to SetCharacter, so reordering entries
// changes what a pick means. The "-" takes up number 5, which makes "Boutique Tube" number 6 and
// menu item 7.
const char* const kCharacterNames[VXOCharacterSelectorMapper::kNumItems] = {
    "None",
    "Transformer",
    "Valve",
    "FET",
    "SoftSat",
    "-",
    "Boutique Tube",
    "1-American Transformer",
    "2-American Transformer",
    "1-California Tube Mic",
    "2-California Tube Line",
    "1-Modern Tube DI",
    "2-Modern Tube EQ",
    "3-Modern Tube Soft Sat",
    "4-Modern Tube Mic LG",
    "5-Modern Tube Mic MG",
    "6-Modern Tube Mic HG",
    "7-Modern Tube Sym",
    "8-Modern Tube Mic Soft Sat",
    "Classic British Mic Pre",
    "American Solid State",
    "01-California Vocal Box",
    "02-California Vocal Box Drive",
    "British Mic Pre Clone",
};
}  // namespace

VXOCharacterSelectorMapper::VXOCharacterSelectorMapper(KDXMixerStripPane* strip) : VXOStripSelectorMapper(strip, "") {}

// Returns null outside the table. The separator's place returns "-", so callers that need a real
// character must test for that as well.
const char* VXOCharacterSelectorMapper::QueryCharacterName(long type) {
  return type >= 0 && type < kNumItems ? kCharacterNames[type] : nullptr;
}

long VXOCharacterSelectorMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  ResetMenu(menu);
  for (long i = 0; i < kNumItems; ++i) {
    if (std::strcmp(kCharacterNames[i], "-") == 0)
      AddSeparator(menu);
    else
      AddText(menu, KDXString(kCharacterNames[i]));
  }
  return menu->GetNumberOfItems();
}

bool VXOCharacterSelectorMapper::QueryCurrentStateDescription(KDXPopupReadout* readout, KDXString& text) {
  // Supplies an empty text in state 0 or without a readout. In other states it returns false and
  // leaves text untouched.
  if (readout != nullptr && readout->QueryState() != 0) return false;
  text = KDXString("");
  return true;
}

void VXOCharacterSelectorMapper::HandleItemSelection(KDXPopupReadout*, KDXMenuChoice choice) {
  if (MenuOf(choice) != 0) return;
  // Items count from 1 and the table from 0. An item number of 0 becomes -1, which the name lookup
  // below rejects together with the separator.
  const long type = long(ItemOf(choice)) - 1;
  if (QueryCharacterName(type) == nullptr || std::strcmp(kCharacterNames[type], "-") == 0) return;
  fStrip->SetCharacter(type);
  fCurrentText = KDXString(type == 0 ? "" : kCharacterNames[type]);
}

// Toggles the bypass on an Option-click; a plain click does nothing here. The pane is frozen
// during the change and redrawn once at the end, and the toggle works without a pane too.
void VXOCharacterSelectorMapper::ControlClicked() {
  if (!KDXIsOptionKeyDown()) return;
  KDXMixerStripFixedInsertPane* pane = fStrip->QueryFixedInsertPane();
  if (pane != nullptr) pane->Freeze();
  fStrip->SetCharacterBypass(!fStrip->QueryCharacterBypass());
  if (pane != nullptr) {
    pane->Unfreeze();
    pane->RedrawMe();
  }
}

short VXOCharacterSelectorMapper::QueryCurrentStyle() { return fStrip->QueryCharacterBypass() ? ::italic : 0; }

// ---- input path type

VXOInputModeSelectorMapper::VXOInputModeSelectorMapper(KDXMixerStripPane* strip) : VXOStripSelectorMapper(strip, "") {}

// Offers the path types of the box channel that feeds the strip. A bus source, a missing box or a
// negative channel gives an empty menu and returns 0.
long VXOInputModeSelectorMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  ResetMenu(menu);
  KDXVXOBackingData* box = fStrip->QueryBox();
  const SInt32 c = SInt32(fStrip->QuerySourceChannel());
  VXOChannelRef source;
  fStrip->QueryStripSource(source);
  if (box == nullptr || c < 0 || source.mType != VXOChannelRef::kBoxChannels) return 0;
  for (SInt32 k = 0; k < box->QueryNthNumInputPathIndicies(c); ++k) {
    // Two steps: position k gives a type number for this channel, and that gives the name. Entries
    // without a name still get a "?" item, because the handler turns item n into mode n - 1 and a
    // gap would shift the rest.
    const char* name = box->QueryNthInputPathTypeName(box->QueryNthInputPathTypeForIndex(c, k));
    AddText(menu, KDXString(name != nullptr ? name : "?"));
  }
  return menu->GetNumberOfItems();
}

void VXOInputModeSelectorMapper::HandleItemSelection(KDXPopupReadout*, KDXMenuChoice choice) {
  if (MenuOf(choice) != 0 || ItemOf(choice) < 1) return;
  // The change has to lie between touch and release of the same parameter. An early return placed
  // between them would leave it touched.
  fStrip->TouchParameter(VXOAbstractChannelStrip::kInputPath);
  fStrip->SetInputMode(long(ItemOf(choice)) - 1);
  fStrip->ReleaseParameter(VXOAbstractChannelStrip::kInputPath);
}

// ---- insert slot

VXOPluginSelectorMapper::VXOPluginSelectorMapper(KDXMixerStripPane* strip, long slot)
    : VXOStripSelectorMapper(strip, ""), fSlot(slot) {}

long VXOPluginSelectorMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  ResetMenu(menu);
  // The order of these texts must agree with the item constants such as kPlugin and kIO, which the
  // styling below and the handler use as positions.
  for (const char* text : {"None", "-", "Plugin", "Send", "Plugin Macros", "Graph", "I/O"}) {
    if (std::strcmp(text, "-") == 0)
      AddSeparator(menu);
    else
      AddText(menu, KDXString(text));
  }
  if (fStrip->QueryBox() == nullptr) menu->DisableItem(kIO);
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  VXOPlugInRef* ref = strip != nullptr ? strip->QueryPluginRefForNthInsert(fSlot) : nullptr;
  if (ref != nullptr) {
    switch (ref->QueryRefType()) {
      case 0: menu->SetItemStyle(kPlugin, ::bold); break;
      // Ref type 1 covers plain graphs and macros alike. The macro flag, set by InsertMacro,
      // decides which of the two items turns bold.
      case 1: {
        auto* macro = dynamic_cast<VXOGraphMacroRef*>(ref);
        menu->SetItemStyle(macro != nullptr && macro->QueryIsPluginMacro() ? kMacros : kGraph, ::bold);
        break;
      }
      case 2: menu->SetItemStyle(kSend, ::bold); break;
      default: break;
    }
  }
  // The item number serves as submenu id. The plug-in submenus are filled before the macro ones,
  // since PopulateMacroMenu notes how many third-level menus exist when it starts.
  PopulatePluginMenu(NewSubMenu(menu, kPlugin, kPlugin));
  PopulateSendMenu(NewSubMenu(menu, kSend, kSend));
  PopulateMacroMenu(NewSubMenu(menu, kMacros, kMacros));
  return menu->GetNumberOfItems();
}

// Makes a submenu for each category that has at least one usable type. A type can belong to
// several categories and is then listed, and marked if held, in each of them.
void VXOPluginSelectorMapper::PopulatePluginMenu(KDXMenu* menu) {
  VXOPlugInEnvironment* env = fModel != nullptr ? fModel->QueryPlugInEnvironment() : nullptr;
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  if (env == nullptr || strip == nullptr) return;
  const int32_t w = int32_t(strip->QueryStripWidth());
  VXOPlugInRef* ref = strip->QueryPluginRefForNthInsert(fSlot);
  const bool holdsPlugin = ref != nullptr && ref->QueryRefType() == 0;
  for (SInt16 c = 1; c <= 21; ++c) {
    const char* categoryName = QueryPlugInCategoryName(c);
    KDXMenu* sub = new KDXMenu(SInt16(kCategoryMenuBase + c), 0);
    KDXFont font(gStandardGUIFontName, 10);
    sub->SetMenuFont(font);
    bool holdsHere = false;
    for (int32_t t = 0; t < env->QueryNumberOfPlugInTypes(); ++t) {
      VXOPlugInType* type = env->QueryNthPlugInType(t);
      if (type == nullptr) continue;
      const SInt32 mask = SInt32(type->QueryCategories());
      // Category c is bit c - 1 of the mask: a mask of 5 has bits 0 and 2 set and puts the type in
      // categories 1 and 3. A negative mask counts as no category.
      if (mask < 0 || ((UInt32(mask) >> (c - 1)) & 1) == 0) continue;
      if (!fStrip->QuerySupportsPlugInType(type)) continue;
      // One supported configuration out of four is enough. For a stereo strip these are (2, 2),
      // (3, 2), (1, 1) and (2, 1), so a type with a (1, 1) configuration passes at any strip
      // width.
      if (!type->QuerySupportsIOConfiguration(w, w) && !type->QuerySupportsIOConfiguration(w + 1, w) &&
          !type->QuerySupportsIOConfiguration(1, 1) && !type->QuerySupportsIOConfiguration(2, 1))
        continue;
      // Zero-filled and one byte longer than the length passed on, so the text stays terminated
      // even if all 255 characters are used.
      char name[256] = {};
      type->QueryPlugInCompleteName(name, 255);
      AddText(sub, KDXString(name));
      const short item = Last(sub);
      // The type's index in the environment's list, which the handler passes straight to
      // SetNthInsertToPluginTypeIndex. The filters above make it differ from the item number.
      sub->SetItemRefCon(item, UInt32(t));
      if (holdsPlugin && ref->QueryManufacturerSig() == type->QueryManufacturerSignature() &&
          ref->QueryPluginSig() == type->QueryPlugInTypeSignature()) {
        sub->SetItemStyle(item, ::bold);
        sub->SetItemMark(item, kCheckMark);
        sub->SetLastSelectedItem(item);
        holdsHere = true;
      }
    }
    if (sub->GetNumberOfItems() == 0) {
      // A category without entries is left out.
      delete sub;
      continue;
    }
    AddText(menu, KDXString(categoryName != nullptr ? categoryName : "?"));
    const short item = Last(menu);
    if (holdsHere) menu->SetItemStyle(item, ::bold);
    // Only menus that are kept get inserted and recorded, so the empty ones above could be deleted
    // directly. From here CleanUpSubMenus is responsible for this one.
    sub->InsertMenuAsPopup();
    menu->SetSubMenu(item, *sub);
    fSubSubMenus.push_back(sub);
  }
}

void VXOPluginSelectorMapper::PopulateSendMenu(KDXMenu* menu) {
  VXOAbstractMixer* mixer = kdxmixer::Mixer();
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  if (mixer == nullptr || strip == nullptr) return;
  VXOMixerBus* own = fStrip->QueryStripType() == kMixerMasterStrip ? fStrip->QueryBus() : nullptr;
  VXOPlugInRef* ref = strip->QueryPluginRefForNthInsert(fSlot);
  // The slot's own send strip says where it goes: two busses may share a name.
  auto* send = dynamic_cast<VXOSendRef*>(ref);
  VXOMixerBus* sentTo = send != nullptr ? send->QueryTargetBus() : nullptr;
  for (long b = 0; b < mixer->QueryNumberOfBusses(); ++b) {
    VXOMixerBus* bus = mixer->QueryNthBus(b);
    // A master strip does not offer a send to its own bus. With busses 0 to 2 and own bus 1, items
    // 1 and 2 are busses 0 and 2, which is why the bus number is stored with each item.
    if (bus == own) continue;
    KDXString name("");
    bus->QueryBusName(name);
    AddText(menu, name);
    const short item = Last(menu);
    menu->SetItemRefCon(item, UInt32(b));
    if (bus == sentTo) {
      menu->SetItemStyle(item, ::bold);
      menu->SetItemMark(item, kCheckMark);
      menu->SetLastSelectedItem(item);
    }
    if (!bus->QueryStripCanBeAssigned(strip)) menu->DisableItem(item);
  }
}

void VXOPluginSelectorMapper::PopulateMacroMenu(KDXMenu* menu) {
  // Marks where the macro categories begin in fSubSubMenus. If five plug-in categories were added
  // before, this is 5.
  fFirstMacroCategory = long(fSubSubMenus.size());
  KDXPluginMacroList* list = QueryGlobalPluginMacroList();
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  if (list == nullptr || strip == nullptr) return;
  const long w = strip->QueryStripWidth();
  unsigned char held[16] = {};
  bool holdsMacro = false;
  if (auto* macro = dynamic_cast<VXOGraphMacroRef*>(strip->QueryPluginRefForNthInsert(fSlot))) {
    macro->GetMacroUUID(held);
    holdsMacro = true;
  }
  for (long c = 0; c < list->QueryNumCategories(); ++c) {
    // The id carries the real category number even when earlier categories were dropped as empty,
    // so the handler gets it back by subtracting kMacroMenuBase.
    auto* sub = new KDXMenu(SInt16(kMacroMenuBase + c), 0);
    KDXFont font(gStandardGUIFontName, 10);
    sub->SetMenuFont(font);
    bool holdsHere = false;
    for (long i = 0; i < list->QueryNumItemsInCategory(c); ++i) {
      KDXPluginMacroItem* item = list->QueryNthItemInCategory(c, i);
      // Macros must match the strip's width exactly on both sides, unlike plug-ins, which have
      // several accepted shapes.
      if (item == nullptr || item->QueryNumInputs() != w || item->QueryNumOutputs() != w) continue;
      KDXString name(""), description("");
      item->QueryName(name);
      item->QueryDescription(description);
      AddText(sub, name);
      const short at = Last(sub);
      if (description.GetLength() != 0) sub->SetItemHelpText(at, description);
      // The index within the unfiltered category, as QueryNthItemInCategory expects it.
      sub->SetItemRefCon(at, UInt32(i));
      unsigned char uuid[16];
      item->QueryUUID(uuid);
      // The held macro is recognised by its 16-byte UUID and not by name, so macros that share a
      // name are told apart. Without a graph in the slot, held is never compared.
      if (holdsMacro && std::memcmp(uuid, held, 16) == 0) {
        sub->SetItemStyle(at, ::bold);
        sub->SetItemMark(at, kCheckMark);
        holdsHere = true;
      }
    }
    if (sub->GetNumberOfItems() == 0) {
      delete sub;
      continue;
    }
    KDXString category("");
    list->QueryNthCategoryName(c, category);
    AddText(menu, category);
    const short at = Last(menu);
    if (holdsHere) menu->SetItemStyle(at, ::bold);
    sub->InsertMenuAsPopup();
    menu->SetSubMenu(at, *sub);
    fSubSubMenus.push_back(sub);
  }
}

// Puts an empty graph in the slot, loads the macro's stored graph into it and then either labels
// it as a macro or empties the slot again and reports the error. Nothing changes if the item or
// the strip is gone.
void VXOPluginSelectorMapper::InsertMacro(KDXPopupReadout* readout, long category, long index, const KDXString& text) {
  KDXPluginMacroList* list = QueryGlobalPluginMacroList();
  KDXPluginMacroItem* item = list != nullptr ? list->QueryNthItemInCategory(category, index) : nullptr;
  VXOAbstractChannelStrip* strip = Live(fStrip->QueryTargetStrip());
  if (item == nullptr || strip == nullptr) return;
  if (readout) readout->KDXTrackedMultistateButtonWidget::SetState(kMacros - 1, 0);
  fCurrentText = text;
  // This strip only: a graph in the slot, then the macro's stored graph.
  strip->SetNthInsertToPluginTypeIndex(fSlot, -2);
  auto* macro = dynamic_cast<VXOGraphMacroRef*>(strip->QueryPluginRefForNthInsert(fSlot));
  long error = macro == nullptr ? -1 : 0;
  if (macro != nullptr) {
    // The stream stays the property of the macro item and must not be deleted here.
    QVStream* stream = item->QueryDataStream();  // the item's
    try {
      macro->ReadFrom(*stream);
      if (!macro->ReinstantiationFromStreamSucceeded()) error = macro->ReinstantiationFromStreamError();
    } catch (...) {
      // A stored graph that cannot be read is a failed insertion like any other.
      error = -1;
    }
  }
  // An error equal to kNoDeviceError is tolerated: the macro stays in the slot and is labelled
  // below. Any other error takes the macro out again with index -1 and blanks the text set
  // earlier.
  if (error != 0 && error != kNoDeviceError) {
    fStrip->SetNthInsertToPluginTypeIndex(fSlot, -1);
    fCurrentText = KDXString("");
    VXODisplayVXOError(kMacroInsertionError, int32_t(error));
  } else if (macro != nullptr) {
    KDXString name("");
    item->QueryName(name);
    // Done after the read, so these values win over whatever the stream brought. The flag makes
    // BuildMenu highlight "Plugin Macros" instead of "Graph", and the UUID lets PopulateMacroMenu
    // mark the item.
    macro->SetDescription(name);
    macro->SetIsPluginMacro(true);
    unsigned char uuid[16];
    item->QueryUUID(uuid);
    macro->SetMacroUUID(uuid);
  }
  // Runs after a failure as well, so the pane also shows the slot that was just emptied.
  if (KDXMixerStripInsertPane* pane = fStrip->QueryInsertPane()) pane->UpdateFromModel();
  fStrip->FocusPluginUI(fSlot);
}

bool VXOPluginSelectorMapper::QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) {
  text = fCurrentText;
  return true;
}

void VXOPluginSelectorMapper::HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) {
  const SInt16 id = MenuOf(choice);
  const short item = ItemOf(choice);
  if (id == 0) {
    switch (item) {
      case kNone:
        // Indices below 0 are special: -1 empties the slot, -2 makes a graph and -4 an I/O insert.
        // Values from 0 up are plug-in types.
        fStrip->SetNthInsertToPluginTypeIndex(fSlot, -1);
        fCurrentText = KDXString("");
        break;
      case kIO:
        fCurrentText = KDXString("I/O");
        fStrip->SetNthInsertToPluginTypeIndex(fSlot, -4);
        fStrip->FocusPluginUI(fSlot);
        break;
      case kGraph:
        fCurrentText = KDXString("Graph");
        fStrip->SetNthInsertToPluginTypeIndex(fSlot, -2);
        fStrip->FocusPluginUI(fSlot);
        break;
      case kPlugin:
      case kSend:
      case kMacros:
        if (readout && readout->QueryPopupMenu()) readout->QueryPopupMenu()->QueryMenu()->GetItem(item, fCurrentText);
        break;
      default:
        break;
    }
    return;
  }
  KDXMenu* sub = QuerySubMenu(id);
  if (sub == nullptr) return;
  const UInt32 reference = sub->GetItemRefCon(item);
  KDXString text("");
  sub->GetItem(item, text);
  KDXMixerStripInsertPane* pane = fStrip->QueryInsertPane();
  // The submenu id tells what kind of pick this is. The macro test has no upper limit, so the
  // category range is checked before it, and kSend must lie outside both ranges to reach its own
  // branch.
  if (id >= kCategoryMenuBase + 1 && id <= kCategoryMenuBase + 32) {
    if (readout) readout->KDXTrackedMultistateButtonWidget::SetState(kPlugin - 1, 0);
    fCurrentText = text;
    // The freeze covers both the slot change and the focus change; the redraw at the end then
    // shows the result in one go.
    if (pane) pane->Freeze();
    fStrip->SetNthInsertToPluginTypeIndex(fSlot, long(reference));
    fStrip->FocusPluginUI(fSlot);
    if (pane) pane->Unfreeze();
  } else if (id >= kMacroMenuBase) {
    InsertMacro(readout, long(id - kMacroMenuBase), long(reference), text);
  } else if (id == kSend) {
    if (readout) readout->KDXTrackedMultistateButtonWidget::SetState(kSend - 1, 0);
    fCurrentText = text;
    if (pane) pane->Freeze();
    fStrip->SetNthInsertToSendToBus(fSlot, long(reference));
    fStrip->FocusPluginUI(fSlot);
    if (pane) pane->Unfreeze();
  }
  if (pane) pane->RedrawMe();
}

// Has no help delay to restore, as this mapper's BuildMenu does not set one.
void VXOPluginSelectorMapper::CleanUpSubMenus() { VXOStripSelectorMapper::CleanUpSubMenus(); }

void VXOPluginSelectorMapper::ControlClicked() {
  KDXMixerStripInsertPane* pane = fStrip->QueryInsertPane();
  if (pane) pane->Freeze();
  fStrip->FocusPluginUI(fSlot);
  if (pane) {
    pane->Unfreeze();
    pane->RedrawMe();
  }
}

// The styles are bits and can combine: a bypassed insert with its own UI is both italic and bold.
short VXOPluginSelectorMapper::QueryCurrentStyle() {
  short style = 0;
  if (fStrip->QueryNthInsertIsBypassed(fSlot)) style |= ::italic;
  if (fStrip->QueryNthInsertHasDedicatedUI(fSlot)) style |= ::bold;
  return style;
}

// The shared UI is tested first and wins if both apply. If neither does, the colour keeps the
// value the caller passed in.
void VXOPluginSelectorMapper::QueryCurrentButtonColor(RGBColor& colour) {
  if (fStrip->QueryNthInsertIsSharedUI(fSlot))
    colour = gBlueSel;
  else if (fStrip->QueryNthInsertHasDedicatedUI(fSlot))
    colour = gYellowSel;
}

// An empty slot counts as enabled; the text is dimmed only for an insert that is itself disabled.
bool VXOPluginSelectorMapper::QueryCurrentTextEnable() {
  VXOPlugInRef* ref = fStrip->QueryPluginRefForNthInsert(fSlot);
  return ref == nullptr || !ref->QueryIsDisabled();
}
