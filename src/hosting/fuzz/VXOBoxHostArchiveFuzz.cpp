// libFuzzer entry for a hardware host read from an object archive of either
// form, as a box snapshot's state stream holds it: any bytes must give a
// host or an archiver exception, never a crash, a leak or a read beyond
// the input. The reader registers what the console's stream registers
// first: the environment, one implementation package and the box's unit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/QVArchiver.h"
#include "boxaccess/VXO065Heap.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXORemoteImplementationPackage.h"

namespace {

bool Lookup(const char* name, QVMadeObject& made) {
  const std::string n = name;
  if (n == "VXOPlugIn065ProcessingHost_Factory") made = QVMake(VXOPlugIn065ProcessingHost_Factory());
  else if (n == "VXOPlugIn36xProcessingHost_Factory") made = QVMake(VXOPlugIn36xProcessingHost_Factory());
  else if (n == "VXOPlugInProcessingHost_Factory") made = QVMake(VXOPlugInProcessingHost_Factory());
  else if (n == "VXOPlugInGraph_Factory") made = QVMake(VXOPlugInGraph_Factory());
  else if (n == "VXOPlugInGraphBase_Factory") made = QVMake(VXOPlugInGraphBase_Factory());
  else if (n == "VXOPlugInGraphMacro_Factory") made = QVMake(VXOPlugInGraphMacro_Factory());
  else if (n == "VXOPlugInNode_Factory") made = QVMake(VXOPlugInNode_Factory());
  else if (n == "VXOGraphSourceNameRef_Factory") made = QVMake(VXOGraphSourceNameRef_Factory());
  else if (n == "VXO065Heap_Factory") made = QVMake(VXO065Heap_Factory());
  else return false;
  return true;
}

struct Unit : VXOHostBoxData {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VXOPlugInEnvironment environment;
  static VXORemoteImplementationPackage* package = new VXORemoteImplementationPackage();
  static Unit unit;
  QVSetFactoryLookup(Lookup);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  VXOPlugInProcessingHost* host = nullptr;
  try {
    QVArchiver a(false, &in, true, nullptr);
    a.ArchiveExternalReference("fPlugInEnvironment", &environment);
    a.ArchiveExternalReference("rip", package);
    a.ArchiveExternalReference("fUnits[0]", static_cast<VXOHostBoxData*>(&unit));
    a.ArchiveObject("fProcessingHost[0]", host, true);
  } catch (const QVArchiver::exception&) {
  }
  // Made by the factory whether or not its read was taken; the host a read
  // failed for is as the factory made it.
  delete host;
  return 0;
}
