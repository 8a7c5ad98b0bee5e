/*
 * Stores what a plug-in declares about its effects and finds a process procedure in it again.
 * Property maps are copied into procedures and effects, and components are copied into effects, so
 * each must be filled in before it is handed over. The collection instead keeps a pointer to each
 * effect descriptor, which can still be changed after AddEffect. FindProcessProc then walks the
 * copied components.
 */
#include "platform/aax/AAX_Descriptions.h"

AAX_Result AAX_IPropertyMap::AddProperty(AAX_EProperty id, AAX_CPropertyValue value) {
  // Adding an identifier again replaces its earlier value.
  fProperties[id] = value;
  return AAX_SUCCESS;
}

bool AAX_IPropertyMap::GetProperty(AAX_EProperty id, AAX_CPropertyValue* value) const {
  auto it = fProperties.find(id);
  if (it == fProperties.end()) return false;
  // A null value pointer just asks whether the property is present.
  if (value != nullptr) *value = it->second;
  return true;
}

AAX_Result AAX_IComponentDescriptor::AddField(uint32_t index, AAX_EFieldKind kind) {
  // An index may be used once, whatever the kind of field; a repeat is refused and the first
  // stays.
  for (const auto& f : fFields)
    if (f.first == index) return AAX_ERROR_NULL_OBJECT;
  fFields.emplace_back(index, kind);
  return AAX_SUCCESS;
}
AAX_Result AAX_IComponentDescriptor::AddAudioIn(uint32_t i) { return AddField(i, kAAX_Field_AudioIn); }
AAX_Result AAX_IComponentDescriptor::AddAudioOut(uint32_t i) { return AddField(i, kAAX_Field_AudioOut); }
AAX_Result AAX_IComponentDescriptor::AddAudioBufferLength(uint32_t i) {
  return AddField(i, kAAX_Field_AudioBufferLength);
}

AAX_IPropertyMap* AAX_IComponentDescriptor::NewPropertyMap() {
  // Held by pointer, so the map handed out keeps its address when the vector grows.
  fMaps.push_back(std::make_unique<AAX_IPropertyMap>());
  return fMaps.back().get();
}

AAX_Result AAX_IComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) {
  if (proc == nullptr || properties == nullptr) return AAX_ERROR_NULL_OBJECT;
  // Copies the properties; later changes to the caller's map don't reach this procedure.
  fProcs.push_back(ProcessProc{proc, *properties});
  return AAX_SUCCESS;
}

AAX_Result AAX_IComponentDescriptor::Clear() {
  // The maps in fMaps are kept, so pointers from NewPropertyMap remain valid after Clear.
  fFields.clear();
  fProcs.clear();
  return AAX_SUCCESS;
}

AAX_IComponentDescriptor* AAX_IEffectDescriptor::NewComponentDescriptor() {
  fScratch.push_back(std::make_unique<AAX_IComponentDescriptor>());
  return fScratch.back().get();
}

AAX_Result AAX_IEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
  if (component == nullptr) return AAX_ERROR_NULL_OBJECT;
  // Rebuilt piece by piece, because the unique_ptr maps make a descriptor uncopyable. The copy
  // needs none of them, as each procedure carries its properties by value.
  AAX_IComponentDescriptor copy;
  for (const auto& f : component->Fields()) {
    if (f.second == kAAX_Field_AudioIn) copy.AddAudioIn(f.first);
    if (f.second == kAAX_Field_AudioOut) copy.AddAudioOut(f.first);
    if (f.second == kAAX_Field_AudioBufferLength) copy.AddAudioBufferLength(f.first);
  }
  for (const auto& p : component->ProcessProcs()) {
    AAX_IPropertyMap map = p.properties;
    copy.AddProcessProc_Native(p.proc, &map);
  }
  fComponents.push_back(std::move(copy));
  return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddName(const char* name) {
  if (name == nullptr) return AAX_ERROR_NULL_OBJECT;
  fNames.emplace_back(name);
  return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddCategory(uint32_t category) {
  // Categories are bits and accumulate: 1 and then 4 gives 5.
  fCategory |= category;
  return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddProcPtr(void* proc, AAX_EProcPtrID id) {
  if (proc == nullptr) return AAX_ERROR_NULL_OBJECT;
  // Every identifier other than the parameters creator is stored as the GUI creator.
  if (id == kAAX_ProcPtrID_Create_EffectParameters)
    fCreateParameters = reinterpret_cast<AAX_CCreateEffectProc>(proc);
  else
    fCreateGUI = proc;
  return AAX_SUCCESS;
}

AAX_IPropertyMap* AAX_IEffectDescriptor::NewPropertyMap() {
  fMaps.push_back(std::make_unique<AAX_IPropertyMap>());
  return fMaps.back().get();
}

AAX_Result AAX_IEffectDescriptor::SetProperties(AAX_IPropertyMap* properties) {
  if (properties == nullptr) return AAX_ERROR_NULL_OBJECT;
  fProperties = *properties;
  return AAX_SUCCESS;
}

AAX_IEffectDescriptor* AAX_ICollection::NewDescriptor() {
  fDescriptors.push_back(std::make_unique<AAX_IEffectDescriptor>());
  return fDescriptors.back().get();
}

AAX_Result AAX_ICollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
  if (effectID == nullptr || descriptor == nullptr) return AAX_ERROR_NULL_OBJECT;
  // Only the pointer is kept, so the descriptor must live as long as the collection uses it; those
  // from NewDescriptor do.
  fEffects.push_back(Effect{effectID, descriptor});
  return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::SetManufacturerName(const char* name) {
  if (name == nullptr) return AAX_ERROR_NULL_OBJECT;
  fManufacturer = name;
  return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::AddPackageName(const char* name) {
  if (name == nullptr) return AAX_ERROR_NULL_OBJECT;
  fPackages.emplace_back(name);
  return AAX_SUCCESS;
}

const AAX_IComponentDescriptor::ProcessProc* vxo::aax::FindProcessProc(const AAX_IEffectDescriptor& effect,
                                                                        uint32_t stem) {
  for (const AAX_IComponentDescriptor& c : effect.Components())
    for (const auto& p : c.ProcessProcs()) {
      AAX_CPropertyValue in = 0;
      // Procedures without an input stem format are skipped, and the first match wins. The output
      // format is not compared. The result points into the effect, so it must not outlive it.
      if (p.properties.GetProperty(AAX_eProperty_InputStemFormat, &in) && in == stem) return &p;
    }
  return nullptr;
}
