// The plug-in's data model as the host sees it: the parameter manager,
// the controller (the host's side: sample rate, stem formats, meters and
// coefficient packets), the parameter chunk 'elck' with its parser, and
// the base class whose virtual operations the host calls.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/aax/AAX.h"
#include "platform/aax/AAX_CParameter.h"

typedef uint32_t AAX_CFieldIndex;
enum : int32_t { AAX_eUpdateSource_Unknown = 0, AAX_eUpdateSource_Parameter = 1, AAX_eUpdateSource_Chunk = 2 };

class AAX_CParameterManager {
 public:
  // Takes ownership; a second parameter with an identifier already present
  // is refused (deleted, false).
  bool AddParameter(AAX_IParameter* parameter);
  int32_t NumParameters() const { return int32_t(fParameters.size()); }
  AAX_IParameter* GetParameter(int32_t index) const;
  AAX_IParameter* GetParameterByID(const char* identifier) const;
  // -1 when absent.
  int32_t GetParameterIndex(const char* identifier) const;
  void RemoveAllParameters() { fParameters.clear(); }

 private:
  std::vector<std::unique_ptr<AAX_IParameter>> fParameters;
};

class AAX_IController {
 public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetSampleRate(float* rate) const = 0;
  virtual AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const = 0;
  virtual AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const = 0;
  virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) = 0;
  virtual AAX_Result GetCurrentMeterValue(AAX_CTypeID meter, float* value) const = 0;
  // The meters the host shows for the instance and whether each has clipped.
  virtual AAX_Result GetMeterCount(uint32_t* count) const {
    *count = 0;
    return AAX_SUCCESS;
  }
  virtual AAX_Result GetMeterClipped(uint32_t /*index*/, bool* clipped) const {
    *clipped = false;
    return AAX_SUCCESS;
  }
};

// The controller the host side keeps for one instance.
class AAX_CController : public AAX_IController {
 public:
  AAX_Result GetSampleRate(float* rate) const override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override;
  AAX_Result GetCurrentMeterValue(AAX_CTypeID meter, float* value) const override;
  AAX_Result GetMeterCount(uint32_t* count) const override;
  AAX_Result GetMeterClipped(uint32_t index, bool* clipped) const override;

  float fSampleRate = 0;
  uint32_t fMeterCount = 0;
  std::set<uint32_t> fClippedMeters;
  AAX_EStemFormat fInputStem = AAX_eStemFormat_Stereo;
  AAX_EStemFormat fOutputStem = AAX_eStemFormat_Stereo;
  std::map<AAX_CTypeID, float> fMeters;
  struct Packet {
    AAX_CFieldIndex field;
    std::vector<uint8_t> bytes;
  };
  std::vector<Packet> fPackets;
};

// The parameter chunk's bytes, all big-endian: a 32-bit count, then per
// value a 1-byte identifier length (1 to 255), the identifier, a 1-byte
// kind (0 float, 1 integer, 2 boolean) and the value as a 64-bit double.
class AAX_CChunkDataParser {
 public:
  enum Kind : uint8_t { kFloat = 0, kInt32 = 1, kBool = 2 };
  void Clear() { fValues.clear(); }
  bool AddValue(const char* identifier, Kind kind, double value);
  bool FindDouble(const char* identifier, double* value) const;
  bool FindInt32(const char* identifier, int32_t* value) const;
  bool FindBool(const char* identifier, bool* value) const;
  std::vector<uint8_t> GetChunkData() const;
  // Replaces the values by a chunk's; false (values cleared) for malformed bytes.
  bool LoadChunk(const uint8_t* bytes, size_t size);
  size_t Count() const { return fValues.size(); }

 private:
  struct Value {
    std::string id;
    Kind kind;
    double value;
  };
  const Value* Find(const char* identifier) const;
  std::vector<Value> fValues;
};

class AAX_CEffectParameters {
 public:
  AAX_CEffectParameters() = default;
  virtual ~AAX_CEffectParameters() = default;
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  // The host's first call: keeps the controller and runs EffectInit.
  AAX_Result Initialize(AAX_IController* controller);
  // Hosts that list parameters before they initialise an instance (plug-in
  // formats scanned by instantiating) call this first; EffectInit then
  // finds them made.
  virtual AAX_Result DescribeParameters() { return AAX_SUCCESS; }
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  virtual AAX_Result Uninitialize();
  virtual AAX_Result GenerateCoefficients() { return AAX_SUCCESS; }

  virtual AAX_Result GetMasterBypassParameter(AAX_CString* identifier) const;
  virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value, int32_t source);
  // The host sets a value: UpdateParameterNormalizedValue, then the
  // coefficients.
  AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double value);
  AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const;
  AAX_Result TouchParameter(AAX_CParamID identifier);
  AAX_Result ReleaseParameter(AAX_CParamID identifier);

  virtual AAX_Result GetNumberOfChunks(int32_t* count);
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID);
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size);
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk);
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk);
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isActive);

  AAX_IController* Controller() const { return mController; }
  AAX_CParameterManager& ParameterManager() { return mParameterManager; }
  int32_t NumPlugInChanges() const { return mNumPlugInChanges; }
  bool IsInitialized() const { return mInitialized; }

 protected:
  // Parameters not saved in or compared with the parameter chunk.
  bool IsFiltered(const char* identifier) const { return mFilteredParameters.count(identifier) != 0; }
  void FilterParameterIDOnSave(const char* identifier) { mFilteredParameters.insert(identifier); }
  // The chunk of the current values.
  void BuildControlsChunk(AAX_CChunkDataParser* parser) const;

  AAX_CParameterManager mParameterManager;
  AAX_CChunkDataParser mChunkParser;
  std::set<std::string> mFilteredParameters;
  int32_t mNumPlugInChanges = 0;
  AAX_IController* mController = nullptr;
  bool mInitialized = false;
};

namespace vxo::aax {

// The state a plug-in format stores for the host: each chunk as its ID
// and byte count (both big-endian 32-bit) followed by its bytes.
struct ChunkRecord {
  AAX_CTypeID id;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> WriteChunkRecords(const std::vector<ChunkRecord>& records);
// False for malformed bytes (a record cut short, or more than 64 records).
bool ReadChunkRecords(const uint8_t* bytes, size_t size, std::vector<ChunkRecord>* out);

// Every chunk of the effect, 'elck' first: its size, then the chunk.
std::vector<ChunkRecord> CollectChunks(AAX_CEffectParameters& effect);
// Gives each record to SetChunk; the first failure is the answer.
AAX_Result RestoreChunks(AAX_CEffectParameters& effect, const std::vector<ChunkRecord>& records);

}  // namespace vxo::aax
