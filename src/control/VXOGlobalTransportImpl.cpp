/*
 * Turns transport commands from callers and from MIDI notes into two flags, playing and recording,
 * and spreads each change to listeners, lamps and EuCon. Notes are switched from the read thread
 * to the main thread and end in the same methods callers use. Those methods wrap their work in
 * Command, which keeps changes in one order, and finish by sending the indicators. The running
 * time takes a separate path to the display controllers, EuCon and the remote. Ports come from the
 * preferences and can be connected again whenever endpoints or activation change.
 */
#include "control/VXOGlobalTransportImpl.h"

#include <vector>

#include "control/KDXEuConController.h"
#include "control/KDXMidiManager.h"
#include "control/KDXMidiParser.h"
#include "control/VXOActivationHandler.h"
#include "control/VXOEuConTransport.h"
#include "control/VXOGlobalTransport.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXString.h"
#include "framework/KDXTimeCode.h"
#include "platform/core/Clock.h"

namespace {

constexpr UInt32 kTransportKey = 'tran', kTimecodeKey = 'time';
constexpr UInt32 kSourceSubKey = 'msrc', kDestinationSubKey = 'mdst';

// The transport buttons' notes and the lamps' controllers.
constexpr long kRewindNote = 91, kForwardNote = 92, kStopNote = 93, kPlayNote = 94, kRecordNote = 95;
constexpr long kFirstTimeController = 64;  // the last millisecond digit; 73 the first hour digit
constexpr long kLampOn = 127;
constexpr long kDotBit = 64;  // lights the dot after the seconds, minutes and hours

// An unset preference reads as -1, which ConnectStoredPorts takes as no source.
long StoredPort(UInt32 key, UInt32 subKey) {
  long index = -1;
  QueryPreferenceDefault(key, index, -1L, subKey);
  return index;
}

KDXMidiFormatter::Stamp HostTime() { return vxo::clock::Now(); }

// Null without a shared EuCon controller, so it is looked up and tested at each use rather than
// kept.
VXOEuConTransport* EuConTransport() {
  KDXEuConController* eucon = KDXEuConController::SharedController();
  return eucon != nullptr ? eucon->QueryTransportController() : nullptr;
}

}  // namespace

void VXOTransportThreadSwitcher::HandleMessage(long message, long, const void*) {
  switch (message) {
    case kRewindNote:
    case kForwardNote:
      fTransport->UpdateControllerState();
      break;
    case kStopNote:
      fTransport->Stop();
      break;
    case kPlayNote:
      fTransport->Play();
      break;
    case kRecordNote:
      fTransport->Record();
      break;
    default:
      break;
  }
}

// A note-on of velocity 0 is a release in MIDI. Play toggles, so letting releases through would
// undo each press: note 94 at 127 would start playing and note 94 at 0 would stop it again.
void KDXTransportHandler::DoNoteOn(long, double note, double velocity) {
  if (velocity > 0) fSwitcher.SendMessage(long(note), 0, nullptr);
}

// The lamps are sent last, once the stored destination is connected to take them.
VXOGlobalTransportImpl::VXOGlobalTransportImpl() {
  fApplicationHandler = vxo::control::InstallActivationHandler(this);
  InitializeMidiControllers();
  UpdateControllerState();
}

// The event handler goes first, so no activation can connect ports again during teardown. The
// parsers and the formatter are disconnected here because the manager was handed raw pointers to
// members about to be destroyed.
VXOGlobalTransportImpl::~VXOGlobalTransportImpl() {
  if (fApplicationHandler != nullptr) RemoveEventHandler(fApplicationHandler);
  if (gMidiManager != nullptr) {
    gMidiManager->DisconnectFromSource(fTransportParser.get());
    gMidiManager->DisconnectFromSource(fTimecodeParser.get());
    gMidiManager->DisconnectFromDestination(&fLampFormatter);
  }
}

// Each parser is given a raw pointer to its handler, so the handler is made first; the member
// order also destroys it last.
void VXOGlobalTransportImpl::InitializeMidiControllers() {
  fTransportHandler = std::make_unique<KDXTransportHandler>(this);
  fTransportParser = std::make_unique<KDXMidiParser>(fTransportHandler.get());
  fTimecodeHandler = std::make_unique<KDXTCHandler>(this);
  fTimecodeParser = std::make_unique<KDXMidiParser>(fTimecodeHandler.get());
  ConnectStoredPorts();
}

void VXOGlobalTransportImpl::ConnectStoredPorts() {
  const long source = StoredPort(kTransportKey, kSourceSubKey);
  const long destination = StoredPort(kTransportKey, kDestinationSubKey);
  const long timecodeSource = StoredPort(kTimecodeKey, kSourceSubKey);
  if (gMidiManager == nullptr) return;
  // The source decides for both directions: with no stored source the lamps are not connected
  // either, even if a destination is stored.
  if (source != -1 && (fUseInBackground || fInForeground)) {
    gMidiManager->ConnectToSource(source, fTransportParser.get());
    gMidiManager->ConnectToDestination(destination, &fLampFormatter);
  }
  if (timecodeSource != -1) {
    gMidiManager->ConnectToSource(timecodeSource, fTimecodeParser.get());
    fTimecodeParser->SetProvideTimecodeToManager(true);
  }
}

// The set is ordered by address, so no caller may count on who hears first. The copy keeps the
// loop valid when the set changes; the lookup before each call skips a listener that left
// meanwhile, whose pointer may be dead, and one that joins meanwhile misses this round.
template <class Call>
void VXOGlobalTransportImpl::TellListeners(Call call) {
  // A listener may leave (or others come) while they are told.
  const std::vector<VXOTransportListener*> listeners(fListeners.begin(), fListeners.end());
  for (VXOTransportListener* listener : listeners)
    if (fListeners.count(listener) != 0) call(listener);
}

// If a listener calls Stop while hearing Play, Stop is queued: the other listeners still hear Play
// and the lamps are sent, and only then does Stop run. A nested call therefore returns before its
// state has changed.
void VXOGlobalTransportImpl::Command(std::function<void()> command) {
  if (fTelling) {
    fPending.push_back(std::move(command));
    return;
  }
  fTelling = true;
  command();
  while (!fPending.empty()) {
    // Moved out first because popping destroys its slot. Commands it gives rise to join the end of
    // the queue, and this same loop runs them.
    std::function<void()> next = std::move(fPending.front());
    fPending.pop_front();
    next();
  }
  fTelling = false;
}

// A toggle: a second Play ends playing but leaves fRecording alone. The flag changes before the
// listeners are told, so they query the new state.
void VXOGlobalTransportImpl::Play() {
  Command([this] {
    fPlaying = !fPlaying;
    if (fPlaying)
      TellListeners([](VXOTransportListener* l) { l->Play(); });
    else
      TellListeners([](VXOTransportListener* l) { l->StopPlay(); });
    UpdateControllerState();
  });
}

void VXOGlobalTransportImpl::StopPlay() {
  Command([this] {
    // Tested inside the command, so a queued StopPlay is judged by the state when its turn comes.
    if (!fPlaying) return;  // not even the lamps
    fPlaying = false;
    TellListeners([](VXOTransportListener* l) { l->StopPlay(); });
    UpdateControllerState();
  });
}

// With starter A and plain listener B, the first Record goes to A; if A's take runs, fRecording is
// set and B is told, otherwise B hears nothing. With no starter registered, the flag is set and
// the listeners are told at once. Once set, the flag stays until Stop clears it.
void VXOGlobalTransportImpl::Record() {
  Command([this] {
    if (fRecording) {
      // A take runs: Record breaks it into the next files.
      TellListeners([](VXOTransportListener* l) { l->Record(); });
      UpdateControllerState();
      return;
    }
    // Whoever starts takes goes first; the rest hear of a take only once
    // one runs, so no remote or lamp tells of a take that never began.
    bool haveStarter = false, started = false;
    TellListeners([&](VXOTransportListener* l) {
      if (!l->QueryStartsTakes()) return;
      haveStarter = true;
      l->Record();
      // Asked as soon as Record returns, so a starter must have its take running by then to count;
      // one running take is enough.
      started = started || l->QueryTakeRunning();
    });
    if (haveStarter && !started) {
      dprintf_level(1, "Transport: the take did not start; the transport stays stopped\n");
      UpdateControllerState();
      return;
    }
    fRecording = true;
    TellListeners([](VXOTransportListener* l) {
      if (!l->QueryStartsTakes()) l->Record();
    });
    UpdateControllerState();
  });
}

// Has no early return, so listeners hear Stop even when nothing runs.
void VXOGlobalTransportImpl::Stop() {
  Command([this] {
    // The listeners see the state being stopped.
    TellListeners([](VXOTransportListener* l) { l->Stop(); });
    fPlaying = fRecording = false;
    UpdateControllerState();
  });
}

// Adding a listener twice still has it told once. The pointers are not owned, so a listener must
// be removed before it is destroyed.
void VXOGlobalTransportImpl::AddTransportEventListener(VXOTransportListener* listener) {
  if (listener != nullptr) fListeners.insert(listener);
}

void VXOGlobalTransportImpl::RemoveTransportEventListener(VXOTransportListener* listener) {
  fListeners.erase(listener);
}

void VXOGlobalTransportImpl::UpdateControllerState() {
  // Each note its own packet list, as a surface's lamps take them.
  const long lamps[5][2] = {{kPlayNote, fPlaying ? kLampOn : 0},
                            {kRecordNote, fRecording ? kLampOn : 0},
                            {kStopNote, QueryIsStopped() ? kLampOn : 0},
                            {kForwardNote, 0},
                            {kRewindNote, 0}};
  // Velocity 0 puts a lamp out, so each call sends the full state: while playing without
  // recording, note 94 goes out at 127 and note 95 at 0.
  for (const auto& lamp : lamps) fLampFormatter.SendNoteOn(HostTime(), 0, double(lamp[0]), double(lamp[1]));
  if (VXOEuConTransport* eucon = EuConTransport()) {
    eucon->SetPlay(fPlaying);
    eucon->SetStop(QueryIsStopped());
    eucon->SetRecord(fRecording);
    eucon->SetFastForward(false);
    eucon->SetFastRewind(false);
    eucon->SetPause(false);
  }
}

void VXOGlobalTransportImpl::SetCurrentTime(float seconds) {
  KDXTimeCode timecode(seconds, 30, 44100, 0);
  UpdateTCDisplay(timecode);
}

// Text is placed from the left: character 0 goes to controller 73 and character 9 to 64, and
// anything after the tenth is not sent.
void VXOGlobalTransportImpl::UpdateTCDisplay(KDXTimeCode& timecode) {
  KDXString digits("");
  timecode.QueryTextFullyQualified(kKDXTimeFormatCompact, digits);
  const char* text = digits.GetStorage();
  const long length = long(digits.GetLength());
  for (long i = 0; i < 10; ++i) {
    // Controller 64 shows the last character; an absent one shows nothing.
    const long at = 9 - i;
    long value = at < length ? UInt8(text[at]) : 0;
    // Digits are ASCII codes below 64, so the dot bit adds cleanly and the sum stays within 7
    // bits: '5' is 53, or 117 with its dot on controller 67.
    if (i == 3 || i == 5 || i == 7) value += kDotBit;
    fLampFormatter.SendController(HostTime(), 0, kFirstTimeController + i, double(value));
  }
  if (VXOEuConTransport* eucon = EuConTransport()) eucon->SetTimecodeDisplay(digits);
  KDXString running("");
  timecode.QueryTextFullyQualified(kKDXTimeFormatMilliseconds, running);
  VXOServerUpdateRunningTime(running);
}

// Stored before the manager is tested, so the choice is kept without one and later reconnections
// use it.
void VXOGlobalTransportImpl::SetMIDIConnections(long source, long destination) {
  UpdatePreference(kTransportKey, source, kSourceSubKey);
  UpdatePreference(kTransportKey, destination, kDestinationSubKey);
  if (gMidiManager == nullptr) return;
  gMidiManager->ConnectToSource(source, fTransportParser.get());
  gMidiManager->ConnectToDestination(destination, &fLampFormatter);
}

void VXOGlobalTransportImpl::SetMIDITCConnections(long source, long destination) {
  UpdatePreference(kTimecodeKey, source, kSourceSubKey);
  UpdatePreference(kTimecodeKey, destination, kDestinationSubKey);
  if (gMidiManager != nullptr) gMidiManager->ConnectToSource(source, fTimecodeParser.get());
  // Set on the parser even without a manager, so a later connection finds it already feeding
  // timecode.
  fTimecodeParser->SetProvideTimecodeToManager(true);
}

void VXOGlobalTransportImpl::InformInForeground(bool foreground) {
  // Recorded before the early return, because ConnectStoredPorts reads it and the background flag
  // may be turned off later.
  fInForeground = foreground;
  if (fUseInBackground || gMidiManager == nullptr) return;
  if (foreground) {
    gMidiManager->ConnectToSource(StoredPort(kTransportKey, kSourceSubKey), fTransportParser.get());
    gMidiManager->ConnectToDestination(StoredPort(kTransportKey, kDestinationSubKey), &fLampFormatter);
  } else {
    gMidiManager->DisconnectFromSource(fTransportParser.get());
    gMidiManager->DisconnectFromDestination(&fLampFormatter);
  }
}

OSStatus VXOGlobalTransportImpl::HandleApplicationEvent(EventHandlerCallRef callRef, EventRef event, void* transport) {
  return vxo::control::HandleActivation<VXOGlobalTransportImpl>(callRef, event, transport);
}

// The transport is registered only after its constructor has returned; later calls give the same
// pointer without registering again.
VXOGlobalTransportImpl* VXOInstallGlobalTransport() {
  static VXOGlobalTransportImpl* sTransport = nullptr;
  if (sTransport == nullptr) {
    sTransport = new VXOGlobalTransportImpl;  // lives to the end of the process
    SetGlobalTransport(sTransport);
  }
  return sTransport;
}
