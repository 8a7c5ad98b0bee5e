// The analyser's floating-point mixer: float sources (single channels and
// groups of channels) mixed into a set of float outputs, with a gain per
// source and output that ramps linearly across one buffer when it changes.
// A source whose gain rises from 0 adds nothing in the cycle of the change;
// one that falls to 0 fades out over one cycle. The mixer does not own its
// sources. Fill runs on the driver's I/O thread, SetBufferSize on the main
// thread while the driver is stopped; no locks, no allocation in Fill.
#pragma once

#include "platform/core/CoreTypes.h"

class KDXRealChannel {
 public:
  // A zeroed buffer of `frames` and `outputs` gains of 0.
  KDXRealChannel(long frames, long outputs);
  virtual ~KDXRealChannel();
  // Fills fBuffer for the mixer's cycle; non-zero when the channel sounds.
  virtual int RenderBuffer(long cycle) = 0;

  // A zeroed buffer when the size changes.
  void SetBufferSize(long frames);
  void SetGain(long output, float gain) {
    if (output >= 0 && output < fOutputs) fGains[output] = gain;
  }

  float* fBuffer = nullptr;
  long fSize = 0;
  float* fPreviousGains = nullptr;  // per output, reached at the end of the last cycle
  float* fGains = nullptr;          // per output, wanted now
  long fOutputs = 0;
};

class KDXRealChannelGroup {
 public:
  KDXRealChannelGroup(KDXRealChannel** channels, long count, bool onePerOutput)
      : fCount(count), fChannels(channels), fOnePerOutput(onePerOutput) {}
  virtual ~KDXRealChannelGroup() = default;
  virtual int RenderBuffer(long cycle) = 0;

  long fCount;
  KDXRealChannel** fChannels;
  bool fOnePerOutput;  // channel i feeds only output i
};

class KDXRealMixer {
 public:
  KDXRealMixer(long outputs, long frames);
  ~KDXRealMixer();

  void AddChannel(KDXRealChannel* channel);
  void AddGroup(KDXRealChannelGroup* group);

  // One cycle; 1 when any source sounded.
  int Fill();
  long QueryNumberOfChannels() const { return fOutputs; }
  // None for n outside the outputs.
  float* QueryNthChannelBuffer(long n) const;
  void SetBufferSize(long frames);

 private:
  void Mix(KDXRealChannel* channel, long output);
  void ReplaceOutputs(long frames);

  long fChannelCount = 0;
  KDXRealChannel** fChannelList = nullptr;
  long fGroupCount = 0;
  KDXRealChannelGroup** fGroupList = nullptr;
  float** fOutputBuffers = nullptr;
  long fSize = 0;
  long fOutputs = 0;
  int* fOutputCleared = nullptr;
  long fCycle = 0;
};

extern KDXRealMixer* gRealMixer;
