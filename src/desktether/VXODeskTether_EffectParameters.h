// The host plug-in VXODeskTether: one effect in a mono and a stereo form
// whose audio passes through unchanged, four host parameters that change
// nothing, and the chunk 'SDAT' in which a DAW session keeps the whole
// console state, fetched and sent through the console link.
#pragma once

#include <cstdint>

#include "desktether/VXOAdapter_AAX_CEffectParameters.h"
#include "platform/aax/AAX_Descriptions.h"

class DeskTetherCoreObject;

extern const char* const kEffectID_VXODeskTether;  // "com.quorva.aax.VXODeskTether"
extern const char* const gPluginPlatform;           // "aax"
constexpr int kVXODeskTetherNumberOfParameters = 4;
extern const VXOPlugInParameterTuple sVXODeskTetherParametersTemplate[kVXODeskTetherNumberOfParameters];
extern const char* const kVXODeskTetherNames[23];
extern const VXOMeterRecord sVXODeskTetherMeters[2];
extern const VXOMeterRecord sVXODeskTetherStereoMeters[3];

struct SVXODeskTether_Algorithm_Context {
  const float* const* inputs;
  float* const* outputs;
  const int32_t* bufferLength;
};

template <int N>
void VXODeskTether_Algorithm_ProcessFunction(void* const inInstancesBegin[], const void* inInstancesEnd);

AAX_Result VXODeskTether_GetPlugInDescription(AAX_IEffectDescriptor& descriptor);
AAX_Result DescribeAlgComponent(uint32_t stemFormat, AAX_IComponentDescriptor& component);
AAX_CEffectParameters* VXODeskTether_EffectParameters_Create();
// The GUI creation procedure, set by a bundle that carries the view; the
// description registers it when set.
extern void* gVXODeskTetherGUICreator;

class VXODeskTether_EffectParameters : public VXOAdapter_AAX_CEffectParameters {
 public:
  VXODeskTether_EffectParameters();
  ~VXODeskTether_EffectParameters() override;

  AAX_Result EffectInit() override;
  AAX_Result Uninitialize() override;
  AAX_Result GenerateCoefficients() override { return AAX_SUCCESS; }
  AAX_Result GetNumberOfChunks(int32_t* count) override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;

  DeskTetherCoreObject* ConsoleLink() const { return fConsoleLink; }

 private:
  DeskTetherCoreObject* fConsoleLink = nullptr;
  uint8_t* fStateBuffer = nullptr;
  int64_t fStateLength = 0;
};
