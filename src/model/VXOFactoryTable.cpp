#include "model/VXOFactoryTable.h"

#include <cstring>

#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "boxaccess/VXO065Heap.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOGraphViewAttributes.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/QVAttributes.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOHWChannelStrip.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSystemModel.h"
// The slots of a strip: their references, manager and source names.
#include "model/VXOGraphMacroRef.h"
#include "model/VXOIORef.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"
#include "model/VXOStripSourceNameRef.h"
#include "model/VXOMCSourceNameRef.h"

namespace {
struct FactoryEntry {
  const char* name;
  void* address;  // null for a name the table does not bind (below)
  bool attribute;
  // Makes the archived object as its own class, for the archiver to take
  // only as the pointer type it reads into; null for attribute factories.
  bool (*make)(QVMadeObject& made);
};

template <class F>
void* Address(F* function) {
  return reinterpret_cast<void*>(function);
}

template <class C, C* (*Factory)()>
bool Make(QVMadeObject& made) {
  made = QVMake(Factory());
  return true;
}

// Exactly these names resolve. One is a name only: the mixer's widget pane
// lives above the model, which cannot name it.
const FactoryEntry kFactories[] = {
    {"QVAttributeFactory", Address(QVAttributeFactory), true, nullptr},
    {"VXOGraphViewAttributeFactory", Address(VXOGraphViewAttributeFactory), true, nullptr},
    {"VXONodeGraphViewAttributeFactory", Address(VXONodeGraphViewAttributeFactory), true, nullptr},
    {"VXOPlugInNodeSelectedPresetAttributeFactory", Address(VXOPlugInNodeSelectedPresetAttributeFactory), true, nullptr},
    {"KDXVXOBackingData_Factory", Address(KDXVXOBackingData_Factory), false, Make<KDXVXOBackingData, KDXVXOBackingData_Factory>},
    {"KDXMixerWidgetPane_Factory", nullptr, false, nullptr},
    {"KDXString_Factory", Address(KDXString_Factory), false, Make<KDXString, KDXString_Factory>},
    {"VXO065Heap_Factory", Address(VXO065Heap_Factory), false, Make<VXO065Heap, VXO065Heap_Factory>},
    // An archive naming the abstract strip is read as a hardware strip.
    {"VXOAbstractChannelStrip_Factory", Address(VXOHWChannelStrip_Factory), false,
     Make<VXOHWChannelStrip, VXOHWChannelStrip_Factory>},
    {"VXOAbstractMixer_Factory", Address(VXOAbstractMixer_Factory), false, Make<VXOAbstractMixer, VXOAbstractMixer_Factory>},
    {"VXOBusSourceNameRef_Factory", Address(VXOBusSourceNameRef_Factory), false,
     Make<VXOBusSourceNameRef, VXOBusSourceNameRef_Factory>},
    {"VXOChannelRef_Factory", Address(VXOChannelRef_Factory), false, Make<VXOChannelRef, VXOChannelRef_Factory>},
    {"VXOGraphMacroRef_Factory", Address(VXOGraphMacroRef_Factory), false,
     Make<VXOGraphMacroRef, VXOGraphMacroRef_Factory>},
    {"VXOGraphSourceNameRef_Factory", Address(VXOGraphSourceNameRef_Factory), false, Make<VXOGraphSourceNameRef, VXOGraphSourceNameRef_Factory>},
    {"VXOHWChannelStrip_Factory", Address(VXOHWChannelStrip_Factory), false,
     Make<VXOHWChannelStrip, VXOHWChannelStrip_Factory>},
    {"VXOIORef_Factory", Address(VXOIORef_Factory), false, Make<VXOIORef, VXOIORef_Factory>},
    {"VXOMCSourceNameRef_Factory", Address(VXOMCSourceNameRef_Factory), false,
     Make<VXOMCSourceNameRef, VXOMCSourceNameRef_Factory>},
    {"VXOMasterStrip_Factory", Address(VXOMasterStrip_Factory), false, Make<VXOMasterStrip, VXOMasterStrip_Factory>},
    {"VXOMixerBus_Factory", Address(VXOMixerBus_Factory), false, Make<VXOMixerBus, VXOMixerBus_Factory>},
    {"VXOMixerProxy_Factory", Address(VXOMixerProxy_Factory), false, Make<VXOMixerProxy, VXOMixerProxy_Factory>},
    {"VXOPlugIn065ProcessingHost_Factory", Address(VXOPlugIn065ProcessingHost_Factory), false,
     Make<VXOPlugIn065ProcessingHost, VXOPlugIn065ProcessingHost_Factory>},
    {"VXOPlugIn36xProcessingHost_Factory", Address(VXOPlugIn36xProcessingHost_Factory), false,
     Make<VXOPlugIn36xProcessingHost, VXOPlugIn36xProcessingHost_Factory>},
    {"VXOPlugInGraphBase_Factory", Address(VXOPlugInGraphBase_Factory), false, Make<VXOPlugInGraphBase, VXOPlugInGraphBase_Factory>},
    {"VXOPlugInGraphMacro_Factory", Address(VXOPlugInGraphMacro_Factory), false, Make<VXOPlugInGraphMacro, VXOPlugInGraphMacro_Factory>},
    {"VXOPlugInGraph_Factory", Address(VXOPlugInGraph_Factory), false, Make<VXOPlugInGraph, VXOPlugInGraph_Factory>},
    {"VXOPlugInNode_Factory", Address(VXOPlugInNode_Factory), false, Make<VXOPlugInNode, VXOPlugInNode_Factory>},
    {"VXOPlugInProcessingHost_Factory", Address(VXOPlugInProcessingHost_Factory), false, Make<VXOPlugInProcessingHost, VXOPlugInProcessingHost_Factory>},
    {"VXOPlugInRef_Factory", Address(VXOPlugInRef_Factory), false, Make<VXOPlugInRef, VXOPlugInRef_Factory>},
    {"VXOSendRef_Factory", Address(VXOSendRef_Factory), false, Make<VXOSendRef, VXOSendRef_Factory>},
    {"VXOSlotManager_Factory", Address(VXOSlotManager_Factory), false, Make<VXOSlotManager, VXOSlotManager_Factory>},
    {"VXOStripIOSourceNameRef_Factory", Address(VXOStripIOSourceNameRef_Factory), false,
     Make<VXOStripIOSourceNameRef, VXOStripIOSourceNameRef_Factory>},
    {"VXOStripSourceNameRef_Factory", Address(VXOStripSourceNameRef_Factory), false,
     Make<VXOStripSourceNameRef, VXOStripSourceNameRef_Factory>},
};
static_assert(sizeof kFactories / sizeof kFactories[0] == 32);

// Names are at most 255 characters; a longer text matches nothing.
const FactoryEntry* Find(const char* name) {
  if (name == nullptr || strnlen(name, 256) > 255) return nullptr;
  for (const FactoryEntry& entry : kFactories)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}
}  // namespace

void* VXOGetAddressForSymbol(const char* name) {
  const FactoryEntry* entry = Find(name);
  return entry ? entry->address : nullptr;
}

bool VXOMakeArchivedObject(const char* factoryName, QVMadeObject& made) {
  const FactoryEntry* entry = Find(factoryName);
  return entry != nullptr && entry->make != nullptr && entry->make(made);
}

bool VXOIsAttributeFactoryName(const char* name) {
  const FactoryEntry* entry = Find(name);
  return entry && entry->attribute;
}

QVAttributeFactoryProc VXOFindAttributeFactory(const char* name) {
  const FactoryEntry* entry = Find(name);
  return entry && entry->attribute ? reinterpret_cast<QVAttributeFactoryProc>(entry->address) : nullptr;
}

namespace {
// The attribute readers below the model find their factories here from the
// start; the pointer they go through is zero-initialised, so this runs
// before any reader can.
const bool gAttributeLookupInstalled = (QVSetAttributeFactoryLookup(VXOFindAttributeFactory), true);

// A hardware host's archive refers to its box's backing data, which the
// host finds by unique ID, the same way.
VXOHostBoxData* FindBoxData(UInt32 uniqueID) {
  return gVXOSystemModel != nullptr ? gVXOSystemModel->FindUnit(uniqueID) : nullptr;
}
const bool gBoxDataLookupInstalled = (VXOSetHostBoxDataLookup(FindBoxData), true);
}  // namespace
