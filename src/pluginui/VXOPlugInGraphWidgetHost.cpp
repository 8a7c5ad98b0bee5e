/*
 * Builds and runs the console page around one plug-in graph editor: a menu that inserts plug-ins,
 * a menu that picks the DSP whose graph is shown, a preset popup, a load meter and an inspector
 * switch. A DSP choice goes through GraphOfDSPItem to ShowGraph, which gives the editor and the
 * preset handler the same graph. Where no DSP graph can be found, the page uses the graph of a
 * virtual host that it owns. Presets travel as blocks with a big-endian header and come from one
 * counted library shared between windows. Teardown order matters, because popup, editor and
 * handler hold plain pointers to things deleted here.
 */
#include "pluginui/VXOPlugInGraphWidgetHost.h"

#include <cstring>

#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXHierarchicalParamServer.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsolePageSeams.h"
#include "console/VXOHeaderBarWidgets.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXDebug.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/core/ByteOrder.h"
#include "pluginui/VXOPlugInGraphWidget.h"
#include "pluginui/VXOPlugInWindow.h"
#include "widgets/KDXLogoButton.h"
#include "widgets/KDXMagnifyWidgets.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXMultiWidgetHostWindow.h"
#include "widgets/KDXScrollBarWidget.h"

namespace {

// Handed as the params of the 'stgs' entry in the descriptor table below. The tag spells the same
// four letters that Block writes into a preset's header.
struct GraphParams {
  const char* title;
  UInt32 magic;
} sGraphParams = {"Plug-In Graphs", 'grph'};

// The one read error that SetBlock lets pass: the graph stays as it was read and no message
// appears.
constexpr int32_t kBoxNotAvailable = -2003;
// The constructor reads the page's bounds under this pair of keys and ResizeWidgets writes them.
// Changing either key loses the size a user has stored.
constexpr UInt32 kGraphPageKey = 'hrct', kGraphPageSubKey = 'mpig';

// Works byte by byte, so neither the alignment of the block nor the machine's byte order matters.
// The bytes 00 00 01 2C give 300. The casts come before the shifts so that a top byte of 0x80 or
// more does not shift into the sign of an int.
UInt32 BE32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt16 BE16(const UInt8* p) { return UInt16(p[0] << 8 | p[1]); }

// Menu items count from 1, so the number of items plus one is the place after the last. Callers
// rely on this when they set the RefCon of item GetNumberOfItems() straight afterwards.
void AddText(KDXMenu* menu, const KDXString& text) { menu->AddItem(short(menu->GetNumberOfItems() + 1), text, false); }

}  // namespace

// The constructor finds its widgets by these tags, so a tag changed here must change there too.
// The table is passed without a count; the zero entry ends it.
KDXWidgetDescriptor gVXOPlugInGraphDescriptor[] = {
    {'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr},
    {'btnb', KDXRadioButtonBarCreator, "Views", &gConsolidatedButtonBarNames},
    {'btab', KDXTabbedBevelCreator, "", gConsolidatedBoxTabNames},
    {'plgp', VXOHeaderBarPopupMenuCreator, "", nullptr},
    {'dsp ', VXOHeaderBarPopupMenuCreator, "", nullptr},
    {'spcr', VXOHeaderBarSpacerCreator, "", nullptr},
    {'grph', VXOPlugInGraphWidgetCreator, "", nullptr},
    {'stgs', VXOHeaderBarHierarchicalParamPopupCreator, "Graph Params", &sGraphParams},
    {'pEna', VXOHeaderBarButtonCreator, "Enable PI Window", nullptr},
    {'inpH', VXOHeaderBarLabelCreator, "Inputs", nullptr},
    {'oupH', VXOHeaderBarLabelCreator, "Outputs", nullptr},
    {'pinL', VXOHeaderBarLabelCreator, "Insert:", nullptr},
    {'libL', VXOHeaderBarLabelCreator, "Patches:", nullptr},
    {'dspL', VXOHeaderBarMeterCreator, "DSP", nullptr},
    {'bvl2', KDXBevelCreator, "", nullptr},
    {'fram', KDXBevelCreator, "", nullptr},
    {'vscl', KDXScrollbarCreator, "Vertical Scrollbar", nullptr},
    {'hscl', KDXScrollbarCreator, "Horizontal Scrollbar", nullptr},
    {'zinh', KDXMagnifyPlusWidgetCreator, "H Zoom In", nullptr},
    {'zoth', KDXMagnifyMinusWidgetCreator, "H Zoom Out", nullptr},
    {'zinv', KDXMagnifyPlusWidgetCreator, "V Zoom In", nullptr},
    {'zotv', KDXMagnifyMinusWidgetCreator, "V Zoom Out", nullptr},
    {0, nullptr, nullptr, nullptr}};

// ---- graph presets

KDXParamBlock VXOPlugInGraphParameterHandler::Block(bool empty) {
  // Zero bytes hold the header's place first, because the size is known only once the graph has
  // been written. Without a graph the block is a header alone.
  QVMemoryStream s(16);
  const UInt8 header[kHeaderSize] = {};
  s.WriteData(header, long(kHeaderSize));
  if (fGraph != nullptr) {
    if (empty)
      fGraph->WriteEmptyTo(s);
    else
      fGraph->WriteTo(s);
  }
  auto* bytes = static_cast<UInt8*>(s.GetBuffer(false));
  KDXParamBlock block(bytes, bytes + s.GetStreamLength());
  // The size counts the header too, as SetBlock expects. A block of 300 bytes starts 00 00 01 2C,
  // followed by a version of 0. The flag at offset 12 keeps its zero from the placeholder, which
  // makes SetBlock read the header as big-endian.
  const UInt32 size = UInt32(block.size());
  const UInt8 filled[8] = {UInt8(size >> 24), UInt8(size >> 16), UInt8(size >> 8), UInt8(size), 0, 0, 0, 0};
  std::memcpy(block.data(), filled, 8);
  const UInt8 magic[4] = {'g', 'r', 'p', 'h'};
  std::memcpy(block.data() + 8, magic, 4);
  return block;
}

KDXParamBlock VXOPlugInGraphParameterHandler::GetBlock() { return Block(false); }

KDXParamBlock VXOPlugInGraphParameterHandler::GetFactoryBlock() {
  // Built at the first request and then kept. Block always returns at least a header, so an empty
  // fFactory can only mean that nothing has been built yet.
  if (fFactory.empty()) fFactory = Block(true);
  return fFactory;
}

// Replaces the whole graph with the preset. A block that is too short, has the wrong tag or
// version, or claims more bytes than it has is dropped silently before the graph is touched.
void VXOPlugInGraphParameterHandler::SetBlock(const UInt8* block, size_t length) {
  if (fGraph == nullptr || block == nullptr || length < kHeaderSize) return;
  // A set flag says the header was written in this machine's order.
  const bool native = BE32(block + 12) != 0;
  UInt32 size, magic;
  UInt16 version;
  if (native) {
    std::memcpy(&size, block, 4);
    std::memcpy(&version, block + 4, 2);
    std::memcpy(&magic, block + 8, 4);
  } else {
    size = BE32(block);
    version = BE16(block + 4);
    magic = BE32(block + 8);
  }
  // The lower limit on size keeps the subtraction below from wrapping round to a huge length. A
  // size smaller than length is accepted, and the bytes after it are ignored.
  if (magic != kMagic || version != 0 || size < kHeaderSize || size > length) return;
  QVMemoryStream s(const_cast<UInt8*>(block) + kHeaderSize, long(size - kHeaderSize));
  // The editor holds plain pointers to nodes, such as the inspected and the hovered one, so it is
  // told while the old nodes still exist.
  if (fEditor != nullptr) fEditor->FlushGraphState();
  fGraph->ClearGraph();
  fGraph->AccumulateChanges();
  fGraph->ReadFrom(s);
  // A failed read may leave part of a graph behind, so it is cleared again. The old graph is
  // already gone by then and does not come back. This path also reaches FlushChanges, which keeps
  // the pair with AccumulateChanges balanced.
  if (!fGraph->ReinstantiationFromStreamSucceeded() && fGraph->ReinstantiationFromStreamError() != kBoxNotAvailable) {
    VXODisplayVXOError(
        "Could not load the graph preset. An error occured while trying to load the graph preset and it has not "
        "been reloaded into the graph.",
        fGraph->ReinstantiationFromStreamError());
    fGraph->ClearGraph();
  }
  fGraph->FlushChanges();
  if (fEditor != nullptr) fEditor->Refresh();
}

// ---- the plug-in menu

VXOGraphPluginSelectorMapper::~VXOGraphPluginSelectorMapper() { VXOGraphPluginSelectorMapper::CleanUpSubMenus(); }

// Builds one submenu per plug-in category and returns the number of categories left in the menu.
// The submenus of the previous build are deleted first, so no pointer to one may be kept across a
// call.
long VXOGraphPluginSelectorMapper::BuildMenu(KDXMenu* menu) {
  KDXFont font(gStandardGUIFontName, 10);
  menu->SetMenuFont(font);
  CleanUpSubMenus();
  menu->TrimMenuTo(0);
  menu->SetMenuID(0);
  VXOPlugInEnvironment* env = fModel != nullptr ? fModel->QueryPlugInEnvironment() : nullptr;
  VXOPlugInGraphWidget* editor = QueryTargetEditor();
  VXOPlugInGraphBase* graph = editor != nullptr ? editor->QueryGraph() : nullptr;
  // Without a system model the types come from the environment of the page's virtual host. That
  // host may not exist yet, since the mapper is created before it.
  if (env == nullptr && fPage != nullptr && fPage->QueryVirtualHost() != nullptr)
    env = fPage->QueryVirtualHost()->QueryPluginEnvironment();
  for (short n = kFirstCategory; n <= kLastCategory; ++n) {
    const char* name = QueryPlugInCategoryName(n);
    AddText(menu, KDXString(name != nullptr ? name : "?"));
    // Left enabled: a disabled item's submenu does not open.
    const short item = menu->GetNumberOfItems();
    // The menu ID carries the category, and HandleItemSelection finds the submenu by it. The item
    // number would not do, because deleting empty categories moves the later ones up.
    auto* sub = new KDXMenu(short(kSubMenuBase + n), 0);
    sub->SetMenuFont(font);
    sub->InsertMenuAsPopup();
    menu->SetSubMenu(item, *sub);
    fSubMenus.push_back(sub);
    // Category n is bit n - 1 of the type's categories, so category 3 tests the value 4. A type
    // with several bits set is listed in several submenus.
    const UInt32 bit = 1u << (n - 1);
    // With no environment or no graph the loop does not run. Every submenu then stays empty, every
    // category is deleted and the menu ends up with no items.
    for (int32_t k = 0; env != nullptr && graph != nullptr && k < env->QueryNumberOfPlugInTypes(); ++k) {
      VXOPlugInType* type = env->QueryNthPlugInType(k);
      if (type == nullptr || !graph->QuerySupportsPlugInType(type) || (type->QueryCategories() & bit) == 0) continue;
      char text[256] = {};
      type->QueryPlugInCompleteName(text, 255);
      AddText(sub, KDXString(text));
      // The RefCon holds the type's index in the environment, not its place in the submenu, since
      // filtered types leave gaps. HandleItemSelection passes it to AddNewPluginFromTypeNumber.
      sub->SetItemRefCon(sub->GetNumberOfItems(), UInt32(k));
    }
    // Only the item goes. The empty submenu stays in fSubMenus, so CleanUpSubMenus still deletes
    // it.
    if (sub->GetNumberOfItems() == 0) menu->DeleteItem(item);
  }
  fMenus.push_back(menu);
  return menu->GetNumberOfItems();
}

bool VXOGraphPluginSelectorMapper::QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) {
  // Returns the name saved at the last selection rather than asking a menu, because the submenu it
  // was picked from may have been deleted since.
  text = fDescription;
  return true;
}

void VXOGraphPluginSelectorMapper::HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) {
  // The menu ID is in the low half of the choice and the item in the high half: 0x00030065 is item
  // 3 of menu 101.
  const short id = short(choice & 0xFFFF);
  const short item = short(choice >> 16);
  if (id <= kSubMenuBase || id > kSubMenuBase + kLastCategory) return;
  KDXMenu* sub = nullptr;
  for (KDXMenu* m : fSubMenus)
    if (m->QueryMenuRef() != nullptr && GetMenuID(m->QueryMenuRef()) == id) sub = m;
  if (sub == nullptr) return;
  // Read before the state changes: that builds the menu again and frees
  // these submenus.
  sub->GetItem(item, fDescription);
  const long type = long(sub->GetItemRefCon(item));
  fSelectedSubMenu = id;
  if (readout != nullptr) readout->SetState(-1, 0);
  VXOPlugInGraphWidget* editor = QueryTargetEditor();
  if (editor == nullptr) return;
  // The new node lands at the mouse, read in the window's port as a click
  // would be (the menu leaves another port current).
  GrafPtr saved = nullptr;
  GetPort(&saved);
  if (WindowRef window = QueryTargetWindow()) SetPort(GetWindowPort(window));
  editor->AddNewPluginFromTypeNumber(type);
  if (saved != nullptr) SetPort(saved);
}

VXOPlugInGraphWidget* VXOGraphPluginSelectorMapper::QueryTargetEditor() const {
  return fPage != nullptr ? fPage->QueryEditor() : nullptr;
}

WindowRef VXOGraphPluginSelectorMapper::QueryTargetWindow() const {
  KDXMultiWidgetHostWindow* window = fPage != nullptr ? fPage->QueryHostingWindow() : nullptr;
  return window != nullptr ? window->GetWindowRef() : nullptr;
}

// Takes each submenu out of the menu list before deleting it. The menus in fMenus are not owned
// here and are only forgotten. Emptying both lists makes a second call harmless, as when the
// destructor follows a build.
void VXOGraphPluginSelectorMapper::CleanUpSubMenus() {
  for (KDXMenu* m : fSubMenus) {
    m->RemoveMenuAsPopup();
    delete m;
  }
  fSubMenus.clear();
  fMenus.clear();
}

void VXOGraphPluginSelectorMapper::ControlClicked() {
  DisableScreenUpdates();
  EnableScreenUpdates();
}

// ---- what the graph's editors share

void VXOSizeGraphEditorColumns(VXOPlugInGraphWidget* editor, KDXWidget* inputs, KDXWidget* outputs) {
  KDXRect r;
  // A missing label leaves its column at the width it had, which is 50 pixels in a new editor.
  if (inputs != nullptr) {
    inputs->QueryWidgetBounds(r);
    editor->SetInputAreadWidth(r.right - r.left);
  }
  if (outputs != nullptr) {
    outputs->QueryWidgetBounds(r);
    editor->SetOutputAreadWidth(r.right - r.left);
  }
}

namespace {
// The graph presets' one library, shared by every graph window (the DSP
// graph pages and the macro windows): a preset saved, renamed or deleted
// in one is at once what the others list and load, where each reading the
// folder for itself would keep what it found when it opened. Counted by
// the windows holding it; read again once none does.
KDXHierarchicalParamServer* sGraphPresets = nullptr;
int sGraphPresetUsers = 0;
}  // namespace

// Gives the popup its handler and the shared library, which the first caller creates. If the
// preset folder cannot be had, the popup keeps the handler without a library, no user is counted
// and the result is null. The caller keeps the result and passes it to VXOReleaseGraphPresets
// exactly once.
KDXHierarchicalParamServer* VXOAttachGraphPresets(KDXHierarchicalParamPopup* popup,
                                                  VXOPlugInGraphParameterHandler* handler) {
  popup->SetHandler(handler);
  if (sGraphPresets == nullptr) {
    FSSpec folder{};
    if (!VXOPlugInPresetFolder("Graphs", folder)) return nullptr;
    sGraphPresets = new KDXHierarchicalParamServer(folder, VXOPlugInGraphParameterHandler::kMagic);
  }
  ++sGraphPresetUsers;
  popup->SetParamServer(sGraphPresets);
  return sGraphPresets;
}

// Takes back one use and deletes the library with the last: with two windows open, the first to
// close leaves a count of 1 and the second deletes it. Null is accepted, so a failed attach needs
// no special case. The caller's popup must have let go of the server before this.
void VXOReleaseGraphPresets(KDXHierarchicalParamServer* server) {
  if (server == nullptr || server != sGraphPresets) return;
  if (--sGraphPresetUsers > 0) return;
  delete sGraphPresets;
  sGraphPresets = nullptr;
  sGraphPresetUsers = 0;
}

// ---- the page

VXOPlugInGraphWidgetHost::VXOPlugInGraphWidgetHost(KDXMultiWidgetHostWindow* window, long ditlId)
    : KDXDITLWidgetHost(ditlId, gVXOPlugInGraphDescriptor) {
  if (gCommandKeyServer != nullptr) {
    // This command needs no page and passes 0. The next one passes the page itself as its
    // reference, which ToggleEnablePIWindowDo casts back.
    gCommandKeyServer->AddCommandKey('P', 0x0100, 'pWhs', 0, ShowHideQueryName, ShowHideDo, nullptr, false);
    gCommandKeyServer->AddCommandKey('I', 0x0300, 'tPIw', long(reinterpret_cast<intptr_t>(this)),
                                     ToggleEnablePIWindowQueryName, ToggleEnablePIWindowDo, nullptr, false);
  }
  if (window != nullptr) SetHostingWindow(window);
  Freeze();
  KDXRect bounds;
  QueryBounds(bounds);
  bounds.right += 4;
  bounds.bottom += 5;
  if (fBacking != nullptr) fBacking->ResizeBounds(bounds, bounds);
  SetBounds(bounds);
  Unfreeze();

  fBackgroundResource = new KDXPictureResource(4600);
  LoadBackgroundResource();

  // Each cast gives null if the widget is missing or of another type. The code below tests these
  // pointers before use, so a layout without some of the widgets still makes a page.
  fRadioButtonBar = dynamic_cast<KDXRadioButtonBar*>(FindWidget('btnb'));
  if (fRadioButtonBar == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "fRadioButtonBar != NULL", "");
  fPlugInMenu = dynamic_cast<VXOHeaderBarPopupMenu*>(FindWidget('plgp'));
  fDSPMenu = dynamic_cast<VXOHeaderBarPopupMenu*>(FindWidget('dsp '));
  fEditor = dynamic_cast<VXOPlugInGraphWidget*>(FindWidget('grph'));
  fMeter = dynamic_cast<VXOHeaderBarMeter*>(FindWidget('dspL'));
  fPresetPopup = dynamic_cast<KDXHierarchicalParamPopup*>(FindWidget('stgs'));
  fAutoInspectButton = dynamic_cast<VXOHeaderBarButton*>(FindWidget('pEna'));
  fVScroll = FindWidget('vscl');
  fHScroll = FindWidget('hscl');

  // The mapper gets the page before the virtual host exists and before the editor has a graph,
  // which is why BuildMenu tests for both.
  if (fPlugInMenu != nullptr) fPlugInMenu->SetMapper(new VXOGraphPluginSelectorMapper(gVXOSystemModel, this));
  if (fDSPMenu != nullptr) {
    if (fDSPMenu->QueryPopupMenu() != nullptr) fDSPMenu->QueryPopupMenu()->SetBuildHelper(sDSPMenuBuildHelper, this);
    fDSPMenu->SetHelper(reinterpret_cast<KDXPopupReadout::Helper>(sDSPMenuItemHelper));
    fDSPMenu->SetRefCon(this);
    fDSPMenu->SetJustification(-2);
    fDSPMenu->SetState(0, 0);
  }

  if (fEditor != nullptr) {
    VXOSizeGraphEditorColumns(fEditor, FindWidget('inpH'), FindWidget('oupH'));
    VXOPlugInEnvironment* env = gVXOSystemModel != nullptr ? gVXOSystemModel->QueryPlugInEnvironment() : nullptr;
    // Owned by the page and deleted at the end of the destructor. Its graph is the first one shown
    // and the fallback of GraphOfDSPItem.
    fVirtualHost = new VXOPlugInVirtualProcessingHost(env);
    fEditor->SetGraph(fVirtualHost->QueryGraph());
    fGraphHandler = new VXOPlugInGraphParameterHandler(fVirtualHost->QueryGraph(), fEditor);
    // If the popup is missing, fPresetServer stays unset and the handler remains the page's to
    // delete.
    if (fPresetPopup != nullptr) fPresetServer = VXOAttachGraphPresets(fPresetPopup, fGraphHandler);
  }

  // Edges: the right-hand group follows the right edge; the editor and
  // the tab strip stretch.
  const KDXRect right(kKDXUnbound, kKDXBindFar, kKDXBindFar, kKDXUnbound);
  for (UInt32 tag : {UInt32('logo'), UInt32('oupH'), UInt32('dsp '), UInt32('dspL'), UInt32('pEna')})
    if (KDXWidget* w = FindWidget(tag)) w->SetBindings(right);
  if (KDXWidget* w = FindWidget('btab')) w->SetBindings(KDXRect(kKDXUnbound, kKDXUnbound, kKDXBindFar, kKDXBindFar));
  if (fEditor != nullptr) fEditor->SetBindings(KDXRect(kKDXUnbound, kKDXUnbound, kKDXBindFar, kKDXBindFar));
  if (fRadioButtonBar != nullptr) fRadioButtonBar->SetBindings(KDXRect(kKDXUnbound, kKDXUnbound, kKDXBindFar, kKDXUnbound));
  bool firstSpacer = true;
  // A tag such as 'spcr' can occur more than once, so the made widgets are walked with their
  // parallel tags instead of asking FindWidget. The first spacer stretches and takes up the extra
  // width; later ones move with the right-hand group.
  for (long n = 0; n < QueryNumberOfMadeWidgets(); ++n) {
    if (fTags[n] != 'spcr') continue;
    KDXWidget* w = fMadeWidgets[n];
    if (w == nullptr) continue;
    w->SetBindings(firstSpacer ? KDXRect(kKDXUnbound, kKDXUnbound, kKDXBindFar, kKDXUnbound) : right);
    firstSpacer = false;
  }

  KDXRect stored;
  QueryBounds(stored);
  // The current bounds serve as the default, so the page keeps its size when nothing is stored.
  // The bindings must be set by now, because the resize below moves the widgets by them.
  QueryPreferenceDefault(kGraphPageKey, stored, stored, kGraphPageSubKey);
  if (fBacking != nullptr) fBacking->ResizeBounds(stored, stored);
  // Calls the base version by name. The page's own ResizeWidgets would store the bounds just read
  // and draw the window in the middle of construction.
  KDXWidgetHost::ResizeWidgets(stored);
}

VXOPlugInGraphWidgetHost::~VXOPlugInGraphWidgetHost() {
  // The popup owns the handler once given it.
  if (fPresetPopup != nullptr) {
    // The popup must drop the server before VXOReleaseGraphPresets below, which may delete it.
    fPresetPopup->SetParamServer(nullptr);
    fPresetPopup->SetHandler(nullptr);
  } else {
    delete fGraphHandler;
  }
  fGraphHandler = nullptr;
  VXOReleaseGraphPresets(fPresetServer);
  fPresetServer = nullptr;
  // The editor is deleted with the widgets, after the host: it must not
  // keep the virtual graph.
  if (fEditor != nullptr) fEditor->SetGraph(nullptr);
  delete fVirtualHost;
}

// Editor and preset handler must change together, or a preset would be loaded into a graph other
// than the one on screen.
void VXOPlugInGraphWidgetHost::ShowGraph(VXOPlugInGraphBase* graph) {
  if (fEditor == nullptr) return;
  fEditor->SetGraph(graph);
  if (fGraphHandler != nullptr) fGraphHandler->SetGraph(graph);
}

// Turns a zero-based item of the DSP menu into a graph. Item 0 is menu item 1, whose RefCon is a
// host number across all units. An item past the end, a reference that is no host number or a host
// that is gone leads to the virtual host's graph.
VXOPlugInGraphBase* VXOPlugInGraphWidgetHost::GraphOfDSPItem(long item) {
  KDXMenu* menu = fDSPMenu && fDSPMenu->QueryPopupMenu() ? fDSPMenu->QueryPopupMenu()->QueryMenu() : nullptr;
  if (menu == nullptr) return fVirtualHost ? fVirtualHost->QueryGraph() : nullptr;
  // Boxes come and go while the menu is closed: its items as they are now.
  sDSPMenuBuildHelper(menu, this);
  const long reference = item + 1 <= menu->GetNumberOfItems() ? long(menu->GetItemRefCon(short(item + 1))) : -1;
  if (gVXOSystemModel != nullptr && reference >= 0 && reference < gVXOSystemModel->QueryNumberOfProcessingHosts()) {
    if (VXOPlugInProcessingHost* host = gVXOSystemModel->QueryNthProcessingHost(reference)) return host->QueryGraph();
  }
  return fVirtualHost ? fVirtualHost->QueryGraph() : nullptr;
}

void VXOPlugInGraphWidgetHost::ActivateHost() {
  // The first activation takes item 0 whatever the menu's state: the first listed DSP, or the
  // virtual one if none is listed. Later activations look up the chosen item again, since the
  // hosts may have changed while the page was hidden.
  const long item = fFirstActivation || fDSPMenu == nullptr ? 0 : fDSPMenu->QueryState();
  if (fFirstActivation && fDSPMenu != nullptr) fDSPMenu->SetState(0, 0);
  fFirstActivation = false;
  if (fBacking != nullptr) fBacking->Accumulate();
  ShowGraph(GraphOfDSPItem(item));
  if (fEditor != nullptr) fEditor->Refresh();
  if (fDSPMenu != nullptr) fDSPMenu->Refresh();
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

void VXOPlugInGraphWidgetHost::IdleWidgets() {
  // Updates the meter on one idle call in four. The load comes from VXOPlugInGraph alone; with
  // another kind of graph the meter keeps its last value.
  if (++fIdleCounter % 4 != 0 || fEditor == nullptr || fMeter == nullptr) return;
  auto* graph = dynamic_cast<VXOPlugInGraph*>(fEditor->QueryGraph());
  if (graph == nullptr) return;
  if (fBacking != nullptr) fBacking->Accumulate();
  fMeter->SetValue(graph->QueryLoad());
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

short VXOPlugInGraphWidgetHost::HitTestWidgets(TWind* window, const KDXPoint& p) {
  // The base class goes first so that the clicked widget has handled the click, and the tab or
  // button state read below is the new one.
  const short hit = KDXDITLWidgetHost::HitTestWidgets(window, p);
  KDXWidget* widget = hit >= 0 ? GetNthWidget(hit) : nullptr;
  if (widget != nullptr && widget == fRadioButtonBar && QueryHostingWindow() != nullptr)
    QueryHostingWindow()->ActivateNthHost(fRadioButtonBar->QueryCurrentTab());
  else if (widget != nullptr && widget == fAutoInspectButton && fEditor != nullptr)
    fEditor->SetEnableAutoInspect(fAutoInspectButton->QueryState() != 0);
  return hit;
}

void VXOPlugInGraphWidgetHost::ResizeWidgets(const KDXRect& r) {
  // Stores the bounds at every resize; the constructor of the next page reads them back.
  UpdatePreference(kGraphPageKey, r, kGraphPageSubKey);
  KDXDITLWidgetHost::ResizeWidgets(r);
  if (QueryHostingWindow() != nullptr) {
    QueryHostingWindow()->SetRedraw();
    QueryHostingWindow()->Draw();
  }
}

void VXOPlugInGraphWidgetHost::ShowHideQueryName(long, KDXString& name) { name = KDXString("Hide/Show Master PlugIn Window"); }

void VXOPlugInGraphWidgetHost::ShowHideDo(long) { ToggleSharedInspectorUIVisibility(); }

void VXOPlugInGraphWidgetHost::ToggleEnablePIWindowQueryName(long, KDXString& name) {
  name = KDXString("Toggle Graph 'Enable PlugIn Window'");
}

void VXOPlugInGraphWidgetHost::ToggleEnablePIWindowDo(long reference) {
  auto* page = reinterpret_cast<VXOPlugInGraphWidgetHost*>(reference);
  if (page == nullptr || page->fAutoInspectButton == nullptr) return;
  // Setting the state here does not pass through HitTestWidgets, so the editor has to be told
  // separately below.
  page->fAutoInspectButton->SetState(page->fAutoInspectButton->QueryState() != 0 ? 0 : 1, 0);
  page->fAutoInspectButton->Refresh();
  if (page->fEditor != nullptr) page->fEditor->SetEnableAutoInspect(page->fAutoInspectButton->QueryState() != 0);
}

// Lists the available DSPs by box name and description, then the virtual one. It runs when the
// menu is built and again from GraphOfDSPItem, so it always starts from an empty menu.
long VXOPlugInGraphWidgetHost::sDSPMenuBuildHelper(KDXMenu* menu, void*) {
  menu->TrimMenuTo(0);
  long listed = 0;
  if (gVXOSystemModel != nullptr) {
    long number = 0;  // every host counts, listed or not
    for (UInt32 u = 0; u < gVXOSystemModel->GetNumberOfUnits(); ++u) {
      KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(u);
      if (unit == nullptr) continue;
      char box[256] = {};
      unit->QueryBoxName(box);
      // The number advances for skipped hosts too, because GraphOfDSPItem gives it to
      // QueryNthProcessingHost. If the first unit has 3 hosts and one is hidden, the first host of
      // the second unit is still number 3.
      for (SInt32 h = 0; h < unit->QueryNumberOfProcessingHosts(); ++h, ++number) {
        VXOPlugInProcessingHost* host = unit->QueryNthProcessingHost(h);
        if (host == nullptr || host == unit->QueryUbergraphHost() || !host->QueryIsAvailable()) continue;
        const char* description = host->QueryDescription();
        // A null description becomes an empty string, since adding a null pointer to a std::string
        // is undefined.
        AddText(menu, KDXString((std::string(box) + " " + (description ? description : "")).c_str()));
        menu->SetItemRefCon(menu->GetNumberOfItems(), UInt32(number));
        ++listed;
      }
    }
  }
  // The separator appears only below real DSPs. With none listed, the virtual DSP is item 0, which
  // the first activation relies on.
  if (listed > 0) {
    menu->AddItem(short(menu->GetNumberOfItems() + 1), KDXString("-"), true);
    menu->DisableItem(menu->GetNumberOfItems());
  }
  KDXString virtualDSP("Virtual DSP");
  KDXLocalizeString(virtualDSP);
  AddText(menu, virtualDSP);
  menu->SetItemRefCon(menu->GetNumberOfItems(), kVirtualDSPReference);
  return menu->GetNumberOfItems();
}

// The reference is the page set with SetRefCon in the constructor. The item counts from zero, as
// GraphOfDSPItem expects.
void VXOPlugInGraphWidgetHost::sDSPMenuItemHelper(int item, void* reference) {
  auto* page = static_cast<VXOPlugInGraphWidgetHost*>(reference);
  if (page == nullptr || page->fEditor == nullptr) return;
  page->ShowGraph(page->GraphOfDSPItem(item));
}

namespace {
KDXDITLWidgetHost* MakeGraphPage(KDXMultiWidgetHostWindow* window, long ditlId) {
  return new VXOPlugInGraphWidgetHost(window, ditlId);
}
}  // namespace

// Registers the function that makes this page, so it has to run before a page is asked for through
// that maker.
void VXOInstallGraphPage() { VXOSetGraphPageMaker(MakeGraphPage); }
