/*
 * Gives the audio drivers their common ground: a factory by device number, the hookup to one
 * shared sound output component, and the cycle steps that fetch output and hand on input.
 * Connecting makes a driver the component's target; disconnecting it, or deleting it while it is
 * the target, clears that again.
 */
#include "analyser/KDXAudioDriver.h"

#include "analyser/KDXCoreAudioDriver.h"
#include "analyser/KDXDirectDigitalOuputComponent.h"
#include "analyser/KDXTDMAudioDriver.h"

Component KDXAudioDriver::gOutputComponent = nullptr;
ComponentRoutineUPP KDXAudioDriver::gOuputComponentRoutine = nullptr;

int gUseTDMDriver = 0;
int gAudioDataIsKDXRealSample = 0;
KDXAudioDriver* gCurrentOutputDriver = nullptr;

namespace {

KDXAudioDriver* MakeCoreAudioDriver() { return new KDXCoreAudioDriver(); }
KDXAudioDriverMaker gCoreAudioMaker = MakeCoreAudioDriver;

}  // namespace

void KDXSetCoreAudioDriverMaker(KDXAudioDriverMaker maker) { gCoreAudioMaker = maker ? maker : MakeCoreAudioDriver; }

KDXAudioDriver* CreateDriverForDevice(long device) {
  if (gUseTDMDriver) return device == 8 ? new KDXTDMAudioDriver() : nullptr;
  return device == 0 ? gCoreAudioMaker() : nullptr;
}

KDXAudioDriver::KDXAudioDriver() = default;

// A driver deleted while the output component feeds it must not stay
// its target.
KDXAudioDriver::~KDXAudioDriver() {
  if (gCurrentOutputDriver == this) DisconnectOutputComponent();
  KDXOutputComponentForgetDriver(this);
}

KDXString& KDXAudioDriver::QuerySignalSourceName(long, KDXString& name) {
  name = "";
  return name;
}

void KDXAudioDriver::SetOuputInterrupt(KDXOutputInterruptRoutine routine, void* arg) {
  fOutputInterrupt = routine;
  fOutputInterruptArg = arg;
}

void KDXAudioDriver::ConnectOutputComponent() {
  gCurrentOutputDriver = this;
  // A registered component is reused and only reinitialised. A registration that came back null is
  // tried again at the next connect.
  if (gOutputComponent != nullptr) {
    ReInitComponent(gOutputComponent);
    return;
  }
  gOuputComponentRoutine = KDXDirectDigitalOuputComponent;
  gOutputComponent =
      RegisterComponent(&KDXDirectDigitalOuputDescription, gOuputComponentRoutine, 1, nullptr, nullptr, nullptr);
}

void KDXAudioDriver::DisconnectOutputComponent() {
  // Clears the target whichever driver it is, which is why the destructor compares before calling.
  gCurrentOutputDriver = nullptr;
  ReInitComponent(gOutputComponent);
}

void KDXAudioDriver::ServiceMixBuffer() {
  if (fMixBuffer.data != nullptr && fMixBuffer.position < fMixBuffer.length) return;
  // Cleared before the interrupt runs, so a buffer it sets through SetCurrentMixBuffer survives;
  // if it sets none, data stays null.
  fMixBuffer = {0, 0, nullptr};
  if (fOutputInterrupt != nullptr) fOutputInterrupt(fOutputInterruptArg);
}

bool KDXAudioDriver::DeliverInput(SPB* spb, float* frames, long bytes) {
  if (fCallback == nullptr || QuerySlicingState() != 0) return false;
  // InputCallback reads this flag to take the block as floats; it is lowered afterwards, so blocks
  // that arrive another way count as SInt16.
  gAudioDataIsKDXRealSample = 1;
  fCallback(spb, reinterpret_cast<Ptr>(frames), 0, bytes);
  gAudioDataIsKDXRealSample = 0;
  return true;
}
