#include "hosting/VXOPlugInTypeGroup.h"

const VXOPlugInTypeGroupServerTable VXOPlugInTypeGroup::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOPlugInTypeGroup::entry,
    VXO_PLUGIN_TYPE_GROUP_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};

#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOPlugInTypeGroup::entry params { return o->op args; }
VXO_PLUGIN_TYPE_GROUP_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_DEFINE_ENTRY)
#undef VXO_DEFINE_ENTRY

VXOPlugInTypeGroup::VXOPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOPlugInAPIObject(&gServerTable), fEnvironment(environment) {}

VXOPlugInTypeGroup::~VXOPlugInTypeGroup() = default;

int32_t VXOPlugInTypeGroup::QueryNumberOfPlugInTypes() { return 0; }
OSType VXOPlugInTypeGroup::QueryNthPlugInSignature(int32_t) { return 0; }
int32_t VXOPlugInTypeGroup::QueryPluginTypeIndexFromSignature(OSType) { return 0; }
VXOPlugInType* VXOPlugInTypeGroup::QueryNthPlugInType(int32_t) { return nullptr; }
// '????', spelt in hex so that no compiler reads a trigraph into it.
OSType VXOPlugInTypeGroup::QueryManufacturerSignature() { return 0x3F3F3F3F; }

char* VXOPlugInTypeGroup::QueryManufacturerName(char* buffer, int32_t length) {
  return VXOSmartSafe_strcpy(buffer, "Undefined Manufacturer", length, kVXOShortenSafe);
}
