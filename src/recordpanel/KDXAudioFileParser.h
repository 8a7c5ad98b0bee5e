// What the recorder's file reader takes from an audio file's header: the
// chunk loops of AIFF (and AIFF-C), WAV (and Broadcast WAV) and CAF, and
// the three 'STR ' parameters of a Sound Designer II resource fork. The
// loops read through a byte source of known length (a file, or a buffer
// in the fuzz target), bound every chunk by the bytes left and always move
// forward, so that every input ends the parse. Plain functions; any
// thread, one source at a time.
#pragma once

#include <cstddef>

#include "platform/core/CoreTypes.h"

class KDXResourceFork;

// Format numbers of the recorder's files.
enum : long {
  kKDXAudioFileAIFF = 0,
  kKDXAudioFileSD2 = 1,
  kKDXAudioFileWAV = 2,
  kKDXAudioFileBWF = 3,
  kKDXAudioFileCAFBigEndian = 4,
  kKDXAudioFileCAFLittleEndian = 5,
};

// Bytes at a position of something of known length.
class KDXAudioFileBytes {
 public:
  virtual ~KDXAudioFileBytes() = default;
  virtual SInt64 Length() const = 0;
  // Copies n bytes at position: false when fewer are there or the read fails.
  virtual bool ReadAt(SInt64 position, void* out, size_t n) const = 0;
};

// A buffer as a byte source.
class KDXAudioFileMemoryBytes : public KDXAudioFileBytes {
 public:
  KDXAudioFileMemoryBytes(const void* bytes, size_t length) : fBytes(static_cast<const UInt8*>(bytes)), fLength(length) {}
  SInt64 Length() const override { return SInt64(fLength); }
  bool ReadAt(SInt64 position, void* out, size_t n) const override;

 private:
  const UInt8* fBytes;
  size_t fLength;
};

struct KDXAudioFileLayout {
  long format = -1;           // a format number; -1 before the form is known
  bool valid = false;         // a supported PCM file with its audio found
  const char* problem = "";   // why it is not valid
  bool littleEndian = false;  // the samples' byte order
  SInt64 fileLength = 0;
  bool longerThan4GiB = false;  // WAV: the length does not fit 32 bits
  bool riffSizeMismatch = false;  // WAV: RIFF size + 8 is not the length
  SInt64 dataOffset = 0;      // the first audio byte
  SInt64 dataEnd = 0;         // one past the last audio byte
  bool dataRunsToEnd = false;  // no usable size: the audio is the rest of the file
  double sampleRate = 0;
  long bitsPerSample = 0;
  long bytesPerSample = 0;
  long channels = 0;
  SInt64 framesNamed = 0;     // frames the header names (the COMM count for AIFF)
  bool hasTimeStamp = false;  // Broadcast WAV: TimeReference, in samples
  SInt64 timeStamp = 0;
};

// Channels beyond this are not valid: more than any of the formats' writers
// make, and the bound that keeps a frame's byte count small.
constexpr long kKDXAudioFileMaxChannels = 65535;

// Recognises "FORM", "RIFF" and "caff" at offset 0 and runs that chunk
// loop; false (layout untouched) for any other start, which the reader
// then takes for a Sound Designer II data fork.
bool KDXParseAudioFileChunks(const KDXAudioFileBytes& bytes, KDXAudioFileLayout& layout);

// A Sound Designer II file: its fork's 'STR ' 1000 (bytes per sample),
// 1001 (rate) and 1002 (channels), Pascal strings of decimal text, over a
// data fork of dataForkLength bytes that is all audio, big-endian.
void KDXParseSD2Resources(const KDXResourceFork& fork, SInt64 dataForkLength, KDXAudioFileLayout& layout);

// The rate of an AIFF "COMM" chunk's 80-bit extended number (10 bytes):
// the top 32 bits of the mantissa shifted by 30 minus the exponent's low
// byte, rounding halves up; exact for every integral rate of 32 bits.
UInt32 KDXAIFFRateOfExtended(const UInt8* extended);
// The 80-bit big-endian extended form of a rate, as the writer puts it.
void KDXExtendedOfRate(double rate, UInt8* extended);
