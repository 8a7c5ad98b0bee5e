// The stream's object, its writing side and the file layouts as written.
// The reading side is KDXAudioFileReader.cpp.
#include "recordpanel/KDXAudioFileStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "platform/core/ByteOrder.h"
#include "recordpanel/KDXResourceFork.h"

namespace {

// WriteHeader and Finalize address the chunk header that ends at the audio backwards from here:
// the WAV data header starts at D - 8, the AIFF and CAF ones at D - 16. Moving it moves the filler
// chunk sizes too, which are computed from it.
constexpr SInt64 D = kKDXAudioFileDataOffset;
constexpr UInt32 kAllOnes = 0xFFFFFFFF;
constexpr OSType kCreator = 'zKlz';
constexpr size_t kMaxFolderPath = 1024;
constexpr size_t kMaxName = 63;
// The largest WAV, Broadcast WAV or AIFF file: its container size
// (length - 8) stays below all ones, which marks a file never finalized.
constexpr SInt64 kMax32BitSizedLength = SInt64(kAllOnes) - 1 + 8;

// The Finder type of each format number.
OSType FinderTypeOf(long format) {
  switch (format) {
    case kKDXAudioFileAIFF:
      return 'AIFF';
    case kKDXAudioFileSD2:
      return 'Sd2f';
    case kKDXAudioFileWAV:
    case kKDXAudioFileBWF:
      return 'WAVE';
    default:
      return 0;
  }
}

// Tells WriteDataToFile which formats have a size limit. CAF keeps its data size in 64 bits and
// Sound Designer II keeps none in its data fork, so those grow without this check.
bool SizedIn32Bits(long format) {
  return format == kKDXAudioFileAIFF || format == kKDXAudioFileWAV || format == kKDXAudioFileBWF;
}

// Clears the whole field before copying, so a shorter text leaves nothing of a longer one before
// it and a null text empties the field. A text of the full width has no terminator, so the fields
// must be copied by width and not read as C strings.
void CopyField(char* field, size_t width, const char* text) {
  std::memset(field, 0, width);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, width));
}

// The name with the letter inserted before its last "." (or appended).
// A name at the length limit gives up the last character before the
// letter; false when there is none to give.
bool NameWithLetter(const Str63 original, char letter, Str63 out) {
  const size_t length = original[0];
  const char* name = reinterpret_cast<const char*>(original + 1);
  // Without a "." the split stays at the end and the letter is appended; "Take.wav" splits at 4
  // and becomes "TakeA.wav".
  size_t at = length;
  for (size_t i = length; i-- > 0;)
    if (name[i] == '.') {
      at = i;
      break;
    }
  std::string stem(name, at), rest(name + at, length - at);
  // A 63-character name loses one stem character to make room, so the result is 63 again and fits
  // the Str63. The extension is kept whole; a name whose last "." is its first character has no
  // stem to shorten.
  if (length + 1 > kMaxName) {
    if (stem.empty()) return false;
    stem.pop_back();
  }
  const std::string result = stem + letter + rest;
  out[0] = UInt8(result.size());
  std::memcpy(out + 1, result.data(), result.size());
  return true;
}

// The folder's POSIX path, at most kMaxFolderPath bytes; false when unknown.
// Through the folder's id, not an FSSpec of the folder in its parent: a
// folder's own name may be longer than an FSSpec name can be.
bool FolderPathOf(const FSSpec& file, std::string& path) {
  FSSpec folder{};
  folder.vRefNum = file.vRefNum;
  folder.parID = file.parID;
  std::string p;
  FSRef ref;
  // The path is turned into an FSRef and back, so a folder that does not exist fails here rather
  // than giving a path that looks usable. The caller's string is assigned at the very end and
  // stays as it was on failure.
  if (!vxo::carbon::PathOfFSSpec(folder, p) || FSPathMakeRef(reinterpret_cast<const UInt8*>(p.c_str()), &ref, nullptr) != noErr)
    return false;
  UInt8 buffer[kMaxFolderPath + 1];
  if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr) return false;
  path = reinterpret_cast<const char*>(buffer);
  return true;
}

std::string NameOf(const FSSpec& file) { return std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]); }

char* NewString(const std::string& s) {
  char* out = new char[s.size() + 1];
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

}  // namespace

// ---- support functions

OSErr KDXFSpMakeFSRef(const FSSpec* spec, FSRef* ref) {
  if (spec == nullptr || ref == nullptr) return paramErr;
  std::string folder;
  if (!FolderPathOf(*spec, folder)) return fnfErr;
  const OSErr err = FSpMakeFSRef(spec, ref);
  // OpenForWrite takes fnfErr to mean that the name is free, so a missing folder also comes back
  // as that; its own FolderPathOf call then catches the missing folder.
  return err == dirNFErr ? OSErr(fnfErr) : err;
}

OSErr POSIXPathToFSSpec(const char* path, FSSpec* spec) {
  if (path == nullptr || spec == nullptr) {
    std::printf("POSIXPathToFSSpec returned error %d\n", int(memFullErr));
    return memFullErr;
  }
  OSErr err = vxo::carbon::FSSpecOfPath(path, spec);
  if (err == fnfErr) return noErr;  // the name in an existing folder, for a file to be made
  if (err == dirNFErr || err == bdNamErr) err = fnfErr;
  if (err != noErr) std::printf("POSIXPathToFSSpec returned error %d\n", int(err));
  return err;
}

char* KDXAudioFileStream::BuildPathForSpec(FSSpec& file) {
  std::string folder;
  if (!FolderPathOf(file, folder)) return nullptr;
  return NewString(folder + "/" + NameOf(file));
}

// ---- the object

KDXAudioFileStream::KDXAudioFileStream(FSSpec& file, float sampleRate, bool forWrite, long format,
                                       long bytesPerSample, long channels)
    : fFileSpec(file) {
  fPath = BuildPathForSpec(fFileSpec);
  CommonInit(sampleRate, forWrite, format, bytesPerSample, channels);
  if (!forWrite) OpenForRead();
}

void KDXAudioFileStream::CommonInit(float sampleRate, bool forWrite, long format, long bytesPerSample,
                                    long channels) {
  fFileDescriptor = -1;
  fSampleRate = sampleRate;
  fForWriting = forWrite;
  fWritable = true;
  fError = 0;
  fFormat = format;
  fBytesPerSample = bytesPerSample;
  fBitsPerSample = bytesPerSample * 8;
  fChannels = channels;
  fBytesPerFrame = bytesPerSample * channels;
  fDataOffset = 0;
  fTimeStampSamples = 0;
  fTimeStampSeconds = 0;
  CopyField(fCountryCode, sizeof fCountryCode, "us");
  CopyField(fOrganisationCode, sizeof fOrganisationCode, "qvz");
  fDateSet = fTimeSet = false;
}

KDXAudioFileStream::~KDXAudioFileStream() {
  // The sizes are patched through the descriptor, so this has to come before the close. A stream
  // that was never opened, or was closed by FailOpen, has descriptor -1 and Finalize returns at
  // once.
  if (fForWriting) Finalize();
  if (fFileDescriptor >= 0) ::close(fFileDescriptor);
  delete[] fPath;
}

void KDXAudioFileStream::SetCountryCode(const char* code) { CopyField(fCountryCode, sizeof fCountryCode, code); }
void KDXAudioFileStream::SetFacilityCode(const char* code) {
  CopyField(fOrganisationCode, sizeof fOrganisationCode, code);
}
void KDXAudioFileStream::SetOriginationDate(const char* date) {
  CopyField(fOriginationDate, sizeof fOriginationDate, date);
  fDateSet = true;
}
void KDXAudioFileStream::SetOriginationTime(const char* time) {
  CopyField(fOriginationTime, sizeof fOriginationTime, time);
  fTimeSet = true;
}
void KDXAudioFileStream::SetOriginator(const char* text) { CopyField(fOriginator, sizeof fOriginator, text); }
void KDXAudioFileStream::SetOriginatorRef(const char* text) {
  CopyField(fOriginatorReference, sizeof fOriginatorReference, text);
}
void KDXAudioFileStream::SetAutoUSID(bool on) { fAutoUSID = on; }
void KDXAudioFileStream::SetDescription(const char* text) { CopyField(fDescription, sizeof fDescription, text); }
void KDXAudioFileStream::SetCodingHistory(const char* text) {
  CopyField(fCodingHistory, sizeof fCodingHistory, text);
}
void KDXAudioFileStream::SetTimestamp(long long samples) {
  fTimeStampSamples = samples;
  fTimeStampSeconds = fSampleRate > 0 ? double(float(samples) / fSampleRate) : 0;
}

// ---- writing

int KDXAudioFileStream::Initialize() {
  // A second call would replace the descriptor and lose the open file, so it is refused, as is a
  // stream made for reading.
  if (!fForWriting || fFileDescriptor >= 0) return fError = EINVAL;
  return OpenForWrite(fFileSpec, fPath, fSampleRate);
}

// The common end of failed opens. With the descriptor at -1 the destructor's Finalize leaves the
// file alone, and with fWritable false WriteDataToFile returns the error kept here.
int KDXAudioFileStream::FailOpen(int error) {
  dprintf_level(0, "Error Opening '%s' len=%d fd=%d err=%d", fPath ? fPath : "", fPath ? int(std::strlen(fPath)) : 0,
                fFileDescriptor, error);
  if (fFileDescriptor >= 0) ::close(fFileDescriptor);
  fFileDescriptor = -1;
  fWritable = false;
  return fError = error;
}

// Takes the free name, makes the file, writes the header and Finder info, and for Sound Designer
// II the fork. Initialize passes fFileSpec by reference, so the name found here is the one the
// stream reports later.
int KDXAudioFileStream::OpenForWrite(FSSpec& file, const char* path, float rate) {
  // An FSSpec without a name is its folder, never a file to make.
  if (file.name[0] == 0 || (path != nullptr && (*path == 0 || path[std::strlen(path) - 1] == '/')))
    return FailOpen(EISDIR);
  if (path != nullptr && POSIXPathToFSSpec(path, &file) != noErr) return FailOpen(ENOENT);

  // A free name: 'A', 'B', ... inserted while the name is taken.
  FSRef ref;
  OSErr exists = KDXFSpMakeFSRef(&file, &ref);
  if (exists != fnfErr) {
    Str63 original;
    // Each letter goes into the name first asked for, not into the last try: "Take.wav",
    // "TakeA.wav", "TakeB.wav". The loop ends at the first answer other than noErr.
    std::memcpy(original, file.name, sizeof original);
    for (char letter = 'A'; exists == noErr && letter <= 'Z'; ++letter) {
      if (!NameWithLetter(original, letter, file.name)) return FailOpen(ENAMETOOLONG);
      exists = KDXFSpMakeFSRef(&file, &ref);
    }
    if (exists == noErr) return FailOpen(EEXIST);
    if (exists != fnfErr) return FailOpen(exists == bdNamErr ? ENAMETOOLONG : EIO);
  }

  std::string folder;
  if (!FolderPathOf(file, folder)) return FailOpen(ENOENT);
  // path may be fPath itself, as Initialize passes it, so nothing below may use path.
  delete[] fPath;
  fPath = NewString(folder + "/" + NameOf(file));

  // O_EXCL closes the gap between the name search and this call: a file made under the name in the
  // meantime makes the open fail and is not truncated.
  fFileDescriptor = ::open(fPath, O_RDWR | O_CREAT | O_TRUNC | O_EXCL | O_CLOEXEC, 0666);
  if (fFileDescriptor < 0) {
    const int error = errno;
    std::printf("Error opeing file, errno=%d\n", error);
    fWritable = false;
    return fError = error;
  }

  // Sound Designer II's data fork is nothing but audio, from byte 0, where
  // every reader of the format takes it.
  fDataOffset = fFormat == kKDXAudioFileSD2 ? 0 : D;
  FInfo info{};
  FSpGetFInfo(&file, &info);
  info.fdCreator = kCreator;
  info.fdType = FinderTypeOf(fFormat);
  // The sizes finalization patches count from here, also after a failure.
  fWritePosition = fDataOffset;
  if (const int error = WriteHeader()) {
    fWritable = false;
    return fError = error;
  }
  FSpSetFInfo(&file, &info);
  if (fFormat == kKDXAudioFileSD2)
    if (const int error = WriteSD2Fork(rate)) return FailOpen(error);
  return 0;
}

// Writes at a given place without moving fWritePosition, so headers and size patches do not
// disturb where the audio is appended. Short writes go on with the rest.
int KDXAudioFileStream::PutAt(SInt64 offset, const void* bytes, size_t length) {
  auto p = static_cast<const UInt8*>(bytes);
  for (size_t done = 0; done < length;) {
    const ssize_t n = ::pwrite(fFileDescriptor, p + done, length - done, off_t(offset + SInt64(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += size_t(n);
  }
  return 0;
}

// Except for Sound Designer II, each layout is a block at the start of the file and a chunk header
// that ends exactly at D, with one chunk spanning the gap. The bytes between them are not written
// and read as zeros, as the file is new. Sizes set to all ones here are the ones Finalize patches,
// at the same offsets.
int KDXAudioFileStream::WriteHeader() {
  const UInt32 rate = UInt32(fSampleRate);
  const UInt32 bits = UInt32(fBytesPerSample * 8);
  switch (fFormat) {
    case kKDXAudioFileWAV:
    case kKDXAudioFileBWF: {
      const bool bwf = fFormat == kKDXAudioFileBWF;
      UInt8 h[902] = {};
      std::memcpy(h, "RIFF", 4);
      vxo::StoreLE32(h + 4, kAllOnes);
      std::memcpy(h + 8, "WAVEfmt ", 8);
      vxo::StoreLE32(h + 16, 16);
      vxo::StoreLE16(h + 20, 1);
      vxo::StoreLE16(h + 22, UInt16(fChannels));
      vxo::StoreLE32(h + 24, rate);
      // In single precision, truncated, as the rate itself is kept.
      vxo::StoreLE32(h + 28, UInt32(float(fChannels) * fSampleRate * float(fBytesPerSample)));
      vxo::StoreLE16(h + 32, UInt16(fBytesPerFrame));
      vxo::StoreLE16(h + 34, UInt16(bits));
      std::memcpy(h + 36, bwf ? "bext" : "JUNK", 4);
      // The chunk's data runs from 44 to the data header at D - 8: 24576 - 52 = 24524, and 44 +
      // 24524 = 24568.
      vxo::StoreLE32(h + 40, UInt32(D - 52));
      if (bwf) {
        if (fOriginator[0] == 0) CopyField(fOriginator, sizeof fOriginator, "Quorvane Record");
        // Builds the reference from 2 country, 3 organisation, 12 fixed, 6 time and 7 random
        // characters, 30 of the 32 bytes, replacing what SetOriginatorRef stored. The time skips
        // the colons: 12:34:56 gives 123456.
        if (fAutoUSID) {
          char* r = fOriginatorReference;
          std::memset(r, 0, sizeof fOriginatorReference);
          std::memcpy(r, fCountryCode, 2);
          std::memcpy(r + 2, fOrganisationCode, 3);
          std::memcpy(r + 5, "QVRecordXXXX", 12);
          const char* t = fOriginationTime;  // hh:mm:ss
          const char hms[6] = {t[0], t[1], t[3], t[4], t[6], t[7]};
          std::memcpy(r + 17, hms, 6);
          char digits[32];
          // At least eight digits, zero-padded, of which the first seven are used: 42 prints as
          // 00000042 and gives 0000004.
          std::snprintf(digits, sizeof digits, "%.8ld", ::random());
          std::memcpy(r + 23, digits, 7);  // then a zero byte, and the last one zero
        }
        // Fixed places within the chunk: the texts are copied by full width, zeros included, and
        // the 8 bytes at 382 are left for the time stamp that Finalize writes.
        std::memcpy(h + 44, fDescription, 256);
        std::memcpy(h + 300, fOriginator, 32);
        std::memcpy(h + 332, fOriginatorReference, 32);
        if (fDateSet) std::memcpy(h + 364, fOriginationDate, 10);
        if (fTimeSet) std::memcpy(h + 374, fOriginationTime, 8);
        vxo::StoreLE16(h + 390, 1);  // version; TimeReference stays 0 until finalized
        std::memcpy(h + 646, fCodingHistory, 256);
      }
      UInt8 data[8];
      std::memcpy(data, "data", 4);
      vxo::StoreLE32(data + 4, kAllOnes);
      if (const int e = PutAt(0, h, bwf ? 902 : 44)) return e;
      return PutAt(D - 8, data, sizeof data);
    }
    case kKDXAudioFileAIFF: {
      UInt8 h[46] = {};
      std::memcpy(h, "FORM", 4);
      vxo::StoreBE32(h + 4, kAllOnes);
      std::memcpy(h + 8, "AIFFCOMM", 8);
      vxo::StoreBE32(h + 16, 18);
      vxo::StoreBE16(h + 20, UInt16(fChannels));
      vxo::StoreBE32(h + 22, kAllOnes);
      vxo::StoreBE16(h + 26, UInt16(bits));
      KDXExtendedOfRate(double(fSampleRate), h + 28);
      std::memcpy(h + 38, "JUNK", 4);
      vxo::StoreBE32(h + 42, UInt32(D - 62));
      UInt8 sound[16] = {};
      std::memcpy(sound, "SSND", 4);
      vxo::StoreBE32(sound + 4, kAllOnes);
      vxo::StoreBE32(sound + 12, UInt32(fBytesPerFrame));
      if (const int e = PutAt(0, h, sizeof h)) return e;
      return PutAt(D - 16, sound, sizeof sound);
    }
    case kKDXAudioFileCAFBigEndian:
    case kKDXAudioFileCAFLittleEndian: {
      UInt8 h[64] = {};
      std::memcpy(h, "caff", 4);
      vxo::StoreBE16(h + 4, 1);
      std::memcpy(h + 8, "desc", 4);
      vxo::StoreBE64(h + 12, 32);
      vxo::StoreBEDouble(h + 20, double(fSampleRate));
      vxo::StoreBE32(h + 28, 'lpcm');
      vxo::StoreBE32(h + 32, fFormat == kKDXAudioFileCAFLittleEndian ? 2 : 0);
      vxo::StoreBE32(h + 36, UInt32(fBytesPerFrame));
      vxo::StoreBE32(h + 40, 1);
      vxo::StoreBE32(h + 44, UInt32(fChannels));
      vxo::StoreBE32(h + 48, bits);
      std::memcpy(h + 52, "free", 4);
      vxo::StoreBE64(h + 56, UInt64(D - 80));
      UInt8 data[16] = {};
      std::memcpy(data, "data", 4);
      // All ones is CAF's own mark for a data size not yet known. The 4 bytes after it are the
      // edit count, which stays 0 and which Finalize counts into the size.
      vxo::StoreBE64(data + 4, ~UInt64(0));
      if (const int e = PutAt(0, h, sizeof h)) return e;
      return PutAt(D - 16, data, sizeof data);
    }
    default:
      return 0;  // Sound Designer II: no header in the data fork
  }
}

int KDXAudioFileStream::WriteSD2Fork(float rate) {
  const std::string forkPath = KDXResourceForkPathOf(fPath);
  std::vector<UInt8> bytes;
  KDXResourceFork fork;
  // A fork already there keeps its other resources.
  if (const int e = KDXReadResourceForkFile(forkPath, bytes); e != 0 && e != ENOENT) return e;
  if (!bytes.empty() && !fork.Parse(bytes.data(), bytes.size())) return EINVAL;
  const struct {
    ResID id;
    const char* name;
    std::string text;
  } parameters[] = {
      {1000, "sample-size", std::to_string(fBytesPerSample)},
      {1001, "sample-rate", [&] {
         char text[64];
         std::snprintf(text, sizeof text, "%.0f", double(rate));
         return std::string(text);
       }()},
      {1002, "channels", std::to_string(fChannels)},
  };
  for (const auto& p : parameters) {
    fork.Remove('STR ', p.id);
    KDXForkResource r;
    r.type = 'STR ';
    r.id = p.id;
    r.named = true;
    r.name = p.name;
    // A string resource is a length byte and the text: "48000" is stored as 5 and its five
    // characters.
    r.data.push_back(UInt8(p.text.size()));
    r.data.insert(r.data.end(), p.text.begin(), p.text.end());
    fork.Add(std::move(r));
  }
  if (!fork.Flatten(bytes)) return EFBIG;
  return KDXWriteResourceForkFile(forkPath, bytes);
}

int KDXAudioFileStream::WriteDataToFile(const void* bytes, unsigned long length) {
  if (fFileDescriptor < 0 || !fWritable) return fError != 0 ? fError : EBADF;
  // Checked as room left, before anything is written, so a block that does not fit is refused
  // whole. At the first audio byte the room is 4294967302 - 24576 = 4294942726 bytes.
  if (SizedIn32Bits(fFormat) && SInt64(length) > kMax32BitSizedLength - fWritePosition) {
    fWritable = false;
    return fError = EFBIG;
  }
  auto p = static_cast<const UInt8*>(bytes);
  for (unsigned long done = 0; done < length;) {
    const ssize_t n = ::pwrite(fFileDescriptor, p + done, length - done, off_t(fWritePosition));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Bytes written before the failure are already counted in fWritePosition, so Finalize still
      // includes them in the sizes.
      const int error = n < 0 ? errno : EIO;
      if (error == EAGAIN) dprintf_level(4, "Write Blocked!");
      fWritable = false;
      return fError = error;
    }
    // Written straight through: the recorder never reads these pages again.
    ::posix_fadvise(fFileDescriptor, off_t(fWritePosition), off_t(n), POSIX_FADV_DONTNEED);
    fWritePosition += n;
    done += static_cast<unsigned long>(n);
  }
  return 0;
}

// Patches the sizes from fWritePosition, the end of the audio. With 288000 bytes of audio L is
// 312576, so a WAV gets a RIFF size of 312568 and a data size of 288000. After a failed patch the
// remaining ones are skipped.
void KDXAudioFileStream::Finalize() {
  if (fFileDescriptor < 0) return;
  SInt64 L = fWritePosition;
  UInt8 b[8];
  int error = 0;
  switch (fFormat) {
    case kKDXAudioFileWAV:
    case kKDXAudioFileBWF:
      vxo::StoreLE32(b, UInt32(L - 8));
      error = PutAt(4, b, 4);
      vxo::StoreLE32(b, UInt32(L - D));
      if (!error) error = PutAt(D - 4, b, 4);
      if (!error && fFormat == kKDXAudioFileBWF) {
        vxo::StoreLE32(b, UInt32(UInt64(fTimeStampSamples)));
        vxo::StoreLE32(b + 4, UInt32(UInt64(fTimeStampSamples) >> 32));
        error = PutAt(382, b, 8);
      }
      break;
    case kKDXAudioFileAIFF: {
      // Chunks are of even length: one pad byte, which the FORM size
      // counts and the SSND size and the frame count do not.
      const SInt64 padded = L + (L & 1);
      // One 3-byte frame shows the counts: L is 24579 and padded 24580, so the FORM size is 24572,
      // the SSND size 3 + 8 = 11 and the frame count 1.
      if (padded != L) error = PutAt(L, "", 1);
      vxo::StoreBE32(b, UInt32(padded - 8));
      if (!error) error = PutAt(4, b, 4);
      vxo::StoreBE32(b, UInt32(L - D + 8));
      if (!error) error = PutAt(D - 12, b, 4);
      vxo::StoreBE32(b, fBytesPerFrame > 0 ? UInt32((L - D) / fBytesPerFrame) : 0);
      if (!error) error = PutAt(22, b, 4);
      break;
    }
    case kKDXAudioFileCAFBigEndian:
    case kKDXAudioFileCAFLittleEndian:
      // Plus 4 for the edit count in front of the audio.
      vxo::StoreBE64(b, UInt64(L - D + 4));
      error = PutAt(D - 12, b, 8);
      break;
    default:
      break;
  }
  if (error) dprintf_level(0, "Error finalizing '%s' err=%d", fPath ? fPath : "", error);
}
