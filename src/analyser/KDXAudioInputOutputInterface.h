// The analyser's audio hub, reached through gAudioInterface: the input
// and output rings, the routing matrices (per analyser channel the source
// that feeds it, negative for silence; per output the internal source
// added to it; what a source number means belongs to the driver), the
// pair modes, the active driver, the attached data sink and the work
// buffers, and the daemons that keep input and output running.
//
// The input daemon's callback runs on the driver's I/O thread: it adds
// each block to the input ring and tells the data sink. Everything else
// runs on the main thread. Whoever makes the interface sets
// gAudioInterface; it owns its rings, driver and daemons.
#pragma once

#include <atomic>

#include "analyser/KDXAudioDriver.h"
#include "platform/carbon/Sound.h"

class KDXRingBuffer;
class KDXDataSink;
class KDXVComplexFourierSink;

constexpr long kKDXMatrixSize = 64;
constexpr long kKDXPairModes = 32;

// Records the active driver's input into the input ring, block by block.
struct KDXAudioInputDaemon {
  class KDXAudioInputOutputInterface* io;
};

// Keeps output playing through a Sound Manager channel; busy while it
// hands a buffer over.
struct KDXAudioOutputDaemon {
  SndChannelPtr channel = nullptr;
  std::atomic<int> busy{0};
};

// What the audio hub asks of the analyser's display tick (the
// transformation processor, reached through gActiveProcessor): its Fourier
// tracker follows the rate and the buffer size.
class KDXActiveProcessorServices {
 public:
  virtual ~KDXActiveProcessorServices() = default;
  virtual void SetTrackerSampleRate(float rate) = 0;
  virtual void RefreshClients() = 0;
  virtual long QueryAnalysisDepth() = 0;
  virtual void SetFourierAnalysisDepth(long depth) = 0;
  // The Fourier tracker whose spectra the displays show (none: null).
  virtual KDXVComplexFourierSink* QueryFourierServer() { return nullptr; }
};
extern KDXActiveProcessorServices* gActiveProcessor;

class KDXAudioInputOutputInterface {
 public:
  KDXAudioInputOutputInterface();
  ~KDXAudioInputOutputInterface();
  KDXAudioInputOutputInterface(const KDXAudioInputOutputInterface&) = delete;
  KDXAudioInputOutputInterface& operator=(const KDXAudioInputOutputInterface&) = delete;

  // The interface owns what it is given; the old ones go.
  void SetActiveAudioDriver(KDXAudioDriver* driver);
  void SetRingBuffers(KDXRingBuffer* input, KDXRingBuffer* output);

  KDXAudioDriver* QueryActiveAudioDriver() const { return fActiveDriver; }
  KDXRingBuffer* GetInputRingBuffer() const { return fInputRing; }
  KDXRingBuffer* GetOutputRingBuffer() const { return fOutputRing; }
  long* QueryRoutingMatrix() { return fRoutingMatrix; }
  long* QueryOutputRoutingMatrix() { return fOutputRoutingMatrix; }
  long* QueryPairModes() { return fPairModes; }
  // The input ring's channels; 0 without an input ring.
  long QueryNumAnalyzerChannels() const;
  // Returns the sink attached before (none the first time).
  KDXDataSink* AttachDataSink(KDXDataSink* sink);
  KDXDataSink* QueryDataSink() const { return fDataSink; }
  float QueryInputSampleRate() const;
  void SetInputSampleRate(float rate);
  void RefreshBufferSize();
  void ConfigureWorkBuffer();
  SInt16* QueryWorkBuffer() const { return fWorkBuffer; }
  float* QueryRealWorkBuffer() const { return fRealWorkBuffer; }

  // Starts the active driver into the input ring: the daemon's callback
  // adds every block and tells the data sink. paramErr without a driver or
  // an input ring, or while input runs; else the driver's Start error.
  OSErr StartInputDaemon();
  // Stops and deletes the driver and the daemon; the driver's Stop error
  // (noErr when no daemon runs).
  OSErr StopInputDaemon();
  int QueryInputRunning() const { return fInputRunning; }
  // An output daemon with a new sound channel; paramErr while one exists.
  OSErr StartOutputDaemon();
  // Waits (at most kKDXDaemonWait on the clock) until the daemon is not
  // busy, then disposes of its channel and deletes it: the disposal's
  // error, or kKDXDaemonBusyErr when the wait ran out (the daemon stays).
  OSErr StopOutputDaemon();
  KDXAudioOutputDaemon* QueryOutputDaemon() const { return fOutputDaemon; }

  // The block callback of the input daemon (userLong: the daemon).
  static void InputCallback(SPB* spb, Ptr data, short peakAmplitude, long sizeInBytes);

 private:
  KDXRingBuffer* fOutputRing = nullptr;
  KDXRingBuffer* fInputRing = nullptr;
  KDXAudioInputDaemon* fInputDaemon = nullptr;
  KDXAudioOutputDaemon* fOutputDaemon = nullptr;
  KDXDataSink* fDataSink = nullptr;
  int fInputRunning = 0;
  long fDeviceNumber = 0;
  long fSignalSource = 0;
  KDXAudioDriver* fActiveDriver = nullptr;
  SInt16* fWorkBuffer = nullptr;
  float* fRealWorkBuffer = nullptr;
  long fRoutingMatrix[kKDXMatrixSize];
  long fOutputRoutingMatrix[kKDXMatrixSize];
  long fPairModes[kKDXPairModes];
  float fInputSampleRate = 0.0f;
};

extern KDXAudioInputOutputInterface* gAudioInterface;

// How long a stop waits for a daemon or listener to let go (clock time).
constexpr uint64_t kKDXDaemonWait = 2ull * 1000000000ull;
// A stop whose wait ran out (an analyser code, beside kKDXNoAudioDeviceErr).
constexpr OSErr kKDXDaemonBusyErr = 24949;
