/*
 * Turns the parameter template into host parameters and routes the neutral nickname interface
 * through them. DescribeParameters runs once, either when the host lists parameters or from
 * EffectInit, and fills the nickname map that the base class queries and ParameterOf depend on.
 * Values are then read and written in the host's parameter objects, not in a copy kept here. The
 * master bypass takes a separate path: it is found by its index in the parameter manager instead
 * of through the map. Stem format, sample rate and packets go through the host controller, with
 * fallbacks while there is none.
 */
#include "desktether/VXOAdapter_AAX_CEffectParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// The bounds are sorted first because std::clamp requires low <= high; a range given in reverse
// therefore works too.
float KDX_AAX_ExpTaperDelegate::ConstrainRealValue(float v) const {
  return std::clamp(v, std::min(fMin, fMax), std::max(fMin, fMax));
}

// An empty range returns 0 instead of dividing by zero. With range 0 to 10 and exponent 2, the
// value 5 gives 0.5 squared, 0.25.
double KDX_AAX_ExpTaperDelegate::RealToNormalized(float v) const {
  if (fMax == fMin) return 0;
  return std::pow((double(ConstrainRealValue(v)) - fMin) / (double(fMax) - fMin), double(fExponent));
}

float KDX_AAX_ExpTaperDelegate::NormalizedToReal(double n) const {
  if (fExponent == 0) return fMin;
  n = std::clamp(n, 0.0, 1.0);
  return ConstrainRealValue(float(fMin + (double(fMax) - fMin) * std::pow(n, 1.0 / fExponent)));
}

bool KDX_AAX_ScaledNumberDisplayDelegate::ValueToString(float v, AAX_CString* text) const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", double(v) * fScaler);
  std::string s = buf;
  if (fScaler == 1000) s += "m";
  text->Set(s.c_str());
  return true;
}

// Cuts the number to maxChars, then drops a decimal point left hanging at the cut, and adds the
// "m" only if there is room for it. With scaler 1000 and a limit of 3, 0.0125 becomes "12.50",
// "12.", "12" and finally "12m".
bool KDX_AAX_ScaledNumberDisplayDelegate::ValueToString(float v, int32_t maxChars, AAX_CString* text) const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", double(v) * fScaler);
  std::string s = buf;
  if (maxChars < 0) maxChars = 0;
  if (s.size() > size_t(maxChars)) s.resize(size_t(maxChars));
  if (!s.empty() && s.size() == size_t(maxChars) && s.back() == '.') s.pop_back();
  if (fScaler == 1000 && s.size() < size_t(maxChars)) s += "m";
  text->Set(s.c_str());
  return true;
}

// Divides by the scaler that ValueToString multiplied by: "250" with scaler 1000 gives 0.25.
// strtod stops at the first character that is not part of the number, so a suffix is ignored. Text
// without a number stores 0 and returns false.
bool KDX_AAX_ScaledNumberDisplayDelegate::StringToValue(const AAX_CString& text, float* v) const {
  char* end;
  double d = std::strtod(text.Get(), &end);
  if (end == text.Get() || fScaler == 0) {
    *v = 0;
    return false;
  }
  *v = float(d / fScaler);
  return true;
}

// Stored and current values count as equal when they differ by less than 0.005: 10.003 matches 10,
// but 10.01 does not.
bool VXOAdapter_AAX_CEffectParameters::DoubleParamIsEqual(double a, double b) { return std::fabs(a - b) < 0.005; }

AAX_Result VXOAdapter_AAX_CEffectParameters::DescribeParameters() {
  // EffectInit calls this again after a host has listed the parameters; without the flag they
  // would all be added twice.
  if (fParametersMade) return AAX_SUCCESS;
  fParametersMade = true;
  // 1. The master bypass, "on" while the effect runs.
  auto* bypass = new AAX_CParameter<bool>(cDefaultMasterBypassID, "Master Bypass", false, AAX_CBinaryTaperDelegate(),
                                          AAX_CBinaryDisplayDelegate("on", "bypass"), true);
  bypass->SetNumberOfSteps(2);
  bypass->SetType(AAX_eParameterType_Discrete);
  mParameterManager.AddParameter(bypass);
  // 2.
  GetMasterBypassParameter(&fMasterBypassID);
  // Remembered because the bypass is registered under the host's own ID, so a lookup by its
  // nickname text would not find it.
  fMasterBypassIndex = mParameterManager.GetParameterIndex(fMasterBypassID.Get());
  // 3. Entry 0 describes the master bypass.
  for (int i = 1; i < fParameterCount; ++i) {
    const VXOPlugInParameterTuple& t = fParameterTemplate[i];
    char id[5];
    // The four characters of the nickname become the host's parameter ID. ParameterOf rebuilds the
    // same text to find the parameter, so changing a nickname also changes the ID the host sees.
    NicknameToParameterNameString(t.nickname, id);
    const bool automatable = t.automatable != 0;
    AAX_IParameter* p = nullptr;
    switch (t.taperKind) {
      case kVXOTaperLinear: {
        KDX_AAX_ScaledNumberDisplayDelegate number{float(t.scaler)};
        auto* f = new AAX_CParameter<float>(id, t.name, float(t.defaultValue),
                                            AAX_CLinearTaperDelegate<float>(float(t.minimum), float(t.maximum)),
                                            AAX_CUnitDisplayDelegateDecorator<float>(number, t.unitsText ? t.unitsText : ""),
                                            automatable);
        const double range = t.maximum - t.minimum;
        // The first matching rule decides: a step of 1 gives one position per whole value, ends
        // included; units code 13 gives four per unit; code 4 gives 401; the rest get 201. A range
        // of -24 to 24 with step 0.01 and code 13 gets 48 * 4 = 192.
        uint32_t steps = t.step == 1 ? uint32_t(range + 1) : t.unitsCode == 13 ? uint32_t(range * 4)
                         : t.unitsCode == 4 ? 401 : 201;
        f->SetNumberOfSteps(steps);
        p = f;
        break;
      }
      case kVXOTaperLog: {
        AAX_CNumberDisplayDelegate<float> number(2);
        AAX_CLogTaperDelegate<float> taper(float(t.minimum), float(t.maximum));
        AAX_CParameter<float>* f;
        // The units code changes only the display here; the taper and the 201 steps are the same
        // in each branch.
        if (t.unitsCode == 8)
          f = new AAX_CParameter<float>(id, t.name, float(t.defaultValue), taper,
                                        AAX_CUnitDisplayDelegateDecorator<float>(number, "Hz"), automatable);
        else if (t.unitsCode == 13)
          f = new AAX_CParameter<float>(id, t.name, float(t.defaultValue), taper,
                                        AAX_CDecibelDisplayDelegateDecorator<float>(number), automatable);
        else if (t.unitsCode == 24)
          f = new AAX_CParameter<float>(id, t.name, float(t.defaultValue), taper,
                                        AAX_CUnitDisplayDelegateDecorator<float>(number, "ms"), automatable);
        else
          f = new AAX_CParameter<float>(id, t.name, float(t.defaultValue), taper, number, automatable);
        f->SetNumberOfSteps(201);
        p = f;
        break;
      }
      case kVXOTaperIndexed: {
        // Both ends are states, hence the + 1: 0 to 22 makes 23. A table of state names must hold
        // at least that many entries.
        const int32_t lo = int32_t(t.minimum), hi = int32_t(t.maximum);
        AAX_CStateTaperDelegate<int32_t> taper(lo, hi);
        AAX_CParameter<int32_t>* n;
        if (t.stateNames != nullptr)
          n = new AAX_CParameter<int32_t>(id, t.name, int32_t(t.defaultValue), taper,
                                          AAX_CStateDisplayDelegate<int32_t>(t.stateNames, hi - lo + 1, lo), automatable);
        else
          n = new AAX_CParameter<int32_t>(id, t.name, int32_t(t.defaultValue), taper,
                                          AAX_CNumberDisplayDelegate<int32_t>(0), automatable);
        n->SetNumberOfSteps(uint32_t(hi - lo + 1));
        n->SetType(AAX_eParameterType_Discrete);
        p = n;
        break;
      }
      case kVXOTaperTapered: {
        KDX_AAX_ScaledNumberDisplayDelegate number{float(t.scaler)};
        auto* f = new AAX_CParameter<float>(
            id, t.name, float(t.defaultValue),
            KDX_AAX_ExpTaperDelegate(float(t.minimum), float(t.maximum), float(t.taperExponent)),
            AAX_CUnitDisplayDelegateDecorator<float>(number, ""), automatable);
        f->SetNumberOfSteps(801);
        p = f;
        break;
      }
      // An unknown taper kind produces no host parameter and no map entry, so its nickname gets
      // the base class fallbacks, and the host indices after it no longer line up with the
      // template.
      default:
        continue;
    }
    // Entered in the map only once the manager has accepted the parameter, so a mapped nickname
    // has a host parameter behind it.
    if (mParameterManager.AddParameter(p)) fNicknameMap[t.nickname] = i;
  }
  return AAX_SUCCESS;
}

AAX_Result VXOAdapter_AAX_CEffectParameters::EffectInit() {
  DescribeParameters();
  // 4. The entries are made anew for the meter table now set.
  const int count = fMeterEntryCount;
  // Setting the count to 0 and clearing the map defeats both shortcuts in AllocateMeterBuffers,
  // which would otherwise keep the old block and mapping. The count must be saved before this,
  // since it is the size to allocate again.
  fMeterEntryCount = 0;
  delete[] fMeterEntries;
  fMeterEntries = nullptr;
  fMeterMap.clear();
  AllocateMeterBuffers(count);
  return AAX_SUCCESS;
}

// An unknown ID is refused before anything changes. Otherwise the value is stored, the state
// marked dirty and the base class's change counter advanced.
AAX_Result VXOAdapter_AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value,
                                                                            int32_t) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (p == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->SetNormalizedValue(value);
  SetDirty();
  ++mNumPlugInChanges;
  return AAX_SUCCESS;
}

// Starts from "active" and stops at the first parameter that differs. A chunk that cannot be
// parsed therefore reports active, and so does a parameter absent from the chunk.
AAX_Result VXOAdapter_AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isActive) {
  if (chunk == nullptr || isActive == nullptr) return AAX_ERROR_NULL_OBJECT;
  *isActive = true;
  // Chunks of another kind are not examined, so the console's 'SDAT' state counts as active.
  if (chunk->fChunkID != AAX_CONTROLS_CHUNK_ID) return AAX_SUCCESS;
  if (chunk->fSize < 0 || !mChunkParser.LoadChunk(chunk->fData, size_t(chunk->fSize))) return AAX_SUCCESS;
  for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
    const AAX_IParameter* p = mParameterManager.GetParameter(i);
    const char* id = p->Identifier().Get();
    if (IsFiltered(id)) continue;
    bool equal = true;
    if (p->ValueKind() == AAX_eValueFloat) {
      double stored, now;
      // The comparison runs only when both reads succeed; until then stored and now are
      // uninitialised.
      if (mChunkParser.FindDouble(id, &stored) && p->GetValueAsDouble(&now)) equal = DoubleParamIsEqual(now, stored);
    } else if (p->ValueKind() == AAX_eValueInt32) {
      int32_t stored, now;
      if (mChunkParser.FindInt32(id, &stored) && p->GetValueAsInt32(&now)) equal = IntParamIsEqual(now, stored);
    } else {
      bool stored, now;
      if (mChunkParser.FindBool(id, &stored) && p->GetValueAsBool(&now)) equal = BoolParamIsEqual(now, stored);
    }
    if (!equal) {
      *isActive = false;
      return AAX_SUCCESS;
    }
  }
  return AAX_SUCCESS;
}

// The bypass has no entry in fNicknameMap, because the template loop starts at 1, so it is
// resolved by index. Other nicknames must be in the map; the result is null for unknown ones.
AAX_IParameter* VXOAdapter_AAX_CEffectParameters::ParameterOf(unsigned nickname) const {
  if (nickname == 'mbyp') return mParameterManager.GetParameter(fMasterBypassIndex);
  if (fNicknameMap.count(nickname) == 0) return nullptr;
  char id[5];
  return mParameterManager.GetParameterByID(NicknameToParameterNameString(nickname, id));
}

// Reduces a parameter of whatever kind to a double. A bool becomes 0 or 1, a kind other than int32
// or bool is read as float, and a failed read leaves 0.
double VXOAdapter_AAX_CEffectParameters::ValueOf(const AAX_IParameter& p) {
  if (p.ValueKind() == AAX_eValueInt32) {
    int32_t v = 0;
    p.GetValueAsInt32(&v);
    return v;
  }
  if (p.ValueKind() == AAX_eValueBool) {
    bool v = false;
    p.GetValueAsBool(&v);
    return v ? 1 : 0;
  }
  float v = 0;
  p.GetValueAsFloat(&v);
  return v;
}

void VXOAdapter_AAX_CEffectParameters::SetParameterValue(unsigned nickname, double value) {
  if (nickname == 'mbyp') {
    SetMasterBypass(value != 0);
    return;
  }
  AAX_IParameter* p = ParameterOf(nickname);
  if (p == nullptr) return;
  // The cast drops the fraction, so 3.9 selects state 3.
  if (p->ValueKind() == AAX_eValueInt32)
    p->SetValueWithInt32(int32_t(value));
  else
    p->SetValueWithFloat(float(value));
}

double VXOAdapter_AAX_CEffectParameters::QueryParameterValue(unsigned nickname) {
  AAX_IParameter* p = ParameterOf(nickname);
  return p == nullptr ? 0 : ValueOf(*p);
}

// Takes the host manager's index, where 0 is the master bypass because it was added first.
double VXOAdapter_AAX_CEffectParameters::QueryIndexedParameterValue(int index) {
  AAX_IParameter* p = mParameterManager.GetParameter(index);
  return p == nullptr ? 0 : ValueOf(*p);
}

bool VXOAdapter_AAX_CEffectParameters::GetMasterBypass() {
  AAX_IParameter* p = mParameterManager.GetParameter(fMasterBypassIndex);
  bool v = false;
  if (p != nullptr) p->GetValueAsBool(&v);
  return v;
}

void VXOAdapter_AAX_CEffectParameters::SetMasterBypass(bool bypass) {
  if (AAX_IParameter* p = mParameterManager.GetParameter(fMasterBypassIndex)) p->SetValueWithBool(bypass);
}

// Marks the start of a user's gesture for the host's automation; each Touch needs a matching
// Release when the gesture ends.
void VXOAdapter_AAX_CEffectParameters::Touch(unsigned nickname) {
  if (AAX_IParameter* p = ParameterOf(nickname)) p->Touch();
}

void VXOAdapter_AAX_CEffectParameters::Release(unsigned nickname) {
  if (AAX_IParameter* p = ParameterOf(nickname)) p->Release();
}

double VXOAdapter_AAX_CEffectParameters::GetSampleRate() {
  float rate = 0;
  if (Controller() != nullptr) Controller()->GetSampleRate(&rate);
  // Callers get a usable rate even without a controller or before the host reports one.
  return rate == 0 ? 44100 : rate;
}

uint32_t VXOAdapter_AAX_CEffectParameters::GetInputStemFormat() {
  AAX_EStemFormat f = AAX_eStemFormat_None;
  if (Controller() == nullptr || Controller()->GetInputStemFormat(&f) != AAX_SUCCESS) return 0;
  return f;
}

uint32_t VXOAdapter_AAX_CEffectParameters::GetOutputStemFormat() {
  AAX_EStemFormat f = AAX_eStemFormat_None;
  if (Controller() == nullptr || Controller()->GetOutputStemFormat(&f) != AAX_SUCCESS) return 0;
  return f;
}

// The low bits of a stem format carry its channel count, so stereo gives 2. An unavailable format
// is 0 and gives 0 channels.
int VXOAdapter_AAX_CEffectParameters::GetNumInputChannels() { return int(GetInputStemFormat() & 0xFFF); }
int VXOAdapter_AAX_CEffectParameters::GetNumOutputChannels() { return int(GetOutputStemFormat() & 0xFFF); }

int VXOAdapter_AAX_CEffectParameters::PostCoefficientPacket(const void* data, unsigned size) {
  if (Controller() == nullptr) return AAX_ERROR_NULL_OBJECT;
  return Controller()->PostPacket(fPacketFieldIndex, data, size);
}

bool VXOAdapter_AAX_CEffectParameters::QueryIsMasterBypassParam(const char* id) const {
  return id != nullptr && fMasterBypassID == id;
}
