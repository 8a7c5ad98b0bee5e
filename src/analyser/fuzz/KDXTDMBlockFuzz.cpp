// Blocks from the TDM driver's two outside parties. Byte 0 even: a stream
// block, bytes 1 and 2 the routing entries of the two analyser channels
// (signed), the rest the start of the shared region's planes. Byte 0 odd:
// a block handed to TDMCallback, byte 1 its format, byte 2 its channel
// count, the rest its samples, as many frames as they hold. Nothing is
// read beyond the input or the region, and the callback hears of at most
// one buffer of frames.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <semaphore.h>
#include <vector>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/KDXTDMAudioDriver.h"

namespace {

long gBytes = 0;
void Heard(SPB*, Ptr, short, long bytes) { gBytes = bytes; }

KDXTDMAudioDriver* Driver() {
  static KDXTDMAudioDriver* driver = [] {
    static const std::string name = "/vxo-tdm-fuzz-" + std::to_string(getpid());
    gTDMSharedMemoryName = name.c_str();
    auto* io = new KDXAudioInputOutputInterface();
    auto* d = new KDXTDMAudioDriver();
    shm_unlink(name.c_str());  // the mapping stays; the name need not
    sem_unlink(name.c_str());
    d->OpenDevice();
    io->SetActiveAudioDriver(d);
    gAudioInterface = io;
    io->SetRingBuffers(new KDXRingBuffer(kRealSample, 2L, 2L, 0), nullptr);
    d->SetCallback(Heard);
    return d;
  }();
  return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  KDXTDMAudioDriver* driver = Driver();
  gBytes = -1;
  if ((data[0] & 1) == 0) {
    static std::vector<float> region(kTDMStreamBytes / sizeof(float));
    std::fill(region.begin(), region.end(), 0.0f);
    std::memcpy(region.data(), data + 3, std::min(size - 3, size_t(kTDMStreamBytes)));
    gAudioInterface->QueryRoutingMatrix()[0] = int8_t(data[1]);
    gAudioInterface->QueryRoutingMatrix()[1] = int8_t(data[2]);
    SFStreamCallback(kTDMStreamPlaneLength, TDMBufferSize, kNumberOfTDMChannels, 4, region.data(), driver);
    if (gBytes != TDMBufferSize * kNumberOfTDMChannels * 4) std::abort();
    return 0;
  }
  const long format = data[1], channels = data[2];
  const long sampleBytes = format == 2 ? 2 : 4;
  // An exact copy, so that a read past the samples is caught.
  std::vector<uint8_t> samples(data + 3, data + size);
  const long frames = channels > 0 ? long(samples.size()) / (channels * sampleBytes) : 0;
  TDMCallback(frames, channels, format, samples.data(), driver);
  if (gBytes != std::min(frames, TDMBufferSize) * kNumberOfTDMChannels * 4) std::abort();
  return 0;
}
