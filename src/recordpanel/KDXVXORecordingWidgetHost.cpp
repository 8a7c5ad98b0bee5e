/*
 * Runs the recording page: it builds the widgets from a tag table, restores the chosen folders and
 * turns transport commands into work for a record engine and a playback engine. Buttons and
 * command keys call the global transport, and the page's listener brings Play, StopPlay, Record
 * and Stop back to the page, where the engines are made and stopped. Two idle paths follow:
 * IdleTransport polls the engine, works out the disk time and ends a take or playback, while
 * IdleWidgets shows the results in clocks and meters. The page owns both engines and lends the
 * record engine to the track widget as a raw pointer, which must be cleared before that engine is
 * freed. The record engine stays after Stop, because the take report and the last take's directory
 * are read from it.
 */
#include "recordpanel/KDXVXORecordingWidgetHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "boxaccess/VXOSampleRate.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/VXORemoteServer.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXDebug.h"
#include "framework/KDXDeferredDialogs.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/KDXTimeCode.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Menus.h"
#include "platform/core/Clock.h"
#include "recordpanel/KDXCAPlaybackEngine.h"
#include "recordpanel/KDXCARecordEngine.h"
#include "recordpanel/KDXDigitTCWidget.h"
#include "recordpanel/KDXMultiRecordWidget.h"
#include "recordpanel/VXORecorderNeighbours.h"
#include "widgets/KDXCGButton.h"
#include "widgets/KDXLogoButton.h"
#include "widgets/KDXMagnifyWidgets.h"
#include "framework/KDXResource.h"
#include "widgets/KDXScrollBarWidget.h"

// Null until someone installs a function; HitTestWidgets tests it, so until then a click on Prefs
// does nothing.
void (*gVXOOpenRecorderPreferences)() = nullptr;

namespace {

// How long a Record waits for the boxes of its armed tracks to be known.
constexpr uint64_t kRecordWaitForBoxes = 3000000000ULL;

constexpr SInt32 kCommandModifier = 0x0100;
constexpr UInt32 kBoundsKey = 'hrct', kBoundsSubKey = 'mrcd';
constexpr UInt32 kRecordFolderKey = 'recf', kMirrorFolderKey = 'recM', kPlaybackFolderKey = 'plyf';

// Time 0 and the format of each clock.
UInt32 gWallClockParams[3] = {0, 5, 0};
UInt32 gStreamClockParams[3] = {0, 6, 0};
UInt32 gRemainingClockParams[3] = {0, 5, 0};

// Default colours for eight tracks; QueryTraceColor wraps the track number, so higher tracks start
// again from the first.
constexpr RGBColor kTraceColors[8] = {{0, 0xFFFF, 0},      {0xFFFF, 0, 0},      {0xFFFF, 0xFFFF, 0},
                                      {0xFFFF, 0, 0xFFFF}, {0, 0xFFFF, 0xFFFF}, {0x7FFF, 0xFFFF, 0},
                                      {0xFFFF, 0x7FFF, 0}, {0xFFFF, 0xFFFF, 0xFFFF}};

// The user's Documents folder, made when needed.
bool DocumentsFolder(FSSpec& folder) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (FindFolder(kOnSystemDisk, kDocumentsFolderType, kCreateFolder, &vRefNum, &dirID) != noErr) return false;
  return FSMakeFSSpec(vRefNum, dirID, reinterpret_cast<const UInt8*>("\0"), &folder) == noErr;
}

// Both tests are needed: the catalog call must succeed before nodeFlags means anything, and a
// stored alias may lead to a plain file.
bool IsFolderRef(const FSRef& ref) {
  FSCatalogInfo info{};
  return FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == noErr &&
         (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

}  // namespace

// The tags tie the table to the code: the constructor looks widgets up by them and chooses their
// edge bindings by them, so a tag changed here must change there too. The clock rows pass their
// parameter arrays as the last field, and the row with a zero tag closes the table.
KDXWidgetDescriptor gVXORecordingDescriptor[] = {
    {'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr},
    {'bvl2', KDXBevelCreator, "", nullptr},
    {'fram', KDXBevelCreator, "", nullptr},
    {'btnb', KDXRadioButtonBarCreator, "Views", &gConsolidatedButtonBarNames},
    {'vscl', KDXScrollbarCreator, "Vertical Scrollbar", nullptr},
    {'hscl', KDXScrollbarCreator, "Horizontal Scrollbar", nullptr},
    {'rcrd', KDXMultiRecordWidgetCreator, "Multirecord Widget", nullptr},
    {'play', KDXGlossyPlayCreator, "Play", nullptr},
    {'stop', KDXGlossyStopCreator, "Stop", nullptr},
    {'recd', KDXGlossyRecordCreator, "Rec", nullptr},
    {'rPrf', KDXGlossyActionCreator, "Prefs...", nullptr},
    {'wclk', KDXDigitTCWidgetCreator, "TC Clock", gWallClockParams},
    {'sclk', KDXDigitTCWidgetCreator, "Stream Clock", gStreamClockParams},
    {'trmg', KDXDigitTCWidgetCreator, "Disk Time Remaing Clock", gRemainingClockParams},
    {'wcll', KDXLabelCreator, "Clock", nullptr},
    {'rctl', KDXLabelCreator, "Record Time", nullptr},
    {'trml', KDXLabelCreator, "Disk Time Remaing", nullptr},
    {'zinh', KDXMagnifyPlusWidgetCreator, "H Zoom In", nullptr},
    {'zoth', KDXMagnifyMinusWidgetCreator, "H Zoom Out", nullptr},
    {'zinv', KDXMagnifyPlusWidgetCreator, "V Zoom In", nullptr},
    {'zotv', KDXMagnifyMinusWidgetCreator, "V Zoom Out", nullptr},
    {'rbmt', VXOHeaderBarMeterCreator, "Rec", nullptr},
    {'pbmt', VXOHeaderBarMeterCreator, "Play", nullptr},
    {'cpmt', VXOHeaderBarMeterCreator, "CPU", nullptr},
    {'spcr', VXOHeaderBarSpacerCreator, "", nullptr},
    {'posn', VXOHeaderBarMeterCreator, "Pos", nullptr},
    {0, nullptr, nullptr, nullptr}};

// Free bytes divided by the bytes written per second. With 1,000,000,000 bytes free, 3 bytes a
// sample, 8 tracks and 48000 Hz, that is 1,152,000 bytes a second, or about 868 seconds before the
// upper limit is applied.
float KDXRecordSecondsLeft(UInt64 freeBytes, long bytesPerSample, long tracks, float rate) {
  const float seconds = float(freeBytes) / (float(bytesPerSample) * float(tracks) * rate);
  // With no tracks or a zero rate the division gives infinity, or NaN when free is zero too.
  // Infinity fails the limit test by itself, but NaN compares false with everything and needs its
  // own test.
  if (std::isnan(seconds) || seconds > kKDXRecordMaxSecondsLeft) return kKDXRecordMaxSecondsLeft;
  return seconds;
}

// Goes from the folder to its own catalog entry, and from there to the volume that holds it. The
// result is written only on success, so callers set it to 0 first and an unreadable folder counts
// as having no room.
bool KDXFolderFreeBytes(const FSSpec& folder, UInt64& bytes) {
  FSRef ref;
  if (FSpMakeFSRef(&folder, &ref) != noErr) return false;
  FSCatalogInfo info{};
  FSSpec self{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, &self, nullptr) != noErr) return false;
  HParamBlockRec pb{};
  pb.ioVRefNum = self.vRefNum;
  pb.ioDirID = SInt32(info.nodeID);
  if (PBHGetVInfoSync(&pb) != noErr) return false;
  bytes = pb.ioVFreeBytes;
  return true;
}

// ---- the listener, the command handler and the idle task

KDXVXORecordingWidgetHostTransportListener::KDXVXORecordingWidgetHostTransportListener(KDXVXORecordingWidgetHost* page)
    : fPage(page) {
  // Registers a raw pointer, so the page must remove the listener from the transport before
  // deleting it, as its destructor does first.
  QueryGlobalTransport()->AddTransportEventListener(this);
}
void KDXVXORecordingWidgetHostTransportListener::Play() { fPage->Play(); }
void KDXVXORecordingWidgetHostTransportListener::StopPlay() { fPage->StopPlay(); }
void KDXVXORecordingWidgetHostTransportListener::Record() { fPage->Record(); }
void KDXVXORecordingWidgetHostTransportListener::Stop() { fPage->Stop(); }
bool KDXVXORecordingWidgetHostTransportListener::QueryTakeRunning() { return fPage->QueryTakeRunning(); }

// Returns 1 for the three folder commands and 0 for others, which tells the caller whether the
// command was taken.
int KDXVXORecordingWidgetHostCommandHandler::HandleCommand(long command) {
  switch (command) {
    case 'srcf': fPage->DoSelectRecordFolderUI(); break;
    case 'rpMF': fPage->DoSelectRecordMirrorFolderUI(); break;
    case 'spbf': fPage->DoSelectPlaybackFolderUI(); break;
    default: return 0;
  }
  // Reached only by a command handled here: it clears the menu title highlighted for the choice,
  // once the folder dialog has returned.
  HiliteMenu(0);
  return 1;
}

void KDXTransportIdleTask::Idle() { fPage->IdleTransport(); }

// ---- the page

KDXVXORecordingWidgetHost::KDXVXORecordingWidgetHost(KDXMultiWidgetHostWindow* window, long ditlID,
                                                     KDXWidgetDescriptor* table)
    : KDXDITLWidgetHost(ditlID, table) {
  // 1. Handler, listener, command keys, the window.
  fCommandHandler = std::make_unique<KDXVXORecordingWidgetHostCommandHandler>(this);
  if (gMenuManager != nullptr) gMenuManager->InstallCommandHandler(fCommandHandler.get());
  fTransportListener = std::make_unique<KDXVXORecordingWidgetHostTransportListener>(this);
  if (gCommandKeyServer != nullptr) {
    // The page's address travels as the key's reference number, but the Do_ functions ignore it
    // and go to the global transport.
    const long reference = long(reinterpret_cast<intptr_t>(this));
    gCommandKeyServer->AddCommandKey('J', kCommandModifier, 'rPly', reference, QueryName_Play, Do_Play, nullptr, false);
    gCommandKeyServer->AddCommandKey('K', kCommandModifier, 'rStp', reference, QueryName_Stop, Do_Stop, nullptr, false);
    gCommandKeyServer->AddCommandKey('L', kCommandModifier, 'rRcd', reference, QueryName_Record, Do_Record, nullptr,
                                     false);
  }
  if (window != nullptr) SetHostingWindow(window);

  // 2. The background.
  fBackgroundResource = new KDXPictureResource(4600);
  LoadBackgroundResource();
  if (fBackgroundResource == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "fBackgroundPict != NULL", "");
  if (fBackground == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "fBackground != NULL", "");

  // 3. The widgets.
  fRecordProgress = dynamic_cast<KDXMultiRecordWidget*>(FindWidget('rcrd'));
  if (fRecordProgress == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "fRecordProgress != NULL", "");
  fHScroll = FindWidget('hscl');
  if (fHScroll == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "fHScroll != NULL", "");
  fVScroll = FindWidget('vscl');
  fRadioButtonBar = dynamic_cast<KDXRadioButtonBar*>(FindWidget('btnb'));
  if (fRadioButtonBar == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "fRadioButtonBar != NULL", "");
  // A tag that is not found, or a widget of another type, leaves a null pointer here. Later code
  // tests for that before using a button, clock or meter, and new uses must do the same.
  fPlayButton = dynamic_cast<KDXCGButton*>(FindWidget('play'));
  fStopButton = dynamic_cast<KDXCGButton*>(FindWidget('stop'));
  fRecordButton = dynamic_cast<KDXCGButton*>(FindWidget('recd'));
  fPrefsButton = dynamic_cast<KDXCGButton*>(FindWidget('rPrf'));
  fWallClock = dynamic_cast<KDXDigitTCWidget*>(FindWidget('wclk'));
  fStreamClock = dynamic_cast<KDXDigitTCWidget*>(FindWidget('sclk'));
  fRemainingClock = dynamic_cast<KDXDigitTCWidget*>(FindWidget('trmg'));
  fClockLabel = FindWidget('wcll');
  fRecordMeter = dynamic_cast<VXOHeaderBarMeter*>(FindWidget('rbmt'));
  fPlaybackMeter = dynamic_cast<VXOHeaderBarMeter*>(FindWidget('pbmt'));
  fCPUMeter = dynamic_cast<VXOHeaderBarMeter*>(FindWidget('cpmt'));
  fPositionMeter = dynamic_cast<VXOHeaderBarMeter*>(FindWidget('posn'));
  for (VXOHeaderBarMeter* m : {fRecordMeter, fPlaybackMeter, fCPUMeter})
    if (m != nullptr) m->SetDoPeakHold(true);
  if (fPositionMeter != nullptr) fPositionMeter->SetDrawAsTick(true);
  if (fStreamClock != nullptr) fStreamClock->SetPreferenceTag('sclk');
  if (fRemainingClock != nullptr) fRemainingClock->SetEnableThresholds(true);
  // Nothing runs yet, so Stop starts lit; Play, Record, StopPlay and Stop keep the three buttons
  // in step from here on.
  if (fStopButton != nullptr) fStopButton->SetState(1, 0);
  // Each helper is called as the button's own type takes it: a call
  // through a cast pointer of another type is undefined.
  auto zoom = [&](UInt32 tag, KDXMagnifyHelper helper) {
    // The button gets the track widget as an untyped pointer, and the helpers below cast it back
    // to KDXMultiRecordWidget, so no other object may be passed here.
    if (auto* button = dynamic_cast<KDXMagnifyWidget*>(FindWidget(tag)); button != nullptr && fRecordProgress != nullptr)
      button->SetHelper(helper, fRecordProgress);
  };
  zoom('zinh', [](void* w) { KDXMultiRecordWidget::ZoomInHelper(static_cast<KDXMultiRecordWidget*>(w)); });
  zoom('zoth', [](void* w) { KDXMultiRecordWidget::ZoomOutHelper(static_cast<KDXMultiRecordWidget*>(w)); });
  zoom('zinv', [](void* w) { KDXMultiRecordWidget::ZoomInHelperVertical(static_cast<KDXMultiRecordWidget*>(w)); });
  zoom('zotv', [](void* w) { KDXMultiRecordWidget::ZoomOutHelperVertical(static_cast<KDXMultiRecordWidget*>(w)); });
  if (fRecordProgress != nullptr) {
    fRecordProgress->SetVScrollbar(dynamic_cast<KDXScrollBarWidget*>(fVScroll));
    fRecordProgress->SetHScrollbar(dynamic_cast<KDXScrollBarWidget*>(fHScroll));
  }

  // 4. The folders.
  bool valid = false;
  // RestoreFolder reports through valid whether a stored folder still exists; without one, takes
  // go to Documents and the flag records that the user has not chosen a folder.
  RestoreFolder(kRecordFolderKey, fRecordFolder, valid);
  if (!valid) {
    DocumentsFolder(fRecordFolder);
    fDefaultRecordFolder = true;
  }
  // The mirror has no fallback: without a valid stored folder fMirrorValid stays false and Record
  // sets no mirror directory.
  RestoreFolder(kMirrorFolderKey, fMirrorFolder, fMirrorValid);
  RestoreFolder(kPlaybackFolderKey, fPlaybackFolder, valid);
  // A stored playback folder can be played at once. Without one, Play refuses until a recording
  // has started, because Record then sets both flags for playing the last take.
  if (valid) {
    fPlaybackAvailable = true;
    fPlayLastTake = false;
  } else {
    DocumentsFolder(fPlaybackFolder);
    fPlayLastTake = true;
    fPlaybackAvailable = false;
  }

  // 5. Edges and the idle task.
  // KDXRect holds the kinds as top, left, right, bottom.
  const KDXRect farH(kKDXUnbound, kKDXBindFar, kKDXBindFar, kKDXUnbound);
  // fTags and fMadeWidgets run in parallel, so index n names the same widget in both. Rows without
  // a widget are skipped, and tags not listed below, such as the transport buttons and clocks,
  // keep the bindings they already have.
  for (long n = 0; n < QueryNumberOfMadeWidgets(); ++n) {
    KDXWidget* w = fMadeWidgets[n];
    if (w == nullptr) continue;
    switch (fTags[n]) {
      case 'spcr': case 'logo': case 'rbmt': case 'pbmt': case 'cpmt': case 'rPrf':
        w->SetBindings(farH);
        break;
      case 'btnb': case 'posn':
        w->SetBindings(KDXRect(kKDXUnbound, kKDXUnbound, kKDXBindFar, kKDXUnbound));
        break;
      case 'hscl':
        w->SetBindings(KDXRect(kKDXBindFar, kKDXUnbound, kKDXBindFar, kKDXBindFar));
        break;
      case 'vscl':
        w->SetBindings(KDXRect(kKDXUnbound, kKDXBindFar, kKDXBindFar, kKDXBindFar));
        break;
      case 'rcrd':
        w->SetBindings(KDXRect(kKDXUnbound, kKDXUnbound, kKDXBindFar, kKDXBindFar));
        break;
      case 'zinh': case 'zoth': case 'zinv': case 'zotv':
        w->SetBindings(KDXRect(kKDXBindFar, kKDXBindFar, kKDXBindFar, kKDXBindFar));
        break;
      default: break;
    }
  }
  // Made after the widgets and folders, since its Idle calls IdleTransport, which works with them.
  fIdleTask = std::make_unique<KDXTransportIdleTask>(this);

  // 6. The stored bounds.
  KDXRect stored;
  // The current bounds serve as the default, so without a stored preference the page keeps its
  // size.
  QueryBounds(stored);
  QueryPreferenceDefault(kBoundsKey, stored, stored, kBoundsSubKey);
  // The backing is resized before the widgets are laid out in it. The base class's ResizeWidgets
  // is named outright because this class's override would write the bounds back to the preferences
  // and redraw the window.
  if (fBacking != nullptr) fBacking->ResizeBounds(stored, stored);
  KDXWidgetHost::ResizeWidgets(stored);
}

// The order matters: the listener and the idle task go first, so that neither can call into the
// page while its engines are being taken down.
KDXVXORecordingWidgetHost::~KDXVXORecordingWidgetHost() {
  if (fTransportListener != nullptr) QueryGlobalTransport()->RemoveTransportEventListener(fTransportListener.get());
  fTransportListener.reset();
  fIdleTask.reset();
  // A playback still running must not outlive the page.
  if (fPlaybackEngine != nullptr) fPlaybackEngine->Stop();
  fPlaybackEngine.reset();
  // The track widget holds a raw pointer to the record engine, so it must let go before the engine
  // is stopped and destroyed below.
  if (fRecordProgress != nullptr) fRecordProgress->SetActiveEngine(nullptr);
  if (fRecordEngine != nullptr && fRecordEngine->QueryIsRunning()) fRecordEngine->StopRecording();
  fRecordEngine.reset();
  fCommandHandler.reset();
}

// valid is true only if the alias resolves, leads to a folder and yields a file spec. It is
// cleared first, so each early return reports failure and leaves folder as it was.
void KDXVXORecordingWidgetHost::RestoreFolder(UInt32 key, FSSpec& folder, bool& valid) {
  valid = false;
  FSRef ref;
  if (GetFSRefForAliasPref(&ref, key, 0) != noErr || !IsFolderRef(ref)) return;
  valid = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &folder, nullptr) == noErr;
}

void KDXVXORecordingWidgetHost::SaveAliasAsPref(FSSpec* folder, unsigned long key, unsigned long subKey) {
  if (folder != nullptr) KDXSaveAliasPreference(UInt32(key), UInt32(subKey), *folder);
}

KDXDigitTCWidget* KDXVXORecordingWidgetHost::QueryClock(UInt32 tag) const {
  switch (tag) {
    case 'wclk': return fWallClock;
    case 'sclk': return fStreamClock;
    case 'trmg': return fRemainingClock;
    default: return nullptr;
  }
}

KDXVXOBackingData* KDXVXORecordingWidgetHost::QueryBoxBackingData(long n) {
  return KDXVXOConsoleWindow::QueryBoxBackingData(n);
}

KDXVXOConsoleWindow* KDXVXORecordingWidgetHost::QueryHostingWindowAsVXOConsoleWindow() {
  return dynamic_cast<KDXVXOConsoleWindow*>(QueryHostingWindow());
}

void KDXVXORecordingWidgetHost::UpdateChannelNames() {
  // Widgets tagged 'fade' take their box input's name; this page has none.
  KDXVXOBackingData* unit = QueryBoxBackingData(0);
  // n counts the matching widgets, not the table rows, so the third one takes the name of input
  // path 2 wherever it stands in the table. Without a box the names become empty.
  long n = 0;
  for (long i = 0; i < QueryNumberOfMadeWidgets() && n < 24; ++i) {
    if (fTags[i] != 'fade' || fMadeWidgets[i] == nullptr) continue;
    KDXString name("");
    if (unit != nullptr) unit->QueryNthInputPathUserName(SInt32(n), name);
    fMadeWidgets[i]->SetName(name);
    ++n;
  }
}

// The double modulo keeps the index within 0 to 7 for negative numbers as well: track 10 gives 2,
// and track -1 gives 7. The preference is looked up by the full track number, so tracks 2 and 10
// share a default but can have different stored colours.
void KDXVXORecordingWidgetHost::QueryTraceColor(RGBColor& c, long track) {
  c = kTraceColors[((track % 8) + 8) % 8];
  QueryPreferenceDefault('tCLR', c, c, UInt32(track));
}

void KDXVXORecordingWidgetHost::ActivateHost() {
  FocusBacking();
  if (fRecordProgress != nullptr) fRecordProgress->UpdateParent();
  UnfocusBacking();
}

// Each resize stores the new bounds, which the constructor reads back when the page is next made.
void KDXVXORecordingWidgetHost::ResizeWidgets(const KDXRect& r) {
  UpdatePreference(kBoundsKey, r, kBoundsSubKey);
  KDXDITLWidgetHost::ResizeWidgets(r);
  if (QueryHostingWindow() != nullptr) {
    QueryHostingWindow()->SetRedraw();
    QueryHostingWindow()->Draw();
  }
}

// The base class finds the hit widget, and the comparisons below add what this page does for it. A
// negative hit means none was found; the index is returned unchanged in either case.
short KDXVXORecordingWidgetHost::HitTestWidgets(TWind* window, const KDXPoint& p) {
  const short hit = KDXDITLWidgetHost::HitTestWidgets(window, p);
  KDXWidget* widget = hit >= 0 ? GetNthWidget(hit) : nullptr;
  if (widget == nullptr) return hit;
  const long self = long(reinterpret_cast<intptr_t>(this));
  // The buttons take the same way as the command keys, through the transport, instead of calling
  // the page's Play, Record or Stop directly.
  if (widget == fPlayButton) {
    Do_Play(self);
  } else if (widget == fRecordButton) {
    Do_Record(self);
  } else if (widget == fStopButton) {
    Do_Stop(self);
  } else if (widget == fPrefsButton) {
    if (gVXOOpenRecorderPreferences != nullptr) gVXOOpenRecorderPreferences();
  } else if (widget == fPositionMeter && fPlaybackEngine != nullptr) {
    // The meter doubles as a position control, but only while a playback engine exists; otherwise
    // a click on it moves nothing.
    fPlaybackEngine->SetPlaybackPosition(float(fPositionMeter->QueryValue()));
  } else if (widget == fRadioButtonBar && QueryHostingWindow() != nullptr) {
    QueryHostingWindow()->ActivateNthHost(fRadioButtonBar->QueryCurrentTab());
  }
  return hit;
}

// ---- transport

void KDXVXORecordingWidgetHost::Do_Play(long) { QueryGlobalTransport()->Play(); }
// Goes out to the transport and comes back through the page's listener, so the page's own Stop
// must not call this or it would go round in a circle.
void KDXVXORecordingWidgetHost::Do_Stop(long) { QueryGlobalTransport()->Stop(); }
void KDXVXORecordingWidgetHost::Do_Record(long) { QueryGlobalTransport()->Record(); }
void KDXVXORecordingWidgetHost::QueryName_Play(long, KDXString& name) { name = KDXString("Record Panel:Play"); }
void KDXVXORecordingWidgetHost::QueryName_Stop(long, KDXString& name) { name = KDXString("Record Panel:Stop"); }
void KDXVXORecordingWidgetHost::QueryName_Record(long, KDXString& name) { name = KDXString("Record Panel:Record"); }

void KDXVXORecordingWidgetHost::SetButton(KDXCGButton* button, bool on) {
  if (button == nullptr) return;
  button->SetState(on ? 1 : 0, 0);
  button->Refresh();
}

void KDXVXORecordingWidgetHost::SetMeter(VXOHeaderBarMeter* meter, double value) {
  if (meter != nullptr) meter->SetValue(value);
}

// Each Play gets a new engine, and one still there is stopped before it is replaced. With nothing
// to play, the transport is told to stop playing, so that it does not stay in play without an
// engine.
void KDXVXORecordingWidgetHost::Play() {
  if (!fPlaybackAvailable) {
    QueryGlobalTransport()->StopPlay();
    return;
  }
  if (fPlaybackEngine != nullptr) fPlaybackEngine->Stop();
  fPlaybackEngine = std::make_unique<KDXCAPlaybackEngine>();
  // In last-take mode the record engine overwrites fPlaybackFolder with its take's directory. If
  // nothing was recorded since the page was made, the folder stays as it was.
  if (fPlayLastTake && fRecordEngine != nullptr) fRecordEngine->QueryLastTakeDirectory(fPlaybackFolder);
  fPlaybackEngine->SetTargetDirectory(fPlaybackFolder);
  fPlaybackEngine->Start();
  FocusBacking();
  SetButton(fPlayButton, true);
  SetButton(fStopButton, false);
  UnfocusBacking();
}

void KDXVXORecordingWidgetHost::StopPlay() {
  if (fPlaybackEngine != nullptr) fPlaybackEngine->Stop();
  FocusBacking();
  SetButton(fPlayButton, false);
  // Playback can end while a take still runs; Stop lights up only when the Record button is off.
  if (fRecordButton == nullptr || fRecordButton->QueryState() == 0) SetButton(fStopButton, true);
  SetMeter(fPlaybackMeter, 0);
  UnfocusBacking();
  // The engine is freed here, so code that calls StopPlay through the transport must not use
  // fPlaybackEngine afterwards without testing it again.
  fPlaybackEngine.reset();
}

// Ends everything at once: a Record still waiting for its boxes, a running take and playback.
void KDXVXORecordingWidgetHost::Stop() {
  fRecordWaitUntil = 0;
  // Must be read before StopRecording, since afterwards the engine no longer tells whether there
  // was a take to report on.
  const bool wasRecording = fRecordEngine != nullptr && fRecordEngine->QueryIsRunning();
  if (fRecordEngine != nullptr) fRecordEngine->StopRecording();
  if (fPlaybackEngine != nullptr) fPlaybackEngine->Stop();
  FocusBacking();
  SetButton(fRecordButton, false);
  SetButton(fPlayButton, false);
  SetButton(fStopButton, true);
  SetMeter(fRecordMeter, 0);
  SetMeter(fPlaybackMeter, 0);
  UnfocusBacking();
  fPlaybackEngine.reset();
  // Comes last, when the buttons are set and the backing is unfocused, because it may put up an
  // alert.
  if (wasRecording) TellTakeOutcome();
}

// Reports each take at most once: the flag is set here and cleared when Record starts a new take.
// It needs the engine that made the take, which is why Stop keeps it.
void KDXVXORecordingWidgetHost::TellTakeOutcome() {
  if (fRecordEngine == nullptr || fTakeReported) return;
  fTakeReported = true;
  const KDXRecordTakeReport report = fRecordEngine->QueryTakeReport();
  // Overloads and odd buffers alone cost no audio: the log keeps them.
  if (report.lostFrames == 0 && report.failedTracks.empty() && report.absences.empty() && report.unstarted.empty())
    return;
  // Tracks are counted from 0 inside and from 1 in the text, so track 4 named Snare reads 5
  // \"Snare\"; a track without a name shows its number alone.
  const auto nameOf = [&](long track) {
    KDXString name("");
    if (fRecordProgress != nullptr) fRecordProgress->QueryTrackName(track, name);
    std::string text = std::to_string(track + 1);
    if (name.GetStorage() != nullptr && name.GetLength() > 0) text += " \"" + std::string(name.GetStorage()) + "\"";
    return text;
  };
  std::string text = "The take was not recorded whole.";
  if (report.lostFrames > 0) {
    text += " Tracks";
    bool first = true;
    // The list covers the enabled tracks, since the count of lost frames is for the take and not
    // for one track. With ten enabled, six are named and the text ends in \"and 4 more\".
    long named = 0, more = 0;
    for (long t = 0; t < kKDXRecordMaxTracks; ++t) {
      if (!fRecordEngine->QueryChannelEnable(t)) continue;
      // The alert holds a few lines: the first names stand for the rest.
      if (named == 6) {
        ++more;
        continue;
      }
      text += (first ? " " : ", ") + nameOf(t);
      first = false;
      ++named;
    }
    if (more > 0) text += " and " + std::to_string(more) + " more";
    text += ": " + std::to_string(report.lostFrames) + " frames lost (silence in the files).";
  }
  // Turns frame counts into seconds, so 96000 frames at 48000 Hz read as 2.0 s. The fallback keeps
  // a rate of zero out of the divisions below.
  const double rate = fRecordEngine->QueryNominalSR() > 0 ? double(fRecordEngine->QueryNominalSR()) : 48000.0;
  for (const auto& a : report.absences) {
    // snprintf cuts the sentence to the buffer when a box name is very long, so it cannot run past
    // the end.
    char line[256];
    std::snprintf(line, sizeof line, " %s was away for %.1f s from %.1f s into the take%s: its tracks hold silence there.",
                  a.box.c_str(), double(a.frames) / rate, double(a.start) / rate,
                  a.returned ? "" : " and did not come back");
    text += line;
  }
  for (const auto& u : report.unstarted) {
    text += " " + u.box + " could not stream (" + u.reason + "): its tracks were not recorded.";
  }
  if (!report.failedTracks.empty()) {
    text += " Track files that failed:";
    for (size_t i = 0; i < report.failedTracks.size(); ++i)
      text += std::string(i == 0 ? " " : ", ") + nameOf(report.failedTracks[i].track) + " (" +
              std::strerror(report.failedTracks[i].error) + ")";
    text += ".";
  }
  KDXReportMessage(text.c_str());
}

// Copies the widget's track choices into the engine, before a start and again before a break in a
// running take. Track t belongs to box t / kKDXRecordChannelsPerDevice.
void KDXVXORecordingWidgetHost::HandTracksToEngine() {
  if (fRecordProgress == nullptr || fRecordEngine == nullptr) return;
  const long count = fRecordProgress->QueryNumberOfTracks();
  for (long t = 0; t < count; ++t) {
    KDXVXOBackingData* unit = QueryBoxBackingData(t / kKDXRecordChannelsPerDevice);
    // Stops at the first box that is absent or not configured, so tracks of later boxes are not
    // handed over even if those boxes are ready.
    if (unit == nullptr || !unit->QueryConfigurationInitialised()) break;
    fRecordEngine->SetTrackEnable(t, fRecordProgress->QueryTrackEnable(t));
    // A box may have fewer inputs than the slots reserved for it. With 8 inputs, its slots 0 to 7
    // get names, and the rest pass on only their enable state.
    if (t % kKDXRecordChannelsPerDevice < unit->QueryNumberOfInputPaths()) {
      KDXString name("");
      fRecordProgress->QueryTrackName(t, name);
      fRecordEngine->SetTrackName(t, &name);
    }
  }
}

bool KDXVXORecordingWidgetHost::QueryTakeRunning() const {
  return fRecordEngine != nullptr && fRecordEngine->QueryIsRunning();
}

// Has three uses: it starts a take, breaks a running one, and is called again from IdleTransport
// while a start waits for its boxes. Each return must unfocus the backing first.
void KDXVXORecordingWidgetHost::Record() {
  FocusBacking();
  if (fRecordEngine != nullptr && fRecordEngine->QueryIsRunning()) {
    // During a take Record does not stop it: the current names and enables are handed over first,
    // then the engine is told to break.
    HandTracksToEngine();
    fRecordEngine->ForceBreak();
    UnfocusBacking();
    return;
  }
  // The next line destroys the old engine, so the track widget must drop its pointer to it first.
  if (fRecordProgress != nullptr) fRecordProgress->SetActiveEngine(nullptr);
  fRecordEngine = std::make_unique<KDXCARecordEngine>();
  // Tracks and folders are set before StartRecording. Whether the start worked is then read from
  // QueryIsRunning, as the call's own result is not used.
  HandTracksToEngine();
  fRecordEngine->SetTargetDirectory(fRecordFolder);
  if (fMirrorValid) fRecordEngine->SetMirrorDirectory(fMirrorFolder);
  fRecordEngine->StartRecording();
  if (!fRecordEngine->QueryIsRunning()) {
    UnfocusBacking();
    // Armed tracks whose box is not known yet (just found, its lanes not
    // yet shown): the Record waits for it a little, tried again from idle.
    const uint64_t now = vxo::clock::Now();
    // The deadline is set only on the first failed try, so retries do not push it back: a Record
    // at 10 s gives up at the first try from 13 s on. Until then it returns without an alert and
    // leaves the transport as it is.
    if (fRecordEngine->QueryStartFoundNoBox() && fRecordProgress != nullptr && fRecordProgress->QueryAnyTrackArmed()) {
      if (fRecordWaitUntil == 0) {
        fRecordWaitUntil = now + kRecordWaitForBoxes;
        dprintf_level(1, "Record waits for the boxes of the armed tracks\n");
      }
      if (now < fRecordWaitUntil) return;
    }
    // Taken before the deadline is cleared, because the message below still needs to know whether
    // there was a wait.
    const bool waited = fRecordWaitUntil != 0;
    fRecordWaitUntil = 0;
    std::string why = fRecordEngine->QueryStartError();
    if (waited) why += " (waited 3 seconds for the boxes)";
    // Puts the transport and the buttons back to stopped. The page's Stop finds no running take,
    // so it adds no take report to the start alert.
    QueryGlobalTransport()->Stop();
    // Posed from the event loop, not inside the command: a remote's or a
    // surface's Record must not hold its own socket unread behind the alert.
    const std::string text =
        "The recording could not start: " + (why.empty() ? std::string("unknown error") : why) + ".";
    // The text is captured by value, since the notice is shown after this function has returned.
    KDXDeferNotice("Record start alert", [text] { KDXReportMessage(text.c_str()); });
    return;
  }
  fRecordWaitUntil = 0;
  fTakeReported = false;
  SetButton(fRecordButton, true);
  SetButton(fStopButton, false);
  // From now on Play takes this take's directory, even if a playback folder was chosen earlier;
  // choosing a folder again switches back.
  fPlayLastTake = true;
  fPlaybackAvailable = true;
  if (fRecordProgress != nullptr) {
    fRecordProgress->SetActiveEngine(fRecordEngine.get());
    fRecordProgress->Reset();
  }
  UnfocusBacking();
}

// ---- idle

void KDXVXORecordingWidgetHost::IdleTransport() {
  // A waiting Record tries again about five times a second.
  if (fRecordWaitUntil != 0 && ++fRecordWaitTicks % 6 == 0) QueryGlobalTransport()->Record();
  if (fRecordEngine != nullptr && fRecordEngine->QueryIsRunning()) {
    fRecordEngine->PollDevices();
    QueryGlobalTransport()->SetCurrentTime(fRecordEngine->QueryStreamTime());
    // Starts at 0 so that a failed query counts as a full volume, not as unlimited room.
    UInt64 free = 0;
    KDXFolderFreeBytes(fRecordEngine->QueryTargetDirectory(), free);
    // A mirror take needs room on both volumes: the smaller one decides.
    UInt64 mirrorFree = 0;
    // The mirror only ever lowers the figure: with 40 GB free on the target and 10 GB on the
    // mirror, 10 GB counts. If the mirror's volume cannot be read, the target's figure stands.
    if (fRecordEngine->QueryIsMirroring() && KDXFolderFreeBytes(fRecordEngine->QueryMirrorDirectory(), mirrorFree) &&
        mirrorFree < free)
      free = mirrorFree;
    // Kept in a field because ShowDiskTime shows this value while a take runs instead of working
    // it out again.
    fSecondsRemaining = KDXRecordSecondsLeft(free, fRecordEngine->QuerySampleSize(), fRecordEngine->QueryActiveChannels(),
                                             fRecordEngine->QueryNominalSR());
    // Ends the take while there is still a little room. Going through the transport means the
    // page's Stop also resets the buttons and reports the outcome.
    if (fSecondsRemaining < kKDXRecordMinSecondsLeft) Do_Stop(long(reinterpret_cast<intptr_t>(this)));
  } else if (fPlaybackEngine != nullptr) {
    // An engine that is no longer running while Play is still lit has ended by itself, and
    // StopPlay then clears the button and frees the engine.
    if (fPlaybackEngine->QueryIsRunning())
      QueryGlobalTransport()->SetCurrentTime(fPlaybackEngine->QueryStreamTime());
    else if (fPlayButton != nullptr && fPlayButton->QueryState() != 0)
      QueryGlobalTransport()->StopPlay();
  }
}

// Keeps the text as well as showing it, so that IdleWidgets can compare and redraw the label only
// when it changes.
void KDXVXORecordingWidgetHost::SetClockLabel(const char* text) {
  fClockLabelText = KDXString(text);
  if (fClockLabel != nullptr) {
    fClockLabel->SetName(fClockLabelText);
    fClockLabel->Refresh();
  }
}

// Walks tracks and boxes as HandTracksToEngine does and ends at the same first unknown box, so the
// disk estimate counts the tracks a Record would enable.
long KDXVXORecordingWidgetHost::CountEnabledTracks() {
  if (fRecordProgress == nullptr) return 0;
  long enabled = 0;
  const long count = fRecordProgress->QueryNumberOfTracks();
  for (long t = 0; t < count; ++t) {
    KDXVXOBackingData* unit = QueryBoxBackingData(t / kKDXRecordChannelsPerDevice);
    if (unit == nullptr || !unit->QueryConfigurationInitialised()) break;
    if (fRecordProgress->QueryTrackEnable(t)) ++enabled;
  }
  return enabled;
}

// During a take it shows the figure from IdleTransport; otherwise it estimates how long a take
// with the present tracks and settings could last.
void KDXVXORecordingWidgetHost::ShowDiskTime() {
  if (fRemainingClock == nullptr) return;
  const bool recording = fRecordEngine != nullptr && fRecordEngine->QueryIsRunning();
  float seconds = fSecondsRemaining;
  if (!recording) {
    // Zero when there is no system model, no box or no enabled track. The clock then goes invalid
    // and the server gets dashes, where a calculation would only give the upper limit.
    const long tracks = gVXOSystemModel != nullptr && gVXOSystemModel->GetNumberOfUnits() > 0 ? CountEnabledTracks() : 0;
    if (tracks == 0) {
      fRemainingClock->MakeInvalid();
      VXOServerUpdateRemaingTime(KDXString("--:--:--"));
      return;
    }
    // The default is 24-bit, 3 bytes a sample against 2. Eight tracks at 48000 Hz then take
    // 1,152,000 bytes a second instead of 768,000.
    bool use24 = true;
    QueryPreferenceDefault<bool>('us24', use24, true);
    UInt64 free = 0;
    KDXFolderFreeBytes(fRecordFolder, free);
    seconds = KDXRecordSecondsLeft(free, use24 ? 3 : 2, tracks, float(VXOGetCurrentSampleRate()));
  }
  fRemainingClock->SetTime(seconds);
  KDXString text("");
  // The server gets the same time as the page's clock, as text in whole seconds.
  KDXTimeCode(seconds, 30, 44100, 0).QueryTextFullyQualified(kKDXTimeFormatWholeSeconds, text);
  VXOServerUpdateRemaingTime(text);
}

void KDXVXORecordingWidgetHost::IdleWidgets() {
  FocusBacking();
  const bool recording = fRecordEngine != nullptr && fRecordEngine->QueryIsRunning();
  // The clock, its label and the disk time are renewed on every tenth call; the meters and the
  // stream clock below are set on each call while an engine runs.
  if (++fIdleCounter % 10 == 0) {
    KDXSMPTE frame{};
    if (fRecordEngine != nullptr) fRecordEngine->QueryLTC(frame);
    // State 2 is the decoder's kLocked. Without an engine the frame keeps its default state of 0,
    // so the wall clock is shown.
    if (fRecordEngine != nullptr && frame.state == 2) {
      if (fWallClock != nullptr) fWallClock->SetTime(float(frame.timecodeSeconds));
      char label[64];
      // %g drops needless digits: 30000/1001 prints as 29.97 and 25.0 as 25, giving for example
      // \"LTC [FPS: 29.97 DF]\".
      std::snprintf(label, sizeof label, "LTC [FPS: %g%s]", frame.rate, frame.dropFrame ? " DF" : "");
      if (fClockLabelText != KDXString(label)) SetClockLabel(label);
      fClockLabelIsClock = false;
    } else {
      if (fWallClock != nullptr) fWallClock->SetTime(float(VXORecorderNowSync()));
      // The flag lets the label be set once on the change from timecode back to the wall clock,
      // not on every round.
      if (!fClockLabelIsClock) SetClockLabel("Clock");
      fClockLabelIsClock = true;
    }
    ShowDiskTime();
  }
  if (recording) {
    if (fStreamClock != nullptr) fStreamClock->SetTime(fRecordEngine->QueryStreamTime());
    if (fRecordProgress != nullptr) fRecordProgress->Idle();
    SetMeter(fRecordMeter, fRecordEngine->QueryBufferUsage());
    SetMeter(fCPUMeter, fRecordEngine->QueryCPULoad());
  }
  if (fPlaybackEngine != nullptr && fPlaybackEngine->QueryIsRunning()) {
    // A running take has the stream clock to itself; playback sets it only when nothing is being
    // recorded.
    if (!recording && fStreamClock != nullptr) fStreamClock->SetTime(fPlaybackEngine->QueryStreamTime());
    SetMeter(fPlaybackMeter, fPlaybackEngine->QueryBufferUsage());
    SetMeter(fPositionMeter, fPlaybackEngine->QueryPlaybackPosition());
    if (fPlaybackEngine->QueryShouldStopTransport()) {
      // StopPlay focuses the backing itself and frees the playback engine, so the focus is given
      // up first and the function returns at once without touching the engine again.
      UnfocusBacking();
      QueryGlobalTransport()->StopPlay();
      return;
    }
  }
  UnfocusBacking();
}

// ---- folders

bool KDXVXORecordingWidgetHost::ChooseFolder(UInt32 key, FSSpec& folder) {
  // The dialog opens at the folder stored under this key, if it still resolves. On cancel or error
  // neither the preference nor the caller's folder changes; on success both do, and RestoreFolder
  // finds the choice when the page is next made.
  FSRef start;
  const bool haveStart = GetFSRefForAliasPref(&start, key, 0) == noErr;
  StandardFileReply reply{};
  if (KDXChooseFolder(&reply, Point{-1, -1}, haveStart ? &start : nullptr) != noErr || !reply.sfGood) return false;
  SaveAliasAsPref(&reply.sfFile, key, 0);
  folder = reply.sfFile;
  return true;
}

void KDXVXORecordingWidgetHost::DoSelectRecordFolderUI() {
  // A cancelled dialog must leave the flag alone, since the folder in use is then still the
  // earlier one.
  if (ChooseFolder(kRecordFolderKey, fRecordFolder)) fDefaultRecordFolder = false;
}

void KDXVXORecordingWidgetHost::DoSelectRecordMirrorFolderUI() {
  // Once a mirror folder is chosen, the next take started uses it; a take already running is not
  // changed here.
  if (ChooseFolder(kMirrorFolderKey, fMirrorFolder)) fMirrorValid = true;
}

void KDXVXORecordingWidgetHost::DoSelectPlaybackFolderUI() {
  if (!ChooseFolder(kPlaybackFolderKey, fPlaybackFolder)) return;
  // Play now uses the chosen folder and no longer asks the record engine, until the next take
  // starts and sets last-take mode again.
  fPlayLastTake = false;
  fPlaybackAvailable = true;
}

namespace {
KDXDITLWidgetHost* MakeRecordingPage(KDXMultiWidgetHostWindow* window, long ditlId) {
  return new KDXVXORecordingWidgetHost(window, ditlId, gVXORecordingDescriptor);
}
}  // namespace

// Builds no page: it only hands over the maker, and a page comes into being when that is called
// with a window and a layout number.
void VXOInstallRecordingPage() { VXOSetRecordingPageMaker(MakeRecordingPage); }
