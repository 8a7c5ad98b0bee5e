// The reading side of KDXAudioFileStream: opening and parsing a file of
// any of the five formats (or another writer's), positioned reads and the
// conversion to floats.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "recordpanel/KDXAudioFileStream.h"
#include "recordpanel/KDXResourceFork.h"

namespace {

// A file as a byte source, read with positioned reads.
class FileBytes : public KDXAudioFileBytes {
 public:
  FileBytes(int fd, SInt64 length) : fFD(fd), fLength(length) {}
  SInt64 Length() const override { return fLength; }
  bool ReadAt(SInt64 position, void* out, size_t n) const override {
    auto p = static_cast<UInt8*>(out);
    for (size_t done = 0; done < n;) {
      const ssize_t got = ::pread(fFD, p + done, n - done, off_t(position + SInt64(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += size_t(got);
    }
    return true;
  }

 private:
  int fFD;
  SInt64 fLength;
};

SInt64 LengthOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? SInt64(st.st_size) : 0;
}

PCMToFloat32Proc ConverterFor(bool littleEndian, long bytesPerSample) {
  const bool native = littleEndian == kPCMNativeIsLittleEndian;
  if (bytesPerSample == 2) return native ? NativeInt16ToFloat32 : SwapInt16ToFloat32;
  if (bytesPerSample == 3) return native ? NativeInt24ToFloat32 : SwapInt24ToFloat32;
  return nullptr;
}

}  // namespace

void KDXAudioFileStream::OpenForRead() {
  fValid = false;
  if (fPath == nullptr) return;
  // Only a regular file opens, and never blocks (a FIFO of the name would).
  if (vxo::carbon::OpenRegularFile(fPath, O_RDONLY, &fFileDescriptor) != noErr) {
    fFileDescriptor = -1;
    return;
  }
  const SInt64 length = LengthOf(fFileDescriptor);
  ::posix_fadvise(fFileDescriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  KDXAudioFileLayout layout;
  const FileBytes bytes(fFileDescriptor, length);
  if (!KDXParseAudioFileChunks(bytes, layout)) {
    // No chunk format: a Sound Designer II data fork with its fork beside
    // it, read-only; a missing side file is never made here.
    std::vector<UInt8> forkBytes;
    KDXResourceFork fork;
    if (KDXReadResourceForkFile(KDXResourceForkPathOf(fPath), forkBytes) != 0 ||
        !fork.Parse(forkBytes.data(), forkBytes.size()))
      return;
    KDXParseSD2Resources(fork, length, layout);
  }
  if (layout.riffSizeMismatch) std::printf("***** Warning: RIFF container size does not match file size!\n");

  fFormat = layout.format;
  fFileLength = layout.fileLength;
  fLongerThan4GiB = layout.longerThan4GiB;
  fDataOffset = layout.dataOffset;
  fDataEnd = layout.dataEnd;
  fDataRunsToEnd = layout.dataRunsToEnd;
  if (layout.hasTimeStamp) {
    fTimeStampSamples = layout.timeStamp;
    fTimeStampSeconds = layout.sampleRate > 0 ? double(layout.timeStamp) / layout.sampleRate : 0;
  }
  if (!layout.valid) return;
  fSampleRate = float(layout.sampleRate);
  fBitsPerSample = layout.bitsPerSample;
  fBytesPerSample = layout.bytesPerSample;
  fChannels = layout.channels;
  fBytesPerFrame = fBytesPerSample * fChannels;
  fFramesInHeader = layout.framesNamed;
  fInputConverter = ConverterFor(layout.littleEndian, fBytesPerSample);
  fValid = fInputConverter != nullptr;
}

SInt64 KDXAudioFileStream::QueryFileLengthInFrames() const {
  if (!fValid || fBytesPerFrame <= 0) return 0;
  // A file cut off before its sizes were patched may still be growing.
  const SInt64 end = fDataRunsToEnd ? LengthOf(fFileDescriptor) : fDataEnd;
  return std::max<SInt64>(0, end - fDataOffset) / fBytesPerFrame;
}

bool KDXAudioFileStream::ReadAndConvertDataFromFile(float* out, long* scratch, long long startFrame,
                                                    unsigned long frames) {
  constexpr SInt64 kMax = std::numeric_limits<SInt64>::max();
  if (!fValid || out == nullptr || scratch == nullptr || startFrame < 0 ||
      frames > UInt64(kMax / fBytesPerFrame) || startFrame > (kMax - fDataOffset) / fBytesPerFrame) {
    fLastReadSize = -1;
    return false;
  }
  if (frames == 0) {
    fLastReadSize = 0;
    return true;
  }
  const SInt64 want = SInt64(frames) * fBytesPerFrame;
  const SInt64 start = fDataOffset + startFrame * fBytesPerFrame;
  // Audio ends where its chunk says; another chunk may follow it.
  const SInt64 end = fDataRunsToEnd ? kMax : fDataEnd;
  const SInt64 available = std::clamp<SInt64>(end - start, 0, want);
  auto bytes = reinterpret_cast<UInt8*>(scratch);
  SInt64 got = 0;
  bool failed = false;
  while (got < available) {
    const ssize_t n = ::pread(fFileDescriptor, bytes + got, size_t(available - got), off_t(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += n;
  }
  if (got > 0) {
    ::posix_fadvise(fFileDescriptor, off_t(start), off_t(got), POSIX_FADV_DONTNEED);
    std::memset(bytes + got, 0, size_t(want - got));
    // In runs the converter's count can carry.
    const UInt64 samples = UInt64(frames) * UInt64(fChannels);
    constexpr UInt64 kRun = UInt64(1) << 30;
    for (UInt64 done = 0; done < samples; done += kRun) {
      const UInt64 n = std::min(kRun, samples - done);
      fInputConverter(bytes + done * UInt64(fBytesPerSample), out + done, unsigned(n));
    }
  } else {
    std::fprintf(stderr, "Error for KDXAudioFileStream::ReadAndConvertDataFromFile pread: %s\n",
                 failed ? std::strerror(errno) : "no audio at that frame");
  }
  fLastReadSize = failed && got == 0 ? -1 : got;
  return got == want;
}

long KDXAudioFileStream::QueryLastReadSizeInFrames() const {
  if (fLastReadSize < 0) return -1;
  return fBytesPerFrame > 0 ? long(fLastReadSize / fBytesPerFrame) : 0;
}
