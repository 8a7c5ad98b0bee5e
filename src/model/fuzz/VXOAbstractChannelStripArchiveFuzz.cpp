// Fuzz target over a channel strip's record in an object archive of either
// form: its parameters, counts, mixer inputs, references, slots and paths.
// Any bytes give a strip within its bounds or an archiver error, never a
// crash, a hang or a leak. An archive with DSP layout data holds the
// environment and one host first, as the box snapshot does. The strip is
// read alone, so the mixer, bus and proxy it names are its reader's to delete.
#include <cstdint>
#include <vector>

#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"
#include "model/fuzz/ReadAloneArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVSetFactoryLookup(VXOMakeArchivedObject);
  auto* model = new VXOSystemModel;
  VXOSetArchivePlugInEnvironment(model->QueryPlugInEnvironment());
  VXOAbstractChannelStrip* read = nullptr;
  VXOPlugInProcessingHost* layoutHost = nullptr;
  const bool whole = ReadAloneFromArchive(model, data, size, "strip", read, layoutHost);
  if (read != nullptr && whole) {
    const long width = read->QueryStripWidth();
    if (width < 1 || width > VXOAbstractChannelStrip::kMaxWidth) __builtin_trap();
    for (long c = 0; c < VXOAbstractChannelStrip::kMaxWidth; c++)
      if (read->QueryMixerInput(c) < -1 || read->QueryMixerInput(c) >= VXOMixerProxy::kMixerInputs) __builtin_trap();
    if (read->QueryInserts() != nullptr && read->QueryInserts()->QueryStrip() != read) __builtin_trap();
    // The setters on what was read, without a bus: stored, nothing sent.
    read->SetFaderGain(0.5);
    read->SetSolo(1.0);
    read->SetRecordEnable(1.0);
  }
  if (read != nullptr) {
    // A read cut short leaves a strip that is only deleted.
    VXOMixerProxy* proxy = read->QueryTargetMixerProxy();
    VXOAbstractMixer* owner = read->QueryOwner();
    // A target bus the record held whole is the reader's too, with what it owns.
    VXOMixerBus* bus = read->QueryTargetBus();
    VXOAbstractMixer* busOwner = bus != nullptr && bus->QueryOwner() != owner ? bus->QueryOwner() : nullptr;
    if (bus != nullptr && bus->QueryHoldsProxy(proxy)) proxy = nullptr;
    delete read;
    delete proxy;
    delete bus;
    delete busOwner;
    delete owner;
  }
  delete layoutHost;
  delete model;
  VXOSetArchivePlugInEnvironment(nullptr);
  QVSetFactoryLookup(nullptr);
  return 0;
}
