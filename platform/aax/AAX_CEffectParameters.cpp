/*
 * Keeps a plug-in's parameters by ID and turns their values into byte chunks and back. A host call
 * reaches a parameter through the manager's ID lookup; a chunk call goes through mChunkParser, a
 * scratch parser that the size, get and set calls each refill, so its contents do not outlast the
 * next of them. The controller answers the plug-in's queries from its own fields and keeps the
 * packets posted to it. The functions at the end save an effect's chunks as one flat list of
 * records and feed such a list back.
 */
#include "platform/aax/AAX_CEffectParameters.h"

#include <cstring>

namespace {

// Most significant byte first, whatever the machine's own order: 0x01020304 is appended as 01 02
// 03 04.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The reverse of PutU32 for up to 8 bytes: 00 00 01 02 gives 258. The caller must have checked
// that the bytes are there.
uint64_t GetBE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Takes ownership at once, so a parameter that is refused because its ID is already taken is
// deleted here; after false the caller must not touch the pointer.
bool AAX_CParameterManager::AddParameter(AAX_IParameter* parameter) {
  std::unique_ptr<AAX_IParameter> owned(parameter);
  if (parameter == nullptr || GetParameterByID(parameter->Identifier().Get()) != nullptr) return false;
  fParameters.push_back(std::move(owned));
  return true;
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
  if (index < 0 || index >= NumParameters()) return nullptr;
  return fParameters[size_t(index)].get();
}

// An unknown or null ID becomes index -1, which GetParameter turns into null.
AAX_IParameter* AAX_CParameterManager::GetParameterByID(const char* identifier) const {
  return GetParameter(GetParameterIndex(identifier));
}

int32_t AAX_CParameterManager::GetParameterIndex(const char* identifier) const {
  if (identifier == nullptr) return -1;
  for (size_t i = 0; i < fParameters.size(); ++i)
    if (fParameters[i]->Identifier() == identifier) return int32_t(i);
  return -1;
}

AAX_Result AAX_CController::GetSampleRate(float* rate) const {
  if (rate == nullptr) return AAX_ERROR_NULL_OBJECT;
  *rate = fSampleRate;
  return AAX_SUCCESS;
}

AAX_Result AAX_CController::GetInputStemFormat(AAX_EStemFormat* format) const {
  if (format == nullptr) return AAX_ERROR_NULL_OBJECT;
  *format = fInputStem;
  return AAX_SUCCESS;
}

AAX_Result AAX_CController::GetOutputStemFormat(AAX_EStemFormat* format) const {
  if (format == nullptr) return AAX_ERROR_NULL_OBJECT;
  *format = fOutputStem;
  return AAX_SUCCESS;
}

// The bytes are copied into the packet, so the caller may reuse its buffer after the call. Null
// data is accepted with size 0 and queues an empty packet.
AAX_Result AAX_CController::PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) {
  if (data == nullptr && size != 0) return AAX_ERROR_NULL_OBJECT;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  fPackets.push_back(Packet{field, std::vector<uint8_t>(p, p + size)});
  return AAX_SUCCESS;
}

// An unknown meter gives the same error as a null pointer, and the value is then left untouched.
AAX_Result AAX_CController::GetCurrentMeterValue(AAX_CTypeID meter, float* value) const {
  auto it = fMeters.find(meter);
  if (value == nullptr || it == fMeters.end()) return AAX_ERROR_NULL_OBJECT;
  *value = it->second;
  return AAX_SUCCESS;
}

AAX_Result AAX_CController::GetMeterCount(uint32_t* count) const {
  if (count == nullptr) return AAX_ERROR_NULL_OBJECT;
  *count = fMeterCount;
  return AAX_SUCCESS;
}

AAX_Result AAX_CController::GetMeterClipped(uint32_t index, bool* clipped) const {
  if (clipped == nullptr || index >= fMeterCount) return AAX_ERROR_NULL_OBJECT;
  *clipped = fClippedMeters.count(index) != 0;
  return AAX_SUCCESS;
}

// Adding an ID a second time replaces its kind and value in place, so the order of first insertion
// stays. The ID is limited to 255 characters because the chunk stores its length in one byte.
bool AAX_CChunkDataParser::AddValue(const char* identifier, Kind kind, double value) {
  if (identifier == nullptr) return false;
  size_t n = std::strlen(identifier);
  if (n == 0 || n > 255 || kind > kBool) return false;
  for (Value& v : fValues)
    if (v.id == identifier) {
      v.kind = kind;
      v.value = value;
      return true;
    }
  fValues.push_back(Value{identifier, kind, value});
  return true;
}

const AAX_CChunkDataParser::Value* AAX_CChunkDataParser::Find(const char* identifier) const {
  for (const Value& v : fValues)
    if (identifier != nullptr && v.id == identifier) return &v;
  return nullptr;
}

// The stored kind must match exactly: a value saved as an integer is not found as a float. The
// three typed lookups leave the output alone when they return false.
bool AAX_CChunkDataParser::FindDouble(const char* identifier, double* value) const {
  const Value* v = Find(identifier);
  if (v == nullptr || v->kind != kFloat) return false;
  *value = v->value;
  return true;
}

bool AAX_CChunkDataParser::FindInt32(const char* identifier, int32_t* value) const {
  const Value* v = Find(identifier);
  if (v == nullptr || v->kind != kInt32) return false;
  *value = int32_t(v->value);
  return true;
}

bool AAX_CChunkDataParser::FindBool(const char* identifier, bool* value) const {
  const Value* v = Find(identifier);
  if (v == nullptr || v->kind != kBool) return false;
  *value = v->value != 0;
  return true;
}

// Layout: a 4-byte count, then for each value a length byte, the ID, a kind byte and the 8 bytes
// of the double. One value named "Gain" takes 4 + 1 + 4 + 1 + 8 = 18 bytes.
std::vector<uint8_t> AAX_CChunkDataParser::GetChunkData() const {
  std::vector<uint8_t> out;
  PutU32(out, uint32_t(fValues.size()));
  for (const Value& v : fValues) {
    out.push_back(uint8_t(v.id.size()));
    out.insert(out.end(), v.id.begin(), v.id.end());
    out.push_back(v.kind);
    uint64_t bits;
    // The double's bit pattern is written through integer shifts, high word first, so the bytes do
    // not depend on the machine's byte order.
    std::memcpy(&bits, &v.value, sizeof bits);
    PutU32(out, uint32_t(bits >> 32));
    PutU32(out, uint32_t(bits));
  }
  return out;
}

// Accepts a chunk only as a whole: values gather in a local list and are moved in after the last
// check, so any failure leaves the parser empty, not half filled.
bool AAX_CChunkDataParser::LoadChunk(const uint8_t* bytes, size_t size) {
  fValues.clear();
  if (bytes == nullptr || size < 4) return false;
  // The count is checked against the room before the loop: 26 bytes leave 22 after the count,
  // enough for at most 2 values, so a count of 3 fails at once.
  const uint32_t count = uint32_t(GetBE(bytes, 4));
  size_t pos = 4;
  // The smallest value takes 11 bytes.
  if (count > (size - pos) / 11) return false;
  std::vector<Value> values;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - pos < 1) return false;
    const size_t n = bytes[pos++];
    // The 9 are the kind byte and the 8 value bytes that follow the ID. pos never passes size, so
    // the unsigned subtraction cannot wrap.
    if (n == 0 || size - pos < n + 9) return false;
    Value v;
    v.id.assign(reinterpret_cast<const char*>(bytes + pos), n);
    pos += n;
    // AddValue takes C strings and cannot produce an ID with a zero byte inside, and no lookup by
    // C string could match one.
    if (v.id.find('\0') != std::string::npos) return false;
    if (bytes[pos] > kBool) return false;
    v.kind = Kind(bytes[pos++]);
    uint64_t bits = GetBE(bytes + pos, 8);
    pos += 8;
    std::memcpy(&v.value, &bits, sizeof bits);
    values.push_back(std::move(v));
  }
  // Bytes left over after the last value make the chunk malformed too.
  if (pos != size) return false;
  fValues = std::move(values);
  return true;
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
  if (controller == nullptr) return AAX_ERROR_NULL_OBJECT;
  // Set before EffectInit, so that the plug-in's own setup can already use the controller.
  mController = controller;
  AAX_Result r = EffectInit();
  mInitialized = r == AAX_SUCCESS;
  return r;
}

AAX_Result AAX_CEffectParameters::Uninitialize() {
  mInitialized = false;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(AAX_CString* identifier) const {
  if (identifier == nullptr) return AAX_ERROR_NULL_OBJECT;
  identifier->Set(cDefaultMasterBypassID);
  return AAX_SUCCESS;
}

// Sets the value and counts a change, even if the value is the same as before, but does not
// recompute coefficients; SetParameterNormalizedValue adds that step.
AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID identifier, double value, int32_t) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
  if (p == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->SetNormalizedValue(value);
  ++mNumPlugInChanges;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID identifier, double value) {
  AAX_Result r = UpdateParameterNormalizedValue(identifier, value, AAX_eUpdateSource_Unknown);
  if (r == AAX_SUCCESS) GenerateCoefficients();
  return r;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const {
  AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
  if (p == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (value == nullptr) return AAX_ERROR_NULL_OBJECT;
  *value = p->GetNormalizedValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID identifier) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
  if (p == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->Touch();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID identifier) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(identifier);
  if (p == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->Release();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) {
  if (count == nullptr) return AAX_ERROR_NULL_OBJECT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) {
  if (chunkID == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (index != 0) {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkID = AAX_CONTROLS_CHUNK_ID;
  return AAX_SUCCESS;
}

// Every kind of value travels as a double; the kind byte records which typed lookup may read it
// back. Filtered parameters are left out here and skipped again in SetChunk.
void AAX_CEffectParameters::BuildControlsChunk(AAX_CChunkDataParser* parser) const {
  parser->Clear();
  for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
    const AAX_IParameter* p = mParameterManager.GetParameter(i);
    if (IsFiltered(p->Identifier().Get())) continue;
    double v = 0;
    p->GetValueAsDouble(&v);
    AAX_CChunkDataParser::Kind kind = p->ValueKind() == AAX_eValueBool    ? AAX_CChunkDataParser::kBool
                                      : p->ValueKind() == AAX_eValueInt32 ? AAX_CChunkDataParser::kInt32
                                                                          : AAX_CChunkDataParser::kFloat;
    parser->AddValue(p->Identifier().Get(), kind, v);
  }
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
  if (size == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (chunkID != AAX_CONTROLS_CHUNK_ID) return AAX_ERROR_INVALID_CHUNK_ID;
  // The size is found by building the whole chunk. It depends on the IDs and the filter but not on
  // the values, which take 8 bytes each, so a parameter moved between this call and GetChunk does
  // not change it.
  BuildControlsChunk(&mChunkParser);
  *size = uint32_t(mChunkParser.GetChunkData().size());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
  if (chunk == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (chunkID != AAX_CONTROLS_CHUNK_ID) return AAX_ERROR_INVALID_CHUNK_ID;
  // Rebuilt from the current values, not reused from GetChunkSize. On entry fSize is the room in
  // fData; on success it becomes the number of bytes written.
  BuildControlsChunk(&mChunkParser);
  const std::vector<uint8_t> data = mChunkParser.GetChunkData();
  // The host allocated fData by the size GetChunkSize reported.
  if (chunk->fSize < int32_t(data.size()) || chunk->fData == nullptr) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  std::memcpy(chunk->fData, data.data(), data.size());
  chunk->fSize = int32_t(data.size());
  chunk->fChunkID = chunkID;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
  if (chunk == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (chunkID != AAX_CONTROLS_CHUNK_ID) return AAX_ERROR_INVALID_CHUNK_ID;
  // The chunk is parsed in full before any parameter is touched, so a malformed one changes no
  // parameter.
  if (chunk->fSize < 0 || !mChunkParser.LoadChunk(chunk->fData, size_t(chunk->fSize))) return AAX_ERROR_MALFORMED_CHUNK;
  // The loop runs over the parameters, not the chunk: one whose ID is absent, or stored with
  // another kind, keeps its present value, and chunk values without a parameter are ignored.
  for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
    AAX_IParameter* p = mParameterManager.GetParameter(i);
    const char* id = p->Identifier().Get();
    if (IsFiltered(id)) continue;
    double d;
    int32_t n;
    bool b;
    if (p->ValueKind() == AAX_eValueFloat && mChunkParser.FindDouble(id, &d)) p->SetValueWithFloat(float(d));
    if (p->ValueKind() == AAX_eValueInt32 && mChunkParser.FindInt32(id, &n)) p->SetValueWithInt32(n);
    if (p->ValueKind() == AAX_eValueBool && mChunkParser.FindBool(id, &b)) p->SetValueWithBool(b);
  }
  // One change and one recomputation for the whole chunk, after all the values are in place.
  ++mNumPlugInChanges;
  GenerateCoefficients();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isActive) {
  if (chunk == nullptr || isActive == nullptr) return AAX_ERROR_NULL_OBJECT;
  *isActive = true;
  return AAX_SUCCESS;
}

namespace vxo::aax {

// Each record is an 8-byte header, ID and byte count, followed by its bytes. There is no record
// count in front: payloads of 18 and 0 bytes give 26 + 8 = 34 bytes, and the reader goes on until
// the end.
std::vector<uint8_t> WriteChunkRecords(const std::vector<ChunkRecord>& records) {
  std::vector<uint8_t> out;
  for (const ChunkRecord& r : records) {
    PutU32(out, r.id);
    PutU32(out, uint32_t(r.bytes.size()));
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  return out;
}

// The output is cleared first and filled only when the records end exactly at size; a cut header,
// a payload longer than the rest or a 65th record fails the whole list. Zero bytes are a valid
// empty list.
bool ReadChunkRecords(const uint8_t* bytes, size_t size, std::vector<ChunkRecord>* out) {
  out->clear();
  if (bytes == nullptr && size != 0) return false;
  size_t pos = 0;
  std::vector<ChunkRecord> records;
  while (pos < size) {
    if (size - pos < 8 || records.size() >= 64) return false;
    ChunkRecord r;
    r.id = uint32_t(GetBE(bytes + pos, 4));
    const uint64_t n = GetBE(bytes + pos + 4, 4);
    pos += 8;
    if (n > size - pos) return false;
    r.bytes.assign(bytes + pos, bytes + pos + n);
    pos += size_t(n);
    records.push_back(std::move(r));
  }
  *out = std::move(records);
  return true;
}

std::vector<ChunkRecord> CollectChunks(AAX_CEffectParameters& effect) {
  // The controls chunk comes first, whether or not the effect lists it, and is skipped when listed
  // so that it is not saved twice. RestoreChunks keeps this order.
  std::vector<AAX_CTypeID> ids{AAX_CONTROLS_CHUNK_ID};
  int32_t count = 0;
  effect.GetNumberOfChunks(&count);
  for (int32_t i = 0; i < count; ++i) {
    AAX_CTypeID id = 0;
    if (effect.GetChunkIDFromIndex(i, &id) == AAX_SUCCESS && id != AAX_CONTROLS_CHUNK_ID) ids.push_back(id);
  }
  std::vector<ChunkRecord> records;
  for (AAX_CTypeID id : ids) {
    uint32_t size = 0;
    // A chunk that fails at any step is left out, and the others are still collected.
    if (effect.GetChunkSize(id, &size) != AAX_SUCCESS) continue;
    std::vector<uint8_t> buffer(size);
    AAX_SPlugInChunk chunk;
    chunk.fChunkID = id;
    chunk.fSize = int32_t(size);
    chunk.fData = buffer.data();
    if (effect.GetChunk(id, &chunk) != AAX_SUCCESS) continue;
    if (chunk.fSize < 0 || uint32_t(chunk.fSize) > size) continue;
    // The effect may write less than it announced; the record keeps only the bytes it reported.
    buffer.resize(size_t(chunk.fSize));
    records.push_back(ChunkRecord{id, std::move(buffer)});
  }
  return records;
}

// A failed record does not stop the later ones; the result is the first error met, or success if
// there was none.
AAX_Result RestoreChunks(AAX_CEffectParameters& effect, const std::vector<ChunkRecord>& records) {
  AAX_Result first = AAX_SUCCESS;
  for (const ChunkRecord& r : records) {
    AAX_SPlugInChunk chunk;
    chunk.fChunkID = r.id;
    chunk.fSize = int32_t(r.bytes.size());
    // The chunk struct has one non-const pointer for both directions; SetChunk receives the struct
    // as const and is expected only to read the bytes.
    chunk.fData = const_cast<unsigned char*>(r.bytes.data());
    AAX_Result res = effect.SetChunk(r.id, &chunk);
    if (res != AAX_SUCCESS && first == AAX_SUCCESS) first = res;
  }
  return first;
}

}  // namespace vxo::aax
