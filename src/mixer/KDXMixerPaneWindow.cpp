/*
 * Keeps a row of mixer strips in step with the system model and moves that row's state to and from
 * configuration files. Loading, clearing, undo, redo and retargeting the sends all end in
 * SyncWithModel, which rebuilds the row, refits the window and redraws it. The two shared pointers
 * are set by the constructor and cleared by the destructor, so a lookup finds a window only while
 * it exists. The send bus is kept as a raw pointer and checked for life when it is read, since the
 * mixer can drop the bus first.
 */
#include "mixer/KDXMixerPaneWindow.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "framework/KDXDebug.h"
#include "framework/KDXDocument.h"
#include "framework/KDXFrameworkSeams.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "framework/TWindManager.h"
#include "mixer/KDXMixerMenuCommands.h"
#include "mixer/KDXMixerModelAccess.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSystemModelFiles.h"
#include "platform/carbon/Files.h"

KDXMixerPaneWindow* KDXMixerPaneWindow::sSharedMixerPaneWindow = nullptr;
KDXMixerPaneWindow* KDXMixerPaneWindow::sSharedSendMixerPaneWindow = nullptr;

namespace {

constexpr long kKeyCodeEscape = 0x35;
constexpr SInt32 kMinimumRowWidth = 100;  // a narrower row zooms as if this wide
// A mixer configuration is a text archive; a larger file is not one of ours.
constexpr size_t kMaxMixerConfigBytes = 64u << 20;

using kdxmixer::AllGraphsBatch;

SInt32 Width(const KDXRect& r) { return r.right - r.left; }

}  // namespace

KDXMixerPaneWindow* QueryMixerWindow(long which) {
  if (which == 0) return KDXMixerPaneWindow::sSharedMixerPaneWindow;
  if (which == 1) return KDXMixerPaneWindow::sSharedSendMixerPaneWindow;
  return nullptr;
}

// The bus is set before the sync because the sync rebuilds the row for the current target and may
// hide the window. A bus that is no longer live is not asked for its name, so the title is then
// just the prefix.
KDXMixerPaneWindow* KDXTargetSendWindow(VXOMixerBus* bus) {
  KDXMixerPaneWindow* window = QueryMixerWindow(1);
  if (window == nullptr) window = new KDXMixerPaneWindow(bus, true);
  window->SetTargetSendBus(bus);
  KDXString name("");
  if (kdxmixer::BusIsLive(bus)) bus->QueryBusName(name);
  window->SetWindowName(KDXString("Sends: ") + name);
  window->SyncWithModel(0, false);
  return window;
}

// ---- notifier and model client

void KDXMixerPaneWindowUndoNotifier::DidUndo() { fWindow->SyncWithModel(0, false); }
void KDXMixerPaneWindowUndoNotifier::DidRedo() { fWindow->SyncWithModel(0, false); }

void KDXMixerPaneWindow_VXOSystemModelClient::UnitRemoved(UInt32 uniqueID) { fWindow->HWBroughtOnline(uniqueID); }
void KDXMixerPaneWindow_VXOSystemModelClient::UnitAdded(UInt32 uniqueID) { fWindow->HWBroughtOnline(uniqueID); }

// ---- life

KDXMixerPaneWindow::KDXMixerPaneWindow(VXOMixerBus* bus, bool isSend)
    : KDXWidgetPaneWindow(KDXRect(44, 1, 400, 807), KDXString("Mixer"), isSend ? 1991 : 8, isSend ? 1 : 0),
      fSendTargetBus(bus),
      fIsSend(isSend),
      fSystemModel(gVXOSystemModel) {
  (isSend ? sSharedSendMixerPaneWindow : sSharedMixerPaneWindow) = this;
  fModelClient = new KDXMixerPaneWindow_VXOSystemModelClient(this);
  // Without an undo manager the notifier stays null, and the window simply does not follow undo
  // and redo.
  if (KDXUndoManager* undo = QueryMixerUndoManager()) fUndoNotifier = new KDXMixerPaneWindowUndoNotifier(undo, this);
  KDXRect content;
  QueryWindowBounds(content);
  // The 15 pixels left free at the right and bottom are the strip that the scroll bars take up.
  fStripRow = new KDXMixerWidgetPane(KDXRect(content.top, content.left, content.right - 15, content.bottom - 15),
                                     KDXString("MixerPane"), fRootPane);
  fStripRow->SetManagesScrollbars(true, true);
  fRootPane->SetOwningWindow(this);
  if (isSend) {
    fStripRow->SetSendTargetBus(bus);
    fStripRow->SetSendView(true);
    fStripRow->SetVisibleSectionMask(KDXMixerWidgetPane::kSendSections);
  } else {
    // Menu commands belong to the main window alone; in a send window the pointer stays null,
    // which the destructor's delete accepts.
    fMenuCommands = new KDXMixerMenuCommands(this);
  }
  fRootPane->SetKeyboardFocus(fStripRow);
}

KDXMixerPaneWindow::~KDXMixerPaneWindow() {
  // The notifier and the model client go first: both call back into this window and would
  // otherwise reach a row that is being taken apart.
  delete fUndoNotifier;
  delete fModelClient;
  delete fMenuCommands;
  // The focus is dropped while the row is still in the root pane, so the pane is not left pointing
  // at a widget that has been removed.
  fRootPane->SetKeyboardFocus(nullptr);
  fStripRow->ClearView();
  fStripRow->SetManagesScrollbars(false, false);
  fRootPane->RemoveWidget(fStripRow);
  // A window gone is no window: the next query makes no use of it.
  if (sSharedMixerPaneWindow == this) sSharedMixerPaneWindow = nullptr;
  if (sSharedSendMixerPaneWindow == this) sSharedSendMixerPaneWindow = nullptr;
}

VXOAbstractMixer* KDXMixerPaneWindow::QueryMixerModel() const {
  return fSystemModel ? fSystemModel->QueryMixerModel() : nullptr;
}

// The stored pointer may outlast its bus, so code that wants to use the target asks here and gets
// null for a dead one. SyncWithModel compares both values to tell a lost bus from a target never
// set.
VXOMixerBus* KDXMixerPaneWindow::QuerySendTargetBus() const {
  return kdxmixer::BusIsLive(fSendTargetBus) ? fSendTargetBus : nullptr;
}

// A null bus clears the target but leaves the row's view and section mask as they were.
void KDXMixerPaneWindow::SetTargetSendBus(VXOMixerBus* bus) {
  fSendTargetBus = bus;
  fStripRow->SetSendTargetBus(bus);
  if (bus == nullptr) return;
  fStripRow->SetSendView(true);
  fStripRow->SetVisibleSectionMask(KDXMixerWidgetPane::kSendSections);
}

// ---- the whole window

void KDXMixerPaneWindow::SetBoundsKeepingHeight(const KDXRect& zoom) {
  KDXRect now;
  QueryWindowPhysicalBounds(now);
  SetWindowBounds(KDXRect(now.top, zoom.left, zoom.right, now.bottom), 0);
}

// Rebuilds the row from the model, then decides whether the window should follow the row's new
// width. A window that stood at its zoomed width before the rebuild is refitted; one at another
// width keeps its size and only gets new scroll bars.
void KDXMixerPaneWindow::SyncWithModel(long mode, bool scrollToEnd) {
  if (fStripRow == nullptr) return;
  KDXScreenUpdateHold hold;
  const bool focused = Setup();
  KDXRect before;
  // This must be measured before the rebuild, because the result depends on the row's present
  // width.
  GetZoomOutBounds(before);
  {
    // The batch covers just the rebuild and closes before the new sizes are read. The root pane is
    // frozen meanwhile.
    AllGraphsBatch batch(fSystemModel);
    fRootPane->Freeze();
    fStripRow->SyncWithModel(mode);
    fRootPane->Unfreeze();
  }
  TWindInvalRect(KDXRect(-32766, -32766, 32766, 32766));
  KDXRect now;
  QueryWindowPhysicalBounds(now);
  // With a row of 500 the zoomed width is 516. If the window is 516 wide and the row grows to 600,
  // the window goes to 616, screen permitting; a window 400 wide stays at 400.
  if (Width(now) == Width(before)) {
    KDXRect zoom;
    GetZoomOutBounds(zoom);
    SetBoundsKeepingHeight(zoom);
    fStripRow->UpdateScrollBars();
  } else {
    fStripRow->UpdateScrollBars();
    // Scrolling to the end is considered only here; in the refitted case the argument has no
    // effect.
    if (scrollToEnd) {
      if (KDXScrollBarWidget* bar = fStripRow->QueryHorizontalScrollBar())
        bar->SetValue(10000000, 1);
      else
        fStripRow->ScrollHorizontalTo(10000000);
    }
  }
  if (IsVisible()) DrawContent();
  // Restore pairs with the Setup above and runs only if that Setup succeeded.
  if (focused) Restore();
  // A live bus that no strip feeds leaves nothing to show, so the window hides instead of standing
  // empty.
  if (QuerySendTargetBus() != nullptr && fStripRow->QueryNumberOfStrips() == 0) Hide();
  // The send window that lost its bus shows nothing either.
  if (fIsSend && fSendTargetBus != nullptr && QuerySendTargetBus() == nullptr) Hide();
}

// Computes the bounds that just fit the row plus 16 pixels each way, starting from the window's
// present top left corner and then kept within the standard zoom area s. Nothing is moved here;
// callers apply the result.
void KDXMixerPaneWindow::GetZoomOutBounds(KDXRect& r) {
  KDXRect s;
  TWind::GetZoomOutBounds(s);
  QueryWindowPhysicalBounds(r);
  KDXRect p;
  fStripRow->QueryBounds(p);
  const SInt32 width = std::max(Width(p), kMinimumRowWidth);
  // A row 40 wide counts as 100 and gives 116. The cap at the width of s is what lets the sideways
  // shift at the end bring both edges inside.
  r.right = r.left + std::min(width + 16, Width(s));
  r.bottom = r.top + (p.bottom - p.top) + 16;
  if (r.bottom > s.bottom) {
    const SInt32 over = r.bottom - s.bottom;
    // The window moves up only if it then fits whole. With s from 0 to 800, a window from 300 to
    // 900 moves to 200 to 800, but one from 50 to 900 keeps its top and is cut at 800.
    if (r.top - over >= s.top) r.Offset(0, -over);
    r.bottom = std::min(r.bottom, s.bottom);
  }
  if (r.right > s.right)
    r.Offset(s.right - r.right, 0);
  else if (r.left < s.left)
    r.Offset(s.left - r.left, 0);
}

void KDXMixerPaneWindow::ResizeWindowToRevealMixer() {
  KDXScreenUpdateHold hold;
  KDXRect zoom;
  GetZoomOutBounds(zoom);
  SetBoundsKeepingHeight(zoom);
  fStripRow->UpdateScrollBars();
  RedrawContent();
}

void KDXMixerPaneWindow::RedrawContent() {
  // New bounds leave a fresh backing: a shown window draws its content anew.
  if (IsVisible() && Setup()) {
    DrawContent();
    Restore();
  }
}

void KDXMixerPaneWindow::ClearView() { fStripRow->ClearView(); }

void KDXMixerPaneWindow::SaveViewConfig(QVArchiver& archiver) {
  KDXMixerWidgetPane* row = fStripRow;
  archiver.ArchiveObject("View", row, false);
}

void KDXMixerPaneWindow::LoadViewConfig(QVArchiver& archiver) {
  // The archiver is handed a local copy of the pointer, so fStripRow itself goes on naming the row
  // in the window.
  KDXMixerWidgetPane* row = fStripRow;
  try {
    archiver.ArchiveObject("View", row, false);
  } catch (...) {
    // A configuration without a readable view keeps the row as it is.
  }
}

void KDXMixerPaneWindow::SaveMixerConfig() {
  FSSpec spec{};
  char prompt[] = "Name the Mixer Configuration";
  char name[] = "Mixer Config";
  if (!GetSaveFileTarget(spec, prompt, name)) return;
  SaveMixerConfigTo(spec);
}

OSErr KDXMixerPaneWindow::SaveMixerConfigTo(const FSSpec& spec) {
  if (fSystemModel == nullptr) return paramErr;
  // Written whole into memory and then beside the old file, which it
  // replaces only once complete: a failed save keeps the old file.
  QVMemoryStream memory(4096);
  try {
    QVArchiver archiver(false, &memory, false, nullptr);
    // The model is written first and the view second; LoadMixerConfigFrom reads them in the same
    // order, so the two must change together.
    fSystemModel->SaveMixerConfig(archiver);
    SaveViewConfig(archiver);
  } catch (const QVArchiver::exception&) {
    dprintf_level(0, "KDXMixerPaneWindow: the mixer configuration could not be written\n");
    return ioErr;
  }
  const OSErr err =
      VXOReplaceFileSafely(spec, 'MXCF', memory.GetBuffer(false), size_t(memory.GetStreamLength()));
  if (err != noErr) dprintf_level(0, "KDXMixerPaneWindow: the mixer configuration file could not be saved (%d)\n", int(err));
  return err;
}

void KDXMixerPaneWindow::LoadMixerConfig() {
  FSSpec spec{};
  char prompt[] = "Select the Mixer Configuration";
  unsigned long types[1] = {'MXCF'};
  if (!GetOpenFileTarget(spec, prompt, 1, types)) return;
  // Told as the document reader tells a refused document.
  const OSErr err = LoadMixerConfigFrom(spec);
  if (err == noErr) return;
  // These two results mean the file was reached but its content was refused: too large, or
  // malformed (1). Other errors come from finding or opening the file and go to the file error
  // dialog.
  if (err == fsDataTooBigErr || err == 1)
    KDXQueryDocumentQuestions().reportError("The file holds no readable mixer configuration.");
  else
    KDXSeamFileErrorDialog(err);
}

OSErr KDXMixerPaneWindow::LoadMixerConfigFrom(const FSSpec& spec) {
  if (fSystemModel == nullptr) return paramErr;
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(spec, path)) return fnfErr;
  // Read-only, never created or truncated: loading leaves the file as it is.
  int fd = -1;
  OSErr err = vxo::carbon::OpenRegularFile(path.c_str(), O_RDONLY, &fd);
  if (err != noErr) {
    dprintf_level(0, "KDXMixerPaneWindow: the mixer configuration \"%s\" could not be opened (%d)\n", path.c_str(),
                  int(err));
    return err;
  }
  QVFDStream stream(fd);
  // The size is checked before any parsing, and a negative length, meaning it could not be
  // determined, is refused the same way. The limit is 64 MB, and a file of exactly that size still
  // passes.
  if (stream.GetStreamLength() < 0 || size_t(stream.GetStreamLength()) > kMaxMixerConfigBytes) {
    ::close(fd);
    dprintf_level(0, "KDXMixerPaneWindow: \"%s\" is no mixer configuration\n", path.c_str());
    return fsDataTooBigErr;
  }
  {
    // One batch spans the load and the resync; SyncWithModel opens its own inside it.
    AllGraphsBatch batch(fSystemModel);
    try {
      QVArchiver archiver(false, &stream, true, nullptr);
      fSystemModel->LoadMixerConfig(archiver);
      // The old panes show strips of the mixer just replaced.
      ClearView();
      LoadViewConfig(archiver);
    } catch (...) {
      dprintf_level(0, "KDXMixerPaneWindow: the mixer configuration \"%s\" is malformed\n", path.c_str());
      err = 1;
    }
    // This runs after a failed read too, so the row is rebuilt from whatever the model now holds.
    SyncWithModel(0, false);
  }
  ::close(fd);
  return err;
}

void KDXMixerPaneWindow::ClearMixerConfig() {
  if (fSystemModel == nullptr) return;
  AllGraphsBatch batch(fSystemModel);
  fSystemModel->ClearMixerConfig();
  SyncWithModel(0, false);
}

// Steps round the busses to the next one that has send strips assigned and shows it. With 4 busses
// and the target at 2, the order is 3, 0, 1, 2. If no other bus qualifies, the target and the
// window stay unchanged.
void KDXMixerPaneWindow::SetNextSendBus() {
  VXOAbstractMixer* mixer = QueryMixerModel();
  if (mixer == nullptr) return;
  const long n = mixer->QueryNumberOfBusses();
  if (n <= 0) return;
  const long c = kdxmixer::BusPosition(mixer, QuerySendTargetBus());
  // From no target every bus is looked at, the last one too.
  const long stop = c == -1 ? n - 1 : c;
  VXOMixerBus* found = nullptr;
  long i = (c + 1) % n;
  for (;;) {
    VXOMixerBus* bus = mixer->QueryNthBus(i);
    if (bus == nullptr) return;
    // The current bus is passed over, unless it is the only one: then it may be chosen again,
    // which brings the window back up.
    if (kdxmixer::AssignedSendStrips(mixer, bus) != 0 && (i != c || n == 1)) {
      found = bus;
      break;
    }
    if (i == stop) break;
    i = (i + 1) % n;
  }
  if (found == nullptr) return;
  SetTargetSendBus(found);
  KDXString name("");
  found->QueryBusName(name);
  SetWindowName(KDXString("Sends: ") + name);
  SyncWithModel(0, false);
  Show();
}

void KDXMixerPaneWindow::SetWindowNameFromFileName(const KDXString& name) {
  SetWindowName(KDXString("Mixer: ") + name);
}

// The platform layer draws no proxy icons: the file is not shown.
void KDXMixerPaneWindow::SetWindowFileRef(const FSRef*) {}

// The document, if there is one, and the window's own flag are marked together; DocumentIsClean
// resets only the flag.
void KDXMixerPaneWindow::DocumentIsDirty() {
  if (KDXDocument* document = QueryDocument()) document->MarkDocumentDirty();
  fModified = true;
}

void KDXMixerPaneWindow::DocumentIsClean() { fModified = false; }

// Arrival and removal of a unit both end here, and the id is not used: the whole row is refreshed.
void KDXMixerPaneWindow::HWBroughtOnline(UInt32) { fStripRow->RefreshStripsFromModel(); }

// ---- the window

void KDXMixerPaneWindow::Activate(int active) {
  KDXWidgetPaneWindow::Activate(active);
  // The check avoids focusing a window that already has the focus.
  if (active && gWindowServer.GetFocusedWindow() != this) TWind::Focus();
}

int KDXMixerPaneWindow::HandleKeyDown(long message, short modifiers) {
  // The message holds the key code in its second byte and the character in its lowest: 0x351B
  // gives key code 0x35, Escape. These keys are taken before the panes see them, whatever the
  // modifiers, and 1 reports them as handled.
  if (((message >> 8) & 0xFF) == kKeyCodeEscape) {
    fStripRow->UnselectAllStrips();
    return 1;
  }
  const char c = char(message & 0xFF);
  if (c == 'a' || c == 'A') {
    fStripRow->SelectAllStrips();
    return 1;
  }
  return KDXWidgetPaneWindow::HandleKeyDown(message, modifiers);
}

void KDXMixerPaneWindow::IdleHidden() {
  if (fSystemModel) fSystemModel->PollAllBoxData();
}
