// The console's one EuCon integration object. With EuCon switched on it
// starts the client library, publishes the node "VXO Console" with the
// monitor, transport and system processors and one channel-strip processor
// per strip of the mixer window the surface follows, mirrors every change
// of those strips onto the surface and refreshes the surface meters every
// 0.1 s. Inactive (EuCon off, or the library missing or refusing to start)
// every operation does nothing and the queries answer null. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/KDXTimer.h"
#include "mixer/KDXMixerEuConLink.h"
#include "platform/eucon/EuCon.h"

class KDXEuConController;
class VXOEuConChannelStrip;
class VXOEuConMonitorController;
class VXOEuConTransport;
class VXOEuSystemProcessor;

class KDXEuNode : public EuNode {
 public:
  void OnCallback() override {}
};

class KDXEuConControllerMeterTimer : public KDXCarbonEventTimer {
 public:
  explicit KDXEuConControllerMeterTimer(KDXEuConController* controller)
      : KDXCarbonEventTimer(0.1, 0.1), fController(controller) {}
  void HandleTimerEvent() override;

 private:
  KDXEuConController* fController;  // not owned
};

class KDXEuConController : public KDXMixerEuConLink {
 public:
  // The lowest level a meter shows, for a level of 0 too.
  static constexpr float kMeterFloorDB = -120.0f;

  // Reads 'ECON'/'ena ' into gEnableEuConSupport; makes the controller on
  // the first call. Callers test the processors, not this, for activity.
  static KDXEuConController* SharedController();
  // After the preferences stored a new 'ECON': on, an inactive controller
  // is made again and follows the current mixer window; off, an active one
  // is replaced by an inactive one.
  static void UpdateSharedController();

  KDXEuConController();
  ~KDXEuConController() override;
  KDXEuConController(const KDXEuConController&) = delete;
  KDXEuConController& operator=(const KDXEuConController&) = delete;

  bool QueryIsActive() const { return fNode != nullptr; }
  int32_t QueryStatus() const { return fStatus; }
  VXOEuConMonitorController* QueryMonitorController() const { return fMonitor; }
  VXOEuConTransport* QueryTransportController() const { return fTransport; }
  long QueryNumberOfStrips() const { return long(fStrips.size()); }
  VXOEuConChannelStrip* QueryNthStrip(long n) const;

  // ---- the mirrors (window number, strip position, value)
  void SetFaderGain(long window, long strip, double gain) override;
  void SetPan(long window, long strip, double lr, double fb) override;
  void SetMute(long window, long strip, double value) override;
  void SetSolo(long window, long strip, double value) override;
  void SetRecordEnable(long window, long strip, double value) override;
  void SetPhase(long window, long strip, double value) override;
  void SetInputGain(long window, long strip, double gain) override;
  void SetSelected(long, long, double) override {}
  void RefreshInputKnobs(long window, long strip) override;
  void RefreshStrip(long window, long strip) override;
  void RefreshModel(long window) override;

  // 0 the main mixer window, 1 the send window (a second request for the
  // sends moves it to the next send bus).
  void SetCurrentTarget(long target);
  void RefreshMeters();

 private:
  VXOEuConChannelStrip* Mirror(long window, long strip) const;
  void CopyStrip(long position, bool withColour);

  KDXEuNode* fNode = nullptr;
  int32_t fStatus = 0;
  VXOEuConMonitorController* fMonitor = nullptr;
  VXOEuConTransport* fTransport = nullptr;
  std::vector<VXOEuConChannelStrip*> fStrips;
  KDXEuConControllerMeterTimer* fMeterTimer = nullptr;
  VXOEuSystemProcessor* fSystem = nullptr;
};

extern KDXEuConController* gEuConController;
extern bool gEnableEuConSupport;
// The mixer window the surface follows: 0 the main one, 1 the send one.
extern long gCurrentMixerTarget;

// Registers the mixer windows' link to the shared controller (start-up).
void VXOInstallEuConLink();
