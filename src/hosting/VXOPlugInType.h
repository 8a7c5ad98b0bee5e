// VXOPlugInType, the base of every plug-in type: one kind of DSP block in one
// channel layout, described by its descriptor tables, names, pins, category
// bits and per-ISA needs; it creates and lists its instances and places them
// on a processing host. Families derive from it and fill its fields in their
// constructors. Not an instance (VXOPlugIn) and not the DSP code
// (VXORemoteImplementationPackage). Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "hosting/VXOPlugInAPI.h"

// Pin kinds; their names serve as default pin labels.
typedef int32_t VXOPlugInIOType;
enum : VXOPlugInIOType {
  kVXOIOMono = 0,
  kVXOIOLeft = 1,
  kVXOIORight = 2,
  kVXOIOSideChain = 15,
  kVXOIOPhysicalOutput = 20,
};

// Instruction-set architectures of the DSPs.
typedef int32_t VXORuntimeArchitecture;
enum : VXORuntimeArchitecture {
  kVXONoArchitecture = 0,  // an instance without a host
  kVXO21065Architecture = 1,  // the box's own SHARC
  kVXO2136xArchitecture = 9,  // the 7k card's SHARC
};

// The name of a pin kind, "" outside 0 to 20.
const char* QueryPlugInIOTypeName(VXOPlugInIOType ioType);
// Category name n, 0 "None" to 22 "Math"; "" outside. Bit n-1 of a type's
// category set stands for name n.
const char* QueryPlugInCategoryName(int32_t n);

// The automatic knob-grid UI lives with the plug-in UI code above this
// library; that code installs its maker here so that the base
// CreateNthUITypeForPlugIn can answer with one. Without a maker it answers null.
typedef VXOPlugInUI* (*VXOGenericUIMaker)(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
void VXOSetGenericUIMaker(VXOGenericUIMaker maker);

// Builds the documentation file name from a complete name: only 0-9, a-z,
// A-Z, "(", ")" and "-" are kept, then ".dox" ("VXOLimit (m/m)" ->
// "VXOLimit(mm).dox"). Writes at most length-1 characters, terminated.
char* VXODoxFileName(const char* completeName, char* buffer, int32_t length);

#define VXO_PLUGIN_TYPE_SERVER_ENTRIES(D, N)                                                                       \
  D(sCreateUninstantiatedPlugIn, CreateUninstantiatedPlugIn, VXOPlugIn*, (VXOPlugInType * o), ())                 \
  D(sInstantiateOn, InstantiateOn, int32_t, (VXOPlugInType * o, VXOPlugIn * p, VXOPlugInProcessingHost * h), (p, h)) \
  D(sQueryNumberOfInstances, QueryNumberOfInstances, int32_t, (VXOPlugInType * o), ())                             \
  D(sQueryNthInstance, QueryNthInstance, VXOPlugIn*, (VXOPlugInType * o, int32_t n), (n))                          \
  D(sQueryNumberOfVendorSuppliedUIs, QueryNumberOfVendorSuppliedUIs, int32_t, (VXOPlugInType * o), ())             \
  D(sQueryNthUIDescription, QueryNthUIDescription, const char*, (VXOPlugInType * o, int32_t n), (n))               \
  D(sCreateNthUITypeForPlugIn, CreateNthUITypeForPlugIn, VXOPlugInUI*, (VXOPlugInType * o, int32_t n, VXOPlugIn * p), (n, p)) \
  D(sQueryManufacturerSignature, QueryManufacturerSignature, OSType, (VXOPlugInType * o), ())                      \
  D(sQueryPlugInTypeSignature, QueryPlugInTypeSignature, OSType, (VXOPlugInType * o), ())                          \
  D(sQueryManufacturerName, QueryManufacturerName, char*, (VXOPlugInType * o, char* b, int32_t l), (b, l))         \
  D(sQueryPlugInName, QueryPlugInName, char*, (VXOPlugInType * o, char* b, int32_t l), (b, l))                     \
  D(sQueryPlugInCompleteName, QueryPlugInCompleteName, char*, (VXOPlugInType * o, char* b, int32_t l), (b, l))     \
  D(sQueryPlugInDescription, QueryPlugInDescription, char*, (VXOPlugInType * o, char* b, int32_t l), (b, l))       \
  D(sQueryImplementation, QueryImplementation, VXORemoteImplementationPackage*, (VXOPlugInType * o, int32_t isa), (isa)) \
  D(sGetNumberOfDSPCycles, GetNumberOfDSPCycles, int32_t, (VXOPlugInType * o, int32_t isa), (isa))                 \
  D(sGetRequiredNarrowMemory, GetRequiredNarrowMemory, int32_t, (VXOPlugInType * o, int32_t isa), (isa))           \
  D(sGetRequiredWideMemory, GetRequiredWideMemory, int32_t, (VXOPlugInType * o, int32_t isa), (isa))               \
  D(sGetRequiredCodeMemory, GetRequiredCodeMemory, int32_t, (VXOPlugInType * o, int32_t isa), (isa))               \
  D(sQuerySupportsISA, QuerySupportsISA, int32_t, (VXOPlugInType * o, int32_t isa), (isa))                         \
  D(sGetNumberOfInputs, GetNumberOfInputs, int32_t, (VXOPlugInType * o), ())                                       \
  D(sGetNumberOfOutputs, GetNumberOfOutputs, int32_t, (VXOPlugInType * o), ())                                     \
  D(sGetNthInputType, GetNthInputType, VXOPlugInIOType, (VXOPlugInType * o, int32_t i), (i))                       \
  D(sGetNthOutputType, GetNthOutputType, VXOPlugInIOType, (VXOPlugInType * o, int32_t i), (i))                     \
  D(sGetNthInputLabel, GetNthInputLabel, const char*, (VXOPlugInType * o, int32_t i), (i))                         \
  D(sGetNthOutputLabel, GetNthOutputLabel, const char*, (VXOPlugInType * o, int32_t i), (i))                       \
  D(sQueryIsSource, QueryIsSource, int32_t, (VXOPlugInType * o), ())                                               \
  D(sQueryIsSink, QueryIsSink, int32_t, (VXOPlugInType * o), ())                                                   \
  D(sQueryCategories, QueryCategories, UInt32, (VXOPlugInType * o), ())                                            \
  D(sGetNumberOfParameters, GetNumberOfParameters, int32_t, (VXOPlugInType * o), ())                               \
  D(sQueryNthGroupName, QueryNthGroupName, char*, (VXOPlugInType * o, int32_t g, char* b, int32_t l), (g, b, l))   \
  D(sQueryNthSubGroupName, QueryNthSubGroupName, char*, (VXOPlugInType * o, int32_t g, int32_t s, char* b, int32_t l), (g, s, b, l)) \
  D(sQueryNthParameterName, QueryNthParameterName, char*, (VXOPlugInType * o, int32_t i, char* b, int32_t l), (i, b, l)) \
  D(sQueryNthParameterFullName, QueryNthParameterFullName, char*, (VXOPlugInType * o, int32_t i, char* b, int32_t l), (i, b, l)) \
  D(sQueryNthParameterUnits, QueryNthParameterUnits, char*, (VXOPlugInType * o, int32_t i, char* b, int32_t l), (i, b, l)) \
  D(sQueryNthParameterValueString, QueryNthParameterValueString, char*, (VXOPlugInType * o, int32_t i, double v, char* b, int32_t l), (i, v, b, l)) \
  D(sQueryNthParameterValueDescription, QueryNthParameterValueDescription, char*, (VXOPlugInType * o, int32_t i, double v, char* b, int32_t l), (i, v, b, l)) \
  D(sQueryNthParameterMaxValue, QueryNthParameterMaxValue, double, (VXOPlugInType * o, int32_t i), (i))            \
  D(sQueryNthParameterMinValue, QueryNthParameterMinValue, double, (VXOPlugInType * o, int32_t i), (i))            \
  D(sQueryNthParameterDefaultValue, QueryNthParameterDefaultValue, double, (VXOPlugInType * o, int32_t i), (i))    \
  D(sQueryNthParameterType, QueryNthParameterType, int32_t, (VXOPlugInType * o, int32_t i), (i))                   \
  D(sQueryNthParameterStep, QueryNthParameterStep, double, (VXOPlugInType * o, int32_t i), (i))                    \
  D(sQueryNthParameterScaler, QueryNthParameterScaler, double, (VXOPlugInType * o, int32_t i), (i))                \
  D(sQueryNthParameterNickname, QueryNthParameterNickname, OSType, (VXOPlugInType * o, int32_t i), (i))            \
  D(sQueryNthParameterFromNickname, QueryNthParameterFromNickname, int32_t, (VXOPlugInType * o, OSType k), (k))    \
  D(sQueryNumberOfMeters, QueryNumberOfMeters, int32_t, (VXOPlugInType * o), ())                                   \
  D(sQueryNthMeterName, QueryNthMeterName, char*, (VXOPlugInType * o, int32_t i, char* b, int32_t l), (i, b, l))   \
  D(sQueryNthMeterNickname, QueryNthMeterNickname, OSType, (VXOPlugInType * o, int32_t i), (i))                    \
  D(sQueryNthMeterFromNickname, QueryNthMeterFromNickname, int32_t, (VXOPlugInType * o, OSType k), (k))            \
  D(sQueryNthParameterGroup, QueryNthParameterGroup, int32_t, (VXOPlugInType * o, int32_t i), (i))                 \
  D(sQueryNthParameterSubGroup, QueryNthParameterSubGroup, int32_t, (VXOPlugInType * o, int32_t i), (i))           \
  D(sQueryDoxFullPath, QueryDoxFullPath, const char*, (VXOPlugInType * o), ())                                     \
  D(sQueryPlugInPrefsName, QueryPlugInPrefsName, char*, (VXOPlugInType * o, char* b, int32_t l), (b, l))           \
  D(sCreateNthUITypeForPlugInWithHost, CreateNthUITypeForPlugInWithHost, VXOPlugInUI*, (VXOPlugInType * o, int32_t n, VXOPlugIn * p, VXOPlugInUIHost * h), (n, p, h)) \
  D(sQueryIsIOConfigurable, QueryIsIOConfigurable, int32_t, (VXOPlugInType * o), ())                               \
  D(sQuerySupportsIOConfiguration, QuerySupportsIOConfiguration, int32_t, (VXOPlugInType * o, int32_t in, int32_t out), (in, out)) \
  D(sQueryIsHostBased, QueryIsHostBased, int32_t, (VXOPlugInType * o), ())                                         \
  D(sSetPluginTypeNumber, SetPluginTypeNumber, void, (VXOPlugInType * o, int32_t n), (n))                          \
  D(sQueryPluginTypeNumber, QueryPluginTypeNumber, int32_t, (VXOPlugInType * o), ())

struct VXOPlugInTypeServerTable {
  VXO_PLUGIN_TYPE_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXOPlugInType : public VXOPlugInAPIObject {
 public:
  static const VXOPlugInTypeServerTable gServerTable;

  // All counts, tables and flags zero, the default texts, type number -1.
  VXOPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType typeSignature);
  ~VXOPlugInType() override;

  // Made by each family; null in the base.
  virtual VXOPlugIn* CreateNewPlugIn();
  // Takes the instance out of the list: 0, or 2 when it is not listed.
  virtual int32_t RemovePlugIn(VXOPlugIn* plugin);
  virtual VXORemoteImplementationPackage* Create065Package();
  virtual VXORemoteImplementationPackage* Create36xPackage();
  virtual VXORemoteImplementationPackage* CreatePackageForISA(int32_t isa);

  // Makes an instance through CreateNewPlugIn and lists it (not yet on a host).
  virtual VXOPlugIn* CreateUninstantiatedPlugIn();
  // The host's InstantiatePlugin result; 2 for an instance not of this type,
  // 6 without a host.
  virtual int32_t InstantiateOn(VXOPlugIn* plugin, VXOPlugInProcessingHost* host);
  virtual int32_t QueryNumberOfInstances();
  virtual VXOPlugIn* QueryNthInstance(int32_t n);
  virtual int32_t QueryNumberOfVendorSuppliedUIs();
  virtual const char* QueryNthUIDescription(int32_t n);
  virtual VXOPlugInUI* CreateNthUITypeForPlugIn(int32_t n, VXOPlugIn* plugin);
  virtual VXOPlugInUI* CreateNthUITypeForPlugInWithHost(int32_t n, VXOPlugIn* plugin, VXOPlugInUIHost* host);
  virtual int32_t QueryPluginTypeNumber();
  virtual void SetPluginTypeNumber(int32_t n);
  virtual bool QueryIsHostBased();
  virtual bool QueryIsIOConfigurable();
  virtual bool QuerySupportsIOConfiguration(int32_t inputs, int32_t outputs);
  virtual OSType QueryManufacturerSignature();
  virtual OSType QueryPlugInTypeSignature();

  // Name queries: at most length-1 characters, terminated; return the buffer.
  virtual char* QueryManufacturerName(char* buffer, int32_t length);
  // A 9-byte buffer asks for the slot name.
  virtual char* QueryPlugInName(char* buffer, int32_t length);
  virtual char* QueryPlugInNameForSlot(char* buffer, int32_t length);
  virtual char* QueryPlugInPrefsName(char* buffer, int32_t length);
  virtual char* QueryPlugInCompleteName(char* buffer, int32_t length);
  virtual char* QueryPlugInDescription(char* buffer, int32_t length);

  // Made once per ISA and kept; null (and logged) when isa is out of range
  // or no package can be made, tried again on the next call.
  virtual VXORemoteImplementationPackage* QueryImplementation(int32_t isa);
  // Per-ISA needs; 0 / false when isa is out of range.
  virtual int32_t GetNumberOfDSPCycles(int32_t isa);
  virtual int32_t GetRequiredNarrowMemory(int32_t isa);
  virtual int32_t GetRequiredWideMemory(int32_t isa);
  virtual int32_t GetRequiredCodeMemory(int32_t isa);
  virtual bool QuerySupportsISA(int32_t isa);

  virtual int32_t GetNumberOfInputs();
  virtual int32_t GetNumberOfOutputs();
  virtual VXOPlugInIOType GetNthInputType(int32_t i);
  virtual VXOPlugInIOType GetNthOutputType(int32_t i);
  virtual const char* GetNthInputLabel(int32_t i);
  virtual const char* GetNthOutputLabel(int32_t i);
  virtual bool QueryIsSource();
  virtual bool QueryIsSink();
  virtual UInt32 QueryCategories();

  // Descriptor queries. An index outside the tables answers 0 or "".
  virtual int32_t GetNumberOfParameters();
  virtual char* QueryNthGroupName(int32_t g, char* buffer, int32_t length);
  virtual char* QueryNthSubGroupName(int32_t g, int32_t s, char* buffer, int32_t length);
  virtual char* QueryNthParameterName(int32_t i, char* buffer, int32_t length);
  // "group subgroup name", "group name" or the name alone.
  virtual char* QueryNthParameterFullName(int32_t i, char* buffer, int32_t length);
  virtual char* QueryNthParameterUnits(int32_t i, char* buffer, int32_t length);
  // The descriptor's formatter; the buffer is left untouched without one.
  virtual char* QueryNthParameterValueString(int32_t i, double value, char* buffer, int32_t length);
  virtual char* QueryNthParameterValueDescription(int32_t i, double value, char* buffer, int32_t length);
  virtual int32_t QueryNthParameterGroup(int32_t i);
  virtual int32_t QueryNthParameterSubGroup(int32_t i);
  virtual double QueryNthParameterMaxValue(int32_t i);
  virtual double QueryNthParameterMinValue(int32_t i);
  virtual double QueryNthParameterDefaultValue(int32_t i);
  virtual int32_t QueryNthParameterType(int32_t i);
  virtual double QueryNthParameterStep(int32_t i);
  virtual double QueryNthParameterScaler(int32_t i);
  virtual OSType QueryNthParameterNickname(int32_t i);
  // The descriptor number, -1 when no parameter has the nickname.
  virtual int32_t QueryNthParameterFromNickname(OSType nickname);
  virtual int32_t QueryNumberOfMeters();
  virtual char* QueryNthMeterName(int32_t i, char* buffer, int32_t length);
  virtual OSType QueryNthMeterNickname(int32_t i);
  virtual int32_t QueryNthMeterFromNickname(OSType nickname);
  // The documentation source of the type, or null; one static buffer that
  // the next call overwrites.
  virtual const char* QueryDoxFullPath();

  const VXOParameterDescriptor* QueryParameterDescriptors() const { return fParameters; }
  VXOPlugInTypeGroup* QueryPlugInTypeGroup() const { return fGroup; }
  VXOPlugInEnvironment* QueryPlugInEnvironment() const { return fEnvironment; }

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PLUGIN_TYPE_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 protected:
  // Filled by the family's constructor. The tables, texts and arrays belong
  // to the family; the base owns only its nickname indexes and its
  // implementation cache (which it sizes from fISACount).
  int32_t fNumberOfParameters = 0;
  const VXOParameterDescriptor* fParameters = nullptr;
  int32_t fNumberOfGroups = 0;
  const VXOParameterGroupDescriptor* fGroups = nullptr;
  int32_t fNumberOfMeters = 0;
  const VXOMeterDescriptor* fMeters = nullptr;
  OSType fTypeSignature;
  bool fIOConfigurable = false;
  int32_t fNumberOfInputs = 0;
  int32_t fNumberOfOutputs = 0;
  const VXOPlugInIOType* fInputTypes = nullptr;
  const VXOPlugInIOType* fOutputTypes = nullptr;
  const char* fName = "Undefined Plugin";
  const char* fSlotName = nullptr;      // null: the name
  const char* fPrefsName = nullptr;     // null: the name query
  const char* fCompleteName = "Undefined Plugin";  // null: the name
  const char* fDescription = "Undefined Plugin Description";
  const int32_t* fDSPCycles = nullptr;  // per ISA, fISACount entries
  const int32_t* fNarrowMemory = nullptr;
  const int32_t* fWideMemory = nullptr;
  const int32_t* fCodeMemory = nullptr;
  const int32_t* fSupportsISA = nullptr;
  int32_t fISACount = 0;
  bool fIsSource = false;
  bool fIsSink = false;
  UInt32 fCategories = 0;

 private:
  typedef std::vector<std::pair<int32_t, int32_t>> NicknameIndex;  // (signed nickname, number), sorted
  static int32_t LookUp(const NicknameIndex& index, OSType nickname);
  bool IsParameter(int32_t i) const { return fParameters != nullptr && i >= 0 && i < fNumberOfParameters; }
  bool IsMeter(int32_t i) const { return fMeters != nullptr && i >= 0 && i < fNumberOfMeters; }
  bool IsISA(int32_t isa) const { return isa >= 0 && isa < fISACount; }
  static int32_t PerISA(const int32_t* table, bool inRange, int32_t isa) { return inRange && table ? table[isa] : 0; }

  std::vector<VXOPlugIn*> fInstances;  // creation order
  NicknameIndex fParameterNicknames;
  bool fParameterNicknamesBuilt = false;
  NicknameIndex fMeterNicknames;
  bool fMeterNicknamesBuilt = false;
  // Not owned: a family's group may keep and share the packages it makes.
  std::vector<VXORemoteImplementationPackage*> fImplementationCache;
  VXOPlugInTypeGroup* fGroup;
  VXOPlugInEnvironment* fEnvironment;
  int32_t fTypeNumber = -1;
};
