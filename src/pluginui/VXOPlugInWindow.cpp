/*
 * Hosts one plug-in UI at a time under a header with a preset popup, five compare buttons, a
 * bypass button and, for a plug-in with a sidechain input in the mixer, a source popup.
 * SetVXOPlugInUI swaps the UI and rebuilds what depends on it: sidechain row, preset handler and
 * library, compare snapshots, title. Header clicks reach the UI through HitTestWidgets, and
 * ParameterUpdated brings changes back. Preset libraries are counted and shared between windows.
 * One window is the shared inspector, made on first use and reached by the mixer through Services.
 */
#include "pluginui/VXOPlugInWindow.h"

#include <map>
#include <set>
#include <utility>

#include <cstring>
#include <new>
#include <string>

#include "console/KDXHierarchicalParamServer.h"
#include "console/VXOHeaderBarWidgets.h"
#include "framework/KDXDebug.h"
#include "framework/KDXItemName.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXResource.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"
#include "mixer/VXOSelectorMappers.h"
#include "pluginui/VXOCustomPlugInUIs.h"
#include "pluginui/VXOSlotEditorWindow.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRef.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Files.h"
#include "framework/KDXFileChoosers.h"
#include "platform/carbon/MacWindows.h"
#include "pluginui/VXOWidgetBasedPlugInUI.h"
#include "widgets/KDXAlphaBevel.h"
#include "framework/KDXMenu.h"

namespace {

constexpr short kHeaderItemList = 4700;
constexpr ResID kBackgroundPicture = 4600;
constexpr short kFloatingWindowDefinition = 1985;
constexpr short kDocumentWindowDefinition = 4;
constexpr SInt32 kSidechainInputType = 15;
constexpr UInt32 kBusDeleted = 'bDEL';
constexpr long kUIHostWidth = 500;

KDXWidget* DividerCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  auto* w = new (std::nothrow) KDXAlphaDivider(bounds, name, host);
  KDXAssertText(w != nullptr, "w != NULL", "The header divider could not be made");
  return w;
}

// The window's constructor finds its widgets by the tags pica, stgs, mbyp, espc and btn1 to btn5,
// so a tag changed here must change there too. The zero row ends the table.
KDXWidgetDescriptor sVXOPlugInWindowHeaderDescriptor[] = {
    {'stgs', VXOHeaderBarHierarchicalParamPopupCreator, "Plug-in Params", nullptr},
    {'btn1', VXOHeaderBarButtonCreator, "1", nullptr},
    {'btn2', VXOHeaderBarButtonCreator, "2", nullptr},
    {'btn3', VXOHeaderBarButtonCreator, "3", nullptr},
    {'btn4', VXOHeaderBarButtonCreator, "4", nullptr},
    {'btn5', VXOHeaderBarButtonCreator, "5", nullptr},
    {'spcr', VXOHeaderBarSpacerCreator, "Spacer", nullptr},
    {'espc', VXOHeaderBarSpacerCreator, "Spacer", nullptr},
    {'mbyp', VXOHeaderBarButtonCreator, "Bypass", nullptr},
    {'dvdr', DividerCreator, "", nullptr},
    {'pica', VXOPlugInUIHostCreator, "", nullptr},
    {0, nullptr, nullptr, nullptr}};

VXOPlugInWindow* gSharedPlugInWindow = nullptr;
// The wanted state, kept apart from the window so that it can be set before the inspector exists.
bool gSharedPlugInWindowVisibility = false;

KDXParamBlock BlockOf(VXOPlugInSnapshot* snapshot) {
  if (snapshot == nullptr) return {};
  // The bytes are copied, so the block outlives the snapshot, which stays with the caller.
  return KDXParamBlock(snapshot->Bytes(), snapshot->Bytes() + snapshot->QueryBlockLength());
}

// A copy of a block from a preset file, or null for one that is no snapshot.
VXOPlugInSnapshot* SnapshotOf(const UInt8* block, size_t length) {
  VXOPlugInSnapshot* s = VXOPlugInSnapshot::CreateFromBytes(block, length);
  // A malformed snapshot is destroyed here, so callers test only for null; what they do get they
  // must destroy.
  if (s != nullptr && !s->QueryIsWellFormed()) {
    VXOPlugInSnapshot::Destroy(s);
    s = nullptr;
  }
  return s;
}

// A folder inside a folder, made when missing; false when it cannot be had.
bool FolderIn(SInt16 vRefNum, SInt32 dirID, const std::string& name, FSSpec& folder, SInt32& insideID) {
  Str255 pascal;
  // A Pascal string holds its length in byte 0, so "VXOPlugInPresets" is stored as 16 followed by
  // its 16 characters. The name must therefore not exceed 255 bytes.
  pascal[0] = UInt8(name.size());
  std::memcpy(pascal + 1, name.data(), name.size());
  OSErr err = FSMakeFSSpec(vRefNum, dirID, pascal, &folder);
  // A missing item still leaves a usable spec in folder, which is what the create call needs. A
  // duplicate-name error is accepted below, since it means that the item is already there.
  if (err == fnfErr) err = FSpDirCreate(&folder, smSystemScript, nullptr);
  if (err != noErr && err != dupFNErr) return false;
  FSSpec inside;
  bool isFolder = false;
  // An item of that name may be a plain file, which cannot hold presets and counts as failure.
  if (FSpCannonicalDirectoryFSSpec(&folder, &inside, &isFolder) != noErr || !isFolder) return false;
  // The spec returned describes something inside the folder, so its parent ID is the folder's own
  // ID.
  insideID = inside.parID;
  return true;
}

// Preferences/"VXOPlugInPresets"/<the type's preferences name as one safe
// folder name>: a name with a '/' must not become two folders.
bool PresetFolder(VXOPlugInType* type, FSSpec& folder) {
  char prefs[61] = {0};
  type->QueryPlugInPrefsName(prefs, sizeof prefs);
  // Ends the string within the buffer even if the name filled all 61 bytes.
  prefs[sizeof prefs - 1] = 0;
  return VXOPlugInPresetFolder(KDXSafeItemName(prefs), folder);
}

// One preset library per plug-in type, shared by every window showing one
// of its instances (the inspector and the inserts' own windows): a preset
// saved, renamed or deleted in one is at once what the others list, name
// and compare with. Counted by the windows holding it.
struct SharedPresetLibrary {
  KDXHierarchicalParamServer* server = nullptr;
  int users = 0;
};
// The map is allocated once and not destroyed at exit, so a window torn down late can still
// release its library. The signature is part of the key, which keeps apart types whose safe names
// are equal.
std::map<std::pair<std::string, UInt32>, SharedPresetLibrary>& PresetLibraries() {
  static auto* libraries = new std::map<std::pair<std::string, UInt32>, SharedPresetLibrary>;
  return *libraries;
}

// Each non-null result counts one user and needs one ReleasePresetLibrary.
KDXHierarchicalParamServer* AcquirePresetLibrary(VXOPlugInType* type) {
  char prefs[61] = {0};
  type->QueryPlugInPrefsName(prefs, sizeof prefs);
  prefs[sizeof prefs - 1] = 0;
  const UInt32 magic = type->QueryPlugInTypeSignature();
  SharedPresetLibrary& library = PresetLibraries()[{KDXSafeItemName(prefs), magic}];
  if (library.server == nullptr) {
    FSSpec folder{};
    // The entry stays behind without a server or users, so a later call for the type tries the
    // folder again.
    if (!PresetFolder(type, folder)) return nullptr;
    library.server = new KDXHierarchicalParamServer(folder, magic);
  }
  ++library.users;
  return library.server;
}

void ReleasePresetLibrary(KDXHierarchicalParamServer* server) {
  if (server == nullptr) return;
  auto& libraries = PresetLibraries();
  // The window keeps only the server pointer and not the key, so the entry is found by address.
  for (auto it = libraries.begin(); it != libraries.end(); ++it) {
    if (it->second.server != server) continue;
    if (--it->second.users <= 0) {
      delete server;
      // Erasing ends the iterator's life, which is why the loop is left at once.
      libraries.erase(it);
    }
    return;
  }
}

// The window's watcher on the mixer's notification centre.
class VXOMixerNotification : public KDXNotifier {
 public:
  explicit VXOMixerNotification(VXOPlugInWindow* window) : KDXNotifier(QueryMixerNotificationCenter()), fWindow(window) {}
  // The centre offers the target being invalidated; only the watcher of that window deletes
  // itself, and nothing may use it afterwards.
  void Invalidate(void* target) override {
    if (target == fWindow) delete this;
  }
  void NotifyWithArgs(int32_t id, va_list args) override {
    if (UInt32(id) != kBusDeleted) return;
    va_list copy;
    // Reading from a copy leaves the caller's argument list where it was.
    va_copy(copy, args);
    auto* bus = va_arg(copy, VXOMixerBus*);
    va_end(copy);
    fWindow->NotifyBusDeleted(bus);
  }

 private:
  VXOPlugInWindow* fWindow;
};

}  // namespace

bool VXOPlugInPresetFolder(const std::string& name, FSSpec& folder) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  // The folder is requested with creation on, so a user without a preferences folder gets one.
  if (FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &vRefNum, &dirID) != noErr) return false;
  FSSpec presets;
  SInt32 presetsID = 0;
  if (!FolderIn(vRefNum, dirID, "VXOPlugInPresets", presets, presetsID)) return false;
  SInt32 unused = 0;
  return FolderIn(vRefNum, presetsID, name, folder, unused);
}

// Each window takes the value before the increment as its instance number, so the first one gets
// 0.
SInt32 VXOPlugInWindow::sNumInstances = 0;

namespace {
std::set<const VXOPlugInWindow*>& LiveWindows() {
  static std::set<const VXOPlugInWindow*> live;
  return live;
}
}  // namespace

bool VXOPlugInWindow::IsValidObject(const VXOPlugInWindow* window) {
  // Only the address is looked up, so the question may be asked about a window that is already
  // deleted.
  return window != nullptr && LiveWindows().count(window) != 0;
}

// ---- the preset handler

VXOPlugInParameterHandler::VXOPlugInParameterHandler(VXOPlugInUI* ui) : fTarget(ui) {
  if (fTarget == nullptr) {
    dprintf_level(0, "ASSERT: [VXOPlugInParameterHandler::VXOPlugInParameterHandler] fTarget must be non-NULL!\n");
    return;
  }
  // Taken once and kept for the handler's life, so comparing with the factory state needs no new
  // snapshot each time.
  fFactory = fTarget->QueryFactorySnapshot();
}

VXOPlugInParameterHandler::~VXOPlugInParameterHandler() { VXOPlugInSnapshot::Destroy(fFactory); }

KDXParamBlock VXOPlugInParameterHandler::GetBlock() {
  if (fTarget == nullptr) return {};
  VXOPlugInSnapshot* s = fTarget->QueryParameterSnapshot();
  KDXParamBlock block = BlockOf(s);
  // QueryParameterSnapshot hands over a snapshot to destroy; the block already has its own copy of
  // the bytes.
  VXOPlugInSnapshot::Destroy(s);
  return block;
}

KDXParamBlock VXOPlugInParameterHandler::GetFactoryBlock() { return BlockOf(fFactory); }

void VXOPlugInParameterHandler::SetBlock(const UInt8* block, size_t length) {
  if (fTarget == nullptr) {
    dprintf_level(0, "ASSERT: [VXOPlugInParameterHandler::SetBlock] fTarget must be non-NULL!\n");
    return;
  }
  if (block == nullptr) {
    dprintf_level(0, "ASSERT: [VXOPlugInParameterHandler::SetBlock]  block must be non-NULL!\n");
    return;
  }
  VXOPlugInSnapshot* s = SnapshotOf(block, length);
  // A block that is no proper snapshot leaves the plug-in's parameters as they are.
  if (s == nullptr) return;
  fTarget->SetParametersFromSnapshot(s);
  VXOPlugInSnapshot::Destroy(s);
}

void VXOPlugInParameterHandler::SetCurrentSelection(const KDXHierarchicalParamPopupSelection& selection) {
  // The selection is kept by the UI and not here, because the handler is replaced whenever the
  // window is given a UI. SetVXOPlugInUI reads it back for the popup.
  if (fTarget != nullptr) fTarget->RememberCurrentPresetSelection(selection);
}

KDXHierarchicalParamPopupSelection& VXOPlugInParameterHandler::GetCurrentSelection(
    KDXHierarchicalParamPopupSelection& selection) {
  // Without a target the caller's selection comes back unchanged.
  if (fTarget != nullptr) selection = fTarget->GetCurrentPresetSelection();
  return selection;
}

bool VXOPlugInParameterHandler::CompareBlock(const UInt8* block, size_t length) {
  if (fTarget == nullptr) {
    dprintf_level(0, "ASSERT: [VXOPlugInParameterHandler::CompareBlock] fTarget must be non-NULL!\n");
    return false;
  }
  if (block == nullptr) {
    dprintf_level(0, "ASSERT: [VXOPlugInParameterHandler::CompareBlock] block must be non-NULL!\n");
    return false;
  }
  VXOPlugInSnapshot* s = SnapshotOf(block, length);
  // An unreadable block counts as different from the current state.
  if (s == nullptr) return false;
  const bool same = fTarget->CompareSnapshot(s);
  VXOPlugInSnapshot::Destroy(s);
  return same;
}

bool VXOPlugInParameterHandler::CompareWithFactoryBlock() {
  return fTarget != nullptr && fFactory != nullptr && fTarget->CompareSnapshot(fFactory);
}

// ---- the window

VXOPlugInWindow::VXOPlugInWindow(bool floating)
    : KDXDITLWidgetWindow(kHeaderItemList, sVXOPlugInWindowHeaderDescriptor,
                          floating ? kFloatingWindowDefinition : kDocumentWindowDefinition, floating ? 1 : 0),
      fInstance(sNumInstances++) {
  // Registered before anything else, so IsValidObject already answers true during the rest of the
  // construction.
  LiveWindows().insert(this);
  // With 0, Close only hides the window; a nonzero value makes it delete the window.
  fCloseDeletes = 0;
  fMixerNotification = new VXOMixerNotification(this);
  fSidechainMapper = new VXOPlugInSidechainNameMapper(this);
  fBackgroundResource = new (std::nothrow) KDXPictureResource(kBackgroundPicture);
  KDXAssertText(fBackgroundResource != nullptr, "fBackgroundPict != NULL", "The plug-in window's background");
  LoadBackgroundResource();

  // The stored place of this instance number, the size kept.
  VXOPlaceAtStoredTopLeft(*this, PositionKey());

  // A cast gives null when the tag is missing or the widget is of another type, so later code
  // tests these pointers before using them.
  fHostWidget = dynamic_cast<VXOPlugInUIHostWidget*>(FindWidget('pica'));
  fPresetPopup = dynamic_cast<KDXHierarchicalParamPopup*>(FindWidget('stgs'));
  fBypass = dynamic_cast<KDXTrackedButtonWidget*>(FindWidget('mbyp'));
  fCompareSpacer = FindWidget('espc');
  // The bounds as laid out are kept, because they give both the button's width in ResizeWidgets
  // and the least window width in SetBounds.
  if (fBypass != nullptr) fBypass->QueryWidgetBounds(fBypassBounds);
  for (long i = 0; i < 5; ++i) {
    // The last character is the low byte of the tag, so adding 0 to 4 to btn1 gives btn1 to btn5.
    auto* b = dynamic_cast<KDXTrackedToggleButtonWidget*>(FindWidget(UInt32('btn1') + UInt32(i)));
    if (b == nullptr) continue;
    fCompare[i] = b;
    // HitTestWidgets uses the cluster's active button number as an index into fSnapshots, so the
    // buttons must be attached in slot order.
    b->AttachToCluster(&fCluster);
    b->SetDoTrack(0);
  }
  fCompareSlot = 0;

  if (fHostWidget != nullptr) {
    KDXRect r;
    fHostWidget->QueryWidgetBounds(r);
    // The original corner is remembered because ConfigureUIForSidechain moves the host widget down
    // and back up from it.
    fUITop = r.top;
    fUILeft = r.left;
    fHostWidget->SetUIBounds(VXORect{0, 0, 400, 20});
    // The row is 500 wide: with fUILeft 0 the label runs from 0 to 350 and the popup from 351 to
    // 499. It fills the height from just above fUITop to twice fUITop, where the UI starts when
    // the row is shown.
    const SInt32 right = fUILeft + SInt32(kUIHostWidth);
    fSidechainLabel = static_cast<VXOHeaderBarLabel*>(VXOHeaderBarLabelCreator(
        KDXRect(fUITop - 1, fUILeft, right - 150, 2 * fUITop), KDXString("Sidechain Source:  "), this, nullptr));
    fSidechainLabel->SetJustification(KDXWidgetJustification(-1));
    fSidechainPopup = static_cast<VXOHeaderBarPopupMenu*>(VXOHeaderBarPopupMenuCreator(
        KDXRect(fUITop - 1, right - 149, right - 1, 2 * fUITop), KDXString("Sidechain"), this, nullptr));
    fSidechainPopup->SetMapper(fSidechainMapper);
    fSidechainPopup->SetState(0, 0);
    ConfigureUIForSidechain(false);
  } else {
    // Without a host widget no popup is made to take the mapper, so it is deleted here.
    delete fSidechainMapper;
    fSidechainMapper = nullptr;
  }
  SetWindowName(KDXString("Master PlugIn Window"));
  fNeedsUpdate = true;
}

VXOPlugInWindow::~VXOPlugInWindow() {
  // Removed first, so that IsValidObject answers false while the rest is torn down.
  LiveWindows().erase(this);
  // Registered, the watcher goes through the centre (its Invalidate);
  // without a centre it is deleted here.
  KDXNotificationCenter* mixer = QueryMixerNotificationCenter();
  if (mixer != nullptr && mixer->IsRegistered(fMixerNotification))
    mixer->InvalidateNotifiers(this);
  else
    delete fMixerNotification;
  fMixerNotification = nullptr;
  if (gSharedPlugInWindow == this) gSharedPlugInWindow = nullptr;
  // Sent while the widgets, snapshots and UI pointer are still in place. Watchers get 0 for the
  // window's end and 1 for a newly set UI.
  fCenter.Notify(0);
  // The sidechain row is the window's own, not the item list's.
  for (KDXWidget* w : {static_cast<KDXWidget*>(fSidechainPopup), static_cast<KDXWidget*>(fSidechainLabel)})
    if (w != nullptr) RemoveWidget(w);
  fSidechainPopup = nullptr;
  fSidechainLabel = nullptr;
  for (VXOPlugInSnapshot*& s : fSnapshots) {
    VXOPlugInSnapshot::Destroy(s);
    s = nullptr;
  }
  // The popup deletes the handler it holds; the server is the window's.
  if (fPresetPopup != nullptr) fPresetPopup->SetParamServer(nullptr);
  // Released only after the popup has let go of the server, since the last release deletes it.
  ReleasePresetLibrary(fServer);
  fServer = nullptr;
  fUI = nullptr;
}

void VXOPlugInWindow::Close() {
  if (fCloseDeletes != 0) {
    // Nothing of the window may be touched after this, hence the immediate return.
    delete this;
    return;
  }
  Hide();
}

void VXOPlugInWindow::PositionChanged() {
  KDXRect r;
  QueryWindowPhysicalBounds(r);
  // Stored under the same key that the constructor uses to place the window.
  UpdatePreference('rect', r, PositionKey());
}

void VXOPlugInWindow::QueryNeutralColor(RGBColor& c) { c = RGBColor{0x9000, 0x9000, 0x9000}; }

bool VXOPlugInWindow::WidgetsNeedUpdate() {
  // The flag is read and cleared in one go, so a request causes one update and does not repeat.
  const bool needs = fNeedsUpdate;
  fNeedsUpdate = false;
  return needs || KDXDITLWidgetWindow::WidgetsNeedUpdate();
}

void VXOPlugInWindow::SetBounds(const KDXRect& r) {
  // Resizing can lead back into this method; the inner call is ignored so that the outer one
  // finishes with its own size.
  if (fResizing) return;
  SInt32 width = r.right - r.left;
  const SInt32 height = r.bottom - r.top;
  // The window stays wide enough for the bypass button as laid out: with its right edge at 400, a
  // request for 300 becomes 400.
  if (fBypass != nullptr && width < fBypassBounds.right) width = fBypassBounds.right;
  fResizing = true;
  // Only the size of the request counts; the bounds start at 0, 0.
  KDXWidgetWindow::SetBounds(KDXRect(0, 0, width, height));
  PostZoom();
  fResizing = false;
  fNeedsUpdate = true;
  FocusBacking();
  DrawWidgets();
  UnfocusBacking();
  KDXRect b;
  QueryBounds(b);
  BoundedFlush(b);
}

void VXOPlugInWindow::ResizeWidgets(const KDXRect& r) {
  if (fBypass != nullptr && fCompareSpacer != nullptr) {
    const SInt32 w = fBypassBounds.right - fBypassBounds.left;
    KDXRect b;
    fBypass->QueryWidgetBounds(b);
    // The button keeps its width and moves to the right edge, and the spacer stretches to meet it
    // with one pixel of overlap. At a right edge of 500 and a width of 60, the button spans 440 to
    // 500 and the spacer ends at 441.
    fBypass->SetWidgetBounds(KDXRect(b.top, r.right - w, r.right, b.bottom));
    KDXRect s;
    fCompareSpacer->QueryWidgetBounds(s);
    fCompareSpacer->SetWidgetBounds(KDXRect(s.top, s.left, r.right - w + 1, s.bottom));
  }
  if (fSidechainPopup != nullptr && fSidechainLabel != nullptr) {
    KDXRect p, l;
    fSidechainPopup->QueryWidgetBounds(p);
    // The popup's current width is used, so the row can be laid out repeatedly without the popup
    // shrinking or growing.
    const SInt32 w = p.right - p.left;
    fSidechainPopup->SetWidgetBounds(KDXRect(p.top, r.right - w, r.right, p.bottom));
    fSidechainLabel->QueryWidgetBounds(l);
    fSidechainLabel->SetWidgetBounds(KDXRect(l.top, l.left, r.right - w + 1, l.bottom));
  }
}

void VXOPlugInWindow::ConfigureUIForSidechain(bool capable) {
  if (fHostWidget == nullptr) return;
  // Both conditions are needed: outside the mixer there is no strip to route a source from, so the
  // row stays hidden even for a capable plug-in.
  const bool shown = fMixerHosted && capable;
  // With fUITop at 24 the UI sits at 48 below the row, or at 24 without it.
  fHostWidget->MoveWidgetTo(KDXPoint(fUILeft, shown ? 2 * fUITop : fUITop));
  if (fSidechainPopup != nullptr) fSidechainPopup->ShowHide(shown ? 1 : 0);
  if (fSidechainLabel != nullptr) fSidechainLabel->ShowHide(shown ? 1 : 0);
}

void VXOPlugInWindow::DropPresets() {
  // A server is acquired only together with a handler, so without a handler there is nothing to
  // release either.
  if (fHandler == nullptr) return;
  if (fPresetPopup != nullptr) {
    // The popup deletes the handler it is holding when it is replaced.
    fPresetPopup->SetParamServer(nullptr);
    fPresetPopup->SetHandler(nullptr);
  } else {
    delete fHandler;
  }
  fHandler = nullptr;
  // Comes after the popup has dropped the server, since this may be the last user and delete it.
  ReleasePresetLibrary(fServer);
  fServer = nullptr;
}

void VXOPlugInWindow::ClearCompareSnapshots() {
  for (VXOPlugInSnapshot*& s : fSnapshots) {
    VXOPlugInSnapshot::Destroy(s);
    s = nullptr;
  }
  // The slot number and the selected button are reset together; if they differed, the next click
  // would store the state in the wrong slot.
  fCompareSlot = 0;
  fCluster.SelectNthButton(0);
}

void VXOPlugInWindow::SetVXOPlugInUI(VXOPlugInUI* ui) {
  if (fHostWidget == nullptr) return;
  // The result tells whether Setup changed the drawing state, and Restore is called only in that
  // case.
  const bool ported = Setup();
  fNeedsUpdate = true;
  VXOPlugIn* plugin = ui != nullptr ? ui->QueryPlugIn() : nullptr;
  bool capable = false;
  for (int32_t i = 0; plugin != nullptr && i < plugin->GetNumberOfInputs(); ++i)
    if (plugin->GetNthInputType(i) == kSidechainInputType) capable = true;
  ConfigureUIForSidechain(capable);
  fHostWidget->SetVXOPlugInUI(ui);
  // Must come before the new handler and library are stored, or the old ones would be lost without
  // being released.
  DropPresets();
  const VXOPlugInUI* before = fUI;
  fUI = ui;
  // Compare states belong to one UI's plug-in, so they go when the UI changes but survive when the
  // same UI is set again. The old pointer is only compared, not followed.
  if (ui != before) ClearCompareSnapshots();
  VXOPlugInType* type = plugin != nullptr ? plugin->QueryPlugInType() : nullptr;
  if (ui != nullptr && type != nullptr) {
    if (fPresetPopup != nullptr) {
      fHandler = new VXOPlugInParameterHandler(ui);
      fPresetPopup->SetHandler(fHandler);
      fServer = AcquirePresetLibrary(type);
      // If the preset folder cannot be had, the popup keeps its handler and works without a
      // library.
      if (fServer != nullptr) fPresetPopup->SetParamServer(fServer);
      fPresetPopup->SetCurrentSelection(ui->GetCurrentPresetSelection());
    }
    if (fBypass != nullptr) {
      // A negative control number means that the plug-in has no master bypass, so the button is
      // disabled.
      fBypass->SetEnable(plugin->QueryMasterBypassControlNumber() >= 0 ? 1 : 0);
      fBypass->SetState(ui->QueryMasterBypass() ? 1 : 0, 1);
    }
  }
  if (ui != nullptr && type != nullptr) {
    char name[256] = {0};
    type->QueryPlugInName(name, sizeof name);
    name[sizeof name - 1] = 0;
    SetWindowName(KDXString(name));
  } else {
    SetWindowName(KDXString("Master PlugIn Window"));
  }
  if (ported) Restore();
  fFirstUIPending = false;
  KDXRect b;
  QueryBounds(b);
  BoundedFlush(b);
  // Sent last, so that watchers see the window with the new UI, title and presets in place.
  fCenter.Notify(1);
}

void VXOPlugInWindow::RemoveHostedUI() {
  const bool ported = Setup();
  fNeedsUpdate = true;
  // The popup's handler points at the UI that is leaving, so it goes before the UI pointer is
  // cleared.
  DropPresets();
  fUI = nullptr;
  SetWindowName(KDXString("PlugIn Window"));
  ClearCompareSnapshots();
  if (ported) Restore();
  // Decided last, because the steps above still use the window's members, and after the delete
  // none may be used.
  if (fCloseOnUIRemove) {
    delete this;
    return;
  }
  Hide();
}

void VXOPlugInWindow::ParameterUpdated(long index, double value) {
  // Any parameter change can make the current state differ from the chosen preset, so the popup is
  // told before the index is looked at.
  if (fPresetPopup != nullptr && fPresetPopup->QueryHandler() != nullptr) fPresetPopup->UnderlyingDataTouched();
  if (fBypass == nullptr) return;
  VXOPlugInUI* ui = QueryVXOPlugInUI();
  VXOPlugIn* plugin = ui != nullptr ? ui->QueryPlugIn() : nullptr;
  if (plugin == nullptr) {
    fBypass->SetState(0, 0);
    return;
  }
  // The conversion cuts off the fraction: 1.0 sets the button to 1, while 0.9 sets it to 0.
  if (index == plugin->QueryMasterBypassControlNumber()) fBypass->SetState(int(value), 0);
}

short VXOPlugInWindow::HitTestWidgets(TWind* window, const KDXPoint& p) {
  // The base class handles the click first, so the button and cluster states read below are the
  // new ones.
  const short hit = KDXDITLWidgetWindow::HitTestWidgets(window, p);
  KDXWidget* w = GetNthWidget(hit);
  VXOPlugInUI* ui = QueryVXOPlugInUI();
  if (w == nullptr || ui == nullptr) return hit;
  if (w == fBypass) {
    ui->SetMasterBypass(fBypass->QueryState() != 0);
    return hit;
  }
  for (KDXTrackedButtonWidget* b : fCompare) {
    if (b == nullptr || b != w) continue;
    // Leaving a slot keeps the state it had; an empty slot takes the
    // current state over unchanged.
    VXOPlugInSnapshot::Destroy(fSnapshots[fCompareSlot]);
    // Stored under the old slot number, so this must precede the change of fCompareSlot. Going
    // from slot 0 to slot 2 saves the current state in 0 and then applies snapshot 2 if there is
    // one.
    fSnapshots[fCompareSlot] = ui->QueryParameterSnapshot();
    fCompareSlot = SInt32(fCluster.QueryActiveButton());
    if (fSnapshots[fCompareSlot] != nullptr) ui->SetParametersFromSnapshot(fSnapshots[fCompareSlot]);
    break;
  }
  return hit;
}

void VXOPlugInWindow::SetStripAndSlot(VXOAbstractChannelStrip* strip, long slot) {
  fStrip = strip;
  fSlot = slot;
  // InformSource needs the plug-in of the current UI and answers 0 without one, so the UI should
  // be set before the strip.
  if (strip != nullptr && fSidechainPopup != nullptr && fSidechainMapper != nullptr)
    fSidechainPopup->SetState(int(fSidechainMapper->InformSource(strip->QueryNthInsertSidechainSource(slot))), 0);
}

void VXOPlugInWindow::NotifyBusDeleted(VXOMixerBus* bus) {
  // The window does not own the strip, which may be gone by now, so its pointer is checked before
  // use.
  if (bus == nullptr || !VXOAbstractChannelStrip::QueryIsValid(fStrip)) return;
  VXOChannelRef* source = fStrip->QueryNthInsertSidechainSource(fSlot);
  // The bus pointer is only compared, and insert slots fed by another source are left alone.
  if (source == nullptr || source->QueryBus() != bus) return;
  fStrip->SetNthInsertSidechainToSource(fSlot, nullptr);
  if (fSidechainPopup != nullptr) fSidechainPopup->SetState(0, 1);
}

// ---- the sidechain mapper

namespace {
VXOPlugIn* PlugInOf(VXOPlugInWindow* window) {
  VXOPlugInUI* ui = window->QueryVXOPlugInUI();
  return ui != nullptr ? ui->QueryPlugIn() : nullptr;
}
}  // namespace

// Fills the menu and returns its number of items. Item 1 disconnects, item 2 is a divider, and
// source i becomes item 3 + i, so three sources give items 1 to 5 and a result of 5.
long VXOPlugInSidechainNameMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  menu->TrimMenuTo(0);
  if (fWindow->QueryVXOPlugInUI() == nullptr) {
    menu->AddItem(1, KDXString("n/a"), false);
    return 1;
  }
  VXOPlugIn* plugin = PlugInOf(fWindow);
  if (plugin == nullptr) return 0;
  // The cache is brought up to date for this plug-in's host before it is counted and read.
  VXOUpdateSourceCache(1, plugin->QueryPlugInHost());
  menu->AddItem(1, KDXString("n/c"), false);
  menu->AddItem(2, KDXString("-"), true);
  const SInt32 n = VXOQueryNumberOfAvailableSources();
  for (SInt32 i = 0; i < n; ++i) {
    KDXString name;
    if (VXOChannelRef* source = VXOQueryNthAvailableSource(i)) source->QueryUserName(name, -1);
    menu->AddItem(short(3 + i), name, false);
  }
  return 2 + n;
}

void VXOPlugInSidechainNameMapper::HandleMenuSelection(long n) {
  // The popup's states count from 0, so source i, menu item 3 + i, arrives as 2 + i and
  // subtracting 2 gives its index back: 2 means source 0. The index refers to the source cache as
  // last updated, so the menu and the selection must see the same cache.
  const VXOChannelRef* source = VXOQueryNthAvailableSource(SInt32(n - 2));
  VXOAbstractChannelStrip* strip = fWindow->QueryStrip();
  if (VXOAbstractChannelStrip::QueryIsValid(strip)) strip->SetNthInsertSidechainToSource(fWindow->QuerySlot(), source);
}

long VXOPlugInSidechainNameMapper::InformSource(const VXOChannelRef* source) {
  VXOPlugIn* plugin = PlugInOf(fWindow);
  // State 0 is the "n/c" item, so a missing plug-in or source shows as not connected, as does a
  // source that is no longer in the list.
  if (plugin == nullptr || source == nullptr) return 0;
  VXOUpdateSourceCache(1, plugin->QueryPlugInHost());
  const SInt32 n = VXOQueryNumberOfAvailableSources();
  for (SInt32 i = 0; i < n; ++i)
    if (VXOChannelRef* cached = VXOQueryNthAvailableSource(i); cached != nullptr && *cached == *source) return 2 + i;
  return 0;
}

// ---- the shared inspector

namespace {

VXOPlugInWindow* Inspector() { return gSharedPlugInWindow; }

void SetInspectorUI(VXOPlugInUI* ui) {
  // Made at the first request. A failed allocation leaves the pointer null, and the next request
  // tries again.
  if (gSharedPlugInWindow == nullptr) gSharedPlugInWindow = new (std::nothrow) VXOPlugInWindow(true);
  VXOPlugInWindow* w = gSharedPlugInWindow;
  if (w == nullptr) return;
  // Noted before the swap. A visible window is shown before it takes the UI, while a hidden one
  // appears only afterwards, so it does not come up with its old contents.
  const bool wasVisible = w->IsVisible();
  if (gSharedPlugInWindowVisibility && wasVisible) w->Show();
  w->SetVXOPlugInUI(ui);
  if (gSharedPlugInWindowVisibility && !wasVisible) w->Show();
}

// The strips' road to these windows.
class Services : public VXOMixerPlugInUIServices {
 public:
  VXOPlugInUI* CreateUIForNode(VXOPlugInNode* node) override { return VXOCreateUIForNode(node); }
  VXOMixerPlugInWindow* NewPlugInWindow() override { return new VXOPlugInWindow(true); }
  VXOMixerPlugInWindow* QuerySharedInspectorWindow() override { return Inspector(); }
  void SetSharedInspectorUI(VXOPlugInUI* ui) override { SetInspectorUI(ui); }
  VXOPlugInUI* QueryCurrentSharedInspectorUI() override {
    return Inspector() != nullptr ? Inspector()->QueryVXOPlugInUI() : nullptr;
  }
  // The destructor clears gSharedPlugInWindow, so a later request makes a new inspector; with none
  // made, deleting null does nothing.
  void DisposeSharedInspectorWindow() override { delete Inspector(); }
};

}  // namespace

// Before the inspector is first made the flag alone changes: auto inspect
// switched on, the first node clicked then shows it.
void ShowSharedInspectorUI() {
  gSharedPlugInWindowVisibility = true;
  if (Inspector() != nullptr) Inspector()->Show();
}

void HideSharedInspectorUI() {
  gSharedPlugInWindowVisibility = false;
  if (Inspector() != nullptr) Inspector()->Hide();
}

void ToggleSharedInspectorUIVisibility() {
  // Once the window exists, its real visibility decides and not the flag, since Close hides the
  // window without clearing the flag. Toggling then shows it again.
  if (Inspector() == nullptr)
    gSharedPlugInWindowVisibility = !gSharedPlugInWindowVisibility;
  else if (Inspector()->IsVisible())
    HideSharedInspectorUI();
  else
    ShowSharedInspectorUI();
}

bool QuerySharedInspectorVisibility() { return gSharedPlugInWindowVisibility; }

void VXOInstallPlugInWindows() {
  // Static because only its address is handed over, so the object has to outlive this call.
  static Services services;
  VXOInstallGenericUI();
  VXOInstallBuiltInUIs();
  VXOSetMixerPlugInUIServices(&services);
}
