// What the equaliser and channel strip tests share: the hardware host on
// the first box with every box's audio device published by the driver,
// so that the first box's rate (which every band is designed at)
// is the one its device reports; the words of packets; a band designed as
// the console designs it at a given rate. Test thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/VandorixAudioDriver.h"
#include "platform/coreaudio/AudioHardware.h"
#include "plugins/tests/PlugInHostFixture.h"
#include "plugins/KDXFilterBand.h"

namespace test {

using Words = std::vector<uint32_t>;

inline std::vector<Words> WordsOf(const std::vector<vxo::sim::DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<Words> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].words);
  return out;
}

// -x as the band packets carry it: the sign bit of the rounded value flipped.
inline uint32_t Negated(double x) { return Bits(float(x)) ^ 0x80000000u; }

// A band packet of a designed band with overall gain G.
inline Words BandPacket(uint32_t block, uint32_t n, const KDXFilterBand& b, double G) {
  return {block,
          n,
          Negated(b.a2),
          Negated(b.a1),
          Bits(float(b.b2 * (1.0 / b.b0))),
          Bits(float(b.b1 * (1.0 / b.b0))),
          Bits(float(G))};
}

// The band designed at rate by its type's designer.
inline KDXFilterBand DesignedAt(KDXBandType type, double frequency, double gain, double bandwidth, float rate) {
  KDXFilterBand band{};
  band.type = type;
  band.frequency = frequency;
  band.gain = gain;
  band.bandwidth = bandwidth;
  band.enable = 1;
  band.sampleRate = rate;
  switch (type) {
    case kKDXPeakingBand: KDXStandardComputePeaking(band); break;
    case kKDXLowShelfBand: KDXStandardComputeLowShelf(band); break;
    case kKDXHiShelfBand: KDXStandardComputeHiShelf(band); break;
    case kKDXHiCutBand: KDXStandardComputeHiCut(band); break;
    case kKDXLowCutBand: KDXStandardComputeLowCut(band); break;
    case kKDXBandPassBand: KDXStandardComputeBandPass(band); break;
    default: KDXStandardComputeRIAADecode(band); break;
  }
  return band;
}

template <class Host>
class EqHostFixture : public PlugInHostFixture<Host> {
 protected:
  void TearDown() override {
    PlugInHostFixture<Host>::TearDown();
    VXOAudioDriverUnload();
    AudioHardwareUnload();
  }
  // The boxes with their devices, the host on DSP dsp of the first at
  // 44.1 kHz; modelDSP names that DSP in the box model.
  void StartBoxes(const char* boxes, int32_t dsp, uint32_t modelDSP) {
    modelIndex = modelDSP;
    this->StartHost(boxes, dsp);
    ASSERT_TRUE(this->ServeUntil(this->machine.boxes.size()));
    VXOAudioDriverLoad();  // on the boxes there
    this->host->SetSampleRate(44100.0);
  }
  vxo::sim::BoxDSP Model() const {
    return modelIndex == vxo::sim::Box::kCardDSP ? this->box->CardDSP() : this->box->MainDSP(modelIndex);
  }
  std::vector<vxo::sim::DSPParameterPacket> Packets(VXOPlugIn* p) { return PacketsOf(Model(), p); }
  std::vector<Words> Sent(VXOPlugIn* p, size_t from = 0) { return WordsOf(Packets(p), from); }
  bool PlaceMeters(VXOPlugIn* p, uint32_t offset, const Words& words) {
    return this->box->SetInstanceMeterWords(modelIndex, UInt32(p->QueryInstanceData()->fDMBaseAddress), offset, words);
  }

  uint32_t modelIndex = 1;
};

}  // namespace test
