// The host plug-in's table-driven parameter framework: the parameter and
// meter records a plug-in describes itself with, and the neutral parameter
// interface its views and the console formatting functions use, answered
// from those tables by four-character nickname.
#pragma once

#include <cstdint>
#include <map>

typedef int (*VXOStringToParamProc)(void* context1, void* context2, int contextNumber, const char* text,
                                    double* value);
typedef void (*VXOParamToStringProc)(void* context1, void* context2, int contextNumber, char* buffer,
                                     int bufferSize, double value);

enum VXOTaperKind : int32_t { kVXOTaperLinear = 0, kVXOTaperLog = 1, kVXOTaperIndexed = 2, kVXOTaperTapered = 3 };

struct VXOPlugInParameterTuple {
  const char* name;
  int32_t automatable;
  int32_t unitsCode;
  const char* const* stateNames;
  const char* unitsText;
  VXOStringToParamProc stringToValue;
  VXOParamToStringProc valueToString;
  VXOParamToStringProc valueToDescription;
  double minimum;
  double maximum;
  double defaultValue;
  int32_t taperKind;
  double step;
  double scaler;
  uint32_t nickname;
  double taperExponent;  // kind 3 only
};

struct VXOMeterRecord {
  const char* name;
  uint32_t nickname;
  int32_t kind;  // 1 for a distortion meter, 0 otherwise
};

class QVEffectParameters {
 public:
  static constexpr int kMeterEntryBytes = 28;
  QVEffectParameters() = default;
  virtual ~QVEffectParameters();
  QVEffectParameters(const QVEffectParameters&) = delete;
  QVEffectParameters& operator=(const QVEffectParameters&) = delete;

  virtual void SetParameterValue(unsigned nickname, double value);
  virtual double QueryParameterValue(unsigned nickname);
  virtual double QueryIndexedParameterValue(int index);
  virtual bool GetMasterBypass();
  virtual void SetMasterBypass(bool bypass);
  virtual void Touch(unsigned nickname);
  virtual void Release(unsigned nickname);
  virtual double GetSampleRate();
  virtual int PostCoefficientPacket(const void* data, unsigned size);
  virtual uint32_t GetInputStemFormat();
  virtual uint32_t GetOutputStemFormat();
  virtual int GetNumInputChannels();
  virtual int GetNumOutputChannels();
  virtual void PostProcessMeterData();
  virtual unsigned MapParameterIDToLegacyParameterID(unsigned id);
  virtual unsigned MapLegacyParameterIDToParameterID(unsigned id);
  virtual int QVGetNumberOfParameters();
  virtual float GetParameterQV(int index);
  virtual double QueryParameterMinValue(unsigned nickname);
  virtual double QueryParameterMaxValue(unsigned nickname);
  virtual double QueryParameterDefaultValue(unsigned nickname);
  virtual double QueryParameterScaler(unsigned nickname);
  virtual double QueryParameterStep(unsigned nickname);
  virtual const char* const* QueryStateNames(unsigned nickname);
  virtual const char* QueryParameterName(unsigned nickname);
  virtual const VXOPlugInParameterTuple* QueryParameterTupleForId(unsigned nickname);
  virtual int GetParameterIndexForParameterId(unsigned nickname);
  virtual unsigned GetParameterIdForParameterIndex(int index);
  virtual int QueryNthMeterFromNickname(unsigned nickname);
  virtual void* QueryNthMeter(int index);
  virtual int QueryNumMeters();
  virtual bool QueryAnalysisDataNeeded();
  virtual bool QueryMeterDataNeeded();
  virtual void SetAnalysisDataNeeded(bool needed);
  virtual void SetMeterDataNeeded(bool needed);
  virtual void SetDirty();
  virtual void* QueryAnalysisBuffers();

  // Reallocates the meter entries when count differs and maps the meter
  // table's nicknames.
  void AllocateMeterBuffers(int count);
  void SetParameterTemplate(const VXOPlugInParameterTuple* tuples, int count);
  void SetMeterTable(const VXOMeterRecord* meters, int count);
  bool IsDirty() const { return fDirty; }
  int MeterEntryCount() const { return fMeterEntryCount; }

 protected:
  const VXOMeterRecord* fMeterTable = nullptr;
  int32_t fMeterTableCount = 0;
  const VXOPlugInParameterTuple* fParameterTemplate = nullptr;
  int32_t fParameterCount = 0;
  std::map<uint32_t, int32_t> fNicknameMap;
  std::map<uint32_t, int32_t> fMeterMap;
  bool fAnalysisDataNeeded = false;
  bool fMeterDataNeeded = false;
  int32_t fMasterBypassIndex = -1;
  bool fDirty = false;
  void* fAnalysisBuffers = nullptr;
  int32_t fMeterEntryCount = 0;
  uint8_t* fMeterEntries = nullptr;

 private:
  // The template index of a nickname; -1 when absent.
  int IndexOf(unsigned nickname) const;
};

// The nickname's four characters, most significant first, and a NUL;
// returns out (5 bytes).
char* NicknameToParameterNameString(unsigned nickname, char* out);
// The first four characters as a nickname ("MasterBypassID" gives 'mbyp');
// 0 for a shorter text.
unsigned ParameterNameStringToNickname(const char* id);

// The console's formatting functions the tables carry.
int VXOStringToBypassParam(void*, void*, int, const char* text, double* value);
void VXOBypassParamToString(void*, void*, int, char* buffer, int bufferSize, double value);
void VXOLinParamToString(void*, void*, int, char* buffer, int bufferSize, double value);
void VXOLinParamToDescription(void*, void*, int, char* buffer, int bufferSize, double value);
int VXOStringToLinParam(void*, void*, int, const char* text, double* value);
// Modes 0, 2, 3: the first size - 1 characters; mode 1: the whole text
// when shorter than size, else its last size - 1 characters. Always
// terminated when size > 0.
char* VXOSmartSafe_strcpy(char* dst, const char* src, int size, int mode);

extern const char* const kBypassNames[2];
