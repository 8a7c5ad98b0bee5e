// What a plug-in registers with the host: property maps, algorithm
// components with their context fields and process procedures, effect
// descriptors and the collection of effects. The host side (the JUCE
// processor, tests) reads them back.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/AAX.h"

class AAX_CEffectParameters;

typedef uint32_t AAX_EProperty;
enum : AAX_EProperty {
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
  AAX_eProperty_CanBypass = 56,
  AAX_eProperty_UsesClientGUI = 60,
};

// One call of a process procedure gets an array of context pointers; a
// context is an array of field pointers laid out as the component declared.
typedef void (*AAX_CProcessProc)(void* const inInstancesBegin[], const void* inInstancesEnd);
typedef AAX_CEffectParameters* (*AAX_CCreateEffectProc)();

enum AAX_EProcPtrID { kAAX_ProcPtrID_Create_EffectParameters = 0, kAAX_ProcPtrID_Create_EffectGUI = 1 };

enum AAX_EFieldKind { kAAX_Field_AudioIn, kAAX_Field_AudioOut, kAAX_Field_AudioBufferLength };

class AAX_IPropertyMap {
 public:
  AAX_Result AddProperty(AAX_EProperty id, AAX_CPropertyValue value);
  bool GetProperty(AAX_EProperty id, AAX_CPropertyValue* value) const;
  const std::map<AAX_EProperty, AAX_CPropertyValue>& Properties() const { return fProperties; }

 private:
  std::map<AAX_EProperty, AAX_CPropertyValue> fProperties;
};

class AAX_IComponentDescriptor {
 public:
  struct ProcessProc {
    AAX_CProcessProc proc;
    AAX_IPropertyMap properties;
  };
  AAX_Result AddAudioIn(uint32_t fieldIndex);
  AAX_Result AddAudioOut(uint32_t fieldIndex);
  AAX_Result AddAudioBufferLength(uint32_t fieldIndex);
  AAX_IPropertyMap* NewPropertyMap();
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties);
  // Empties the descriptor for the next component (as the SDK's Clear).
  AAX_Result Clear();

  const std::vector<std::pair<uint32_t, AAX_EFieldKind>>& Fields() const { return fFields; }
  const std::vector<ProcessProc>& ProcessProcs() const { return fProcs; }

 private:
  AAX_Result AddField(uint32_t index, AAX_EFieldKind kind);
  std::vector<std::pair<uint32_t, AAX_EFieldKind>> fFields;
  std::vector<ProcessProc> fProcs;
  std::vector<std::unique_ptr<AAX_IPropertyMap>> fMaps;
};

class AAX_IEffectDescriptor {
 public:
  AAX_IComponentDescriptor* NewComponentDescriptor();
  // Keeps a copy of the descriptor's current contents.
  AAX_Result AddComponent(AAX_IComponentDescriptor* component);
  AAX_Result AddName(const char* name);
  AAX_Result AddCategory(uint32_t category);
  AAX_Result AddProcPtr(void* proc, AAX_EProcPtrID id);
  AAX_IPropertyMap* NewPropertyMap();
  AAX_Result SetProperties(AAX_IPropertyMap* properties);

  const std::vector<AAX_IComponentDescriptor>& Components() const { return fComponents; }
  const std::vector<std::string>& Names() const { return fNames; }
  uint32_t Category() const { return fCategory; }
  AAX_CCreateEffectProc EffectParametersCreator() const { return fCreateParameters; }
  void* GUICreator() const { return fCreateGUI; }
  const AAX_IPropertyMap& Properties() const { return fProperties; }

 private:
  std::vector<std::unique_ptr<AAX_IComponentDescriptor>> fScratch;
  std::vector<std::unique_ptr<AAX_IPropertyMap>> fMaps;
  std::vector<AAX_IComponentDescriptor> fComponents;
  std::vector<std::string> fNames;
  uint32_t fCategory = 0;
  AAX_CCreateEffectProc fCreateParameters = nullptr;
  void* fCreateGUI = nullptr;
  AAX_IPropertyMap fProperties;
};

class AAX_ICollection {
 public:
  // A new descriptor owned by the collection; null when none can be made.
  virtual AAX_IEffectDescriptor* NewDescriptor();
  virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor);
  virtual AAX_Result SetManufacturerName(const char* name);
  virtual AAX_Result AddPackageName(const char* name);
  virtual ~AAX_ICollection() = default;

  struct Effect {
    std::string id;
    AAX_IEffectDescriptor* descriptor;
  };
  const std::vector<Effect>& Effects() const { return fEffects; }
  const std::string& ManufacturerName() const { return fManufacturer; }
  const std::vector<std::string>& PackageNames() const { return fPackages; }

 private:
  std::vector<std::unique_ptr<AAX_IEffectDescriptor>> fDescriptors;
  std::vector<Effect> fEffects;
  std::string fManufacturer;
  std::vector<std::string> fPackages;
};

// The plug-in's entry point, which it defines.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

namespace vxo::aax {
// The component of a description whose procedure's input stem format is
// stem; null when none.
const AAX_IComponentDescriptor::ProcessProc* FindProcessProc(const AAX_IEffectDescriptor& effect, uint32_t stem);
}  // namespace vxo::aax
