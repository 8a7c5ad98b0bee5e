#include "model/KDXVXOBackingDataNeighbours.h"

#include "boxaccess/VXOBoxMIDI.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFrontPanel.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"

namespace {
VXOPlugInGraphBase* GraphOf(VXOPlugInProcessingHost* host) { return host ? host->QueryGraph() : nullptr; }

// Whether the mixer model mixes on the host now: its graph's nodes are then
// the mixer's (its proxies and strips hold them), not the record's.
bool MixerHoldsHost(VXOPlugInProcessingHost* host) {
  VXOAbstractMixer* mixer = gVXOSystemModel != nullptr ? gVXOSystemModel->QueryMixerModel() : nullptr;
  if (mixer == nullptr) return false;
  for (long b = 0; b < mixer->QueryNumBusses(); ++b)
    if (VXOMixerBus* bus = mixer->QueryNthBus(b); bus != nullptr && bus->QueryProxyForHost(host) != nullptr) return true;
  return false;
}
}  // namespace

const char* KDXVXOBackingDataNeighbours::QueryNthHostDescription(long n) {
  VXOPlugInProcessingHost* host = n >= 0 && size_t(n) < fHosts.size() ? fHosts[size_t(n)] : nullptr;
  return host ? host->QueryDescription() : "";
}

bool KDXVXOBackingDataNeighbours::WriteNthGraph(long n, QVStream& stream) {
  VXOPlugInGraphBase* graph = n >= 0 && size_t(n) < fHosts.size() ? GraphOf(fHosts[size_t(n)]) : nullptr;
  if (graph != nullptr) return graph->WriteTo(stream);
  // A host without a graph (not started, or its box gone) still owns a
  // section: an empty graph, which SkipGraph and ReadNthGraph take.
  VXOPlugInGraphBase empty(0, 0, 0);
  return empty.WriteTo(stream);
}

bool KDXVXOBackingDataNeighbours::ReadNthGraph(long n, QVStream& stream, bool clearAfter) {
  VXOPlugInProcessingHost* host = n >= 0 && size_t(n) < fHosts.size() ? fHosts[size_t(n)] : nullptr;
  VXOPlugInGraphBase* graph = GraphOf(host);
  if (graph == nullptr) return SkipGraph(stream);
  // Clearing it would free the plug-ins the mixer still drives: the mixer
  // keeps its graph, and the record's is stepped over.
  if (MixerHoldsHost(host)) return SkipGraph(stream);
  if (fMonitor) fMonitor->CleanPlugins();
  graph->ClearGraph();
  graph->AccumulateChanges();
  bool read = graph->ReadFrom(stream);
  if (clearAfter) graph->ClearGraph();
  graph->FlushChanges();
  return read;
}

bool KDXVXOBackingDataNeighbours::SkipGraph(QVStream& stream) {
  VXOPlugInGraphBase scratch(0, 0, 0);
  return scratch.ReadFrom(stream);
}

void KDXVXOBackingDataNeighbours::WriteMonitorSection(QVStream& stream) {
  if (fMonitor) fMonitor->Serialize(stream);
}

void KDXVXOBackingDataNeighbours::ReadMonitorSection(QVStream& stream, bool apply) {
  if (fMonitor == nullptr) throw notEnoughBytes();  // no reader of the section to find its end
  if (apply)
    fMonitor->Unserialize(stream);
  else
    fMonitor->SkipSection(stream);
}

void KDXVXOBackingDataNeighbours::ReadFrontPanelPrefsFromHW(KDXFrontPanelSettings& fp) {
  if (!fOnline) return;
  fp.hasNewFrontPanel = SInt32(VXOQueryHasNewFrontPanel(fConnection, fBox));
  if (!fp.hasNewFrontPanel) return;
  // A read that fails leaves the stored value.
  Float32 f = 0, g = 0;
  if (VXOBoxGetFPNormalStep(fBox, &f) == 0) fp.normalGainStep = f;
  if (VXOBoxGetFPPushInStep(fBox, &f) == 0) fp.pushedInGainStep = f;
  VXOFPLinkFlags links;
  UInt32 words[16];
  if (VXOBoxGetLinkFlags(fBox, words) == 0) {
    for (int i = 0; i < 8; ++i) links.input[i] = words[i];
    for (int i = 0; i < 8; ++i) links.output[i] = words[8 + i];
    fp.links = links;
  }
  UInt32 brightness = 0;
  if (VXOBoxGetFPBrightness(fBox, &brightness) == 0) fp.brightness = brightness;
  if (VXOBoxGetFPIntensities(fBox, &f, &g) == 0) {
    fp.intensity1 = f;
    fp.intensity2 = g;
  }
  Float64 seconds = 0;
  if (VXOBoxGetGainDisplayPersistTime(fBox, &seconds) == 0) fp.gainDisplayPersistTime = seconds;
  if (VXOBoxGetClipPersistTime(fBox, &seconds) == 0) fp.clipDisplayPersistTime = seconds;
  if (VXOBoxGetInputClipThreshold(fBox, &f) == 0) fp.inputClipThreshold = f;
  if (VXOBoxGetOutputClipThreshold(fBox, &f) == 0) fp.outputClipThreshold = f;
  UInt32 mode = 0;
  if (VXOBoxGetFPIRMode(fBox, &mode) == 0) fp.irControlEnabled = mode == 0;
  fp.valid = 1;
}

void KDXVXOBackingDataNeighbours::InitFPPrefs(KDXFrontPanelSettings& fp) {
  fp.SetDefaults();
  VXOBoxSetFPIntensities(fBox, Float32(fp.intensity1), Float32(fp.intensity2));
}
