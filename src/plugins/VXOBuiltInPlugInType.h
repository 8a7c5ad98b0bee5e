// The frame every built-in plug-in family is made of, its static side: the
// type group that numbers a family's types and makes each on first request,
// and the type base that fills the fields all families share (instruction-set
// slots, pin arrays, names by channel count, the DSP object file package,
// the family's own user interface). A family derives its group and types
// from these and adds only what differs. Not the instances or their proxies
// (VXOBuiltInProxy.h). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"

constexpr OSType kVXOQuorvaneSignature = 'QVZ ';
constexpr const char* kVXOQuorvaneName = "Quorvane";
// The number of instruction-set slots of every built-in type.
constexpr int32_t kVXOBuiltInISASlots = 10;

// The family's own user interfaces live with the plug-in UI code above this
// library; that code installs one maker that builds a UI by its class name
// ("VXOLimitUI"). Without a maker a family UI is not made (null).
typedef VXOPlugInUI* (*VXOBuiltInUIMaker)(const char* uiClass, VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
void VXOSetBuiltInUIMaker(VXOBuiltInUIMaker maker);

// Copies at most length-1 characters of text and always terminates the
// buffer at length-1 (nothing for a null buffer or a length below 1).
char* VXOCopyName(char* buffer, const char* text, int32_t length);

// A family's type group: its signature table (index 0 first), its
// manufacturer, and one slot per type, filled on the first request and
// owned by the group.
class VXOBuiltInPlugInTypeGroup : public VXOPlugInTypeGroup {
 public:
  // The table is the family's static one and must outlive the group.
  VXOBuiltInPlugInTypeGroup(VXOPlugInEnvironment* environment, const OSType* signatures, int32_t count,
                            OSType manufacturer = kVXOQuorvaneSignature,
                            const char* manufacturerName = kVXOQuorvaneName);
  ~VXOBuiltInPlugInTypeGroup() override;

  int32_t QueryNumberOfPlugInTypes() override;
  // 0 outside the table.
  OSType QueryNthPlugInSignature(int32_t n) override;
  // -1 for a signature not in the table.
  int32_t QueryPluginTypeIndexFromSignature(OSType signature) override;
  // Made on the first request, the same object afterwards; null outside the table.
  VXOPlugInType* QueryNthPlugInType(int32_t n) override;
  OSType QueryManufacturerSignature() override;
  char* QueryManufacturerName(char* buffer, int32_t length) override;

 protected:
  // Type n of the family (n within the table).
  virtual VXOPlugInType* MakeNthPlugInType(int32_t n) = 0;

 private:
  const OSType* fSignatures;
  int32_t fCount;
  OSType fManufacturer;
  const char* fManufacturerName;
  std::vector<VXOPlugInType*> fTypes;  // owned; null until requested
};

// The usual group: type n is Type(group, environment, channel count n + 1,
// signature n).
template <class Type>
class VXOChannelTypeGroup : public VXOBuiltInPlugInTypeGroup {
 public:
  using VXOBuiltInPlugInTypeGroup::VXOBuiltInPlugInTypeGroup;

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override {
    return new Type(this, fEnvironment, n + 1, QueryNthPlugInSignature(n));
  }
};

class VXOBuiltInPlugInType : public VXOPlugInType {
 public:
  // Ten instruction-set slots with an empty cache; the family's
  // constructor fills the rest.
  VXOBuiltInPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType signature,
                       int32_t channels);
  // Frees the pin arrays and the packages the type made.
  ~VXOBuiltInPlugInType() override;

  int32_t QueryNumChannels() const { return fChannels; }

  // One family UI when the family names one (fUIClass), else none.
  int32_t QueryNumberOfVendorSuppliedUIs() override;
  const char* QueryNthUIDescription(int32_t n) override;
  // n = 0: the family's UI through the installed maker; any other n the base's.
  VXOPlugInUI* CreateNthUITypeForPlugIn(int32_t n, VXOPlugIn* plugin) override;

 protected:
  // The pins; the type keeps the arrays.
  void SetPins(const std::vector<VXOPlugInIOType>& inputs, const std::vector<VXOPlugInIOType>& outputs);
  // "<name> (m/m)" for 1 channel, "(s/s)" for 2, "(4/4)", "(5/5)", "(6/6)";
  // for any other count no complete name, so the name stands for it.
  void SetCompleteNameForChannels(const char* name);
  // Looks the file up among the bundle's resources into a 512-byte path
  // (empty when it is missing or fileName is null) and returns the
  // environment's package for the architecture, which the type keeps.
  VXORemoteImplementationPackage* CreatePackageFromFile(int32_t architecture, const char* fileName);

  const int32_t fChannels;
  const char* fUIClass = nullptr;        // "VXOLimitUI"; null: no family UI
  const char* fUIDescription = nullptr;  // "VXOLimit UI"

 private:
  std::vector<VXOPlugInIOType> fInputTypeArray;
  std::vector<VXOPlugInIOType> fOutputTypeArray;
  std::string fCompleteNameText;
  std::vector<std::unique_ptr<VXORemoteImplementationPackage>> fPackages;
};
