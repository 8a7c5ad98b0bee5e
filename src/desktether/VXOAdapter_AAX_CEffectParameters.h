// The table-driven framework on the host plug-in interface: makes the
// host parameters from the plug-in's template, answers the neutral
// interface through them, and compares stored parameter chunks.
#pragma once

#include "desktether/QVEffectParameters.h"
#include "platform/aax/AAX_CEffectParameters.h"

// A float taper n = ((v - min) / (max - min)) ^ exponent.
class KDX_AAX_ExpTaperDelegate : public AAX_ITaperDelegate<float> {
 public:
  KDX_AAX_ExpTaperDelegate(float minimum, float maximum, float exponent)
      : fMin(minimum), fMax(maximum), fExponent(exponent) {}
  AAX_ITaperDelegate<float>* Clone() const override { return new KDX_AAX_ExpTaperDelegate(*this); }
  float GetMinimumValue() const override { return fMin; }
  float GetMaximumValue() const override { return fMax; }
  float ConstrainRealValue(float v) const override;
  float NormalizedToReal(double n) const override;
  double RealToNormalized(float v) const override;

 private:
  float fMin, fMax, fExponent;
};

// The value times a scaler, two decimals; "m" after it for a scaler of 1000.
class KDX_AAX_ScaledNumberDisplayDelegate : public AAX_IDisplayDelegate<float> {
 public:
  explicit KDX_AAX_ScaledNumberDisplayDelegate(float scaler) : fScaler(scaler) {}
  AAX_IDisplayDelegate<float>* Clone() const override { return new KDX_AAX_ScaledNumberDisplayDelegate(*this); }
  bool ValueToString(float v, AAX_CString* text) const override;
  bool ValueToString(float v, int32_t maxChars, AAX_CString* text) const override;
  bool StringToValue(const AAX_CString& text, float* v) const override;

 private:
  float fScaler;
};

class VXOAdapter_AAX_CEffectParameters : public AAX_CEffectParameters, public QVEffectParameters {
 public:
  // Makes the host parameters from the template once (steps 1 to 3 of
  // EffectInit), for hosts that list them before they initialise.
  AAX_Result DescribeParameters() override;
  AAX_Result EffectInit() override;
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, int32_t source) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isActive) override;

  void SetParameterValue(unsigned nickname, double value) override;
  double QueryParameterValue(unsigned nickname) override;
  double QueryIndexedParameterValue(int index) override;
  bool GetMasterBypass() override;
  void SetMasterBypass(bool bypass) override;
  void Touch(unsigned nickname) override;
  void Release(unsigned nickname) override;
  double GetSampleRate() override;
  int PostCoefficientPacket(const void* data, unsigned size) override;
  uint32_t GetInputStemFormat() override;
  uint32_t GetOutputStemFormat() override;
  int GetNumInputChannels() override;
  int GetNumOutputChannels() override;

  static bool BoolParamIsEqual(bool a, bool b) { return a == b; }
  static bool IntParamIsEqual(int32_t a, int32_t b) { return a == b; }
  static bool DoubleParamIsEqual(double a, double b);
  bool QueryIsMasterBypassParam(const char* id) const;

 protected:
  AAX_CString fMasterBypassID;
  AAX_CFieldIndex fPacketFieldIndex = 0;

 private:
  AAX_IParameter* ParameterOf(unsigned nickname) const;
  static double ValueOf(const AAX_IParameter& p);
  bool fParametersMade = false;
};
