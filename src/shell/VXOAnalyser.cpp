/*
 * Builds, ticks and tears down the audio analyser, whose parts hang from one heap struct that
 * gAnalyser points to while it runs. VXOStartAnalyser sets up the hub, driver, ring buffers and
 * processor in that order, since each takes its format or channel count from what came before,
 * then the timer and the windows asked for. Each tick runs the processor first and then lets the
 * live graphs read its results. A window may be deleted by its close box meanwhile, so the window
 * subclasses clear their own pointers in the struct. VXOStopAnalyser takes down what is left,
 * users before the things they use.
 */
#include "shell/VXOAnalyser.h"

#include <algorithm>
#include <cstdlib>

#include "analyser/KDXAudioDriver.h"
#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXCaptureOverview.h"
#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXCoreAudioDriver.h"
#include "analyser/KDXLiveTraceWindow.h"
#include "analyser/KDXTransferFunctionWindow.h"
#include "analyser/KDXMatrixControlWindow.h"
#include "analyser/KDXMiniBoxWindow.h"
#include "analyser/KDXRack.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/KDXSoundPlayer.h"
#include "analyser/KDXSpectralDistributionPanel.h"
#include "analyser/KDXSpectralPanelClient.h"
#include "analyser/KDXSpectralSnapshotsWindow.h"
#include "analyser/KDXTransformationProcessor.h"
#include "analyser/KDXZororidaPanel.h"
#include "framework/KDXDebug.h"
#include "framework/KDXTimer.h"
#include "framework/TWindManager.h"

namespace {

constexpr double kTickInterval = 1.0 / 30;
constexpr float kRingSeconds = 1.0f;  // holds the deepest spectrum the tracker takes

// The processor's tick on the main event loop.
class AnalyserTick : public KDXCarbonEventTimer {
 public:
  AnalyserTick() : KDXCarbonEventTimer(kTickInterval, kTickInterval) {}
  void HandleTimerEvent() override;
};

// The windows tell the analyser when their close boxes delete them.
class AnalyserMatrix : public KDXMatrixControlWindow {
 public:
  using KDXMatrixControlWindow::KDXMatrixControlWindow;
  ~AnalyserMatrix() override;
};
class AnalyserRack : public KDXRackBoxWindow {
 public:
  using KDXRackBoxWindow::KDXRackBoxWindow;
  ~AnalyserRack() override;
};
class AnalyserMini : public KDXMiniBoxWindow {
 public:
  using KDXMiniBoxWindow::KDXMiniBoxWindow;
  ~AnalyserMini() override;
};
class AnalyserDistribution : public KDXRackBoxWindow {
 public:
  using KDXRackBoxWindow::KDXRackBoxWindow;
  ~AnalyserDistribution() override;
};
class AnalyserOverview : public KDXFloatCaptOverviewWindow {
 public:
  using KDXFloatCaptOverviewWindow::KDXFloatCaptOverviewWindow;
  ~AnalyserOverview() override;
};

// The live graphs, fed from the tracker each tick.
class AnalyserTrace : public KDXLiveTraceWindow {
 public:
  using KDXLiveTraceWindow::KDXLiveTraceWindow;
  ~AnalyserTrace() override;
};
class AnalyserTransferFunction : public KDXTransferFunctionWindow {
 public:
  using KDXTransferFunctionWindow::KDXTransferFunctionWindow;
  ~AnalyserTransferFunction() override;
  // Channel 1's power and phase as the live traces.
  void Tick() {
    // Without a new spectrum the tick ends here and the traces stay as they are, with no refresh.
    if (!fSpectrum.Update()) return;
    // The size of fPower is passed as the length for both arrays, so fPhase must hold at least as
    // many bins.
    SetLiveData(fSpectrum.fPower.data(), fSpectrum.fPhase.data(), long(fSpectrum.fPower.size()),
                fSpectrum.fHertzPerBin);
    RefreshLiveTraces();
  }

 private:
  KDXChannelOneSpectrum fSpectrum;
};

// What VXOStartAnalyser makes and VXOStopAnalyser deletes. A null member means that the part was
// not asked for or could not be made or, for a window, that it has been closed since. Code that
// uses a window pointer after the start must test it first.
struct Analyser {
  KDXAudioInputOutputInterface* io = nullptr;
  KDXTransformationProcessor* processor = nullptr;
  AnalyserTick* tick = nullptr;
  KDXMatrixControlWindow* matrix = nullptr;
  KDXRackBoxWindow* rack = nullptr;
  KDXMiniBoxWindow* mini = nullptr;
  // The zororida panel of channel 1 in the rack window (or, with only the
  // mini box window, in a rack of its own), on the display tick.
  KDXSpectralTransformation* spectra = nullptr;
  KDXSpectralPanelClient* client = nullptr;
  KDXZororidaPanel* zororida = nullptr;
  KDXRack* windowlessRack = nullptr;
  AnalyserTrace* trace = nullptr;
  AnalyserTransferFunction* transferFunction = nullptr;
  // The spectral distribution panel of channel 1 in a rack window of its
  // own, on the same spectra.
  AnalyserDistribution* distributionRack = nullptr;
  KDXSpectralPanelClient* distributionClient = nullptr;
  KDXSpectralDistributionPanel* distribution = nullptr;
  // The capture overview and the player its playback modes set.
  AnalyserOverview* overview = nullptr;
  KDXFloatSoundPlayer* player = nullptr;
};
// Set at the beginning of VXOStartAnalyser and cleared as the last step of VXOStopAnalyser, so
// window destructors that run during the stop still find the struct and can clear their members.
Analyser* gAnalyser = nullptr;

// This and the destructors below compare with this before clearing, so that a window which is not
// the registered one leaves the pointer alone. They stand after the struct because they need its
// full definition.
AnalyserMatrix::~AnalyserMatrix() {
  if (gAnalyser != nullptr && gAnalyser->matrix == this) gAnalyser->matrix = nullptr;
}
AnalyserRack::~AnalyserRack() {
  if (gAnalyser != nullptr && gAnalyser->rack == this) gAnalyser->rack = nullptr;
}
AnalyserTrace::~AnalyserTrace() {
  if (gAnalyser != nullptr && gAnalyser->trace == this) gAnalyser->trace = nullptr;
}
AnalyserTransferFunction::~AnalyserTransferFunction() {
  if (gAnalyser != nullptr && gAnalyser->transferFunction == this) gAnalyser->transferFunction = nullptr;
}
AnalyserDistribution::~AnalyserDistribution() {
  if (gAnalyser != nullptr && gAnalyser->distributionRack == this) gAnalyser->distributionRack = nullptr;
}
AnalyserOverview::~AnalyserOverview() {
  if (gAnalyser != nullptr && gAnalyser->overview == this) gAnalyser->overview = nullptr;
}
AnalyserMini::~AnalyserMini() {
  if (gAnalyser != nullptr && gAnalyser->mini == this) gAnalyser->mini = nullptr;
}

// The rack's panel stands inset in its window.
constexpr SInt32 kPanelInset = 10;

// The spectra the panels share, made with the first panel.
void MakeSpectra(Analyser* a, KDXAudioInputOutputInterface* io) {
  // The zororida and distribution panels both come through here; the second call changes nothing,
  // so the two read one transformation instead of computing the spectra twice.
  if (a->spectra != nullptr) return;
  a->spectra = new KDXSpectralTransformation(io->QueryNumAnalyzerChannels());
  a->processor->AddTransformation(a->spectra);
}

void MakeZororidaPanel(Analyser* a, KDXRack* rack, KDXAudioInputOutputInterface* io) {
  MakeSpectra(a, io);
  // Client and panel refer to each other: the client is made first because the panel's constructor
  // takes it, then it is told its panel. It joins the spectra only after that, so the
  // transformation is never given a client without a panel.
  a->client = new KDXSpectralPanelClient;
  a->zororida = new KDXZororidaPanel(a->client, rack, 1);
  a->client->SetPanel(a->zororida);
  a->spectra->AddClient(a->client);
  a->zororida->UpdateChannelMask();
}

void MakeDistributionPanel(Analyser* a, KDXAudioInputOutputInterface* io) {
  const KDXRect bounds(100, 60, 620, 340);
  a->distributionRack = new AnalyserDistribution(bounds, KDXString("Spectral Distribution"));
  MakeSpectra(a, io);
  a->distributionClient = new KDXSpectralPanelClient;
  a->distribution = new KDXSpectralDistributionPanel(a->distributionClient, a->distributionRack, 2);
  a->distributionClient->SetPanel(a->distribution);
  a->spectra->AddClient(a->distributionClient);
  a->distribution->UpdateChannelMask();
  // The frame is built from the width and height, not from the corners of bounds, because it is
  // relative to the window and not to the screen.
  a->distribution->SetPanelFrame(
      KDXRect(kPanelInset, kPanelInset, bounds.Width() - kPanelInset, bounds.Height() - kPanelInset));
  a->distributionRack->QueryRackBox().AddPanel(a->distribution);
  // Replaces the title given to the constructor with the panel's own.
  a->distributionRack->SetWindowName(a->distribution->QueryPanelTitle());
  a->distributionRack->Show();
  a->distributionRack->SelectWindow();
}

void AnalyserTick::HandleTimerEvent() {
  // The processor runs before the two graphs, so they read this tick's spectra and not the last
  // one's. The rack passed to it is null while no rack window is open.
  if (gAnalyser == nullptr || gAnalyser->processor == nullptr) return;
  gAnalyser->processor->ProcessTransforms(gAnalyser->rack, nullptr, KDXPoint{}, nullptr, nullptr);
  if (gAnalyser->trace != nullptr) gAnalyser->trace->Tick();
  if (gAnalyser->transferFunction != nullptr) gAnalyser->transferFunction->Tick();
}

// Analyser channel k hears the device's input k; inputs beyond the
// device's are silent, and nothing is added to the outputs.
void RouteInputsStraight(KDXAudioInputOutputInterface* io, long inputs) {
  // With two inputs, channels 0 and 1 get inputs 0 and 1 and the remaining entries get -1; with
  // none, every entry is -1. Inputs from kKDXMatrixSize upward are not routed.
  for (long k = 0; k < kKDXMatrixSize; k++) {
    io->QueryRoutingMatrix()[k] = k < inputs ? k : -1;
    io->QueryOutputRoutingMatrix()[k] = -1;
  }
}

}  // namespace

bool VXOParseAnalyserList(const std::string& text, unsigned* windows, std::string* error) {
  *windows = 0;
  error->clear();
  // A blank list has to be caught here, because the loop would take it for one empty word and
  // refuse it.
  if (text.find_first_not_of(" \t") == std::string::npos) return true;  // no windows
  size_t start = 0;
  // The bound is inclusive so that a trailing comma counts: for "rack," start becomes 5, equal to
  // the size, and the empty last word is refused. For "rack" the end stands in for the comma at 4,
  // start becomes 5 and the loop ends.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    std::string word = text.substr(start, comma - start);
    // For a word of blanks only, the search gives npos and everything is erased; the next line
    // then erases from npos + 1, which wraps to 0, on a string already empty.
    word.erase(0, word.find_first_not_of(" \t"));
    word.erase(word.find_last_not_of(" \t") + 1);
    // The match is exact and case counts. Each word sets its bit, so "rack, tf" gives 2 | 32 = 34
    // and a repeated word changes nothing.
    if (word == "matrix") *windows |= kVXOAnalyserMatrix;
    else if (word == "rack") *windows |= kVXOAnalyserRack;
    else if (word == "device") *windows |= kVXOAnalyserDevice;
    else if (word == "mini") *windows |= kVXOAnalyserMini;
    else if (word == "trace") *windows |= kVXOAnalyserTrace;
    else if (word == "tf") *windows |= kVXOAnalyserTransferFunction;
    else if (word == "snapshots") *windows |= kVXOAnalyserSnapshots;
    else if (word == "distribution") *windows |= kVXOAnalyserDistribution;
    else if (word == "overview") *windows |= kVXOAnalyserOverview;
    else {
      *windows = 0;
      *error = "\"" + word +
               "\" is no analyser window (matrix, rack, mini, device, trace, tf, snapshots, distribution, overview)";
      // One bad word voids the whole list: the bits of the words before it have been dropped.
      return false;
    }
    start = comma + 1;
  }
  return true;
}

bool VXOStartAnalyser(unsigned windows) {
  // An audio hub set up by other code also blocks the start, since gAudioInterface can point to
  // only one.
  if (gAnalyser != nullptr || gAudioInterface != nullptr) return false;
  gAnalyser = new Analyser;
  auto* io = gAnalyser->io = new KDXAudioInputOutputInterface;
  gAudioInterface = io;
  KDXAudioDriver* driver = CreateDriverForDevice(0);
  if (driver != nullptr) {
    // A failed open is logged but does not end the start: the hub still gets the driver, and the
    // later steps test its last error.
    const OSErr err = driver->OpenDevice();
    if (err != noErr) dprintf_level(0, "Analyser: no audio device (%d)\n", int(err));
    io->SetActiveAudioDriver(driver);
  }
  // The rings take their format from the open driver; the driver's work
  // buffer then follows the rings' channels, so it opens again.
  io->SetRingBuffers(new KDXRingBuffer(kRealSample, kRingSeconds, 0, 0),
                     new KDXRingBuffer(kRealSample, kRingSeconds, 0, 0));
  // The result of the second open is not taken here; the QueryLastError tests below pick it up.
  if (driver != nullptr && driver->QueryIsDeviceInstalled()) {
    driver->CloseDevice();
    driver->OpenDevice();
    io->SetInputSampleRate(driver->QuerySampleRate());
  }
  long inputs = 0;
  if (driver != nullptr && driver->QueryLastError() == noErr) {
    // Only the Core Audio driver tells its input channels apart; for another kind the cast gives
    // null and the channels per frame stand in.
    auto* coreAudio = dynamic_cast<KDXCoreAudioDriver*>(driver);
    inputs = coreAudio != nullptr ? coreAudio->QueryInputChannels() : driver->QueryChannelsPerFrame();
    RouteInputsStraight(io, inputs);
  } else {
    RouteInputsStraight(io, 0);
  }
  gAnalyser->processor = new KDXTransformationProcessor(io, io->QueryNumAnalyzerChannels());
  gActiveProcessor = gAnalyser->processor;
  // The tracker gets the device's rate before the input starts, so the first blocks are already
  // analysed at that rate. If the input fails to start, this is logged and the windows open all
  // the same.
  if (driver != nullptr && driver->QueryLastError() == noErr) {
    gAnalyser->processor->SetTrackerSampleRate(driver->QuerySampleRate());
    if (const OSErr err = io->StartInputDaemon(); err != noErr)
      dprintf_level(0, "Analyser: the input does not start (%d)\n", int(err));
  }
  // Made only now because its handler works on the processor.
  gAnalyser->tick = new AnalyserTick;
  if (windows & kVXOAnalyserMatrix) {
    gAnalyser->matrix = new AnalyserMatrix(KDXPoint{60, 40});
    gAnalyser->matrix->Show();
    gAnalyser->matrix->SelectWindow();  // over the console's windows
  }
  if (windows & kVXOAnalyserRack) {
    const KDXRect bounds(440, 420, 1000, 700);
    gAnalyser->rack = new AnalyserRack(bounds, KDXString("Analyser Rack"));
    MakeZororidaPanel(gAnalyser, gAnalyser->rack, io);
    gAnalyser->zororida->SetPanelFrame(
        KDXRect(kPanelInset, kPanelInset, bounds.Width() - kPanelInset, bounds.Height() - kPanelInset));
    gAnalyser->rack->QueryRackBox().AddPanel(gAnalyser->zororida);
    gAnalyser->rack->Show();
    gAnalyser->rack->SelectWindow();
  }
  if (windows & kVXOAnalyserMini) {
    // If the rack was opened above, its panel is shared and nothing is made here. Otherwise the
    // panel needs some rack to belong to, so one without a window is made for it.
    if (gAnalyser->zororida == nullptr) {
      gAnalyser->windowlessRack = new KDXRack;
      MakeZororidaPanel(gAnalyser, gAnalyser->windowlessRack, io);
    }
    KDXRack* rack = gAnalyser->rack != nullptr ? static_cast<KDXRack*>(gAnalyser->rack) : gAnalyser->windowlessRack;
    gAnalyser->mini = new AnalyserMini(KDXRect(440, 40, 360, 600), rack, gAnalyser->zororida);
    gAnalyser->mini->Show();
    gAnalyser->mini->SelectWindow();
  }
  // The graphs take their frequency step from the tracker: none without one.
  const bool tracker = gAnalyser->processor->QueryFourierServer() != nullptr;
  // One message covers both graphs; the tests below then skip them while the other windows still
  // open.
  if ((windows & (kVXOAnalyserTrace | kVXOAnalyserTransferFunction)) && !tracker)
    dprintf_level(0, "Analyser: no spectra for the live graphs\n");
  if ((windows & kVXOAnalyserTrace) && tracker) {
    gAnalyser->trace = new AnalyserTrace(KDXRect(90, 80, 900, 520));
    gAnalyser->trace->Show();
    gAnalyser->trace->SelectWindow();
  }
  if ((windows & kVXOAnalyserTransferFunction) && tracker) {
    gAnalyser->transferFunction = new AnalyserTransferFunction(KDXRect(70, 60, 960, 700));
    gAnalyser->transferFunction->Show();
    gAnalyser->transferFunction->SelectWindow();
  }
  if (windows & kVXOAnalyserDistribution) MakeDistributionPanel(gAnalyser, io);
  if (windows & kVXOAnalyserOverview) {
    // The player comes first because the overview's constructor takes it; the stop deletes them
    // the other way round.
    gAnalyser->player = new KDXFloatSoundPlayer;
    gAnalyser->overview = new AnalyserOverview(KDXRect(560, 120, 900, 720), gAnalyser->player);
    gAnalyser->overview->Show();
    gAnalyser->overview->SelectWindow();
  }
  // This window is not kept in the struct; VXOStopAnalyser finds it by its kind, 'ssnL'.
  if (windows & kVXOAnalyserSnapshots) ShowSpectralSnapshotsWindow()->SelectWindow();
  // Asks the hub for the driver, which is null when none could be created; then no dialog opens.
  if ((windows & kVXOAnalyserDevice) && io->QueryActiveAudioDriver() != nullptr)
    io->QueryActiveAudioDriver()->DoHardwareConfigDialog();
  dprintf_level(3, "Analyser: %ld channels on %ld inputs\n", io->QueryNumAnalyzerChannels(), inputs);
  if (KDXVComplexFourierSink* tracker = gAnalyser->processor->QueryFourierServer())
    dprintf_level(3, "Analyser: spectra of %ld points at %.0f Hz\n", long(tracker->GetNumberOfSamplesPerBuffer()),
                  double(tracker->QuerySampleRate()));
  return true;
}

void VXOStartAnalyserFromEnvironment() {
  const char* list = std::getenv("VXO_ANALYSER");
  // Unset and empty differ: an empty value parses to 0 windows, and the hub, processor and tick
  // are still built.
  if (list == nullptr) return;
  unsigned windows = 0;
  std::string error;
  if (!VXOParseAnalyserList(list, &windows, &error)) {
    dprintf_level(0, "VXO_ANALYSER: %s\n", error.c_str());
    return;
  }
  VXOStartAnalyser(windows);
}

void VXOStopAnalyser() {
  if (gAnalyser == nullptr) return;
  // The timer goes first, so that no tick can reach parts that are already deleted. Deleting a
  // null member does nothing, which covers windows closed earlier or never opened.
  delete gAnalyser->tick;
  gAnalyser->io->StopInputDaemon();  // the driver goes with it
  // The mini box window was built on the rack and the zororida panel, so it goes before both.
  delete gAnalyser->mini;
  // The processor must drop the transformation before it is deleted, or it would keep a pointer to
  // freed memory. The test is for this call, which needs a real object.
  if (gAnalyser->spectra != nullptr) gAnalyser->processor->RemoveTransformation(gAnalyser->spectra);
  // The clients go while the spectra they were added to still exist, and the panels follow before
  // the racks they were made in.
  delete gAnalyser->client;
  delete gAnalyser->distributionClient;
  delete gAnalyser->spectra;
  delete gAnalyser->zororida;
  delete gAnalyser->distribution;
  delete gAnalyser->distributionRack;
  // The overview holds on to the player's modes, so it is deleted before the player.
  delete gAnalyser->overview;
  delete gAnalyser->player;
  delete gAnalyser->matrix;
  delete gAnalyser->rack;
  delete gAnalyser->windowlessRack;
  delete gAnalyser->trace;
  delete gAnalyser->transferFunction;
  while (TWind* snapshots = gWindowServer.FindFrontWind('ssnL')) delete snapshots;
  // Cleared only if it still points to this processor; one that other code has made active since
  // is left in place. gAudioInterface gets the same test below.
  if (gActiveProcessor == gAnalyser->processor) gActiveProcessor = nullptr;
  delete gAnalyser->processor;  // its tracker lets go of the hub
  if (gAudioInterface == gAnalyser->io) gAudioInterface = nullptr;
  // The hub outlives the processor, which was built on it.
  delete gAnalyser->io;
  delete gAnalyser;
  gAnalyser = nullptr;
}

// The window queries below can turn null while the analyser still runs, once the user closes the
// window, so callers should ask again and not keep the pointer.
KDXTransformationProcessor* VXOQueryAnalyserProcessor() { return gAnalyser ? gAnalyser->processor : nullptr; }
KDXRackBoxWindow* VXOQueryAnalyserRack() { return gAnalyser ? gAnalyser->rack : nullptr; }
KDXMatrixControlWindow* VXOQueryAnalyserMatrix() { return gAnalyser ? gAnalyser->matrix : nullptr; }
KDXMiniBoxWindow* VXOQueryAnalyserMiniBox() { return gAnalyser ? gAnalyser->mini : nullptr; }
KDXZororidaPanel* VXOQueryAnalyserZororida() { return gAnalyser ? gAnalyser->zororida : nullptr; }
KDXLiveTraceWindow* VXOQueryAnalyserTrace() { return gAnalyser ? gAnalyser->trace : nullptr; }
KDXTransferFunctionWindow* VXOQueryAnalyserTransferFunction() {
  return gAnalyser ? gAnalyser->transferFunction : nullptr;
}
