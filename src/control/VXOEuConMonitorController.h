// The EuCon processor of the control-room section: a level knob, mute and
// dim switches and one switch per source of the monitor controller the
// monitor windows target. It shows that controller's state (main thread)
// and posts the surface's actions to the monitor-controller thread
// switcher (library thread). Registered as the monitor's EuCon section
// while it exists.
#pragma once

#include <mutex>
#include <vector>

#include "monitor/VXOEuConMonitorSection.h"
#include "platform/eucon/EuCon.h"

class VXOMonitorControllerThreadSwitcher;

class VXOEuConMonitorController : public EuProcessor, public VXOEuConMonitorSection {
 public:
  enum : int32_t { kKnobId = 0, kMuteId = 1, kDimId = 2, kSourcesId = 4 };

  VXOEuConMonitorController();
  ~VXOEuConMonitorController() override;

  void DawSetControlRoom(float position) override;
  void DawSetMute(bool on) override;
  void DawSetDim(bool on) override;
  void DawSetControlRoomSource(int index) override;
  void RefreshControlRoomSources() override;

  void OnPrimitiveCallback(int32_t event, int32_t identifier, int32_t controlId, int32_t memberId,
                           int32_t primitiveIndex, EuPrimitiveControl& primitive, int32_t valueIndex,
                           EuPrimitiveValueRecord* record) override;

  long QueryNumberOfSources();

 private:
  void InitControlRoomSources();
  static void InitSourceSwitch(EuControlSwitch& control);

  EuControlKnob fKnob;
  EuControlSwitch fMute, fDim;
  EuControlSwitchArray fSources;
  // The source switches, owned; guarded, as the library's thread lights them.
  std::mutex fSourceLock;
  std::vector<EuControlSwitch*> fSourceSwitches;
  VXOMonitorControllerThreadSwitcher* fSwitcher = nullptr;
};
