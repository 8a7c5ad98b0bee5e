/*
 * Answers questions about parameters and meters from tables that a subclass hands in, and converts
 * parameter values to and from text. A query by nickname goes through IndexOf, which reads a map
 * the host adapter fills, and gives a neutral answer when the nickname is missing.
 * SetParameterTemplate and SetMeterTable keep the tables; AllocateMeterBuffers then builds the
 * meter entries and their map, so the meter table has to be set first. The free functions convert
 * nicknames and values, and the parameter tables carry some of them as function pointers.
 */
#include "desktether/QVEffectParameters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by the bypass value itself: 0 is engaged, 1 is bypassed.
const char* const kBypassNames[2] = {"Engaged", "Bypass"};

QVEffectParameters::~QVEffectParameters() { delete[] fMeterEntries; }

// These defaults do nothing or return a neutral value, so the tables can be queried without a host
// behind them; the host adapter overrides those it can answer.
void QVEffectParameters::SetParameterValue(unsigned, double) {}
double QVEffectParameters::QueryParameterValue(unsigned) { return 0; }
double QVEffectParameters::QueryIndexedParameterValue(int) { return 0; }
bool QVEffectParameters::GetMasterBypass() { return false; }
void QVEffectParameters::SetMasterBypass(bool) {}
void QVEffectParameters::Touch(unsigned) {}
void QVEffectParameters::Release(unsigned) {}
double QVEffectParameters::GetSampleRate() { return 0; }
int QVEffectParameters::PostCoefficientPacket(const void*, unsigned) { return 0; }
uint32_t QVEffectParameters::GetInputStemFormat() { return 0; }
uint32_t QVEffectParameters::GetOutputStemFormat() { return 0; }
int QVEffectParameters::GetNumInputChannels() { return 0; }
int QVEffectParameters::GetNumOutputChannels() { return 0; }
void QVEffectParameters::PostProcessMeterData() {}
unsigned QVEffectParameters::MapParameterIDToLegacyParameterID(unsigned id) { return id; }
unsigned QVEffectParameters::MapLegacyParameterIDToParameterID(unsigned id) { return id; }
int QVEffectParameters::QVGetNumberOfParameters() { return fParameterCount; }
float QVEffectParameters::GetParameterQV(int index) { return float(QueryIndexedParameterValue(index)); }

// The index is checked against the current count as well as looked up, because
// SetParameterTemplate can put in a shorter table while the map keeps its old entries. The -1
// makes the queries below use their fallbacks: range 0 to 1, default 0, scaler and step 1.
int QVEffectParameters::IndexOf(unsigned nickname) const {
  auto it = fNicknameMap.find(nickname);
  if (it == fNicknameMap.end() || it->second < 0 || it->second >= fParameterCount) return -1;
  return it->second;
}

double QVEffectParameters::QueryParameterMinValue(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? 0 : fParameterTemplate[i].minimum;
}
double QVEffectParameters::QueryParameterMaxValue(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? 1 : fParameterTemplate[i].maximum;
}
double QVEffectParameters::QueryParameterDefaultValue(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? 0 : fParameterTemplate[i].defaultValue;
}
double QVEffectParameters::QueryParameterScaler(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? 1 : fParameterTemplate[i].scaler;
}
double QVEffectParameters::QueryParameterStep(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? 1 : fParameterTemplate[i].step;
}
const char* const* QVEffectParameters::QueryStateNames(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? nullptr : fParameterTemplate[i].stateNames;
}
const char* QVEffectParameters::QueryParameterName(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? "" : fParameterTemplate[i].name;
}
const VXOPlugInParameterTuple* QVEffectParameters::QueryParameterTupleForId(unsigned n) {
  int i = IndexOf(n);
  return i < 0 ? nullptr : &fParameterTemplate[i];
}
int QVEffectParameters::GetParameterIndexForParameterId(unsigned n) { return IndexOf(n); }
unsigned QVEffectParameters::GetParameterIdForParameterIndex(int index) {
  if (fParameterTemplate == nullptr || index < 0 || index >= fParameterCount) return 0;
  return fParameterTemplate[index].nickname;
}

int QVEffectParameters::QueryNthMeterFromNickname(unsigned n) {
  auto it = fMeterMap.find(n);
  return it == fMeterMap.end() ? -1 : it->second;
}
// The pointer goes into the shared entry block, so it dangles once AllocateMeterBuffers runs with
// a different count.
void* QVEffectParameters::QueryNthMeter(int index) {
  if (index < 0 || index >= fMeterEntryCount || fMeterEntries == nullptr) return nullptr;
  return fMeterEntries + size_t(index) * kMeterEntryBytes;
}
int QVEffectParameters::QueryNumMeters() { return fMeterEntryCount; }
bool QVEffectParameters::QueryAnalysisDataNeeded() { return fAnalysisDataNeeded; }
bool QVEffectParameters::QueryMeterDataNeeded() { return fMeterDataNeeded; }
void QVEffectParameters::SetAnalysisDataNeeded(bool needed) { fAnalysisDataNeeded = needed; }
void QVEffectParameters::SetMeterDataNeeded(bool needed) { fMeterDataNeeded = needed; }
void QVEffectParameters::SetDirty() { fDirty = true; }
void* QVEffectParameters::QueryAnalysisBuffers() { return fAnalysisBuffers; }

// Keeps the caller's pointer without copying, so the table must outlive this object. A null table
// or negative count is stored as count 0, which makes every nickname lookup fail cleanly. The
// nickname map is not touched here.
void QVEffectParameters::SetParameterTemplate(const VXOPlugInParameterTuple* tuples, int count) {
  fParameterTemplate = tuples;
  fParameterCount = tuples != nullptr && count > 0 ? count : 0;
}

void QVEffectParameters::SetMeterTable(const VXOMeterRecord* meters, int count) {
  fMeterTable = meters;
  fMeterTableCount = meters != nullptr && count > 0 ? count : 0;
}

void QVEffectParameters::AllocateMeterBuffers(int count) {
  if (count < 0) count = 0;
  if (count != fMeterEntryCount) {
    delete[] fMeterEntries;
    fMeterEntries = nullptr;
    fMeterEntryCount = count;
    // The trailing parentheses zero the new block.
    if (count > 0) fMeterEntries = new uint8_t[size_t(count) * kMeterEntryBytes]();
  }
  // A map as large as the table is taken to be current. Replacing one table by another of equal
  // length therefore needs fMeterMap cleared first, as both EffectInit methods do.
  if (fMeterMap.size() == size_t(fMeterTableCount)) return;
  fMeterMap.clear();
  for (int i = 0; i < fMeterTableCount; ++i) {
    fMeterMap[fMeterTable[i].nickname] = i;
    // Only entries that exist are written: the table may list more meters
    // than were allocated.
    if (i < fMeterEntryCount) {
      uint8_t* e = fMeterEntries + size_t(i) * kMeterEntryBytes;
      std::memset(e, 0, kMeterEntryBytes);
      // Each 28-byte entry begins with its own table index; the rest stays zero. It is copied with
      // memcpy because the block is raw bytes.
      const int32_t index = i;
      std::memcpy(e, &index, sizeof index);
    }
  }
}

// The inverse of ParameterNameStringToNickname for four-character texts: 0x64726976 becomes
// "driv".
char* NicknameToParameterNameString(unsigned nickname, char* out) {
  out[0] = char(nickname >> 24);
  out[1] = char(nickname >> 16);
  out[2] = char(nickname >> 8);
  out[3] = char(nickname);
  out[4] = 0;
  return out;
}

unsigned ParameterNameStringToNickname(const char* id) {
  if (id == nullptr) return 0;
  // Tested before the general rule, which would turn this text into 'Mast'.
  if (std::strcmp(id, "MasterBypassID") == 0) return 'mbyp';
  if (std::strlen(id) < 4) return 0;
  // The casts to uint8_t stop a character above 0x7F from sign-extending and overwriting the
  // higher bytes.
  return (unsigned(uint8_t(id[0])) << 24) | (unsigned(uint8_t(id[1])) << 16) | (unsigned(uint8_t(id[2])) << 8) |
         unsigned(uint8_t(id[3]));
}

char* VXOSmartSafe_strcpy(char* dst, const char* src, int size, int mode) {
  if (dst == nullptr || size <= 0) return dst;
  if (src == nullptr) src = "";
  const size_t len = std::strlen(src), room = size_t(size) - 1;
  // Moves the start forward so that the end of the text survives: "abcdefg" with size 5 has room
  // for 4, skips 3 and gives "defg"; the other modes give "abcd".
  if (mode == 1 && len > room) src += len - room;
  const size_t n = std::min(std::strlen(src), room);
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return dst;
}

// Matches case-sensitive fragments anywhere in the text. The engaged words are tried first, so
// they win if both kinds occur. On -1 the value is left as it was.
int VXOStringToBypassParam(void*, void*, int, const char* text, double* value) {
  if (text == nullptr || value == nullptr) return -1;
  // The state names are read too, so that a value shown can be typed back.
  if (std::strstr(text, "On") != nullptr || std::strstr(text, "Engaged") != nullptr) {
    *value = 0;
    return 0;
  }
  if (std::strstr(text, "Off") != nullptr || std::strstr(text, "Bypass") != nullptr) {
    *value = 1;
    return 0;
  }
  return -1;
}

void VXOBypassParamToString(void*, void*, int, char* buffer, int bufferSize, double value) {
  // A value outside the two states shows nothing rather than reading past
  // the names.
  const char* name = value == 0 ? kBypassNames[0] : value == 1 ? kBypassNames[1] : "";
  VXOSmartSafe_strcpy(buffer, name, bufferSize, 3);
}

namespace {

// Picks the prefix by magnitude but prints the signed value, so -1500 gives "-1.500k". The lower
// bounds are exclusive: 0.5 gives "0.500", while exactly 0.001 falls through to "1.000m". Zero
// fails the tests above it and has its own branch, or it would be shown in millionths. The
// description form puts a space before the prefix.
void FormatLin(char* buffer, int bufferSize, double x, bool description) {
  if (buffer == nullptr || bufferSize <= 0) return;
  const double a = std::fabs(x);
  if (a >= 1000)
    std::snprintf(buffer, size_t(bufferSize), description ? "%.3f k%s" : "%.3fk", x / 1000, "");
  else if (a > 0.001)
    std::snprintf(buffer, size_t(bufferSize), description ? "%.3f %s" : "%.3f", x, "");
  else if (a > 0.000001)
    std::snprintf(buffer, size_t(bufferSize), description ? "%.3f m%s" : "%.3fm", x * 1000, "");
  else if (x == 0)
    std::snprintf(buffer, size_t(bufferSize), description ? "%.3f %s" : "%.3f", x, "");
  else
    std::snprintf(buffer, size_t(bufferSize), description ? "%.3f &mu;%s" : "%.3fu", x * 1000000, "");
}

}  // namespace

void VXOLinParamToString(void*, void*, int, char* buffer, int bufferSize, double value) {
  FormatLin(buffer, bufferSize, value, false);
}

void VXOLinParamToDescription(void*, void*, int, char* buffer, int bufferSize, double value) {
  FormatLin(buffer, bufferSize, value, true);
}

// Reads back what VXOLinParamToString writes: "1.500k" gives 1500 and "250m" gives 0.25. Case
// matters for m, which divides by a thousand, and M, which multiplies by a million. Other endings,
// such as the B of "-6 dB", leave the number unscaled.
int VXOStringToLinParam(void*, void*, int, const char* text, double* value) {
  if (text == nullptr || value == nullptr) return -1;
  char* end;
  double v = std::strtod(text, &end);
  if (end == text) return -1;
  // The suffix: the last letter of the text.
  size_t n = std::strlen(text);
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
  // A suffix counts only if it lies beyond what strtod consumed, so the number's own last
  // character is not taken for one.
  if (text + n > end && n > 0) {
    switch (text[n - 1]) {
      case 'k': case 'K': v *= 1000; break;
      case 'm': v /= 1000; break;
      case 'u': v /= 1000000; break;
      case 'M': v *= 1000000; break;
      default: break;
    }
  }
  *value = v;
  return 0;
}
