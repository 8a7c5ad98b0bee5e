/*
 * Describes the effect to the host, passes audio through unchanged, and stores the console's state
 * as the plug-in's own chunk. GetEffectDescriptions registers one effect with a mono and a stereo
 * component, each bound to the copy function for its channel count. EffectInit opens the console
 * link and picks the meter table before the base class makes its entries. Saving takes two calls
 * in order: GetChunkSize fetches the state into fStateBuffer and GetChunk copies it out; SetChunk
 * sends a stored state straight back through the link.
 */
#include "desktether/VXODeskTether_EffectParameters.h"

#include <cfenv>
#include <cstring>

#include "desktether/DeskTetherCoreObject.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

const char* const kEffectID_VXODeskTether = "com.quorva.aax.VXODeskTether";
const char* const gPluginPlatform = "aax";

// The position in this list is the value of Character Type. Adding a name means raising the array
// size and the template's maximum of 22 together, and reordering changes what a stored value
// means.
const char* const kVXODeskTetherNames[23] = {
    "None", "Transformer", "Valve", "FET", "SoftSat", "Boutique Tube", "American Transformer 1",
    "American Transformer 2", "California Tube Mic", "California Tube Line", "Modern Tube DI", "Modern Tube EQ",
    "Modern Tube Soft Sat", "Modern Tube Mic LG", "Modern Tube Mic MG", "Modern Tube Mic HG", "Modern Tube Sym",
    "Modern Tube Mic Soft Sat", "Classic British Mic Pre", "American Solid State", "California Vocal Box",
    "California Vocal Box Drive", "British Mic Pre Clone"};

// Entry 0 must stay the master bypass: DescribeParameters makes that parameter itself and reads
// the table from entry 1.
const VXOPlugInParameterTuple sVXODeskTetherParametersTemplate[kVXODeskTetherNumberOfParameters] = {
    {"Master Bypass", 1, 2, kBypassNames, "", VXOStringToBypassParam, VXOBypassParamToString, VXOBypassParamToString,
     0, 1, 0, kVXOTaperIndexed, 1, 1, 'mbyp', 0},
    {"Character Type", 1, 1, kVXODeskTetherNames, "", VXOStringToLinParam, VXOLinParamToString,
     VXOLinParamToDescription, 0, 22, 0, kVXOTaperIndexed, 1, 1, 'ctyp', 0},
    {"Drive", 1, 13, nullptr, "dB", VXOStringToLinParam, VXOLinParamToString, VXOLinParamToDescription, -24, 24, 0,
     kVXOTaperLinear, 0.01, 1, 'driv', 0},
    {"Output Gain", 1, 13, nullptr, "dB", VXOStringToLinParam, VXOLinParamToString, VXOLinParamToDescription, -24, 24,
     0, kVXOTaperLinear, 0.01, 1, 'gain', 0},
};

// The order here sets each meter's index. The trailing space in 'out ' belongs to the nickname,
// which needs four characters.
const VXOMeterRecord sVXODeskTetherMeters[2] = {{"Dist", 'dist', 1}, {"Out", 'out ', 0}};
const VXOMeterRecord sVXODeskTetherStereoMeters[3] = {{"Dist", 'dist', 1}, {"Out", 'out ', 0}, {"Out2", 'out2', 0}};

// Handles a range of instances, each entry pointing to one instance's context, with inInstancesEnd
// one past the last. N is the channel count, fixed at compile time.
template <int N>
void VXODeskTether_Algorithm_ProcessFunction(void* const inInstancesBegin[], const void* inInstancesEnd) {
  // The default environment with denormals flushed while copying, and the
  // caller's back afterwards; a copy is bit for bit either way.
  std::fenv_t saved;
  std::fegetenv(&saved);
  std::fesetenv(FE_DFL_ENV);
#if defined(__x86_64__) || defined(__i386__)
  // Read after the default environment is in place, so the two flush bits are added to default
  // settings and not to the caller's.
  const unsigned int csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // flush to zero, denormals are zero
#endif
  for (void* const* i = inInstancesBegin; i != inInstancesEnd; ++i) {
    const auto* context = static_cast<const SVXODeskTether_Algorithm_Context*>(*i);
    const int32_t length = *context->bufferLength;
    // Skips just this instance. A negative length converted to size_t below would become an
    // enormous byte count.
    if (length <= 0) continue;
    // A host may process in place; a channel whose input and output are the same buffer needs no
    // copy. memmove also allows buffers that partly overlap. 512 samples copy 2048 bytes.
    for (int c = 0; c < N; ++c)
      if (context->outputs[c] != context->inputs[c])
        std::memmove(context->outputs[c], context->inputs[c], size_t(length) * sizeof(float));
  }
  std::fesetenv(&saved);
}

// DescribeAlgComponent uses these two channel counts; supporting another stem format needs a
// further instantiation here.
template void VXODeskTether_Algorithm_ProcessFunction<1>(void* const[], const void*);
template void VXODeskTether_Algorithm_ProcessFunction<2>(void* const[], const void*);

AAX_Result DescribeAlgComponent(uint32_t stemFormat, AAX_IComponentDescriptor& component) {
  if (stemFormat != AAX_eStemFormat_Mono && stemFormat != AAX_eStemFormat_Stereo) return AAX_SUCCESS;
  // These numbers are positions in the algorithm context, so they must follow the order of its
  // pointers: inputs, outputs, buffer length.
  component.AddAudioIn(0);
  component.AddAudioOut(1);
  component.AddAudioBufferLength(2);
  AAX_IPropertyMap* properties = component.NewPropertyMap();
  properties->AddProperty(AAX_eProperty_CanBypass, 0);
  properties->AddProperty(AAX_eProperty_InputStemFormat, stemFormat);
  properties->AddProperty(AAX_eProperty_OutputStemFormat, stemFormat);
  properties->AddProperty(AAX_eProperty_UsesClientGUI, 1);
  const bool mono = stemFormat == AAX_eStemFormat_Mono;
  // Each stem format needs its own ID, since the host tells the two components apart by it.
  properties->AddProperty(AAX_eProperty_PlugInID_Native, mono ? 'TTHR' : 'Nat2');
  return component.AddProcessProc_Native(
      mono ? &VXODeskTether_Algorithm_ProcessFunction<1> : &VXODeskTether_Algorithm_ProcessFunction<2>, properties);
}

// Null until createPluginFilter fills it in, before it creates the processor. While it is null,
// the effect is described without a view.
void* gVXODeskTetherGUICreator = nullptr;

AAX_Result VXODeskTether_GetPlugInDescription(AAX_IEffectDescriptor& descriptor) {
  AAX_IComponentDescriptor* component = descriptor.NewComponentDescriptor();
  if (component == nullptr) return AAX_ERROR_NULL_OBJECT;
  for (uint32_t stem : {uint32_t(AAX_eStemFormat_Mono), uint32_t(AAX_eStemFormat_Stereo)}) {
    // One component descriptor serves both passes; without clearing it, the stereo pass would add
    // to what the mono pass left behind.
    component->Clear();
    AAX_Result r = DescribeAlgComponent(stem, *component);
    if (r == AAX_SUCCESS) r = descriptor.AddComponent(component);
    if (r != AAX_SUCCESS) return r;
  }
  AAX_IPropertyMap* properties = descriptor.NewPropertyMap();
  properties->AddProperty(AAX_eProperty_ManufacturerID, 'KDXk');
  properties->AddProperty(AAX_eProperty_ProductID, 'DTSK');
  descriptor.AddProcPtr(reinterpret_cast<void*>(&VXODeskTether_EffectParameters_Create),
                        kAAX_ProcPtrID_Create_EffectParameters);
  if (gVXODeskTetherGUICreator != nullptr)
    descriptor.AddProcPtr(gVXODeskTetherGUICreator, kAAX_ProcPtrID_Create_EffectGUI);
  descriptor.AddCategory(4096);
  descriptor.AddName("VXODeskTether");
  return descriptor.SetProperties(properties);
}

// The first failure is returned as it stands, so the names are set only after the effect has been
// added.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection) {
  if (collection == nullptr) return AAX_ERROR_NULL_OBJECT;
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (descriptor == nullptr) return AAX_ERROR_NULL_OBJECT;
  AAX_Result r = VXODeskTether_GetPlugInDescription(*descriptor);
  if (r != AAX_SUCCESS) return r;
  r = collection->AddEffect(kEffectID_VXODeskTether, descriptor);
  if (r != AAX_SUCCESS) return r;
  collection->SetManufacturerName("Quorvane");
  collection->AddPackageName("VXODeskTether");
  return AAX_SUCCESS;
}

AAX_CEffectParameters* VXODeskTether_EffectParameters_Create() { return new VXODeskTether_EffectParameters; }

VXODeskTether_EffectParameters::VXODeskTether_EffectParameters() {
  // DescribeAlgComponent takes fields 0 to 2, so coefficient packets go to field 3.
  fPacketFieldIndex = 3;
  // Hosts list the parameters before they initialise an instance: the
  // template is there from the start (the stereo meters until EffectInit
  // knows the channels).
  SetParameterTemplate(sVXODeskTetherParametersTemplate, kVXODeskTetherNumberOfParameters);
  SetMeterTable(sVXODeskTetherStereoMeters, 3);
}

VXODeskTether_EffectParameters::~VXODeskTether_EffectParameters() {
  delete fConsoleLink;
  delete[] fStateBuffer;
}

AAX_Result VXODeskTether_EffectParameters::EffectInit() {
  const int inputs = GetNumInputChannels();
  // Created only if absent, so repeated initialisation keeps one link per instance, while one
  // after Uninitialize gets a new link.
  if (fConsoleLink == nullptr) fConsoleLink = new DeskTetherCoreObject;
  SetParameterTemplate(sVXODeskTetherParametersTemplate, kVXODeskTetherNumberOfParameters);
  if (inputs == 2)
    SetMeterTable(sVXODeskTetherStereoMeters, 3);
  else
    SetMeterTable(sVXODeskTetherMeters, 2);
  // Cleared because AllocateMeterBuffers trusts a map of matching size. The allocation must
  // precede the base call below, which reads the entry count set here to rebuild the block.
  fMeterMap.clear();
  AllocateMeterBuffers(fMeterTableCount);
  SetDirty();
  return VXOAdapter_AAX_CEffectParameters::EffectInit();
}

// Ends the link before the destructor would. The pointer is reset so that the destructor does not
// delete it twice and the chunk methods see there is no link.
AAX_Result VXODeskTether_EffectParameters::Uninitialize() {
  delete fConsoleLink;
  fConsoleLink = nullptr;
  return VXOAdapter_AAX_CEffectParameters::Uninitialize();
}

// Reports the single 'SDAT' chunk, so the base class's controls chunk is not listed, though
// requests for other IDs are still passed on to it.
AAX_Result VXODeskTether_EffectParameters::GetNumberOfChunks(int32_t* count) {
  if (count == nullptr) return AAX_ERROR_NULL_OBJECT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result VXODeskTether_EffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) {
  if (chunkID == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (index != 0) {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkID = 'SDAT';
  return AAX_SUCCESS;
}

AAX_Result VXODeskTether_EffectParameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
  if (chunkID != 'SDAT') return VXOAdapter_AAX_CEffectParameters::GetChunkSize(chunkID, size);
  if (size == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (fConsoleLink == nullptr) return AAX_SUCCESS;
  // The previous snapshot goes first, so a failed or empty fetch reports size 0 and not a stale
  // state.
  delete[] fStateBuffer;
  fStateBuffer = nullptr;
  fStateLength = 0;
  void* data = nullptr;
  long length = 0;
  // On success this object takes over the block that the link returned. A block that comes with an
  // error or zero length is handed back to the link instead.
  if (fConsoleLink->GetStateData(data, length) == noErr && length > 0) {
    // Kept in a block of our own, freed with delete[] as the link allocates.
    fStateBuffer = static_cast<uint8_t*>(data);
    fStateLength = length;
  } else if (data != nullptr) {
    fConsoleLink->ReleaseStateData(data);
  }
  *size = uint32_t(fStateLength);
  return AAX_SUCCESS;
}

// Copies the snapshot taken by GetChunkSize without asking the console again, so size and contents
// agree. On entry fSize is the room available, on return the bytes written; with too little room
// or no snapshot it becomes 0 and the call still succeeds.
AAX_Result VXODeskTether_EffectParameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
  if (chunkID != 'SDAT') return VXOAdapter_AAX_CEffectParameters::GetChunk(chunkID, chunk);
  if (chunk == nullptr) return AAX_ERROR_NULL_OBJECT;
  chunk->fChunkID = chunkID;
  // The host allocated by the size it was told; nothing larger is copied.
  if (fConsoleLink != nullptr && fStateBuffer != nullptr && chunk->fData != nullptr &&
      chunk->fSize >= fStateLength) {
    std::memcpy(chunk->fData, fStateBuffer, size_t(fStateLength));
    chunk->fSize = int32_t(fStateLength);
  } else {
    chunk->fSize = 0;
  }
  return AAX_SUCCESS;
}

AAX_Result VXODeskTether_EffectParameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
  if (chunkID != 'SDAT') return VXOAdapter_AAX_CEffectParameters::SetChunk(chunkID, chunk);
  if (chunk == nullptr) return AAX_ERROR_NULL_OBJECT;
  // With no link or an empty chunk there is nothing to send, and the restore counts as successful.
  if (fConsoleLink == nullptr || chunk->fSize <= 0) return AAX_SUCCESS;
  // The link's OSErr is returned as the result, which works because noErr and AAX_SUCCESS are both
  // 0.
  return fConsoleLink->SetStateData(chunk->fData, chunk->fSize);
}
