/*
 * Answers the Component Manager's calls for a sound output device and moves mixed audio from the
 * Sound Manager's mixer to the current driver. An open allocates the instance storage and an init
 * opens the mixer; start and play calls go to the mixer first and then arm the driver's interrupt.
 * InterruptRoutine pulls the next mixed piece, gives it to the driver and arms itself again until
 * the mixer runs dry. gCurrentDriverIsDirty defers a driver change to the next start or resume,
 * which then reconfigures the output. The list of open instances, kept under its lock, lets a
 * departing driver be dropped from each of them.
 */
#include "analyser/KDXDirectDigitalOuputComponent.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "analyser/KDXAudioDriver.h"
#include "platform/core/Memory.h"

const ComponentDescription KDXDirectDigitalOuputDescription = {'sdev', 'DDIO', 'QVZb', 0, 0};
int gCurrentDriverIsDirty = 0;

namespace {

using Globals = KDXDirectDigitalOuputGlobals;
using Settings = KDXDirectDigitalOuputSettings;

// Rates are 16.16 fixed point and must stay unsigned: 44100 << 16 is 2890137600, above the signed
// 32-bit limit of 2147483647.
constexpr UnsignedFixed kRates[3] = {11025u << 16, 22050u << 16, 44100u << 16};

// The open instances, so that a driver that goes can be forgotten.
std::mutex gInstancesLock;
// Holds raw pointers into the globals blocks, so an instance has to leave the list before its
// block is disposed of.
std::vector<Globals*> gInstances;

Globals* GlobalsOf(Handle h) { return h != nullptr ? reinterpret_cast<Globals*>(*h) : nullptr; }
Settings& SettingsOf(Globals* g) { return *reinterpret_cast<Settings*>(*g->settings); }

// Zero lets the component register and 1 declines: it needs the Sound I/O Manager bit from Gestalt
// and Sound Manager 3 or later.
ComponentResult __ComponentRegister() {
  SInt32 attributes = 0;
  if (Gestalt(gestaltSoundAttr, &attributes) != noErr || (attributes & (1 << gestaltSoundIOMgrPresent)) == 0) return 1;
  return SndSoundManagerVersion().majorRev < 3 ? 1 : 0;
}

// The settings block with its defaults, also the instance's reference
// constant; none when it cannot be allocated.
Handle GetPreferences(ComponentInstance self) {
  Handle h = NewHandleClear(sizeof(Settings));
  if (h == nullptr) return nullptr;
  Settings& s = *reinterpret_cast<Settings*>(*h);
  s.sampleRate = 44100u << 16;
  s.sampleSize = 16;
  s.channels = 2;
  // Gives 0x01000100, that is 256 in each 16-bit half, one half per channel.
  s.volume = (256 << 16) | 256;
  SetComponentRefcon(self, long(reinterpret_cast<intptr_t>(h)));
  return h;
}

// The driver reads 16-bit stereo whatever the settings say; the mixer
// converts (see the header).
void BuildOutputDescription(Globals* g, KDXAudioDriver* driver) {
  SoundComponentData& d = g->outputDescription;
  d = SoundComponentData{};
  d.format = kTwosComplement;
  d.numChannels = 2;
  d.sampleSize = 16;
  d.sampleRate = SettingsOf(g).sampleRate;
  d.sampleCount = driver != nullptr ? driver->QueryFramesPerBuffer() : 0;
}

// running is set before the interrupt is installed, because InterruptRoutine may come on the I/O
// thread at once and ResumeHardware does nothing while running is zero.
void ArmInterrupt(Globals* g) {
  g->running = 1;
  g->driver->SetOuputInterrupt(InterruptRoutine, g);
}

// Adopts the current driver, gives the mixer the matching output format and clears the dirty flag.
// Zeroing the old piece's count makes GetMoreSource ask the mixer again instead of handing out
// data mixed for the earlier setup.
void ConfigureOutput(Globals* g) {
  g->driver = gCurrentOutputDriver;
  BuildOutputDescription(g, g->driver);
  if (g->driver != nullptr) SoundComponentSetOutput(g->sourceComponent, &g->outputDescription, nullptr);
  gCurrentDriverIsDirty = 0;
  if (g->sourceData != nullptr) g->sourceData->sampleCount = 0;
}

// Runs after each successful start or unpaused play call, so it returns early when the output
// already runs and the driver has not changed. With no driver nothing is armed and running keeps
// its value.
void StartHardware(Globals* g) {
  if (gCurrentDriverIsDirty) {
    ConfigureOutput(g);
  } else if (g->running) {
    return;
  }
  if (g->driver != nullptr) ArmInterrupt(g);
}

// Puts back the interrupt that InterruptRoutine took off. A stop in between leaves running at
// zero, and then the interrupt stays off; a vanished driver ends the run too.
void ResumeHardware(Globals* g) {
  if (!g->running) return;
  if (gCurrentDriverIsDirty) ConfigureOutput(g);
  if (g->driver != nullptr) {
    ArmInterrupt(g);
  } else {
    g->running = 0;
  }
}

// Replaces the mix buffer with an empty one before the interrupt goes, so that the driver no
// longer holds a pointer into the mixer's data.
void StopHardware(Globals* g) {
  if (!g->running) return;
  if (g->driver != nullptr) {
    g->driver->SetCurrentMixBuffer({0, 0, nullptr});
    g->driver->SetOuputInterrupt(nullptr, nullptr);
  }
  g->running = 0;
}

// Returns the present piece while it still has samples; InterruptRoutine zeroes the count on
// handing it out, which makes the following call fetch a new one. A mixer error, a null piece and
// an empty piece all give null.
SoundComponentData* GetMoreSource(Globals* g) {
  if (g->sourceData != nullptr && g->sourceData->sampleCount > 0) return g->sourceData;
  SoundComponentData* next = nullptr;
  if (SoundComponentGetSourceData(g->sourceComponent, &next) == noErr && next != nullptr && next->sampleCount > 0) {
    g->sourceData = next;
    return next;
  }
  return nullptr;
}

ComponentResult __ComponentOpen(ComponentInstance self) {
  Handle h = NewHandleClear(sizeof(Globals));
  if (h == nullptr) return MemError();
  // The block must not move: the list and the driver's interrupt argument both keep the plain
  // pointer taken from it.
  HLockHi(h);
  SetComponentInstanceStorage(self, h);
  Globals* g = GlobalsOf(h);
  g->self = self;
  g->globalsBlock = h;
  g->settings = GetPreferences(self);
  {
    std::lock_guard<std::mutex> hold(gInstancesLock);
    gInstances.push_back(g);
  }
  return g->settings == nullptr ? memFullErr : noErr;
}

// The order matters: the instance leaves the list first, the hardware stops before the mixer it
// pulls from is closed, and the globals block goes last because g points into it. A null g, as
// after an open without storage, counts as closed.
ComponentResult __ComponentClose(Globals* g) {
  if (g == nullptr) return noErr;
  {
    std::lock_guard<std::mutex> hold(gInstancesLock);
    gInstances.erase(std::remove(gInstances.begin(), gInstances.end(), g), gInstances.end());
  }
  if (g->initialised) {
    StopHardware(g);
    g->driver = nullptr;
    if (g->settings != nullptr) HUnlock(g->settings);
  }
  if (g->sourceComponent != nullptr) CloseMixerSoundComponent(g->sourceComponent);
  if (!g->settingsNotOwned && g->settings != nullptr) DisposeHandle(g->settings);
  DisposeHandle(g->globalsBlock);
  return noErr;
}

// The mixer is opened before the driver is checked, so a failure for want of a driver leaves the
// mixer open for a later init or the close to dispose of. initialised is set only after full
// success.
ComponentResult __InitOutputDevice(Globals* g, long /*actions*/) {
  BuildOutputDescription(g, gCurrentOutputDriver);
  if (g->sourceComponent != nullptr) {  // a second init replaces the mixer
    CloseMixerSoundComponent(g->sourceComponent);
    g->sourceComponent = nullptr;
    g->sourceData = nullptr;
  }
  const OSErr err = OpenMixerSoundComponent(&g->outputDescription, 0, &g->sourceComponent);
  if (err != noErr) return err;
  if (gCurrentOutputDriver == nullptr) return notEnoughHardwareErr;
  g->driver = gCurrentOutputDriver;
  gCurrentDriverIsDirty = 0;
  g->initialised = 1;
  HLock(g->settings);
  return noErr;
}

// Allocates a handle for the values and passes it out through infoHandle; nothing here disposes of
// it afterwards.
template <class T>
ComponentResult AnswerList(void* info, std::initializer_list<T> values) {
  auto* list = static_cast<SoundInfoList*>(info);
  Handle h = NewHandle(Size(values.size() * sizeof(T)));
  if (h == nullptr) return MemError();
  T* out = reinterpret_cast<T*>(*h);
  for (T v : values) *out++ = v;
  list->count = short(values.size());
  list->infoHandle = h;
  return noErr;
}

// The selector decides what info points to: a short, a long, a fixed-point rate or a
// SoundInfoList. Selectors not listed are answered by the mixer.
ComponentResult __GetInfo(Globals* g, SoundSource source, OSType selector, void* info) {
  const Settings& s = SettingsOf(g);
  switch (selector) {
    case siNumberChannels: *static_cast<short*>(info) = s.channels; return noErr;
    case siChannelAvailable: return AnswerList<short>(info, {1, 2});
    case siHardwareVolume: *static_cast<long*>(info) = s.volume; return noErr;
    case siSampleRate: *static_cast<UnsignedFixed*>(info) = s.sampleRate; return noErr;
    case siSampleRateAvailable: return AnswerList<UnsignedFixed>(info, {kRates[0], kRates[1], kRates[2]});
    case siSampleSizeAvailable: return AnswerList<short>(info, {8, 16});
    case siSampleSize: *static_cast<short*>(info) = s.sampleSize; return noErr;
    default: return SoundComponentGetInfo(g->sourceComponent, source, selector, info);
  }
}

// For the selectors handled here the value travels in the pointer itself: two channels arrive as
// the pointer value 2. A refused value returns early, leaving both the setting and settingsChanged
// as they were.
ComponentResult __SetInfo(Globals* g, SoundSource source, OSType selector, void* value) {
  Settings& s = SettingsOf(g);
  const intptr_t v = reinterpret_cast<intptr_t>(value);
  switch (selector) {
    case siNumberChannels:
      if (v != 1 && v != 2) return notEnoughHardwareErr;
      s.channels = short(v);
      break;
    case siHardwareVolume:
      s.volume = long(v);
      // Volume reaches a connected driver at once; without one it is just stored.
      if (g->driver != nullptr) g->driver->SetOutputVolume(s.volume);
      break;
    case siSampleRate:
      if (UnsignedFixed(v) != kRates[0] && UnsignedFixed(v) != kRates[1] && UnsignedFixed(v) != kRates[2])
        return siInvalidSampleSize;
      // The mixer's output takes this rate when BuildOutputDescription next runs, at an init or
      // after a driver change.
      s.sampleRate = UnsignedFixed(v);
      break;
    case siSampleSize:
      if (v != 8 && v != 16) return siInvalidSampleSize;
      s.sampleSize = short(v);
      break;
    default:
      return SoundComponentSetInfo(g->sourceComponent, source, selector, value);
  }
  g->settingsChanged = 1;
  return noErr;
}

// Lists the selectors the dispatcher handles itself, so a case added there needs adding here.
// Selectors that are merely delegated to the mixer answer false.
bool CanDo(SInt16 selector) {
  switch (selector) {
    case kComponentRegisterSelect: case kComponentVersionSelect: case kComponentCanDoSelect:
    case kComponentCloseSelect: case kComponentOpenSelect: case kSoundComponentInitOutputDeviceSelect:
    case kSoundComponentGetInfoSelect: case kSoundComponentSetInfoSelect: case kSoundComponentStartSourceSelect:
    case kSoundComponentPlaySourceBufferSelect:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Works in two stages: the first switch takes the calls that can come without instance storage,
// the second needs g. Parameters are read by position from the params array.
ComponentResult KDXDirectDigitalOuputComponent(ComponentParameters* p, Handle globals) {
  Globals* g = GlobalsOf(globals);
  const intptr_t* a = p->params;
  switch (p->what) {
    case kComponentRegisterSelect: return __ComponentRegister();
    case kComponentVersionSelect: return 0x10000;
    case kComponentCanDoSelect: return CanDo(SInt16(a[0])) ? 1 : 0;
    case kComponentCloseSelect: return __ComponentClose(g);
    case kComponentOpenSelect: return __ComponentOpen(reinterpret_cast<ComponentInstance>(a[0]));
    default: break;
  }
  if (g == nullptr) return badComponentSelector;
  switch (p->what) {
    case kSoundComponentInitOutputDeviceSelect:
      return __InitOutputDevice(g, long(a[0]));
    case kSoundComponentGetInfoSelect:
      return __GetInfo(g, reinterpret_cast<SoundSource>(a[0]), OSType(a[1]), reinterpret_cast<void*>(a[2]));
    case kSoundComponentSetInfoSelect:
      return __SetInfo(g, reinterpret_cast<SoundSource>(a[0]), OSType(a[1]), reinterpret_cast<void*>(a[2]));
    case kSoundComponentStartSourceSelect: {
      const ComponentResult err =
          SoundComponentStartSource(g->sourceComponent, short(a[0]), reinterpret_cast<SoundSource*>(a[1]));
      // The mixer has to accept the source first, since the first interrupt asks it for data.
      if (err == noErr) StartHardware(g);
      return err;
    }
    case kSoundComponentPlaySourceBufferSelect: {
      const ComponentResult err = SoundComponentPlaySourceBuffer(
          g->sourceComponent, reinterpret_cast<SoundSource>(a[0]), reinterpret_cast<SoundParamBlockPtr>(a[1]), long(a[2]));
      // A buffer queued as paused must not set the hardware going.
      if (err == noErr && (long(a[2]) & kSourcePaused) == 0) StartHardware(g);
      return err;
    }
    default:
      // Sound component selectors from 256 up may be passed down the chain; lower ones belong to
      // this component alone.
      return p->what > 255 ? DelegateComponentCall(p, g->sourceComponent) : badComponentSelector;
  }
}

// Takes the interrupt off before fetching, and ResumeHardware installs it again once the new
// buffer is in place. When the mixer has nothing more the output stops, and a later start or play
// call has to arm it anew.
void InterruptRoutine(void* globals) {
  auto* g = static_cast<Globals*>(globals);
  if (g->running && g->driver != nullptr) g->driver->SetOuputInterrupt(nullptr, nullptr);
  SoundComponentData* src = GetMoreSource(g);
  if (src == nullptr) {
    StopHardware(g);
    return;
  }
  if (g->driver != nullptr)
    g->driver->SetCurrentMixBuffer({src->sampleCount, 0, reinterpret_cast<SInt16*>(src->buffer)});
  src->sampleCount = 0;  // handed out
  ResumeHardware(g);
}

// Only marks the change; the work is left to the next StartHardware or ResumeHardware.
void ReInitComponent(Component) { gCurrentDriverIsDirty = 1; }

// Clears the driver pointer and running flag of each instance that uses this driver, so that later
// calls on them no longer reach it.
void KDXOutputComponentForgetDriver(KDXAudioDriver* driver) {
  std::lock_guard<std::mutex> hold(gInstancesLock);
  for (Globals* g : gInstances) {
    if (g->driver != driver) continue;
    g->driver = nullptr;
    g->running = 0;
  }
}
