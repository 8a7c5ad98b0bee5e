// One PCM audio file of the recorder: a track file the record engine
// writes, or a file of a take the playback engine reads. Written files are
// WAV, Broadcast WAV (with an automatic USID), AIFF, CAF in both sample
// byte orders, or Sound Designer II (raw audio, with its 'STR ' parameters
// in the fork kept beside it, KDXResourceFork.h); each but SD2 puts its
// first audio byte at 24576, the header written once with all-ones sizes
// that the destructor patches. A stream for reading opens and parses the
// file at once and delivers frames as floats.
//
// A plain class, made with new by its engine and deleted by it; one thread
// uses a stream at a time and it takes no locks. Failures of the writing
// side are errno values (0: none), kept by the stream.
#pragma once

#include "platform/carbon/Files.h"
#include "platform/core/CoreTypes.h"
#include "platform/coreaudio/PCMConverters.h"
#include "recordpanel/KDXAudioFileParser.h"

// Where every written file's audio begins (but SD2's: its data fork is all audio).
constexpr SInt64 kKDXAudioFileDataOffset = 24576;

class KDXAudioFileStream {
 public:
  // Keeps the FSSpec and makes the path. For writing nothing
  // is opened until Initialize; for reading the file is opened and parsed
  // now (the rate, format, sample size and channels then come from the
  // file, and QueryFileValid tells whether it is a supported one).
  KDXAudioFileStream(FSSpec& file, float sampleRate, bool forWrite, long format, long bytesPerSample,
                     long channels);
  // A stream for writing is finalized (the sizes patched); then the file
  // is closed.
  ~KDXAudioFileStream();
  KDXAudioFileStream(const KDXAudioFileStream&) = delete;
  KDXAudioFileStream& operator=(const KDXAudioFileStream&) = delete;

  // Broadcast WAV metadata, before Initialize (the time stamp also after:
  // it is written at finalization). Each copies at most its field's width,
  // with no terminator when the text fills it. Effect on format 3 only.
  void SetCountryCode(const char* code);      // 2, default "us"
  void SetFacilityCode(const char* code);     // 3, the organisation, default "qvz"
  void SetOriginationDate(const char* date);  // 10, "yyyy-mm-dd"; marks it set
  void SetOriginationTime(const char* time);  // 8, "hh:mm:ss"; marks it set
  void SetOriginator(const char* text);       // 32; empty names "Quorvane Record"
  void SetOriginatorRef(const char* text);    // 32; replaced by the USID when automatic
  void SetAutoUSID(bool on);
  void SetDescription(const char* text);      // 256
  void SetCodingHistory(const char* text);    // 256
  void SetTimestamp(long long samples);       // the TimeReference, in samples

  // Creates the file under a free name (the letters 'A' to 'Z' inserted
  // before the extension while the name exists), writes the header and
  // leaves the stream at the first audio byte. 0, or the errno value of
  // the failure (EEXIST when 'A' to 'Z' are all taken); a failed stream
  // stays closed and every later write fails.
  int Initialize();
  // Appends the bytes (samples in the format's byte order) while the
  // stream is writable. Interrupted and short writes go on; a write that
  // fails leaves the stream not writable for good. WAV, Broadcast WAV and
  // AIFF streams refuse to grow past their 32-bit sizes (EFBIG). 0 or the
  // errno value; the same value again once the stream is not writable.
  int WriteDataToFile(const void* bytes, unsigned long length);
  bool QueryWritable() const { return fWritable; }
  int QueryError() const { return fError; }

  // Reading. Whether the file parsed as a supported PCM file.
  bool QueryFileValid() const { return fValid; }
  // Frames of audio in the file: up to the end of the audio chunk when its
  // size is known, else of the file (as it is now).
  SInt64 QueryFileLengthInFrames() const;
  // Reads frames from startFrame into out (frames x channels floats) through
  // scratch (frames x bytes per frame bytes). Frames beyond the audio read
  // as zeros. True only when all were read; when none were, out is left.
  bool ReadAndConvertDataFromFile(float* out, long* scratch, long long startFrame, unsigned long frames);
  // Frames delivered by the last read; -1 after a failed one.
  long QueryLastReadSizeInFrames() const;

  long QueryFormat() const { return fFormat; }
  float QuerySampleRate() const { return fSampleRate; }
  long QueryBytesPerSample() const { return fBytesPerSample; }
  long QueryBitsPerSample() const { return fBitsPerSample; }
  long QueryChannels() const { return fChannels; }
  long QueryBytesPerFrame() const { return fBytesPerFrame; }
  SInt64 QueryDataOffset() const { return fDataOffset; }
  SInt64 QueryFileLength() const { return fFileLength; }
  SInt64 QueryFramesInHeader() const { return fFramesInHeader; }
  long long QueryTimestamp() const { return fTimeStampSamples; }
  double QueryTimestampSeconds() const { return fTimeStampSeconds; }
  // The file as taken: after Initialize its name is the free one found.
  const FSSpec& QueryFileSpec() const { return fFileSpec; }
  const char* QueryPath() const { return fPath; }

  // The POSIX path of the FSSpec's folder (at most 1024 bytes), a slash and
  // the name, as a new[] string; null when the folder is unknown.
  static char* BuildPathForSpec(FSSpec& file);

 private:
  void CommonInit(float sampleRate, bool forWrite, long format, long bytesPerSample, long channels);
  int OpenForWrite(FSSpec& file, const char* path, float rate);
  int FailOpen(int error);
  int WriteHeader();
  int WriteSD2Fork(float rate);
  int PutAt(SInt64 offset, const void* bytes, size_t length);
  void Finalize();
  void OpenForRead();

  int fFileDescriptor = -1;
  FSSpec fFileSpec{};
  char* fPath = nullptr;
  SInt64 fFileLength = 0;
  bool fLongerThan4GiB = false;
  SInt64 fDataOffset = 0;
  SInt64 fDataEnd = 0;
  bool fDataRunsToEnd = false;
  SInt64 fLastReadSize = 0;
  SInt64 fWritePosition = 0;
  float fSampleRate = 0;
  bool fForWriting = false;
  bool fWritable = true;
  int fError = 0;
  long fBytesPerSample = 0;
  long fBitsPerSample = 0;
  long fChannels = 0;
  long fBytesPerFrame = 0;
  SInt64 fFramesInHeader = 0;
  bool fDateSet = false;
  bool fTimeSet = false;
  char fCountryCode[2] = {};
  char fOrganisationCode[3] = {};
  char fOriginationDate[10] = {};
  char fOriginationTime[8] = {};
  bool fAutoUSID = false;
  char fDescription[256] = {};
  char fOriginator[32] = {};
  char fOriginatorReference[32] = {};
  char fCodingHistory[256] = {};
  long long fTimeStampSamples = 0;
  double fTimeStampSeconds = 0;
  PCMToFloat32Proc fInputConverter = nullptr;
  long fFormat = kKDXAudioFileWAV;
  bool fValid = false;
};

// The platform reference of an FSSpec: its folder's, then the file in it by
// name. noErr; fnfErr (-43) when the folder or the file does not exist;
// bdNamErr for a bad name.
OSErr KDXFSpMakeFSRef(const FSSpec* spec, FSRef* ref);
// The FSSpec of a path: of the file when it exists, else of the name in its
// folder. noErr for both; fnfErr when the folder is missing or the name
// does not fit (printing "POSIXPathToFSSpec returned error %d\n").
OSErr POSIXPathToFSSpec(const char* path, FSSpec* spec);
