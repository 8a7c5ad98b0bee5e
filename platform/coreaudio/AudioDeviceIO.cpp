#include "platform/coreaudio/AudioDeviceIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/SystemLog.h"
#include "platform/kernel/RealTime.h"

namespace vxo::coreaudio::detail {
namespace {

constexpr UInt32 kMinBufferFrames = 16;
constexpr UInt32 kMaxBufferFrames = 8192;
constexpr UInt32 kDefaultRate = 44100;  // a provider that names no rate
constexpr unsigned __int128 kNanos = vxo::clock::kNanosPerSecond;
// Until its provider's first stamp the device looks again this often.
constexpr UInt64 kStampPollNanos = 1000000;
// The pace is measured over at least this many frames (a wrap of the
// driver's buffer); below it the nominal rate holds.
constexpr UInt64 kMinPaceFrames = 8192;
// After a rate change, how long a stamp of the old time line is taken for
// one the provider has not replaced yet.
constexpr UInt64 kStaleStampNanos = 1000000000;

}  // namespace

namespace {
UInt32 Sum(const std::vector<UInt32>& layout) {
  UInt32 n = 0;
  for (UInt32 c : layout) n += c;
  return n;
}
}  // namespace

DeviceIO::DeviceIO(AudioDeviceID device, std::shared_ptr<DeviceBackend> backend, std::vector<UInt32> outputLayout,
                   std::vector<UInt32> inputLayout)
    : fDevice(device),
      fBackend(std::move(backend)),
      fLayout{std::move(outputLayout), std::move(inputLayout)},
      fInputs(Sum(fLayout[1])),
      fOutputs(Sum(fLayout[0])),
      fOwnClock(fBackend->HasOwnClock()),
      fNominalFirst(fOwnClock && fBackend->NominalLineUntilStamped()) {}

DeviceIO::~DeviceIO() { Shutdown(); }

void DeviceIO::Shutdown() {
  std::lock_guard control(fControl);
  std::unique_lock lock(fMutex);
  fShutdown = true;
  fProcs.clear();
  fDeviceStarts = 0;
  const bool wasRunning = fRunning;
  fRunning = false;
  fQuit = true;
  fWake.notify_all();
  lock.unlock();
  EndThread();
  if (wasRunning) fBackend->StopIO();
}

DeviceIO::Proc* DeviceIO::Find(AudioDeviceIOProc proc) {
  for (Proc& p : fProcs) {
    if (p.proc == proc) return &p;
  }
  return nullptr;
}

const DeviceIO::Proc* DeviceIO::Find(AudioDeviceIOProc proc) const {
  return const_cast<DeviceIO*>(this)->Find(proc);
}

OSStatus DeviceIO::AddProc(AudioDeviceIOProc proc, void* clientData) {
  if (proc == nullptr) return kAudioHardwareIllegalOperationError;
  std::lock_guard lock(fMutex);
  if (fShutdown) return kAudioHardwareBadDeviceError;
  if (Find(proc) != nullptr) return kAudioHardwareNoError;
  Proc p{proc, clientData, false, {}};
  p.usage[0].assign(Streams(false), 1);
  p.usage[1].assign(Streams(true), 1);
  fProcs.push_back(std::move(p));
  return kAudioHardwareNoError;
}

OSStatus DeviceIO::RemoveProc(AudioDeviceIOProc proc) {
  if (proc == nullptr) return kAudioHardwareIllegalOperationError;
  const OSStatus stopped = Stop(proc);
  if (stopped != kAudioHardwareNoError) return stopped;
  std::lock_guard control(fControl);
  std::lock_guard lock(fMutex);
  std::erase_if(fProcs, [&](const Proc& p) { return p.proc == proc; });
  return kAudioHardwareNoError;
}

OSStatus DeviceIO::Start(AudioDeviceIOProc proc) {
  std::lock_guard control(fControl);
  std::unique_lock lock(fMutex);
  if (fShutdown) return kAudioHardwareBadDeviceError;
  if (proc != nullptr && Find(proc) == nullptr) return kAudioHardwareIllegalOperationError;
  if (!fRunning) {
    lock.unlock();
    if (fThread.joinable()) fThread.join();  // one that ended from inside a procedure
    AudioStreamBasicDescription format{};
    const Float64 rate = fBackend->GetStreamFormat(&format) == kAudioHardwareNoError ? format.mSampleRate : 0;
    const OSStatus started = fBackend->StartIO();
    if (started != kAudioHardwareNoError) return started;
    const UInt32 safety = fBackend->SafetyOffset(false);
    lock.lock();
    fRate = rate >= 1 ? UInt32(std::lround(rate)) : kDefaultRate;
    fOutputSafety = safety;
    fLine = {0, 0, fRate, vxo::clock::kNanosPerSecond};
    fStamped = false;
    fHadSeed = false;
    fRateChanged = false;
    const UInt32 frames = CycleFramesLocked();
    // Cycles begin at multiples of the buffer size on the box's clock, at
    // the start (for a provider with a clock of its own placed by its first
    // stamp, which may come much later: no cycle since the start is lost).
    fStartHost = vxo::clock::Now();
    fNextFrame = BoxFrameOf(fStartHost) / frames * frames;
    fQuit = false;
    fRunning = true;
    fThread = std::thread([this] { Run(); });
    fThreadID = fThread.get_id();
  }
  if (proc != nullptr) {
    Find(proc)->started = true;
  } else {
    fDeviceStarts++;
  }
  return kAudioHardwareNoError;
}

OSStatus DeviceIO::Stop(AudioDeviceIOProc proc) {
  std::lock_guard control(fControl);
  std::unique_lock lock(fMutex);
  if (proc != nullptr) {
    Proc* p = Find(proc);
    if (p == nullptr) return fShutdown ? kAudioHardwareBadDeviceError : kAudioHardwareIllegalOperationError;
    p->started = false;
  } else if (fDeviceStarts > 0) {
    fDeviceStarts--;
  }
  bool any = fDeviceStarts > 0;
  for (const Proc& p : fProcs) any = any || p.started;
  if (!any && fRunning) {
    fRunning = false;
    fQuit = true;
    fWake.notify_all();
    lock.unlock();
    EndThread();
    fBackend->StopIO();
    return kAudioHardwareNoError;
  }
  const bool onIOThread = std::this_thread::get_id() == fThreadID;
  lock.unlock();
  // A cycle in progress may still call the procedure: wait for its end.
  if (!onIOThread) std::lock_guard cycle(fCycle);
  return kAudioHardwareNoError;
}

void DeviceIO::EndThread() {
  if (!fThread.joinable()) return;
  if (fThread.get_id() == std::this_thread::get_id()) return;  // stopped from a procedure: it ends by itself
  fThread.join();
}

bool DeviceIO::Running() const {
  std::lock_guard lock(fMutex);
  return fRunning;
}

UInt32 DeviceIO::BufferFrames() const {
  std::lock_guard lock(fMutex);
  return fBufferFrames;
}

OSStatus DeviceIO::SetBufferFrames(UInt32 frames) {
  if (frames < kMinBufferFrames || frames > kMaxBufferFrames) return kAudioHardwareIllegalOperationError;
  std::lock_guard lock(fMutex);
  fBufferFrames = frames;
  fChanged = true;
  fWake.notify_all();
  return kAudioHardwareNoError;
}

UInt32 DeviceIO::CycleFramesLocked() const { return fForcedFrames != 0 ? fForcedFrames : fBufferFrames; }

OSStatus DeviceIO::GetUsage(AudioHardwareIOProcStreamUsage* usage, UInt32 size, bool input) const {
  if (size < AudioStreamUsageSize(0)) return kAudioHardwareBadPropertySizeError;
  std::lock_guard lock(fMutex);
  const Proc* p = Find(reinterpret_cast<AudioDeviceIOProc>(usage->mIOProc));
  if (p == nullptr) return kAudioHardwareIllegalOperationError;
  const UInt32 streams = Streams(input);
  if (size < AudioStreamUsageSize(streams)) return kAudioHardwareBadPropertySizeError;
  usage->mNumberStreams = streams;
  for (UInt32 i = 0; i < streams; i++) usage->mStreamIsOn[i] = p->usage[input ? 1 : 0][i];
  return kAudioHardwareNoError;
}

OSStatus DeviceIO::SetUsage(const AudioHardwareIOProcStreamUsage* usage, UInt32 size, bool input) {
  if (size < AudioStreamUsageSize(0)) return kAudioHardwareBadPropertySizeError;
  if (usage->mNumberStreams != Streams(input) || size < AudioStreamUsageSize(usage->mNumberStreams))
    return kAudioHardwareBadPropertySizeError;
  std::lock_guard lock(fMutex);
  Proc* p = Find(reinterpret_cast<AudioDeviceIOProc>(usage->mIOProc));
  if (p == nullptr) return kAudioHardwareIllegalOperationError;
  for (UInt32 i = 0; i < usage->mNumberStreams; i++) p->usage[input ? 1 : 0][i] = usage->mStreamIsOn[i] != 0;
  return kAudioHardwareNoError;
}

void DeviceIO::FormatChanged() {
  // The sizes a rate allows end where a cycle's output would run past what
  // the provider holds unsent: a buffer beyond the new rate's takes the
  // largest it allows, so that its cycles do not overwrite frames not yet
  // sent. Asked without the lock (the provider asks its engine).
  const AudioValueRange range = fBackend->BufferFrameSizeRange();
  const UInt32 largest = range.mMaximum >= kMinBufferFrames ? UInt32(range.mMaximum) : kMaxBufferFrames;
  UInt32 was = 0;
  {
    std::lock_guard lock(fMutex);
    if (fBufferFrames > largest) {
      was = fBufferFrames;
      fBufferFrames = largest;
      fChanged = true;
    }
    if (fRunning) {  // else a start reads it anyway
      fRateChanged = true;
      fChanged = true;
    }
    fWake.notify_all();
  }
  if (was == 0) return;
  AudioStreamBasicDescription format{};
  const Float64 rate = fBackend->GetStreamFormat(&format) == kAudioHardwareNoError ? format.mSampleRate : 0;
  const std::string line = "HAL: \"" + fBackend->Name() + "\": a buffer of " + std::to_string(was) +
                           " frames is too large at " + std::to_string(std::lround(rate)) + " Hz; now " +
                           std::to_string(largest) + " frames, the largest allowed";
  SystemLogWrite(LOG_NOTICE, line.c_str());
  NotifyPropertyChanged(fDevice, 0, false, kAudioDevicePropertyBufferFrameSize);
  NotifyPropertyChanged(fDevice, 0, true, kAudioDevicePropertyBufferFrameSize);
}

bool DeviceIO::FollowRate(std::unique_lock<std::mutex>& lock) {
  fRateChanged = false;
  lock.unlock();
  AudioStreamBasicDescription format{};
  const Float64 rate = fBackend->GetStreamFormat(&format) == kAudioHardwareNoError ? format.mSampleRate : 0;
  const UInt32 safety = fBackend->SafetyOffset(false);
  lock.lock();
  const UInt32 now = rate >= 1 ? UInt32(std::lround(rate)) : 0;
  if (now == 0 || now == fRate || !fRunning) return false;
  fOutputSafety = safety;
  // The box's frames run at the new rate from here: a line of the new
  // nominal rate until the provider's stamps (a new time line after the
  // engine's pause and resume) place it, and the cycles from the frame the
  // clock has reached on it, so that none runs late behind the old pace.
  fRate = now;
  fLine = {0, 0, fRate, vxo::clock::kNanosPerSecond};
  fHadSeed = fHadSeed || fStamped;
  if (fHadSeed) fStaleUntil = vxo::clock::Now() + kStaleStampNanos;
  fStamped = false;
  const UInt32 frames = CycleFramesLocked();
  fNextFrame = BoxFrameOf(vxo::clock::Now()) / frames * frames;
  return true;
}

UInt64 DeviceIO::PeriodLocked() const {
  return std::min<UInt64>(UInt64(CycleFramesLocked()) * vxo::clock::kNanosPerSecond / fRate, 1000000000);
}

Float64 DeviceIO::RunningRate() const {
  std::lock_guard lock(fMutex);
  return fRunning ? Float64(fRate) : 0;
}

UInt64 DeviceIO::BoxFrameOf(UInt64 host) const {
  const TimeLine& l = fLine;
  if (host >= l.host) return l.frame + UInt64((unsigned __int128)(host - l.host) * l.frames / l.nanos);
  const UInt64 back = UInt64(((unsigned __int128)(l.host - host) * l.frames + l.nanos - 1) / l.nanos);
  return back <= l.frame ? l.frame - back : 0;
}

UInt64 DeviceIO::HostOfBoxFrame(UInt64 frame) const {
  const TimeLine& l = fLine;
  if (frame >= l.frame) return l.host + UInt64(((unsigned __int128)(frame - l.frame) * l.nanos + l.frames - 1) / l.frames);
  const UInt64 back = UInt64((unsigned __int128)(l.frame - frame) * l.nanos / l.frames);
  return back <= l.host ? l.host - back : 0;
}

Float64 DeviceIO::RateScalar() const {
  return Float64(fLine.frames) * Float64(kNanos) / (Float64(fLine.nanos) * Float64(fRate));
}

void DeviceIO::AdoptStampLocked(UInt64 frame, UInt64 host, UInt64 seed) {
  if (!fStamped && fHadSeed && seed == fSeed && vxo::clock::Now() < fStaleUntil) return;  // the old rate's line
  const bool anew = !fStamped || seed != fSeed;
  if (!anew) {
    if (frame <= fLine.frame) return;  // seen already
    // A stamp off the line by more than 1 % of the time since the last one
    // was taken wrongly (a round of the provider's that came too late to
    // place its wrap): the line holds. The provider's clock moves only with
    // a new time line (a new start).
    const UInt64 expected = UInt64((unsigned __int128)(frame - fLine.frame) * fLine.nanos / fLine.frames);
    const UInt64 interval = host > fLine.host ? host - fLine.host : 0;
    if (interval * 100 < expected * 99 || interval * 100 > expected * 101) return;
  } else {
    fSeed = seed;  // a new time line of the provider: its pace is measured anew
    fFirstFrame = frame;
    fFirstHost = host;
  }
  fLine.frame = frame;
  fLine.host = host;
  if (frame - fFirstFrame >= kMinPaceFrames && host > fFirstHost) {
    fLine.frames = frame - fFirstFrame;
    fLine.nanos = host - fFirstHost;
  } else {
    fLine.frames = fRate;
    fLine.nanos = vxo::clock::kNanosPerSecond;
  }
  if (!fStamped) {
    fStamped = true;
    // On the nominal line the cycles have gone on since the start; else
    // they begin at the stamp, or at the start when that came later.
    const UInt32 frames = CycleFramesLocked();
    if (!fNominalFirst) fNextFrame = std::max(frame, BoxFrameOf(fStartHost)) / frames * frames;
  }
}

bool DeviceIO::TakeStamp(std::unique_lock<std::mutex>& lock) {
  UInt64 frame = 0, host = 0, seed = 0;
  lock.unlock();
  const bool got = fBackend->ZeroTimeStamp(&frame, &host, &seed);
  lock.lock();
  if (got && fRunning) AdoptStampLocked(frame, host, seed);
  return fStamped;
}

OSStatus DeviceIO::Translate(const AudioTimeStamp& in, AudioTimeStamp* out) const {
  std::lock_guard lock(fMutex);
  if (!fRunning) return kAudioHardwareNotRunningError;
  Float64 sample;
  UInt64 host;
  const TimeLine& l = fLine;
  if (in.mFlags & kAudioTimeStampHostTimeValid) {
    host = in.mHostTime;
    const UInt64 whole = BoxFrameOf(host);
    // The part of a frame past it.
    const SInt64 past = SInt64(host) - SInt64(HostOfBoxFrame(whole));
    sample = Float64(whole) + Float64(past) * Float64(l.frames) / Float64(l.nanos) + Float64(fOffset);
  } else if (in.mFlags & kAudioTimeStampSampleTimeValid) {
    sample = in.mSampleTime;
    const Float64 box = std::max(0.0, sample - Float64(fOffset));
    const UInt64 whole = UInt64(std::floor(box));
    const UInt64 start = whole >= l.frame ? l.host + UInt64((unsigned __int128)(whole - l.frame) * l.nanos / l.frames)
                                          : HostOfBoxFrame(whole);
    host = start + UInt64((box - std::floor(box)) * Float64(l.nanos) / Float64(l.frames));
  } else {
    return kAudioHardwareIllegalOperationError;
  }
  const UInt32 asked = out->mFlags;
  *out = AudioTimeStamp{};
  if (asked & kAudioTimeStampSampleTimeValid) out->mSampleTime = sample;
  if (asked & kAudioTimeStampHostTimeValid) out->mHostTime = host;
  out->mRateScalar = RateScalar();
  out->mFlags = (asked & (kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid)) | kAudioTimeStampRateScalarValid;
  return kAudioHardwareNoError;
}

OSStatus DeviceIO::CurrentTime(AudioTimeStamp* out) const {
  {
    std::lock_guard lock(fMutex);
    if (fFrozen && fRunning) {
      *out = fFrozenTime;
      return kAudioHardwareNoError;
    }
  }
  AudioTimeStamp now{};
  now.mHostTime = vxo::clock::Now();
  now.mFlags = kAudioTimeStampHostTimeValid;
  out->mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
  return Translate(now, out);
}

void DeviceIO::SetIOBufferFrames(UInt32 frames) {
  std::lock_guard lock(fMutex);
  fForcedFrames = std::min(frames, kMaxBufferFrames);
  fChanged = true;
  fWake.notify_all();
}

void DeviceIO::SetSampleTimeOffset(SInt64 frames) {
  std::lock_guard lock(fMutex);
  fOffset = frames;
}

void DeviceIO::InjectJump(UInt64 frames) {
  std::lock_guard lock(fMutex);
  fNextFrame += frames;
  fChanged = true;
  fWake.notify_all();
}

void DeviceIO::InjectOverload() {
  std::lock_guard lock(fMutex);
  fOverloadPending = true;
}

void DeviceIO::Stall(bool stalled) {
  std::lock_guard lock(fMutex);
  fStalled = stalled;
  fWake.notify_all();
}

void DeviceIO::SetInterleaved(bool interleaved) {
  std::lock_guard lock(fMutex);
  fInterleaved = interleaved;
}

void DeviceIO::FreezeTime(bool frozen) {
  AudioTimeStamp now{};
  if (frozen && CurrentTime(&now) != kAudioHardwareNoError) now = AudioTimeStamp{};
  std::lock_guard lock(fMutex);
  fFrozen = frozen;
  fFrozenTime = now;
}

void DeviceIO::Feed(UInt32 channel, std::vector<Float32> samples, UInt64 firstFrame) {
  std::lock_guard lock(fMutex);
  if (channel >= fInputs) return;
  if (fFed.size() < fInputs) fFed.resize(fInputs);
  fFed[channel] = {std::move(samples), firstFrame};
}

bool DeviceIO::Settled() const {
  std::unique_lock lock(fMutex);
  if (fInCycle) return false;
  if (!fRunning || fStalled) return true;
  if (fOwnClock && !fStamped && !fNominalFirst) {
    // The provider's first stamp, once there, starts the cycles (the
    // thread is told at once: on the virtual clock its next look would wait
    // for the clock).
    lock.unlock();
    UInt64 frame, host, seed;
    if (!fBackend->ZeroTimeStamp(&frame, &host, &seed)) return true;
    lock.lock();
    fStampWaiting = true;
    fWake.notify_all();
    return false;
  }
  return HostOfBoxFrame(fNextFrame + CycleFramesLocked()) > vxo::clock::Now();
}

UInt64 DeviceIO::Cycles() const {
  std::lock_guard lock(fMutex);
  return fCycles;
}

void DeviceIO::Run() {
  // A real-time thread, as the HAL's I/O threads are, at the buffer's period.
  UInt64 period;
  {
    std::lock_guard lock(fMutex);
    period = PeriodLocked();
  }
  vxo::kernel::RequestRealTime(UInt32(period), UInt32(period / 4), UInt32(period));
  std::unique_lock lock(fMutex);
  while (!fQuit) {
    if (fRateChanged && FollowRate(lock) && PeriodLocked() != period) {
      // The thread's period follows the buffer's at the new rate.
      period = PeriodLocked();
      lock.unlock();
      vxo::kernel::RequestRealTime(UInt32(period), UInt32(period / 4), UInt32(period));
      lock.lock();
      continue;
    }
    if (fOwnClock && !TakeStamp(lock) && !fNominalFirst) {
      if (fQuit) break;
      vxo::clock::WaitUntil(fWake, lock, vxo::clock::Now() + kStampPollNanos, [&] { return fQuit || fStampWaiting; });
      fStampWaiting = false;
      continue;
    }
    if (fQuit) break;
    if (fStalled) {
      fWake.wait(lock, [&] { return fQuit || !fStalled; });
      if (fQuit) break;
      // On from the cycle the clock has reached; the ones between are lost.
      const UInt32 frames = CycleFramesLocked();
      const UInt64 reached = BoxFrameOf(vxo::clock::Now()) / frames * frames;
      fNextFrame = std::max(fNextFrame, reached);
      continue;
    }
    const UInt32 frames = CycleFramesLocked();
    const UInt64 due = HostOfBoxFrame(fNextFrame + frames);  // the cycle's last frame has come in
    fChanged = false;
    vxo::clock::WaitUntil(fWake, lock, due, [&] { return fQuit || fChanged || fStalled; });
    if (fQuit) break;
    if (fChanged || fStalled || vxo::clock::Now() < due) continue;
    const UInt64 frame = fNextFrame;
    fNextFrame += frames;
    const bool overload = fOverloadPending;
    fOverloadPending = false;
    fInCycle = true;
    lock.unlock();
    Cycle(frame, frames, overload);
    lock.lock();
    fInCycle = false;
    fCycles++;
  }
}

void DeviceIO::Cycle(UInt64 frame, UInt32 frames, bool overload) {
  std::lock_guard cycle(fCycle);
  const UInt32 inStreams = Streams(true), outStreams = Streams(false);
  if (fInputBuffers.size() != fInputs || (fInputs > 0 && fInputBuffers[0].size() < frames)) {
    fInputBuffers.assign(fInputs, std::vector<Float32>(frames));
    fInputPointers.clear();
    for (auto& b : fInputBuffers) fInputPointers.push_back(b.data());
    fInputStreamBuffers.assign(inStreams, {});
    for (UInt32 s = 0; s < inStreams; s++) {
      if (fLayout[1][s] > 1) fInputStreamBuffers[s].resize(size_t(frames) * fLayout[1][s]);
    }
  }
  if (fOutputBuffers.size() != outStreams || (outStreams > 0 && fOutputBuffers[0].size() < frames * fLayout[0][0])) {
    fOutputBuffers.assign(outStreams, {});
    for (UInt32 s = 0; s < outStreams; s++) fOutputBuffers[s].resize(size_t(frames) * fLayout[0][s]);
  }
  if (fOutputChannels.size() != fOutputs || (fOutputs > 0 && fOutputChannels[0].size() < frames)) {
    fOutputChannels.assign(fOutputs, std::vector<Float32>(frames));
    fOutputPointers.clear();
    for (auto& b : fOutputChannels) fOutputPointers.push_back(b.data());
  }
  for (auto& b : fOutputBuffers) std::fill(b.begin(), b.end(), 0.0f);
  bool interleaved = false;
  fBackend->ReadInput(frame, frames, fInputPointers.data(), fInputs);

  struct Call {
    AudioDeviceIOProc proc;
    void* clientData;
  };
  Call calls[8];
  UInt32 callCount = 0;
  SInt64 offset;
  UInt64 lead;  // from the cycle's first frame to its output's
  fInputList.resize(AudioBufferListSize(inStreams) * 8);
  fOutputList.resize(AudioBufferListSize(outStreams) * 8);
  {
    std::lock_guard lock(fMutex);
    offset = fOffset;
    // The output goes the buffer after the one coming in now, beyond the
    // provider's safety offset (what it may have sent already).
    lead = 2 * UInt64(frames) + fOutputSafety;
    interleaved = fInterleaved && fOutputs > 0;
    if (interleaved) fInterleavedOutput.assign(size_t(frames) * fOutputs, 0.0f);
    for (UInt32 c = 0; c < fFed.size() && c < fInputs; c++) {
      const Fed& fed = fFed[c];
      if (fed.samples.empty()) continue;
      for (UInt32 i = 0; i < frames; i++) {
        const UInt64 f = frame + i;
        fInputBuffers[c][i] = f >= fed.first && f - fed.first < fed.samples.size() ? fed.samples[f - fed.first] : 0.0f;
      }
    }
    // Streams of several channels carry their channels interleaved.
    for (UInt32 s = 0, first = 0; s < inStreams; first += fLayout[1][s], s++) {
      const UInt32 n = fLayout[1][s];
      if (n < 2) continue;
      for (UInt32 i = 0; i < frames; i++) {
        for (UInt32 c = 0; c < n; c++) fInputStreamBuffers[s][size_t(i) * n + c] = fInputBuffers[first + c][i];
      }
    }
    for (const Proc& p : fProcs) {
      if (!p.started || callCount == 8) continue;
      auto* in = reinterpret_cast<AudioBufferList*>(fInputList.data() + callCount * AudioBufferListSize(inStreams));
      auto* out = reinterpret_cast<AudioBufferList*>(fOutputList.data() + callCount * AudioBufferListSize(outStreams));
      in->mNumberBuffers = inStreams;
      for (UInt32 s = 0, first = 0; s < inStreams; first += fLayout[1][s], s++) {
        const UInt32 n = fLayout[1][s];
        const bool on = p.usage[1][s] != 0;
        Float32* data = n > 1 ? fInputStreamBuffers[s].data() : fInputBuffers[first].data();
        in->mBuffers[s] = {n, on ? frames * n * UInt32(sizeof(Float32)) : 0, on && n > 0 ? data : nullptr};
      }
      if (interleaved) {
        out->mNumberBuffers = 1;
        out->mBuffers[0] = {fOutputs, frames * fOutputs * UInt32(sizeof(Float32)), fInterleavedOutput.data()};
      } else {
        out->mNumberBuffers = outStreams;
        for (UInt32 s = 0; s < outStreams; s++) {
          const UInt32 n = fLayout[0][s];
          const bool on = p.usage[0][s] != 0;
          out->mBuffers[s] = {n, on ? frames * n * UInt32(sizeof(Float32)) : 0, on ? fOutputBuffers[s].data() : nullptr};
        }
      }
      calls[callCount++] = {p.proc, p.clientData};
    }
  }

  AudioTimeStamp inputTime{};
  inputTime.mSampleTime = Float64(SInt64(frame) + offset);
  inputTime.mHostTime = HostOfBoxFrame(frame);
  inputTime.mRateScalar = RateScalar();
  inputTime.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid | kAudioTimeStampRateScalarValid;
  AudioTimeStamp outputTime = inputTime;
  outputTime.mSampleTime += Float64(lead);
  outputTime.mHostTime = HostOfBoxFrame(frame + lead);
  const UInt64 begin = vxo::clock::Now();
  AudioTimeStamp now = inputTime;
  now.mHostTime = begin;
  now.mSampleTime = Float64(SInt64(BoxFrameOf(begin)) + offset);
  for (UInt32 i = 0; i < callCount; i++) {
    auto* in = reinterpret_cast<AudioBufferList*>(fInputList.data() + i * AudioBufferListSize(inStreams));
    auto* out = reinterpret_cast<AudioBufferList*>(fOutputList.data() + i * AudioBufferListSize(outStreams));
    calls[i].proc(fDevice, &now, in, &inputTime, out, &outputTime, calls[i].clientData);
  }
  // The backend takes each output channel in a buffer of its own.
  if (interleaved) {
    for (UInt32 c = 0; c < fOutputs; c++) {
      for (UInt32 f = 0; f < frames; f++) fOutputChannels[c][f] = fInterleavedOutput[size_t(f) * fOutputs + c];
    }
  } else {
    for (UInt32 s = 0, first = 0; s < outStreams; first += fLayout[0][s], s++) {
      const UInt32 n = fLayout[0][s];
      for (UInt32 c = 0; c < n && first + c < fOutputs; c++) {
        for (UInt32 f = 0; f < frames; f++) fOutputChannels[first + c][f] = fOutputBuffers[s][size_t(f) * n + c];
      }
    }
  }
  if (fOutputs > 0) fBackend->WriteOutput(frame + lead, frames, fOutputPointers.data(), fOutputs);
  // The procedures took longer than the buffer lasts: the device overran.
  // (On the virtual clock the time spent is not theirs: only the hook counts.)
  const UInt64 spent = vxo::clock::Now() - begin;
  if (overload || (!vxo::clock::IsVirtual() && spent > HostOfBoxFrame(frames))) NotifyPropertyChanged(fDevice, 0, false, kAudioDeviceProcessorOverload);
}

}  // namespace vxo::coreaudio::detail
