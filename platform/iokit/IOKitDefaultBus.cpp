// The bus the registry follows when nobody gave one: the simulated machine
// of VXO_SIM_BOXES and VXO_SIM_TRACE, driven from outside through the
// control socket of VXO_SIM_CONTROL. The only file of this folder that
// knows the bus is simulated.
#include <cstdio>

#include "platform/iokit/IOKitLib.h"
#include "sim/box/BoxConfig.h"
#include "sim/box/SimControl.h"

namespace vxo::iokit::detail {

std::shared_ptr<vxo::sim::Bus> BuildDefaultBus() {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachineFromEnvironment();
  if (!machine.error.empty()) std::fprintf(stderr, "VXO_SIM_BOXES: %s\n", machine.error.c_str());
  vxo::sim::StartSimControlFromEnvironment(machine.bus, machine.boxes);
  return machine.bus;
}

}  // namespace vxo::iokit::detail
