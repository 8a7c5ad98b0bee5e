// Seam of the EuCon transport processor: the indicators the global
// transport sets on the surface's transport section and its time display.
// EuCon builds the processor on this; until then the EuCon controller has
// none. Main thread only.
#pragma once

class KDXString;

class VXOEuConTransport {
 public:
  virtual ~VXOEuConTransport() {}
  virtual void SetPlay(bool) {}
  virtual void SetStop(bool) {}
  virtual void SetRecord(bool) {}
  virtual void SetPause(bool) {}
  virtual void SetFastForward(bool) {}
  virtual void SetFastRewind(bool) {}
  // The ten characters of the surface's time display.
  virtual void SetTimecodeDisplay(const KDXString&) {}
};
