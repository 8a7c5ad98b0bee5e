// The box memory file of mem=PATH: any bytes are refused with a message
// and change neither the memory nor the DSPs, or are taken whole; what is
// taken lies in the state ring and information block, and saving it and
// reading the save back gives the same memory and DSPs.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>
#include <string>

#include "sim/box/BoxMemoryFile.h"

namespace {

using namespace vxo::sim;

struct Kept {
  BoxMemory memory;
  BoxDSP dsp0{false}, dsp1{false}, card{true};
  KeptDSPs Dsps() { return {&dsp0, &dsp1, &card}; }
  ConstKeptDSPs ConstDsps() const { return {&dsp0, &dsp1, &card}; }
};

std::vector<uint32_t> KeptWords(const Kept& k) {
  std::vector<uint32_t> words;
  for (const BoxDSP* dsp : k.ConstDsps()) dsp->AppendKept(&words);
  return words;
}

// A DSP that already holds something, so a refusal that touched it shows.
void Fill(BoxDSP* dsp) {
  const uint32_t packet[] = {1, 1, 0, 0x100, 1, 0x77};
  dsp->TakePacket(packet, 6);
  dsp->SetRunCalls({1, 2, 3});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kept k;
  Fill(&k.dsp0);
  Fill(&k.card);
  const std::vector<uint32_t> before = KeptWords(k);
  const std::string error = ParseBoxMemoryFile(data, size, &k.memory, "fuzz", k.Dsps());
  auto touched = [&] {
    for (uint32_t q = quad::kStateInfo; q < quad::kStateInfo + 5; ++q)
      if (k.memory.Peek(q) != 0) return true;
    return false;
  };
  if (!error.empty()) {
    if (touched() || KeptWords(k) != before) std::abort();  // a refusal changes nothing
    return 0;
  }
  // Saved and read back into a fresh box: the same quads and DSPs.
  char path[] = "/tmp/vxo-box-memory-fuzz.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  close(fd);
  if (!SaveBoxMemoryFile(path, k.memory, k.ConstDsps()).empty()) std::abort();
  Kept again;
  const std::string reread = LoadBoxMemoryFile(path, &again.memory, again.Dsps());
  unlink(path);
  if (!reread.empty()) std::abort();
  for (uint32_t q = quad::kBoxStateQueue; q < quad::kBoxStateQueue + 0x10000; ++q)
    if (again.memory.Peek(q) != k.memory.Peek(q)) std::abort();
  for (uint32_t q = quad::kStateInfo; q < quad::kStateInfo + 5; ++q)
    if (again.memory.Peek(q) != k.memory.Peek(q)) std::abort();
  if (KeptWords(again) != KeptWords(k)) std::abort();
  return 0;
}
