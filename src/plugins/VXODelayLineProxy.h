// The box-DSP side shared by the sample delays ('DlyM'/'DlyS') and the
// plain delay lines: one delay word and the two connections. The word is
// 1 while bypassed, else the delay plus one. Main thread.
//
// Packets: {0, delay + 1}; {1, input, slot}; {2, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInProxy.h"

// Changed bits of a batch.
constexpr uint32_t kVXOLongDelayChangedDelay = 1u << 0;
constexpr uint32_t kVXOLongDelayChangedBypass = 1u << 1;

class VXODelayLineProxy {
 public:
  explicit VXODelayLineProxy(VXOPlugIn* plugin);
  virtual ~VXODelayLineProxy();

  // Only recorded: the delay is in samples.
  virtual void SetSampleRate(const double& rate);
  virtual void Initialize();
  virtual void RefreshMeterData(int32_t count, VXOMeterData* records);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);
  // Sends the delay word; nothing at this level.
  virtual void SetDelay(double words);
  // The word: 1 while bypassed, else the delay plus one.
  virtual void FlushDelay();
  virtual void FlushFlags();
  virtual void HandleMasterBypass(double value);
  virtual void HandleDelay(double samples);
  // The milliseconds reach the DSP only through the samples they set; in a
  // batch this only marks the delay changed.
  virtual void HandleDelayTimeInSeconds(double milliseconds);
  // Truncated toward zero, saturated to 32 bits.
  virtual void HandleDelayTimeInSamples(double samples);

  // The plug-in's batch; the outermost close flushes the delay and the
  // flags, changed or not, and clears the changed bits. An unpaired close
  // does nothing.
  void AccumulateUpdates() { fNesting++; }
  void FlushUpdates();

  int32_t QueryDelay() const { return fDelay; }
  bool QueryBypass() const { return fBypass; }
  uint32_t QueryChanged() const { return fChanged; }

 protected:
  VXOPlugIn* const fPlugIn;
  double fSampleRate = 44100.0;
  bool fBypass = false;
  int32_t fDelay = 0;
  int32_t fNesting = 0;
  uint32_t fChanged = 0;
};

// Instruction sets 1 and 9.
class VXODelayLine065Proxy : public VXODelayLineProxy {
 public:
  explicit VXODelayLine065Proxy(VXOPlugIn* plugin);
  ~VXODelayLine065Proxy() override;
  // No meter is read.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
  void ConnectNthOutputTo(int32_t n, int32_t slot) override;
  void ConnectNthInputTo(int32_t n, int32_t slot) override;
  void SetDelay(double words) override;
};
