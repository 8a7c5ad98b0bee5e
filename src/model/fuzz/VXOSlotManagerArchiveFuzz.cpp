// Fuzz target over a strip's slots in an object archive of either form: a
// slot manager with its references (plug-ins, graph macros with their
// graph's own stream form, sends, hardware inserts) and their snapshots.
// Any bytes give a manager or an archiver error; a manager read is then
// given a graph, in which its references are instantiated and wired. An
// archive with DSP layout data holds the environment and one host first.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVSetFactoryLookup(VXOMakeArchivedObject);
  auto* model = new VXOSystemModel;
  VXOSetArchivePlugInEnvironment(model->QueryPlugInEnvironment());
  std::vector<uint8_t> bytes(data, data + size);
  QVMemoryStream stream(bytes.data(), long(bytes.size()));
  VXOSlotManager* read = nullptr;
  VXOPlugInProcessingHost* layoutHost = nullptr;
  try {
    QVArchiver reader(false, &stream, true, nullptr);
    // The box snapshot form: the environment and a host whose graph holds
    // the nodes the slots refer to come first.
    if (QueryArchiveIncluesDSPLayoutData(&reader)) {
      reader.ArchiveExternalReference("env", model->QueryPlugInEnvironment());
      reader.ArchiveObject("host", layoutHost, true);
    }
    reader.ArchiveObject("mInserts", read, true);
  } catch (const QVArchiver::exception&) {
  } catch (const notEnoughBytes&) {
  }
  if (read != nullptr) {
    auto host = std::make_unique<VXOPlugInVirtualProcessingHost>(model->QueryPlugInEnvironment());
    read->SetOwningGraph(host->QueryGraph());
    for (long c = 0; c < read->QueryNumChannels(); c++)
      read->SetNthOutputFromStrip(c, VXOSlotManager::Destination(kVXOPlugInNodeOutputPseudoNode, int32_t(c)));
    delete read;
  }
  delete layoutHost;
  delete model;
  VXOSetArchivePlugInEnvironment(nullptr);
  QVSetFactoryLookup(nullptr);
  return 0;
}
