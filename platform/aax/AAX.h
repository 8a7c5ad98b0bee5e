// The host plug-in interface's basic types: result codes, four-character
// type IDs, stem formats, the chunk record and the string class.
#pragma once

#include <cstdint>
#include <string>

typedef int32_t AAX_Result;
typedef uint32_t AAX_CTypeID;
typedef const char* AAX_CParamID;
typedef uint32_t AAX_CPropertyValue;

enum : AAX_Result {
  AAX_SUCCESS = 0,
  AAX_ERROR_INVALID_PARAMETER_ID = -20001,
  AAX_ERROR_NULL_OBJECT = -20004,
  AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
  AAX_ERROR_INVALID_CHUNK_ID = -20007,
  AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
  AAX_ERROR_MALFORMED_CHUNK = -20012,
  AAX_ERROR_UNIMPLEMENTED = -20014,
};

// Layout in the upper 16 bits, channel count in the lower.
enum AAX_EStemFormat : uint32_t {
  AAX_eStemFormat_Mono = (0u << 16) | 1u,
  AAX_eStemFormat_Stereo = (1u << 16) | 2u,
  AAX_eStemFormat_None = 0xFFFFFFFFu,
};
inline int AAX_STEM_FORMAT_CHANNEL_COUNT(uint32_t stem) { return int(stem & 0xFFF); }

// The chunk the host stores for the plug-in: ID, byte count and bytes.
// The host allocates fData by the size GetChunkSize reported.
struct AAX_SPlugInChunk {
  AAX_CTypeID fChunkID = 0;
  int32_t fSize = 0;
  unsigned char* fData = nullptr;
};

// The parameter chunk every plug-in has ('elck'): the values of its
// host parameters (AAX_CChunkDataParser.h gives the byte layout).
constexpr AAX_CTypeID AAX_CONTROLS_CHUNK_ID = 'elck';
constexpr const char* cDefaultMasterBypassID = "MasterBypassID";

class AAX_CString {
 public:
  AAX_CString() = default;
  AAX_CString(const char* s) : fText(s != nullptr ? s : "") {}
  const char* Get() const { return fText.c_str(); }
  void Set(const char* s) { fText = s != nullptr ? s : ""; }
  uint32_t Length() const { return uint32_t(fText.size()); }
  bool operator==(const AAX_CString& o) const { return fText == o.fText; }
  bool operator==(const char* s) const { return s != nullptr && fText == s; }
  const std::string& StdString() const { return fText; }

 private:
  std::string fText;
};
