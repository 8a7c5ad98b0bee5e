/*
 * Runs the analyser's sound input and output. A driver's blocks arrive in InputCallback, which
 * cuts them into pieces of one ring buffer, adds them to the input ring and tells the data sink,
 * if there is one, after each piece. The object owns the driver, both rings and the work buffers.
 * A driver and an input ring must be set before StartInputDaemon; stopping a running input deletes
 * the driver, so a new one has to be set before the next start. Output is a sound channel that
 * StopOutputDaemon disposes of once it is idle.
 */
#include "analyser/KDXAudioInputOutputInterface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "analyser/KDXDataSink.h"
#include "analyser/KDXRealMixer.h"
#include "analyser/KDXRingBuffer.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "platform/core/Clock.h"

KDXAudioInputOutputInterface* gAudioInterface = nullptr;
KDXActiveProcessorServices* gActiveProcessor = nullptr;

KDXAudioInputOutputInterface::KDXAudioInputOutputInterface() {
  // Analyser channel a hears source a until someone routes it elsewhere;
  // nothing is added to the outputs.
  for (long a = 0; a < kKDXMatrixSize; a++) {
    fRoutingMatrix[a] = a;
    fOutputRoutingMatrix[a] = -1;
  }
  std::fill(fPairModes, fPairModes + kKDXPairModes, 0L);
  QueryPreferenceDefault('aDev', fDeviceNumber, 0L);
  QueryPreferenceDefault('aSrc', fSignalSource, 0L);
}

KDXAudioInputOutputInterface::~KDXAudioInputOutputInterface() {
  // Input stops first, because InputCallback uses the ring and work buffers deleted below.
  StopInputDaemon();
  if (fOutputDaemon != nullptr) {
    SndDisposeChannel(fOutputDaemon->channel, true);
    delete fOutputDaemon;
  }
  // Null by now if the input was running, since StopInputDaemon deletes the driver.
  delete fActiveDriver;
  delete fInputRing;
  delete fOutputRing;
  delete[] fWorkBuffer;
  delete[] fRealWorkBuffer;
  if (gAudioInterface == this) gAudioInterface = nullptr;
}

// Takes ownership of driver. The early return keeps the present driver from being deleted when it
// is set again.
void KDXAudioInputOutputInterface::SetActiveAudioDriver(KDXAudioDriver* driver) {
  if (driver == fActiveDriver) return;
  StopInputDaemon();
  delete fActiveDriver;
  fActiveDriver = driver;
}

// Owns both rings from here on; passing a ring that is already set keeps it. The work buffers keep
// their size until ConfigureWorkBuffer runs.
void KDXAudioInputOutputInterface::SetRingBuffers(KDXRingBuffer* input, KDXRingBuffer* output) {
  if (input != fInputRing) delete fInputRing;
  if (output != fOutputRing) delete fOutputRing;
  fInputRing = input;
  fOutputRing = output;
}

long KDXAudioInputOutputInterface::QueryNumAnalyzerChannels() const {
  return fInputRing != nullptr ? fInputRing->GetNumberOfChannels() : 0;
}

// The sink is not owned: the previous one goes back to the caller, who can attach it again later.
KDXDataSink* KDXAudioInputOutputInterface::AttachDataSink(KDXDataSink* sink) {
  KDXDataSink* before = fDataSink;
  fDataSink = sink;
  return before;
}

float KDXAudioInputOutputInterface::QueryInputSampleRate() const {
  if (fActiveDriver != nullptr) {
    // While the input runs and the driver is slicing, the rate stored by SetInputSampleRate
    // answers instead of the driver's own.
    if (fInputDaemon != nullptr && fActiveDriver->QuerySlicingState() != 0) return fInputSampleRate;
    return fActiveDriver->QuerySampleRate();
  }
  return fInputRing != nullptr ? fInputRing->GetSampleRateFloating() : 0.0f;
}

void KDXAudioInputOutputInterface::SetInputSampleRate(float rate) {
  if (fActiveDriver == nullptr) return;
  fActiveDriver->SetSampleRate(rate);
  fSignalSource = fActiveDriver->QuerySignalSource();
  // Read back because the driver may settle on another rate than the one asked for; the ring and
  // the tracker get this one.
  const float r = fActiveDriver->QuerySampleRate();
  fInputSampleRate = r;
  if (fInputRing != nullptr) fInputRing->SetSampleRateFloating(r);
  if (gActiveProcessor != nullptr) {
    gActiveProcessor->SetTrackerSampleRate(r);
    gActiveProcessor->RefreshClients();
  }
  UpdatePreference('aDev', fDeviceNumber);
  UpdatePreference('aSrc', fSignalSource);
}

void KDXAudioInputOutputInterface::RefreshBufferSize() {
  if (fActiveDriver == nullptr || fInputRing == nullptr) return;
  const long frames = fActiveDriver->QueryFramesPerBuffer();
  // GetSampleSize is in bits: 512 frames of 16 bits on 2 channels give 512 * 16 / 8 * 2 = 2048
  // bytes. The rings are set in bytes, the mixer in frames.
  const long bytes = frames * fInputRing->GetSampleSize() / 8 * fInputRing->GetNumberOfChannels();
  fInputRing->SetBufferSize(bytes);
  if (fOutputRing != nullptr) fOutputRing->SetBufferSize(bytes);
  if (gRealMixer != nullptr) gRealMixer->SetBufferSize(frames);
  // Must follow the input ring's SetBufferSize, as the work buffers are sized from that ring.
  ConfigureWorkBuffer();
  if (gActiveProcessor != nullptr) gActiveProcessor->SetFourierAnalysisDepth(gActiveProcessor->QueryAnalysisDepth());
}

void KDXAudioInputOutputInterface::ConfigureWorkBuffer() {
  delete[] fWorkBuffer;
  delete[] fRealWorkBuffer;
  // Both pointers are cleared before the return below, so that without a ring they do not point at
  // deleted memory.
  fWorkBuffer = nullptr;
  fRealWorkBuffer = nullptr;
  if (fInputRing == nullptr) return;
  const size_t n = size_t(fInputRing->GetNumberOfChannels() * fInputRing->GetNumberOfSamplesPerBuffer());
  fWorkBuffer = new (std::nothrow) SInt16[n]();
  KDXAssert(fWorkBuffer != NULL, "trying to allocate work buffer");
  fRealWorkBuffer = new (std::nothrow) float[n]();
  KDXAssert(fRealWorkBuffer != NULL, "trying to allocate rreal work buffer");
}

OSErr KDXAudioInputOutputInterface::StartInputDaemon() {
  if (fActiveDriver == nullptr || fInputRing == nullptr || fInputDaemon != nullptr) return paramErr;
  if (fRealWorkBuffer == nullptr) ConfigureWorkBuffer();
  fInputDaemon = new KDXAudioInputDaemon{this};
  fActiveDriver->SetCallback(InputCallback);
  // The daemon's address travels as Start's argument; InputCallback expects it back in
  // spb->userLong and drops the block when that is 0.
  fActiveDriver->Start(long(reinterpret_cast<intptr_t>(fInputDaemon)));
  const OSErr err = fActiveDriver->QueryLastError();
  if (err != noErr) {
    // The callback is taken away before the daemon is deleted, so that a later DeliverInput does
    // not hand on a block for it.
    fActiveDriver->SetCallback(nullptr);
    delete fInputDaemon;
    fInputDaemon = nullptr;
    return err;
  }
  fInputRunning = 1;
  return noErr;
}

OSErr KDXAudioInputOutputInterface::StopInputDaemon() {
  if (fInputDaemon == nullptr) return noErr;
  OSErr err = noErr;
  if (fActiveDriver != nullptr) {
    fActiveDriver->Stop();
    err = fActiveDriver->QueryLastError();
    // The driver goes before the daemon, which its callback still refers to.
    delete fActiveDriver;
    fActiveDriver = nullptr;
  }
  // A driver that failed to stop is gone all the same; the caller decides.
  if (err != noErr) VXO_dprintf_level(0, "Failure shutting down recording daemon (%d)\n", err);
  delete fInputDaemon;
  fInputDaemon = nullptr;
  fInputRunning = 0;
  return err;
}

OSErr KDXAudioInputOutputInterface::StartOutputDaemon() {
  if (fOutputDaemon != nullptr) return paramErr;
  SndChannelPtr channel = nullptr;
  const OSErr err = SndNewChannel(&channel, 0, 0, nullptr);
  if (err != noErr) return err;
  fOutputDaemon = new KDXAudioOutputDaemon();
  fOutputDaemon->channel = channel;
  return noErr;
}

OSErr KDXAudioInputOutputInterface::StopOutputDaemon() {
  if (fOutputDaemon == nullptr) return noErr;
  // Waits for busy to fall to 0, but no longer than kKDXDaemonWait. On a timeout the daemon and
  // its channel are kept, so the call can be made again.
  const uint64_t deadline = vxo::clock::Now() + kKDXDaemonWait;
  while (fOutputDaemon->busy.load() != 0 && vxo::clock::Now() < deadline) vxo::clock::SleepFor(1000000);
  if (fOutputDaemon->busy.load() != 0) {
    VXO_dprintf_level(0, "The output daemon stayed busy; the output keeps running\n");
    return kKDXDaemonBusyErr;
  }
  KDXAudioOutputDaemon* daemon = fOutputDaemon;
  fOutputDaemon = nullptr;
  const OSErr err = SndDisposeChannel(daemon->channel, true);
  KDXAssert(err == noErr, "SndDisposeChannel - shutting down the output");
  delete daemon;
  return err;
}

// Each ring buffer's worth of the block is added in turn; a short last
// piece is padded with silence from the work buffer.
void KDXAudioInputOutputInterface::InputCallback(SPB* spb, Ptr data, short, long sizeInBytes) {
  auto* daemon = reinterpret_cast<KDXAudioInputDaemon*>(spb != nullptr ? spb->userLong : 0);
  if (daemon == nullptr || data == nullptr) return;
  KDXAudioInputOutputInterface* io = daemon->io;
  KDXRingBuffer* ring = io->fInputRing;
  if (ring == nullptr) return;
  const long channels = ring->GetNumberOfChannels(), frames = ring->GetNumberOfSamplesPerBuffer();
  auto add = [&](const auto* block, auto* work) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(block)>>;
    // The sample type follows from the pointer passed in. With 2 channels and a ring of 512
    // frames, 9600 bytes of float are 1200 frames, added as 512, 512 and 176; the last piece is
    // followed by 336 silent frames.
    const long blockFrames = sizeInBytes / long(channels * sizeof(T));
    for (long start = 0; start < blockFrames; start += frames) {
      const long n = std::min(frames, blockFrames - start);
      const T* in = block + start * channels;
      if (n < frames) {
        // Without a work buffer the short last piece is dropped; full pieces do not need one, as
        // they go to the ring straight from the block.
        if (work == nullptr) return;
        std::fill(work, work + channels * frames, T(0));
        std::memcpy(work, in, size_t(n * channels) * sizeof(T));
        in = work;
      }
      ring->AddBuffer(in, channels);
      if (io->fDataSink != nullptr) io->fDataSink->Sink(ring);
    }
  };
  if (gAudioDataIsKDXRealSample) {
    add(reinterpret_cast<const float*>(data), io->fRealWorkBuffer);
  } else {
    add(reinterpret_cast<const SInt16*>(data), io->fWorkBuffer);
  }
}
