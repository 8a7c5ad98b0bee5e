#include "model/VXOFactoryTable.h"

#include <cstring>

#include "framework/KDXString.h"
#include "hosting/VXO065Heap.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/QVAttributes.h"

namespace {
struct FactoryEntry {
  const char* name;
  void* address;  // null until the class exists
  bool attribute;
};

template <class F>
void* Address(F* function) {
  return reinterpret_cast<void*>(function);
}

// Exactly these names resolve. Bind an entry when its class arrives.
const FactoryEntry kFactories[] = {
    {"QVAttributeFactory", Address(QVAttributeFactory), true},
    {"VXOGraphViewAttributeFactory", nullptr, true},
    {"VXONodeGraphViewAttributeFactory", nullptr, true},
    {"VXOPlugInNodeSelectedPresetAttributeFactory", nullptr, true},
    {"KDXVXOBackingData_Factory", nullptr, false},
    {"KDXMixerWidgetPane_Factory", nullptr, false},
    {"KDXString_Factory", Address(KDXString_Factory), false},
    {"VXO065Heap_Factory", Address(VXO065Heap_Factory), false},
    {"VXOAbstractChannelStrip_Factory", nullptr, false},
    {"VXOAbstractMixer_Factory", nullptr, false},
    {"VXOBusSourceNameRef_Factory", nullptr, false},
    {"VXOChannelRef_Factory", nullptr, false},
    {"VXOGraphMacroRef_Factory", nullptr, false},
    {"VXOGraphSourceNameRef_Factory", Address(VXOGraphSourceNameRef_Factory), false},
    {"VXOHWChannelStrip_Factory", nullptr, false},
    {"VXOIORef_Factory", nullptr, false},
    {"VXOMCSourceNameRef_Factory", nullptr, false},
    {"VXOMasterStrip_Factory", nullptr, false},
    {"VXOMixerBus_Factory", nullptr, false},
    {"VXOMixerProxy_Factory", nullptr, false},
    {"VXOPlugIn065ProcessingHost_Factory", nullptr, false},
    {"VXOPlugIn36xProcessingHost_Factory", nullptr, false},
    {"VXOPlugInGraphBase_Factory", Address(VXOPlugInGraphBase_Factory), false},
    {"VXOPlugInGraphMacro_Factory", nullptr, false},
    {"VXOPlugInGraph_Factory", nullptr, false},
    {"VXOPlugInNode_Factory", Address(VXOPlugInNode_Factory), false},
    {"VXOPlugInProcessingHost_Factory", Address(VXOPlugInProcessingHost_Factory), false},
    {"VXOPlugInRef_Factory", nullptr, false},
    {"VXOSendRef_Factory", nullptr, false},
    {"VXOSlotManager_Factory", nullptr, false},
    {"VXOStripIOSourceNameRef_Factory", nullptr, false},
    {"VXOStripSourceNameRef_Factory", nullptr, false},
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

bool VXOIsAttributeFactoryName(const char* name) {
  const FactoryEntry* entry = Find(name);
  return entry && entry->attribute;
}
