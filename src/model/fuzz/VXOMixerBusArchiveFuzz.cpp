// Fuzz target over a mix bus's record in an object archive of either form:
// its type (the width follows it), counts, paths, master strip and, with
// DSP layout data, its proxies under their hosts. Any bytes give a bus
// within its bounds or an archiver error, never a crash, a hang or a leak.
// An archive with DSP layout data holds the environment and one host
// first, as the box snapshot does. The bus is read alone, so the mixer it
// names and a proxy only its master strip holds are its reader's to delete.
#include <cstdint>
#include <vector>

#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSystemModel.h"
#include "model/fuzz/ReadAloneArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVSetFactoryLookup(VXOMakeArchivedObject);
  auto* model = new VXOSystemModel;
  VXOSetArchivePlugInEnvironment(model->QueryPlugInEnvironment());
  VXOMixerBus* read = nullptr;
  VXOPlugInProcessingHost* layoutHost = nullptr;
  const bool whole = ReadAloneFromArchive(model, data, size, "bus", read, layoutHost);
  if (read != nullptr && whole) {
    const long type = read->QueryBusType();
    if (type < 0 || type >= kVXONumBusTypes || read->QueryWidth() != VXOMixerBus::QueryBusWidthFromType(type))
      __builtin_trap();
    if (read->QueryMixerProxy() != nullptr && !read->QueryHoldsProxy(read->QueryMixerProxy())) __builtin_trap();
    // The operations on what was read, without strips: nothing to route.
    KDXString name;
    read->QueryNthOutputPathName(0, name);
    read->SetAllMutes(true);
    read->SetBusType(kVXOPath71);
  }
  if (read != nullptr) {
    VXOMasterStrip* master = read->QueryMasterStrip();
    VXOMixerProxy* masterProxy = master != nullptr ? master->QueryTargetMixerProxy() : nullptr;
    if (read->QueryHoldsProxy(masterProxy)) masterProxy = nullptr;
    VXOAbstractMixer* owner = read->QueryOwner();
    delete read;
    delete masterProxy;
    delete owner;
  }
  delete layoutHost;
  delete model;
  VXOSetArchivePlugInEnvironment(nullptr);
  QVSetFactoryLookup(nullptr);
  return 0;
}
