// The console's one transport: playing and recording flags that the
// Record Panel, the remote, EuCon and a surface's transport buttons drive,
// passed on to the listeners; after every command the five lamp notes
// (91 to 95) go to the lamps' MIDI destination and the indicators to the
// EuCon transport. It shows the running time on that destination's
// timecode display (controllers 64 to 73), on EuCon and to the remote,
// and owns the MIDI Time Code input that feeds the MIDI manager's clock.
// The MIDI parsers run on the MIDI read threads and reach the transport
// through thread switchers; everything else is main-thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "console/VXOGlobalTransport.h"
#include "control/KDXMidiFormatter.h"
#include "control/KDXMidiMessageHandler.h"
#include "framework/VXOThreadSwitcher.h"
#include "platform/carbon/CarbonEvents.h"

class KDXMidiParser;
class VXOGlobalTransportImpl;

// The transport buttons' note numbers, on the main thread: 91 and 92 send
// the lamps again, 93 Stop, 94 Play, 95 Record; others do nothing.
class VXOTransportThreadSwitcher : public VXOThreadSwitcher {
 public:
  explicit VXOTransportThreadSwitcher(VXOGlobalTransportImpl* transport)
      : VXOTransportThreadSwitcher("qvzgts2", transport) {}
  void HandleMessage(long message, long length, const void* bytes) override;

 protected:
  VXOTransportThreadSwitcher(const char* name, VXOGlobalTransportImpl* transport)
      : VXOThreadSwitcher(KDXString(name)), fTransport(transport) {}

 private:
  VXOGlobalTransportImpl* fTransport;
};

// The timecode input's switcher: the same table; nothing sends through it.
class VXOTCThreadSwitcher : public VXOTransportThreadSwitcher {
 public:
  explicit VXOTCThreadSwitcher(VXOGlobalTransportImpl* transport) : VXOTransportThreadSwitcher("qvztc", transport) {}
};

// The transport source's receiver (MIDI read thread): a note-on of any
// channel hands its note number to the main thread; releases (note-offs
// and note-ons of velocity 0) do nothing.
class KDXTransportHandler : public KDXMidiMessageHandler {
 public:
  explicit KDXTransportHandler(VXOGlobalTransportImpl* transport) : fSwitcher(transport) {}
  void DoNoteOn(long channel, double note, double velocity) override;

 private:
  VXOTransportThreadSwitcher fSwitcher;
};

// The timecode source's receiver: every message that is not timecode is
// logged.
class KDXTCHandler : public KDXLoggingMidiMessageHandler {
 public:
  explicit KDXTCHandler(VXOGlobalTransportImpl* transport) : fSwitcher(transport) {}

 private:
  VXOTCThreadSwitcher fSwitcher;
};

class VXOGlobalTransportImpl : public VXOGlobalTransport {
 public:
  // Needs the global MIDI manager (it connects the stored ports); installs
  // the activation handler, then sends the lamps.
  VXOGlobalTransportImpl();
  ~VXOGlobalTransportImpl() override;
  VXOGlobalTransportImpl(const VXOGlobalTransportImpl&) = delete;
  VXOGlobalTransportImpl& operator=(const VXOGlobalTransportImpl&) = delete;

  void Play() override;
  void StopPlay() override;
  void Record() override;
  void Stop() override;
  void Pause() override { UpdateControllerState(); }
  void FastForward() override { UpdateControllerState(); }
  void FastRewind() override { UpdateControllerState(); }
  bool QueryIsPlaying() const override { return fPlaying; }
  bool QueryIsRecording() const override { return fRecording; }
  void AddTransportEventListener(VXOTransportListener* listener) override;
  void RemoveTransportEventListener(VXOTransportListener* listener) override;
  // 30 frames a second at 44100 Hz.
  void SetCurrentTime(float seconds) override;
  void UpdateTCDisplay(KDXTimeCode& timecode) override;
  // Stores ('tran','msrc') and ('tran','mdst') and connects, whatever the
  // activation state.
  void SetMIDIConnections(long source, long destination) override;
  // Stores ('time','msrc') and ('time','mdst'); the parser feeds the
  // manager's timecode.
  void SetMIDITCConnections(long source, long destination) override;
  // Takes effect at the next activation change.
  void SetUseControlSurfaceInBackground(bool on) override { fUseInBackground = on; }

  // Without the background flag, the transport input and the lamps are
  // disconnected in the background and connected again to the stored
  // ports in the foreground; the timecode input stays.
  void InformInForeground(bool foreground);
  // A MIDI endpoint came (a box's ports are made when the box arrives):
  // the stored transport and timecode ports are connected again, the
  // transport's only while it may be connected.
  void ConnectStoredPorts();
  // 'appl' kinds 1 (activated) and 2 (deactivated); always declines.
  static OSStatus HandleApplicationEvent(EventHandlerCallRef callRef, EventRef event, void* transport);
  // The five lamp notes, then the EuCon indicators.
  void UpdateControllerState();

  // Tests: the connections the transport holds.
  KDXMidiParser* QueryTransportParser() const { return fTransportParser.get(); }
  KDXMidiParser* QueryTimecodeParser() const { return fTimecodeParser.get(); }
  const KDXMidiFormatter& QueryLampFormatter() const { return fLampFormatter; }

 private:
  void InitializeMidiControllers();
  template <class Call>
  void TellListeners(Call call);
  // Runs a command now, or, when a listener gives it while the listeners
  // hear another, once they all have: every listener hears the commands in
  // the order they take effect.
  void Command(std::function<void()> command);

  std::set<VXOTransportListener*> fListeners;
  KDXMidiFormatter fLampFormatter;
  std::unique_ptr<KDXTransportHandler> fTransportHandler;
  std::unique_ptr<KDXMidiParser> fTransportParser;
  std::unique_ptr<KDXTCHandler> fTimecodeHandler;
  std::unique_ptr<KDXMidiParser> fTimecodeParser;
  bool fPlaying = false;
  bool fRecording = false;
  bool fTelling = false;
  std::deque<std::function<void()>> fPending;
  bool fUseInBackground = true;
  bool fInForeground = true;
  EventHandlerRef fApplicationHandler = nullptr;
};

// Makes the one transport on the first call and registers it as the
// console's (QueryGlobalTransport); after the global controller.
VXOGlobalTransportImpl* VXOInstallGlobalTransport();
