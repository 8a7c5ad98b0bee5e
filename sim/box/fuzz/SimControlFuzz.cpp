// Lines on the simulator's control socket: any text, one command at a time
// on a machine of one box, gives one answer line beginning "ok" or
// "error" and never a crash or a box past the bus's bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/box/BoxConfig.h"
#include "sim/box/SimControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  vxo::sim::SimControlServer server(machine.bus, machine.boxes);
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int lines = 0; start <= text.size() && lines < 64; ++lines) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string answer = server.Execute(text.substr(start, end - start));
    if (answer.rfind("ok", 0) != 0 && answer.rfind("error", 0) != 0) std::abort();
    if (answer.find('\n') != std::string::npos) std::abort();
    start = end + 1;
  }
  return 0;
}
