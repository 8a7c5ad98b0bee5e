// The analyser's audio driver over the audio hardware layer: one device,
// chosen by the user and remembered ('cAud'/'devn'), whose I/O procedure
// builds one float frame per sample frame with one sample per analyser
// channel, each fed as the audio hub's routing matrix says: a hardware
// input, the output stream that the sound output component plays, or a
// channel of the real mixer. It plays inputs through to outputs on
// request and adds the output stream and the mixer to the outputs the
// output routing matrix names.
//
// The I/O procedure and the listeners run on the layer's threads and read
// the routing matrices, the mix buffer and the mixer without locks;
// everything else runs on the main thread, which stops the device before
// it changes anything the procedure uses.
#pragma once

#include "analyser/KDXAudioDriver.h"
#include "platform/cf/CFString.h"
#include "platform/coreaudio/AudioHardware.h"

// One device of the hardware layer.
class KDXCoreAudioDriverTuple {
 public:
  explicit KDXCoreAudioDriverTuple(AudioDeviceID device);
  ~KDXCoreAudioDriverTuple();
  KDXCoreAudioDriverTuple(const KDXCoreAudioDriverTuple&) = delete;
  KDXCoreAudioDriverTuple& operator=(const KDXCoreAudioDriverTuple&) = delete;

  // Finds the device again by its UID and reads its nominal rate.
  void OpenCoreAudioDriver();
  OSStatus CoreAudioStart();
  OSStatus CoreAudioStop();
  OSStatus CoreAudioGetChannels(long* inputs, long* outputs);
  // Tables of 512 names of 32 bytes each.
  OSStatus CoreAudioGetChannelNames(char (*inputs)[32], char (*outputs)[32]);
  OSStatus CoreAudioGetBufferSize(long* minimum, long* maximum, long* current, long* granularity);
  // Clamped to the device's range (at least 32) and rounded down to a power of two.
  OSStatus CoreAudioSetBufferSize(long requested);
  OSStatus CoreAudioSetSampleRate(float rate);
  bool CoreAudioCanSampleRate(float rate);

  static OSStatus sSRListener(AudioDeviceID device, UInt32 channel, Boolean isInput, AudioDevicePropertyID property,
                              void* clientData);
  static OSStatus sOverloadListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                    AudioDevicePropertyID property, void* clientData);
  static int sOverloads;

  AudioDeviceID fDeviceID;
  CFStringRef fUID = nullptr;
  UInt8 fUsable = 0;
  char* fDeviceName = nullptr;
  double fNominalRate = 0.0;
};

// Every device of the layer, in its order.
class KDXCoreAudioSearchContext {
 public:
  KDXCoreAudioSearchContext() = default;
  ~KDXCoreAudioSearchContext();
  KDXCoreAudioSearchContext(const KDXCoreAudioSearchContext&) = delete;
  KDXCoreAudioSearchContext& operator=(const KDXCoreAudioSearchContext&) = delete;

  void EnumerateDrivers();
  long QueryCount() const { return fCount; }
  // None outside 0..count - 1.
  KDXCoreAudioDriverTuple* QueryTuple(long index) const;

 private:
  void Clear();
  long fCount = 0;
  KDXCoreAudioDriverTuple** fTuples = nullptr;
};

// What the device dialog answers: the device chosen, the rate (-1.0 when
// none was chosen) and the buffer size (0xFFFFFFFF when none was chosen).
struct KDXCoreAudioDialogChoice {
  long selected;
  float rate;
  unsigned long bufferSize;
  int ok;
};
// Runs the device dialog (a test may put its own; null: the dialog again).
typedef KDXCoreAudioDialogChoice (*KDXCoreAudioDialogRunner)(KDXCoreAudioSearchContext* context, long selected,
                                                            long frames);
void KDXSetCoreAudioDialogRunner(KDXCoreAudioDialogRunner runner);

constexpr long kKDXCoreAudioMaxChannels = 128;
constexpr long kKDXCoreAudioNames = 512;

extern char CoreAudioInputChanNames[kKDXCoreAudioNames][32];
extern char CoreAudioOutputChanNames[kKDXCoreAudioNames][32];

class KDXCoreAudioDriver : public KDXAudioDriver {
 public:
  KDXCoreAudioDriver();
  ~KDXCoreAudioDriver() override;

  int QueryIsDeviceAvailable() override { return fAvailable; }
  int QueryIsDeviceInstalled() override { return fValid && fSelectedDevice != 0xFFFFFFFF; }
  OSErr OpenDevice() override;
  OSErr CloseDevice() override;
  void SetSampleRate(float rate) override;
  float QuerySampleRate() override;
  void SetInputGain(float) override {}
  float QueryInputGain() override { return 1.0f; }
  void Prime() override {}
  void Start(long value) override;
  void Stop() override;
  void SetSignalSource(long) override {}
  long QuerySignalSource() override {
    fLastError = noErr;
    return 1;
  }
  KDXString& QuerySignalSourceName(long source, KDXString& name) override;
  long QueryNumberOfSources() override { return 1; }
  long QueryBytesPerBuffer() override { return QueryFramesPerBuffer() * QueryBytesPerFrame(); }
  long QueryFramesPerBuffer() override { return fFramesPerBuffer; }
  long QueryChannelsPerFrame() override;
  // "n/c" outside 1 .. inputs + internal channels.
  const char* QueryChannelName(long channel) override;
  long QueryBitsPerSample() override { return fBytesPerSample * 8; }
  long QueryBytesPerSample() override { return 4; }
  long QueryBytesPerFrame() override { return QueryBytesPerSample() * QueryChannelsPerFrame(); }
  void SetPlayThrough(int on) override { fPlayThrough = on; }
  int QueryPlayThough() override { return fPlayThrough; }
  short QueryDriverRefnum() override { return fRefNum; }
  int QueryIsTwosComplement() override { return 1; }
  void SetUsingInternalClock(int) override {}
  int QueryUsingInternalClock() override { return fUsingInternalClock; }
  int QueryClockSourceCanBeSet() override { return 0; }
  int QueryHasHardwareConfigDialog() override { return 1; }
  void DoHardwareConfigDialog() override;
  virtual void SetBufferSize(long frames);

  KDXCoreAudioSearchContext* QuerySearchContext() { return &fSearchContext; }
  unsigned long QuerySelectedDevice() const { return fSelectedDevice; }
  KDXCoreAudioDriverTuple* QueryCurrentTuple() const { return fCurrentTuple; }
  long QueryOutputChannels() const { return fOutputChannels; }
  long QueryInputChannels() const { return fInputChannels; }

  static OSStatus sAudioDeviceIOProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                                     const AudioTimeStamp* inputTime, AudioBufferList* output,
                                     const AudioTimeStamp* outputTime, void* clientData);
  static KDXCoreAudioDriver* gActiveCoreAudioDriver;

 private:
  void Cycle(const AudioBufferList* input, AudioBufferList* output);
  void AllocateWorkBuffer();
  void StoreSelectedDevice();
  KDXCoreAudioDialogChoice RunDialog();

  KDXCoreAudioSearchContext fSearchContext;
  KDXCoreAudioDriverTuple* fCurrentTuple = nullptr;
  long fOutputChannels = 0;
  short fRefNum = 0;
  int fAvailable = 0;
  SPB fSPB = {};
  long fOpenCount = 0;
  int fOpen = 0;
  int fValid = 0;
  int fRunning = 0;
  int fPlayThrough = 0;
  long fInputChannels = kKDXCoreAudioMaxChannels;
  short fBytesPerSample = 4;
  long fFramesPerBuffer = 0;
  float fSampleRate = 44100.0f;
  int fUsingInternalClock = 1;
  unsigned long fSelectedDevice = 0;
  float* fWorkBuffer = nullptr;
  long fWorkFloats = 0;  // the work buffer's size
};
