// VXOPlugInTypeGroup, the unit in which plug-in types are delivered and
// registered: the related types of one manufacturer, made by one factory
// function. The base holds no types; each family's group makes its types on
// first request, owns them and answers for their manufacturer. Main thread.
#pragma once

#include "hosting/VXOPlugInAPI.h"

#define VXO_PLUGIN_TYPE_GROUP_SERVER_ENTRIES(D, N)                                                       \
  D(sQueryNumberOfPlugInTypes, QueryNumberOfPlugInTypes, int32_t, (VXOPlugInTypeGroup * o), ())          \
  D(sQueryNthPlugInSignature, QueryNthPlugInSignature, OSType, (VXOPlugInTypeGroup * o, int32_t n), (n)) \
  D(sQueryPluginTypeIndexFromSignature, QueryPluginTypeIndexFromSignature, int32_t,                     \
    (VXOPlugInTypeGroup * o, OSType s), (s))                                                             \
  D(sQueryNthPlugInType, QueryNthPlugInType, VXOPlugInType*, (VXOPlugInTypeGroup * o, int32_t n), (n))   \
  D(sQueryManufacturerSignature, QueryManufacturerSignature, OSType, (VXOPlugInTypeGroup * o), ())       \
  D(sQueryManufacturerName, QueryManufacturerName, char*, (VXOPlugInTypeGroup * o, char* b, int32_t l), (b, l))

struct VXOPlugInTypeGroupServerTable {
  VXO_PLUGIN_TYPE_GROUP_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXOPlugInTypeGroup : public VXOPlugInAPIObject {
 public:
  static const VXOPlugInTypeGroupServerTable gServerTable;

  explicit VXOPlugInTypeGroup(VXOPlugInEnvironment* environment);
  ~VXOPlugInTypeGroup() override;

  // 0 in the base.
  virtual int32_t QueryNumberOfPlugInTypes();
  // Type signature n; 0 outside the range.
  virtual OSType QueryNthPlugInSignature(int32_t n);
  // The index of the type with that signature. The base answers 0 for every
  // signature; a family's group must answer -1 for one it does not hold.
  virtual int32_t QueryPluginTypeIndexFromSignature(OSType signature);
  // Type n, made on the first request and the same object afterwards; null in the base.
  virtual VXOPlugInType* QueryNthPlugInType(int32_t n);
  // 0x3F3F3F3F (four question marks) in the base.
  virtual OSType QueryManufacturerSignature();
  // "Undefined Manufacturer" in the base; at most length-1 characters, terminated.
  virtual char* QueryManufacturerName(char* buffer, int32_t length);

  VXOPlugInEnvironment* QueryPlugInEnvironment() const { return fEnvironment; }

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PLUGIN_TYPE_GROUP_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 protected:
  VXOPlugInEnvironment* fEnvironment;
};
