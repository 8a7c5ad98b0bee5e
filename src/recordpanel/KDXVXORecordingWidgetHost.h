// The Record Panel: the console window's page from which the user records
// every enabled input channel of the boxes into a take folder and plays
// takes back. Transport buttons and the three command keys drive the
// global transport, whose listener drives the page; the page makes one
// record engine a take (kept afterwards: its last take is the next
// playback) and one playback engine a playback. It keeps the record,
// mirror and playback folders as alias records in the preferences ('recf',
// 'recM', 'plyf'), shows the time of day or LTC, the take time, the disk
// time left (and stops a take when less than 5 seconds remain), the
// buffer, load and position meters, and sends the time left to the
// network remote. The console window makes it through the maker
// VXOInstallRecordingPage installs. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "console/KDXVXOConsolePageSeams.h"
#include "console/VXOGlobalTransport.h"
#include "framework/KDXIdleTask.h"
#include "framework/KDXString.h"
#include "framework/TMenuManager.h"
#include "platform/carbon/Files.h"
#include "widgets/KDXDITLWidgetHost.h"

class KDXCAPlaybackEngine;
class KDXCARecordEngine;
class KDXDigitTCWidget;
class KDXMultiRecordWidget;
class KDXRadioButtonBar;
class KDXVXOBackingData;
class KDXVXOConsoleWindow;
class KDXVXORecordingWidgetHost;
class KDXCGButton;
class VXOHeaderBarMeter;

extern KDXWidgetDescriptor gVXORecordingDescriptor[];

// Seconds of disk time shown at most (one second short of a day).
constexpr float kKDXRecordMaxSecondsLeft = 86399.0f;
// A take stops when less than this many seconds of disk remain.
constexpr float kKDXRecordMinSecondsLeft = 5.0f;

// freeBytes / (bytesPerSample x tracks x rate), in single precision as
// the page shows it; above a day, or not a number, one second short of a day.
float KDXRecordSecondsLeft(UInt64 freeBytes, long bytesPerSample, long tracks, float rate);
// The bytes free to the user on the volume of a folder (FSSpec of the
// folder itself); false when it cannot be asked.
bool KDXFolderFreeBytes(const FSSpec& folder, UInt64& bytes);

class KDXVXORecordingWidgetHostTransportListener : public VXOTransportListener {
 public:
  // Registers itself with the global transport.
  explicit KDXVXORecordingWidgetHostTransportListener(KDXVXORecordingWidgetHost* page);
  void Play() override;
  void StopPlay() override;
  void Record() override;
  void Stop() override;
  void Pause() override {}
  void FastForward() override {}
  void FastRewind() override {}
  bool QueryCanRunOnThread() override { return false; }
  bool QueryStartsTakes() override { return true; }
  bool QueryTakeRunning() override;
  virtual ~KDXVXORecordingWidgetHostTransportListener() = default;

 private:
  KDXVXORecordingWidgetHost* fPage;
};

// 'srcf', 'rpMF' and 'spbf' choose the record, mirror and playback folders.
class KDXVXORecordingWidgetHostCommandHandler : public TCommandHandler {
 public:
  explicit KDXVXORecordingWidgetHostCommandHandler(KDXVXORecordingWidgetHost* page) : fPage(page) {}
  int HandleCommand(long command) override;

 private:
  KDXVXORecordingWidgetHost* fPage;
};

class KDXTransportIdleTask : public KDXIdleTask {
 public:
  explicit KDXTransportIdleTask(KDXVXORecordingWidgetHost* page) : fPage(page) {}
  void Idle() override;

 private:
  KDXVXORecordingWidgetHost* fPage;
};

class KDXVXORecordingWidgetHost : public KDXDITLWidgetHost, public VXORecordingPage {
 public:
  KDXVXORecordingWidgetHost(KDXMultiWidgetHostWindow* window, long ditlID, KDXWidgetDescriptor* table);
  ~KDXVXORecordingWidgetHost() override;

  void ActivateHost() override;
  void QueryVisibleBounds(KDXRect& r) override { KDXDITLWidgetHost::QueryVisibleBounds(r); }
  void IdleWidgets() override;
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;
  void QueryNeutralColor(RGBColor& c) override { c = RGBColor{0x9000, 0x9000, 0x9000}; }
  void QueryTraceColor(RGBColor& c, long track) override;
  bool QueryIsResizable() override { return true; }
  void WidgetTouched(long) override {}
  void WidgetUntouched(long) override {}
  void ResizeWidgets(const KDXRect& r) override;
  virtual void DoSelectRecordFolderUI();
  virtual void DoSelectRecordMirrorFolderUI();
  virtual void DoSelectPlaybackFolderUI();

  // The transport's calls.
  void Play();
  void StopPlay();
  void Record();
  void Stop();
  // The command keys: the transport's Play (toggle), Stop and Record.
  static void Do_Play(long reference);
  static void Do_Stop(long reference);
  static void Do_Record(long reference);
  static void QueryName_Play(long reference, KDXString& name);
  static void QueryName_Stop(long reference, KDXString& name);
  static void QueryName_Record(long reference, KDXString& name);

  KDXCARecordEngine* QueryActiveEngine() const { return fRecordEngine.get(); }
  KDXCAPlaybackEngine* QueryPlaybackEngine() const { return fPlaybackEngine.get(); }
  KDXVXOBackingData* QueryBoxBackingData(long n);
  KDXVXOConsoleWindow* QueryHostingWindowAsVXOConsoleWindow();
  void UpdateChannelNames() override;
  // The transport idle task's work.
  void IdleTransport();

  void SaveAliasAsPref(FSSpec* folder, unsigned long key, unsigned long subKey);

  // The folders and flags, for the console's tests.
  const FSSpec& QueryRecordFolder() const { return fRecordFolder; }
  const FSSpec& QueryPlaybackFolder() const { return fPlaybackFolder; }
  bool QueryMirrorValid() const { return fMirrorValid; }
  bool QueryDefaultRecordFolder() const { return fDefaultRecordFolder; }
  bool QueryPlayLastTake() const { return fPlayLastTake; }
  bool QueryPlaybackAvailable() const { return fPlaybackAvailable; }
  bool QueryTakeRunning() const;
  float QuerySecondsRemaining() const { return fSecondsRemaining; }
  KDXDigitTCWidget* QueryClock(UInt32 tag) const;
  const KDXString& QueryClockLabel() const { return fClockLabelText; }
  KDXMultiRecordWidget* QueryLanes() const { return fRecordProgress; }

 private:
  void RestoreFolder(UInt32 key, FSSpec& folder, bool& valid);
  void HandTracksToEngine();
  bool ChooseFolder(UInt32 key, FSSpec& folder);
  void SetButton(KDXCGButton* button, bool on);
  void SetMeter(VXOHeaderBarMeter* meter, double value);
  void SetClockLabel(const char* text);
  long CountEnabledTracks();
  void ShowDiskTime();
  void TellTakeOutcome();

  FSSpec fRecordFolder{};
  bool fDefaultRecordFolder = false;
  FSSpec fMirrorFolder{};
  bool fMirrorValid = false;
  FSSpec fPlaybackFolder{};
  bool fPlayLastTake = true;
  bool fPlaybackAvailable = false;
  std::unique_ptr<KDXCAPlaybackEngine> fPlaybackEngine;
  std::unique_ptr<KDXCARecordEngine> fRecordEngine;
  KDXMultiRecordWidget* fRecordProgress = nullptr;
  KDXWidget* fHScroll = nullptr;
  KDXWidget* fVScroll = nullptr;
  KDXRadioButtonBar* fRadioButtonBar = nullptr;
  KDXCGButton* fPlayButton = nullptr;
  KDXCGButton* fStopButton = nullptr;
  KDXCGButton* fRecordButton = nullptr;
  KDXCGButton* fPrefsButton = nullptr;
  KDXDigitTCWidget* fWallClock = nullptr;
  KDXDigitTCWidget* fStreamClock = nullptr;
  KDXDigitTCWidget* fRemainingClock = nullptr;
  KDXWidget* fClockLabel = nullptr;
  VXOHeaderBarMeter* fRecordMeter = nullptr;
  VXOHeaderBarMeter* fPlaybackMeter = nullptr;
  VXOHeaderBarMeter* fCPUMeter = nullptr;
  VXOHeaderBarMeter* fPositionMeter = nullptr;
  bool fClockLabelIsClock = true;
  KDXString fClockLabelText{"Clock"};
  std::unique_ptr<KDXTransportIdleTask> fIdleTask;
  float fSecondsRemaining = 0;
  long fIdleCounter = 0;
  uint64_t fRecordWaitUntil = 0;
  long fRecordWaitTicks = 0;  // a Record waiting for the armed tracks' boxes, till then (host nanoseconds)
  bool fTakeReported = true;
  std::unique_ptr<KDXVXORecordingWidgetHostTransportListener> fTransportListener;
  std::unique_ptr<KDXVXORecordingWidgetHostCommandHandler> fCommandHandler;
};

// Has the console window make this page for its Record Panel view.
void VXOInstallRecordingPage();
// What 'rPrf' opens (the recorder preferences sheet); set by the shell.
extern void (*gVXOOpenRecorderPreferences)();
