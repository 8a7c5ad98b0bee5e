/*
 * Links the surface's control-room section with the monitor controller in both directions. The
 * DawSet methods show level, mute, dim and source, while OnPrimitiveCallback hands the surface's
 * actions to the monitor-controller thread switcher. RefreshControlRoomSources matches the row of
 * source switches to the input paths of the current target, one switch per path in the same order,
 * so a switch's place in the list is the source number. That list is used from both threads, and
 * fSourceLock guards it.
 */
#include "control/VXOEuConMonitorController.h"

#include <algorithm>
#include <memory>

#include "control/ExUtils.h"
#include "monitor/VXOMonitorController.h"
#include "monitor/VXOMonitorControllerThreadSwitcher.h"

namespace {
// Sets primitive 0 only; no separate indicator is driven here.
void SetSwitch(EuControlSwitch& control, bool on) {
  if (EuPrimitiveControl* p = control.GetPrimitive(0)) p->SetValue(on ? 1 : 0);
}
}  // namespace

VXOEuConMonitorController::VXOEuConMonitorController() {
  SetAttribute(17, 2, 0);
  SetAttribute(27, 6, 0);
  fSwitcher = GetMonitorControllerThreadSwitcher();
  ExUtils::InitKnob(fKnob, kKnobId, 1, tEuString(L"Main"), this);
  ExUtils::InitSwitch(fMute, kMuteId, 4, 1, this);
  ExUtils::InitSwitch(fDim, kDimId, 5, 1, this);
  InitControlRoomSources();
  // Registered last, so that whoever finds the section through the global gets one whose controls
  // are set up.
  SetEuConMonitorSection(this);
}

VXOEuConMonitorController::~VXOEuConMonitorController() {
  // Clears the registration only if it is still this object's, so a section registered later stays
  // in place.
  if (QueryEuConMonitorSection() == this) SetEuConMonitorSection(nullptr);
  Release();  // no callback runs past here
  // The switches can go only after Release, as a callback walks this list.
  for (EuControlSwitch* s : fSourceSwitches) delete s;
}

void VXOEuConMonitorController::InitControlRoomSources() {
  ExUtils::InitSoftKeyContainer(fSources, kSourcesId, tEuString(L"MC Source"), this);
  fSources.SetAttribute(35, 3, 0);
}

// Name and persistence id start empty; RefreshControlRoomSources writes the name of the input path
// afterwards.
void VXOEuConMonitorController::InitSourceSwitch(EuControlSwitch& control) {
  control.SetAttribute(5, tEuString(), 0);
  control.SetPersistenceId(tEuString());
  if (EuPrimitiveSwitch* p = control.GetPrimitive(0)) {
    ExUtils::LoadSwitchValues(p);
    p->SetSwitchMode(2);
  }
}

void VXOEuConMonitorController::DawSetControlRoom(float position) {
  if (EuPrimitiveControl* p = fKnob.GetPrimitive(0)) p->SetValue(position);
}

void VXOEuConMonitorController::DawSetMute(bool on) { SetSwitch(fMute, on); }
void VXOEuConMonitorController::DawSetDim(bool on) { SetSwitch(fDim, on); }

// An index that matches no switch, such as -1, turns them all off.
void VXOEuConMonitorController::DawSetControlRoomSource(int index) {
  std::lock_guard<std::mutex> hold(fSourceLock);
  for (size_t i = 0; i < fSourceSwitches.size(); ++i) SetSwitch(*fSourceSwitches[i], int(i) == index);
}

long VXOEuConMonitorController::QueryNumberOfSources() {
  std::lock_guard<std::mutex> hold(fSourceLock);
  return long(fSourceSwitches.size());
}

// Grows or shrinks the list at its end and reuses the rest by position: with 5 switches and 3
// paths the last two go. With no current target the switches stay as they were.
void VXOEuConMonitorController::RefreshControlRoomSources() {
  VXOMonitorController* mc = gCurrentTargetMC;
  if (mc == nullptr) return;
  // Deleted once the lock is given back: a deletion waits for a callback
  // under way, which may be waiting for the lock.
  std::vector<std::unique_ptr<EuControlSwitch>> surplus;
  // Declared after surplus and so destroyed before it, which is what gives the lock back ahead of
  // the deletions.
  std::lock_guard<std::mutex> hold(fSourceLock);
  fSources.Freeze();
  // A negative count becomes 0; converted to size_t as it is, it would ask for a huge number of
  // switches.
  const size_t n = size_t(std::max<SInt32>(mc->QueryNumberOfInputPaths(), 0));
  while (fSourceSwitches.size() < n) {
    auto* s = new EuControlSwitch;
    InitSourceSwitch(*s);
    fSources.PushBack(s);
    fSourceSwitches.push_back(s);
  }
  while (fSourceSwitches.size() > n) {
    EuControlSwitch* s = fSourceSwitches.back();
    fSources.Remove(s->GetMemberControlId());
    fSourceSwitches.pop_back();
    surplus.emplace_back(s);
  }
  // Names are written for old switches too, since a reused one may now stand for another path. A
  // path that comes back null leaves its switch's name unchanged.
  for (size_t i = 0; i < n; ++i)
    if (VXOInputPath* path = mc->QueryNthInputPathObject(long(i)))
      fSourceSwitches[i]->SetAttribute(5, tEuString::FromUTF8(path->QueryName().GetStorage()), 0);
  fSources.Thaw();
}

void VXOEuConMonitorController::OnPrimitiveCallback(int32_t event, int32_t, int32_t controlId, int32_t memberId,
                                                    int32_t, EuPrimitiveControl& primitive, int32_t valueIndex,
                                                    EuPrimitiveValueRecord*) {
  if (event != kEuLibEventSet || fSwitcher == nullptr) return;
  double value = 0;
  switch (controlId) {
    case kKnobId:
      if (primitive.GetValueAt(valueIndex, value) == 0) fSwitcher->SetControlRoomKnob(value);
      break;
    case kMuteId:
    case kDimId:
      if (primitive.GetValueAt(valueIndex, value) != 0) break;
      if (controlId == kMuteId) fSwitcher->SetMute(value != 0);
      else fSwitcher->SetDim(value != 0);
      break;
    case kSourcesId: {
      // Held from the search to the lighting, so a refresh on the main thread can't change the
      // list in between.
      std::lock_guard<std::mutex> hold(fSourceLock);
      long chosen = -1;
      for (size_t i = 0; i < fSourceSwitches.size(); ++i)
        if (fSourceSwitches[i]->GetMemberControlId() == memberId) chosen = long(i);
      if (chosen < 0) break;  // a member no longer there lights nothing
      // Lights the chosen switch and puts out the others at once, without waiting for
      // DawSetControlRoomSource. The value of the event plays no part: the member id alone picks
      // the source.
      for (size_t i = 0; i < fSourceSwitches.size(); ++i) SetSwitch(*fSourceSwitches[i], long(i) == chosen);
      fSwitcher->SetSource(chosen);
      break;
    }
    default:
      break;
  }
}
