// The console's one transport as its drivers and followers see it: the
// Record Panel, the network remote, EuCon and the MIDI transport buttons
// play, record and stop it; listeners are told of each change. External
// control implements it and registers its transport at start-up
// (SetGlobalTransport); until then QueryGlobalTransport answers an idle
// transport that is always stopped and does nothing. Main thread only.
#pragma once

class KDXTimeCode;

// A follower of the transport. The transport calls only the first four
// operations and the two queries of takes, always on the main thread; the
// order of the operations is part of the interface. A listener that starts
// takes (the Record Panel) hears Record before the others, and the others
// hear it only when a take then runs. Listeners are never deleted through it.
class VXOTransportListener {
 public:
  virtual void Play() = 0;
  virtual void StopPlay() = 0;
  virtual void Record() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void FastForward() = 0;
  virtual void FastRewind() = 0;
  virtual bool QueryCanRunOnThread() = 0;
  virtual bool QueryStartsTakes() { return false; }
  virtual bool QueryTakeRunning() { return false; }

 protected:
  ~VXOTransportListener() = default;
};

class VXOGlobalTransport {
 public:
  virtual ~VXOGlobalTransport() {}
  // Play toggles playing; StopPlay ends it; Record starts recording (play
  // unchanged), and the transport records only once a take runs (a start
  // that fails leaves it stopped); Stop ends both. Pause, FastForward and FastRewind change
  // nothing and only send the lamps again.
  virtual void Play() {}
  virtual void StopPlay() {}
  virtual void Record() {}
  virtual void Stop() {}
  virtual void Pause() {}
  virtual void FastForward() {}
  virtual void FastRewind() {}
  virtual bool QueryIsPlaying() const { return false; }
  virtual bool QueryIsRecording() const { return false; }
  bool QueryIsStopped() const { return !QueryIsPlaying() && !QueryIsRecording(); }
  // Each listener at most once; removing an absent one does nothing.
  virtual void AddTransportEventListener(VXOTransportListener*) {}
  virtual void RemoveTransportEventListener(VXOTransportListener*) {}
  // The running time in seconds, shown on the surface, EuCon and the remote.
  virtual void SetCurrentTime(float /*seconds*/) {}
  virtual void UpdateTCDisplay(KDXTimeCode&) {}
  // MIDI port indexes of the manager's lists (negative: none): the
  // transport buttons' source and the lamps' destination; the MIDI Time
  // Code source (its destination is only stored).
  virtual void SetMIDIConnections(long /*source*/, long /*destination*/) {}
  virtual void SetMIDITCConnections(long /*source*/, long /*destination*/) {}
  virtual void SetUseControlSurfaceInBackground(bool) {}
};

// The transport tests set, else the registered one, else the idle one.
VXOGlobalTransport* QueryGlobalTransport();
// External control registers its transport at start-up (null: none).
void SetGlobalTransport(VXOGlobalTransport* transport);
// Tests play a recording or playing transport through this; null gives
// the registered one back.
void SetGlobalTransportForTesting(VXOGlobalTransport* transport);
