// The analyser's abstract audio input driver and the driver factory.
//
// A driver delivers each block of input, as interleaved float frames with
// one sample per analyser channel, to one callback in the form of a Sound
// Input Manager interrupt routine, and mixes in the output stream that the
// sound output component hands it (KDXAudioDriverMixBuffer). Subclasses
// override the 42 slots below; the base answers "nothing there". The I/O
// cycle contract (ServiceMixBuffer, then DeliverInput) runs on the
// driver's I/O thread; configuration on the main thread. No locks: the mix
// buffer and the callback are handed over by plain stores between cycles.
#pragma once

#include "framework/KDXString.h"
#include "platform/carbon/Sound.h"
#include "platform/core/CoreTypes.h"

// The output stream buffer: 16-bit signed stereo frames, left then right.
struct KDXAudioDriverMixBuffer {
  long length;    // frames in the buffer
  long position;  // frames already used
  SInt16* data;
};

typedef void (*KDXAudioInputCallback)(SPB* spb, Ptr data, short peakAmplitude, long sizeInBytes);
typedef void (*KDXOutputInterruptRoutine)(void* arg);

// The analyser's error when a driver has no usable device.
constexpr OSErr kKDXNoAudioDeviceErr = 24948;

class KDXAudioDriver {
 public:
  KDXAudioDriver();
  virtual ~KDXAudioDriver();

  virtual int QueryIsDeviceAvailable() { return 0; }
  virtual int QueryIsDeviceInstalled() { return 0; }
  virtual OSErr OpenDevice() { return -1; }
  virtual OSErr CloseDevice() { return -1; }
  virtual void SetSampleRate(float) {}
  virtual float QuerySampleRate() { return 0.0f; }
  virtual void SetInputGain(float) {}
  virtual float QueryInputGain() { return 1.0f; }
  virtual void SetCallback(KDXAudioInputCallback callback) { fCallback = callback; }
  virtual KDXAudioInputCallback QueryCallback() { return fCallback; }
  virtual void Prime() {}
  virtual void Start(long) {}
  virtual void Stop() {}
  virtual void SetSignalSource(long) {}
  virtual long QuerySignalSource() { return -1; }
  virtual KDXString& QuerySignalSourceName(long, KDXString& name);
  virtual long QueryNumberOfSources() { return 0; }
  virtual long QueryBytesPerBuffer() { return 0; }
  virtual long QueryFramesPerBuffer() { return 0; }
  virtual long QueryChannelsPerFrame() { return 0; }
  // Channel numbers from 1.
  virtual const char* QueryChannelName(long) { return "n/c"; }
  virtual const char* QueryDefaultChannelName(long channel) { return QueryChannelName(channel); }
  virtual long QueryBitsPerSample() { return 0; }
  virtual long QueryBytesPerSample() { return 0; }
  virtual long QueryBytesPerFrame() { return 0; }
  virtual void SetPlayThrough(int) {}
  virtual int QueryPlayThough() { return 0; }
  virtual short QueryDriverRefnum() { return 0; }
  virtual int QueryIsTwosComplement() { return 0; }
  virtual void SetSlicingState(int state) { fSlicingState = state; }
  virtual int QuerySlicingState() { return fSlicingState; }
  virtual void SetUsingInternalClock(int) {}
  virtual int QueryUsingInternalClock() { return 0; }
  virtual int QueryClockSourceCanBeSet() { return 0; }
  virtual void HandleMatrixChange() {}
  virtual int QueryCanDoDigitalLoopback() { return 0; }
  virtual void SetDoDigitalLoopback(int on) { fDoDigitalLoopback = on; }
  virtual int QueryDoDigitalLoopback() { return fDoDigitalLoopback; }
  virtual int QueryHasHardwareConfigDialog() { return 0; }
  virtual void DoHardwareConfigDialog() {}

  void SetCurrentMixBuffer(const KDXAudioDriverMixBuffer& buffer) { fMixBuffer = buffer; }
  const KDXAudioDriverMixBuffer& QueryCurrentMixBuffer() const { return fMixBuffer; }
  void SetOutputVolume(long volume) { fOutputVolume = volume; }
  long QueryOutputVolume() const { return fOutputVolume; }
  void SetOuputInterrupt(KDXOutputInterruptRoutine routine, void* arg);
  OSErr QueryLastError() const { return fLastError; }

  // Called by a driver when it opens and closes: the sound output
  // component feeds this driver from then on (registered the first time).
  void ConnectOutputComponent();
  void DisconnectOutputComponent();

  static Component gOutputComponent;
  static ComponentRoutineUPP gOuputComponentRoutine;

 protected:
  // Step 1 of a cycle: an exhausted mix buffer is cleared and the output
  // interrupt, when set, asked for the next.
  void ServiceMixBuffer();
  // Step 3: the callback gets the block unless the driver is slicing;
  // false when it was not called.
  bool DeliverInput(SPB* spb, float* frames, long bytes);
  // Step 4, for a driver that plays the mix buffer: its position moves on.
  void ConsumeMixBuffer(long frames) {
    if (fMixBuffer.data != nullptr) fMixBuffer.position += frames;
  }

  KDXOutputInterruptRoutine fOutputInterrupt = nullptr;
  void* fOutputInterruptArg = nullptr;
  KDXAudioDriverMixBuffer fMixBuffer = {0, 0, nullptr};
  long fOutputVolume = 0x7FFF7FFF;
  OSErr fLastError = -1;
  KDXAudioInputCallback fCallback = nullptr;
  int fSlicingState = 0;
  int fDoDigitalLoopback = 0;
};

// Makes the driver for a device number, or none; the caller owns it. In
// TDM mode only device 8 (the TDM driver); otherwise only device 0 (the
// Core Audio driver).
KDXAudioDriver* CreateDriverForDevice(long device);

// Device 0 is made by this maker: the Core Audio driver unless a test
// replaces it (null: the Core Audio driver again).
typedef KDXAudioDriver* (*KDXAudioDriverMaker)();
void KDXSetCoreAudioDriverMaker(KDXAudioDriverMaker maker);

extern int gUseTDMDriver;
// 1 while a driver's callback runs with float data.
extern int gAudioDataIsKDXRealSample;
// The driver that the sound output component feeds.
extern KDXAudioDriver* gCurrentOutputDriver;
