// The reading side: files of our own writer and of other writers (sox,
// libsndfile) read as libsndfile reads them, to the float; what is not
// valid; files cut off before finalization; reads past the end; damaged
// chunk sizes; Sound Designer II with and without its fork.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>

#include "RecordPanelTestSupport.h"
#include "platform/core/ByteOrder.h"
#include "recordpanel/KDXResourceFork.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using namespace vxo::test;

// Googletest builds a new fixture for each test, so each one works in a TempFolder object of its
// own. The helpers below open a file through the recorder's stream and compare the result with
// libsndfile's.
class AudioFileReading : public ::testing::Test {
 protected:
  TempFolder folder_{"recread"};

  std::unique_ptr<KDXAudioFileStream> Open(const std::string& path) {
    FSSpec spec = SpecOf(path);
    // The arguments are initial values only: the file decides.
    return std::make_unique<KDXAudioFileStream>(spec, 44100.0f, false, kKDXAudioFileWAV, 2, 1);
  }

  // Reads the whole file both ways and compares, float for float.
  void ExpectReadsAsLibsndfile(const std::string& path, long format, double rate, long channels, long bits) {
    // Zeroed because libsndfile expects the format field to be 0 when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // A failing ASSERT leaves only this helper; the calling test goes on with its next file.
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    // The samples are interleaved, so the buffer holds frames times channels.
    std::vector<float> theirs(size_t(info.frames * info.channels));
    ASSERT_EQ(sf_readf_float(f, theirs.data(), info.frames), info.frames);
    sf_close(f);

    auto s = Open(path);
    ASSERT_TRUE(s->QueryFileValid()) << path;
    EXPECT_EQ(s->QueryFormat(), format);
    // The stream answers in float, so the expected rate is narrowed before the comparison.
    EXPECT_EQ(s->QuerySampleRate(), float(rate));
    EXPECT_EQ(s->QueryChannels(), channels);
    EXPECT_EQ(s->QueryBitsPerSample(), bits);
    EXPECT_EQ(s->QueryFileLengthInFrames(), info.frames);
    std::vector<float> ours(theirs.size());
    // The raw bytes go into an array of long, with one added to cover the remainder. For 2001 mono
    // frames of 24 bits that is 6003 bytes, or 751 longs of 8 bytes.
    std::vector<long> scratch(size_t(info.frames * s->QueryBytesPerFrame()) / sizeof(long) + 1);
    EXPECT_TRUE(s->ReadAndConvertDataFromFile(ours.data(), scratch.data(), 0, (unsigned long)info.frames));
    // Compared without tolerance: both readers must scale the integers to exactly the same floats.
    EXPECT_EQ(ours, theirs);
  }
};

// Writes the signal with libsndfile in its format (SF_FORMAT_...).
void WriteWithLibsndfile(const std::string& path, int format, int rate, int channels, const std::vector<float>& signal,
                         const SF_BROADCAST_INFO* bext = nullptr) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  if (bext) {
    // The broadcast information has to be set before the first samples are written, because its
    // chunk stands ahead of the audio.
    ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, const_cast<SF_BROADCAST_INFO*>(bext), sizeof *bext), SF_TRUE);
  }
  // sf_writef_float counts frames, not single samples: 3000 floats in stereo are 1500 frames.
  ASSERT_EQ(sf_writef_float(f, signal.data(), sf_count_t(signal.size() / size_t(channels))),
            sf_count_t(signal.size() / size_t(channels)));
  // Closing completes the header sizes, so the file must not be read before this.
  sf_close(f);
}

// Converts raw little-endian samples with sox into a file of the given sox type.
void WriteWithSox(const std::string& folder, const std::string& path, const std::string& type, int rate, int channels,
                  int bits, const std::string& samples) {
  // Every call overwrites the same raw file, which is enough because sox has finished before
  // RunCommand's status is looked at.
  const std::string raw = folder + "/in.raw";
  ASSERT_TRUE(WriteFile(raw, samples));
  int status = -1;
  // The raw input has no header, so rate, sample size, channels and byte order all have to be
  // given. Sox's error output is merged in, so that a failed assertion shows it.
  const std::string out =
      RunCommand("sox -t raw -r " + std::to_string(rate) + " -e signed -b " + std::to_string(bits) + " -c " +
              std::to_string(channels) + " -L " + Quote(raw) + " -t " + type + " " + Quote(path) + " 2>&1",
          &status);
  ASSERT_EQ(status, 0) << out;
}

// A hand-made RIFF file: "fmt " (tag, channels, rate, bits) and chunks.
std::string Wav(UInt16 tag, UInt16 channels, UInt32 rate, UInt16 bits, const std::string& chunks) {
  // The plain 16-byte form of the format chunk. The caller's values are stored unchecked, so that
  // impossible headers can be built too.
  std::string fmt(16, '\0');
  vxo::StoreLE16(&fmt[0], tag);
  vxo::StoreLE16(&fmt[2], channels);
  vxo::StoreLE32(&fmt[4], rate);
  // Bytes per second, then below it bytes per frame: 48000 Hz mono at 24 bits gives 144000 and 3.
  vxo::StoreLE32(&fmt[8], rate * channels * bits / 8);
  vxo::StoreLE16(&fmt[12], UInt16(channels * bits / 8));
  vxo::StoreLE16(&fmt[14], bits);
  std::string body = "WAVEfmt " + std::string(4, '\0') + fmt + chunks;
  // The chunk size follows the eight characters "WAVEfmt ". With the RIFF header in front, the
  // caller's chunks begin at byte 36 of the file.
  vxo::StoreLE32(&body[8], 16);
  std::string out = "RIFF" + std::string(4, '\0') + body;
  // The RIFF size leaves out its own identifier and size field, 8 bytes together.
  vxo::StoreLE32(&out[4], UInt32(out.size() - 8));
  return out;
}
// The size field counts the body without its pad byte: a body of 299 bytes is stored as 299 but
// takes up 300. Passing false for pad leaves out that last byte.
std::string Chunk(const char* id, const std::string& body, bool pad = true) {
  std::string out = std::string(id, 4) + std::string(4, '\0') + body;
  vxo::StoreLE32(&out[4], UInt32(body.size()));
  if (pad && (body.size() & 1)) out += '\0';
  return out;
}

TEST_F(AudioFileReading, OtherWritersFilesReadAsLibsndfileReadsThem) {
  const auto stereo16 = Signal(3000, 2, 2, 11), mono24 = Signal(2001, 1, 3, 12), stereo24 = Signal(999, 2, 3, 13);
  WriteWithSox(folder_.Path(), folder_ / "sox16.wav", "wavpcm", 48000, 2, 16, SampleBytes(stereo16, 2, true));
  ExpectReadsAsLibsndfile(folder_ / "sox16.wav", kKDXAudioFileWAV, 48000, 2, 16);
  // The type "wavpcm" keeps the plain PCM tag at 24 bits. The type "wav" would write the
  // extensible tag, which the reader refuses in a later test.
  WriteWithSox(folder_.Path(), folder_ / "sox24.wav", "wavpcm", 96000, 1, 24, SampleBytes(mono24, 3, true));
  ExpectReadsAsLibsndfile(folder_ / "sox24.wav", kKDXAudioFileWAV, 96000, 1, 24);
  WriteWithSox(folder_.Path(), folder_ / "sox.aiff", "aiff", 44100, 2, 16, SampleBytes(stereo16, 2, true));
  ExpectReadsAsLibsndfile(folder_ / "sox.aiff", kKDXAudioFileAIFF, 44100, 2, 16);
  WriteWithSox(folder_.Path(), folder_ / "sox.aifc", "aifc", 88200, 1, 24, SampleBytes(mono24, 3, true));
  ExpectReadsAsLibsndfile(folder_ / "sox.aifc", kKDXAudioFileAIFF, 88200, 1, 24);

  WriteWithLibsndfile(folder_ / "sf24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 192000, 2, stereo24);
  ExpectReadsAsLibsndfile(folder_ / "sf24.wav", kKDXAudioFileWAV, 192000, 2, 24);
  WriteWithLibsndfile(folder_ / "sf.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 176400, 1, mono24);
  ExpectReadsAsLibsndfile(folder_ / "sf.aiff", kKDXAudioFileAIFF, 176400, 1, 24);
  // The two byte orders of CAF are separate formats to the reader, so each has a file of its own
  // here.
  WriteWithLibsndfile(folder_ / "le.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 48000, 2, stereo16);
  ExpectReadsAsLibsndfile(folder_ / "le.caf", kKDXAudioFileCAFLittleEndian, 48000, 2, 16);
  WriteWithLibsndfile(folder_ / "be.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 44100, 1, mono24);
  ExpectReadsAsLibsndfile(folder_ / "be.caf", kKDXAudioFileCAFBigEndian, 44100, 1, 24);
  WriteWithLibsndfile(folder_ / "sd.sd2", SF_FORMAT_SD2 | SF_FORMAT_PCM_24, 48000, 1, mono24);
  ExpectReadsAsLibsndfile(folder_ / "sd.sd2", kKDXAudioFileSD2, 48000, 1, 24);

  SF_BROADCAST_INFO bext{};
  std::strcpy(bext.description, "from elsewhere");
  // The time reference is one 64-bit sample count in two halves. The high half is 1 so that a
  // reader using only the low half fails: 4294967296 + 123456 is 4295090752 samples, about 89481
  // seconds at 48000 Hz.
  bext.time_reference_low = 123456;
  bext.time_reference_high = 1;
  bext.version = 1;
  WriteWithLibsndfile(folder_ / "sf.bwf", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, stereo16, &bext);
  // The audio is plain WAV; the broadcast chunk is what makes the reader report BWF.
  ExpectReadsAsLibsndfile(folder_ / "sf.bwf", kKDXAudioFileBWF, 48000, 2, 16);
  auto s = Open(folder_ / "sf.bwf");
  EXPECT_EQ(s->QueryTimestamp(), (1LL << 32) + 123456);
  EXPECT_DOUBLE_EQ(s->QueryTimestampSeconds(), double((1LL << 32) + 123456) / 48000);
}

TEST_F(AudioFileReading, OurOwnFilesReadBackWithTheirHeaders) {
  const long formats[] = {kKDXAudioFileWAV, kKDXAudioFileBWF, kKDXAudioFileAIFF, kKDXAudioFileCAFBigEndian,
                          kKDXAudioFileCAFLittleEndian, kKDXAudioFileSD2};
  for (long format : formats)
    for (long bps : {2L, 3L}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << " bytes " << bps);
      // 1001 is an odd number of frames, and the two channels and both sample sizes run through
      // every format.
      const auto signal = Signal(1001, 2, bps, unsigned(format * 10 + bps));
      const std::string path = WriteTrack(folder_ / ("own" + std::to_string(format) + std::to_string(bps)), format,
                                          bps, 2, 44100, signal, [](KDXAudioFileStream& s) { s.SetTimestamp(4410); });
      auto s = Open(path);
      ASSERT_TRUE(s->QueryFileValid());
      EXPECT_EQ(s->QueryFormat(), format);
      EXPECT_EQ(s->QuerySampleRate(), 44100.0f);  // AIFF's extended rate exactly
      // The chunk formats start their audio at byte 24576. Sound Designer II keeps its parameters
      // in the fork, so its data begins at 0.
      EXPECT_EQ(s->QueryDataOffset(), format == kKDXAudioFileSD2 ? 0 : 24576);
      EXPECT_EQ(s->QueryFileLengthInFrames(), 1001);
      // The comparison relies on the numeric order of the format constants: formats from
      // big-endian CAF upwards are left out, and so is Sound Designer II.
      if (format != kKDXAudioFileSD2 && format < kKDXAudioFileCAFBigEndian) { EXPECT_EQ(s->QueryFramesInHeader(), 1001); }
      if (format == kKDXAudioFileBWF) { EXPECT_EQ(s->QueryTimestamp(), 4410); }
      std::vector<float> out(signal.size());
      // One long for each sample is ample: 2002 longs of at least 4 bytes hold 8008, and the
      // largest case needs 1001 * 2 * 3 = 6006.
      std::vector<long> scratch(signal.size());
      EXPECT_TRUE(s->ReadAndConvertDataFromFile(out.data(), scratch.data(), 0, 1001));
      EXPECT_EQ(out, signal);
      EXPECT_EQ(s->QueryLastReadSizeInFrames(), 1001);
    }
}

TEST_F(AudioFileReading, TheAIFFRateIsExactForIntegralRatesAndRoundsHalvesUp) {
  // An 80-bit extended number: the exponent 0x400E less the bias 0x3FFF is 15, so the top 16 bits
  // of the mantissa are the whole part, and 0xAC44 is 44100.
  const UInt8 r44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(KDXAIFFRateOfExtended(r44100), 44100u);
  UInt8 ext[10];
  // The last rate is 2^32 - 1, the largest a UInt32 can return, so any excess in the rounding
  // would show there.
  for (double rate : {1.0, 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 192000.0, 4294967295.0}) {
    KDXExtendedOfRate(rate, ext);
    EXPECT_EQ(KDXAIFFRateOfExtended(ext), UInt32(rate)) << rate;
  }
  // Half a hertz goes up to 44101 while 0.49 goes down to 44100, which tells rounding apart from
  // both truncating and always rounding up.
  KDXExtendedOfRate(44100.5, ext);
  EXPECT_EQ(KDXAIFFRateOfExtended(ext), 44101u);
  KDXExtendedOfRate(44100.49, ext);
  EXPECT_EQ(KDXAIFFRateOfExtended(ext), 44100u);
  const UInt8 tiny[10] = {0x3F, 0xF0, 0x80, 0, 0, 0, 0, 0, 0, 0};  // 2^-15 Hz: a shift past 32 bits
  EXPECT_EQ(KDXAIFFRateOfExtended(tiny), 0u);
}

TEST_F(AudioFileReading, UnsupportedAndDamagedFilesAreNotValid) {
  const std::string audio(64, '\x10');
  // The files made with Wav each depart from a readable one in a single respect, such as the tag,
  // the rate or the lack of a data chunk, so a failure points at one check.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"extensible.wav", Wav(0xFFFE, 1, 48000, 24, Chunk("data", audio))},
      {"channels0.wav", Wav(1, 0, 48000, 16, Chunk("data", audio))},
      {"bits8.wav", Wav(1, 1, 48000, 8, Chunk("data", audio))},
      {"bits32.wav", Wav(1, 1, 48000, 32, Chunk("data", audio))},
      {"rate0.wav", Wav(1, 1, 0, 16, Chunk("data", audio))},
      {"nodata.wav", Wav(1, 1, 48000, 16, Chunk("LIST", audio))},
      {"notwave.wav", "RIFF\x10\0\0\0WAVX" + std::string(8, '\0')},
      {"shortfmt.wav", "RIFF\x10\0\0\0WAVEfmt \x04\0\0\0\x01\0\x01\0"},
      {"empty.caf", "caff"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(folder_ / c.name, c.bytes));
    EXPECT_FALSE(Open(folder_ / c.name)->QueryFileValid()) << c.name;
  }
  // From outside: sox's 24-bit WAV (WAVE_FORMAT_EXTENSIBLE), 8-bit AIFF,
  // floating-point AIFF-C, libsndfile's 32-bit float CAF.
  const auto signal = Signal(100, 1, 2);
  WriteWithSox(folder_.Path(), folder_ / "ext.wav", "wav", 48000, 1, 24, SampleBytes(Signal(100, 1, 3), 3, true));
  WriteWithSox(folder_.Path(), folder_ / "eight.aiff", "aiff", 48000, 1, 8, std::string(100, '\x40'));
  int status = -1;
  // Converts ext.wav from above, which therefore has to exist first.
  RunCommand("sox " + Quote(folder_ / "ext.wav") + " -e floating-point -b 32 -t aifc " + Quote(folder_ / "float.aifc"),
      &status);
  ASSERT_EQ(status, 0);
  WriteWithLibsndfile(folder_ / "float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 1, signal);
  for (const char* name : {"ext.wav", "eight.aiff", "float.aifc", "float.caf"})
    EXPECT_FALSE(Open(folder_ / name)->QueryFileValid()) << name;

  // AIFF-C: 'NONE' is big-endian, 'sowt' little-endian, anything else not valid.
  auto aifc = [&](const char* compression, const std::string& samples) {
    // The 18 bytes of the AIFF common chunk, channels, frames, bits and the 10-byte rate, followed
    // by the 4-byte compression type.
    std::string comm(22, '\0');
    vxo::StoreBE16(&comm[0], 1);
    // Mono samples of 2 bytes, so the 200 bytes used here make 100 frames.
    vxo::StoreBE32(&comm[2], UInt32(samples.size() / 2));
    vxo::StoreBE16(&comm[6], 16);
    KDXExtendedOfRate(48000, reinterpret_cast<UInt8*>(&comm[8]));
    std::memcpy(&comm[18], compression, 4);
    std::string body = "AIFCCOMM" + std::string(4, '\0') + comm + "SSND" + std::string(4, '\0') +
                       std::string(8, '\0') + samples;
    vxo::StoreBE32(&body[8], 22);
    // The size stands at byte 38 of the body: 12 bytes before the common chunk's data, its 22
    // bytes and the four letters "SSND". It counts the 8 bytes of offset and block size ahead of
    // the samples, so 200 bytes of audio give 208.
    vxo::StoreBE32(&body[12 + 22 + 4], UInt32(8 + samples.size()));
    std::string out = "FORM" + std::string(4, '\0') + body;
    vxo::StoreBE32(&out[4], UInt32(out.size() - 8));
    return out;
  };
  // One signal in both byte orders: 'sowt' and 'NONE' must lead to the same floats. The 'ulaw'
  // file carries good big-endian samples, so only its compression type can make it fail.
  const std::string le = SampleBytes(signal, 2, true), be = SampleBytes(signal, 2, false);
  for (auto [name, compression, samples, valid] :
       {std::tuple{"sowt.aifc", "sowt", le, true}, std::tuple{"none.aifc", "NONE", be, true},
        std::tuple{"ulaw.aifc", "ulaw", be, false}}) {
    ASSERT_TRUE(WriteFile(folder_ / name, aifc(compression, samples)));
    auto s = Open(folder_ / name);
    ASSERT_EQ(s->QueryFileValid(), valid) << name;
    if (!valid) continue;
    std::vector<float> out(100);
    std::vector<long> scratch(100);
    EXPECT_TRUE(s->ReadAndConvertDataFromFile(out.data(), scratch.data(), 0, 100));
    EXPECT_EQ(out, signal) << name;
  }
}

TEST_F(AudioFileReading, AFileCutOffBeforeFinalizationReadsToItsEnd) {
  const auto signal = Signal(700, 2, 2);
  const std::string block = SampleBytes(signal, 2, true);
  for (long format : {kKDXAudioFileWAV, kKDXAudioFileAIFF, kKDXAudioFileCAFLittleEndian}) {
    SCOPED_TRACE(format);
    const std::string path = folder_ / ("cut" + std::to_string(format));
    FSSpec spec = SpecOf(path);
    // Read while the writer still holds it: every size is all ones.
    KDXAudioFileStream writer(spec, 48000, true, format, 2, 2);
    ASSERT_EQ(writer.Initialize(), 0);
    // The samples go in as raw bytes, so they must already be in the byte order of the format.
    const std::string bytes = SampleBytes(signal, 2, LittleEndianFormat(format));
    ASSERT_EQ(writer.WriteDataToFile(bytes.data(), bytes.size()), 0);
    ::testing::internal::CaptureStdout();
    auto s = Open(path);
    // Taking the text ends the capture. This comes before the next ASSERT, which could otherwise
    // leave the test with standard output still redirected.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(s->QueryFileValid());
    EXPECT_EQ(s->QueryDataOffset(), 24576);
    // With no usable size in the header, the 700 frames can only come from the length of the file.
    EXPECT_EQ(s->QueryFileLengthInFrames(), 700);
    if (format == kKDXAudioFileWAV) {
      EXPECT_EQ(printed, "***** Warning: RIFF container size does not match file size!\n");
    }
    // The recording goes on: the length follows the file.
    ASSERT_EQ(writer.WriteDataToFile(bytes.data(), 400), 0);
    // 400 bytes at 4 bytes per stereo frame are 100 more frames. The same open stream reports
    // them, so the length may not be fixed at opening.
    EXPECT_EQ(s->QueryFileLengthInFrames(), 800);
    // 700 stereo frames are 1400 floats and 2800 raw bytes, which 700 longs can hold. The frames
    // added meanwhile are not asked for.
    std::vector<float> out(1400);
    std::vector<long> scratch(700);
    EXPECT_TRUE(s->ReadAndConvertDataFromFile(out.data(), scratch.data(), 0, 700));
    EXPECT_EQ(out, signal);
  }
  // Cut short after finalization (as `head -c` does): the size claims
  // more than there is, and the audio is what remains.
  for (const auto& [name, format] : {std::pair{"whole.wav", kKDXAudioFileWAV}, std::pair{"whole.caf", kKDXAudioFileCAFBigEndian},
                                     std::pair{"whole.aif", kKDXAudioFileAIFF}}) {
    const std::string path = WriteTrack(folder_ / name, format, 2, 2, 48000, signal);
    int status = -1;
    // Keeps the 24576 bytes before the audio and 2000 bytes of it, which at 4 bytes per frame are
    // 500 frames.
    RunCommand("head -c 26576 " + Quote(path) + " > " + Quote(path + ".cut"), &status);
    ASSERT_EQ(status, 0);
    auto s = Open(path + ".cut");
    ASSERT_TRUE(s->QueryFileValid()) << name;
    EXPECT_EQ(s->QueryDataOffset(), 24576);
    EXPECT_EQ(s->QueryFileLengthInFrames(), 500) << name;
  }
}

TEST_F(AudioFileReading, ReadsPastTheEndOfTheAudioGiveZerosAndFalse) {
  const auto signal = Signal(1000, 1, 3);
  // Another writer's chunk behind the audio is not audio.
  const std::string samples = SampleBytes(signal, 3, true);
  // The chunk behind the audio takes 16 bytes. Counted as samples they would make the length 1005
  // frames instead of 1000.
  ASSERT_TRUE(WriteFile(folder_ / "tail.wav", Wav(1, 1, 48000, 24, Chunk("data", samples) + Chunk("LIST", "INFOxxxx"))));
  for (const std::string& path : {WriteTrack(folder_ / "end.wav", kKDXAudioFileWAV, 3, 1, 48000, signal),
                                 folder_ / "tail.wav"}) {
    SCOPED_TRACE(path);
    auto s = Open(path);
    ASSERT_TRUE(s->QueryFileValid());
    EXPECT_EQ(s->QueryFileLengthInFrames(), 1000);
    // Filled with 5, a value outside the range of the audio, so that frames left alone can be told
    // from frames set to zero.
    std::vector<float> out(100, 5.0f);
    std::vector<long> scratch(100);
    // Only frames 990 to 999 exist. The read delivers those 10, clears the other 90 and still
    // returns false, so false alone does not mean that nothing was read.
    EXPECT_FALSE(s->ReadAndConvertDataFromFile(out.data(), scratch.data(), 990, 100));
    EXPECT_EQ(s->QueryLastReadSizeInFrames(), 10);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 10), std::vector<float>(signal.begin() + 990, signal.end()));
    EXPECT_EQ(std::vector<float>(out.begin() + 10, out.end()), std::vector<float>(90, 0.0f));
    // Nothing at all to read: out is left as it was.
    std::fill(out.begin(), out.end(), 5.0f);
    ::testing::internal::CaptureStderr();
    // Starts exactly at the end of the audio, so there is not even a partial read. Unlike the case
    // above it reports an error and does not clear the buffer.
    EXPECT_FALSE(s->ReadAndConvertDataFromFile(out.data(), scratch.data(), 1000, 100));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "Error for KDXAudioFileStream::ReadAndConvertDataFromFile pread"),
              std::string::npos);
    EXPECT_EQ(out, std::vector<float>(100, 5.0f));
    // A negative start is refused as well.
    EXPECT_FALSE(s->ReadAndConvertDataFromFile(out.data(), scratch.data(), -1, 1));
  }
}

TEST_F(AudioFileReading, ChunkLoopsEndOnDamagedSizes) {
  // 300 bytes are 150 frames of 16-bit mono, the length from which the cases below are worked out.
  const std::string audio(300, '\x22');
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    SInt64 frames;
  } cases[] = {
      // A chunk before the audio claims far more than the file holds.
      {"huge.wav", Wav(1, 1, 48000, 16, Chunk("JUNK", "") + "data" + std::string(4, '\0') + audio), false, 0},
      // An odd-sized chunk whose pad byte is missing at the very end.
      {"odd.wav", Wav(1, 1, 48000, 16, Chunk("data", audio.substr(0, 299), false)), true, 149},
      // A data chunk of size 0 in the middle: the rest of the file.
      {"zero.wav", Wav(1, 1, 48000, 16, Chunk("data", "") + audio), true, 150},
  };
  // Byte 40 is the 12 bytes of RIFF header, the 24 of the format chunk and the four letters
  // "JUNK". The size has to be put in afterwards because Chunk writes the true one.
  vxo::StoreLE32(&cases[0].bytes[40], 0x7FFFFFF0);  // the JUNK chunk's size
  // In the first file the false size leads past the data chunk, so no audio is found. In the
  // second, 299 bytes give 149 frames and the odd byte is dropped. In the third, the 300 bytes
  // behind the empty chunk count as 150 frames.
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(folder_ / c.name, c.bytes));
    auto s = Open(folder_ / c.name);
    EXPECT_EQ(s->QueryFileValid(), c.valid) << c.name;
    if (c.valid) { EXPECT_EQ(s->QueryFileLengthInFrames(), c.frames) << c.name; }
  }
}

TEST_F(AudioFileReading, SoundDesignerIINeedsItsThreeParametersAndProbingMakesNoFork) {
  const auto signal = Signal(300, 2, 2);
  const std::string path = WriteTrack(folder_ / "take.sd2", kKDXAudioFileSD2, 2, 2, 96000, signal);
  ASSERT_TRUE(Open(path)->QueryFileValid());
  // Without "channels" the file is not valid.
  KDXResourceFork fork;
  // The fork lies beside the audio as a file of its own with "._" before the name, so the test can
  // change the parameters without touching the samples.
  const std::string forkPath = folder_ / "._take.sd2";
  std::string bytes = Bytes(forkPath);
  ASSERT_TRUE(fork.Parse(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()));
  // Resource 1002 is "channels", as the line that puts it back shows.
  fork.Remove('STR ', 1002);
  std::vector<UInt8> flat;
  ASSERT_TRUE(fork.Flatten(flat));
  ASSERT_TRUE(WriteFile(forkPath, std::string(flat.begin(), flat.end())));
  EXPECT_FALSE(Open(path)->QueryFileValid());
  // A sample size other than 2 or 3 bytes, and a damaged fork.
  fork.Add({'STR ', 1002, true, "channels", 0, {1, '2'}});
  // The data is a Pascal string, a length byte and then the digits, so this one claims 4 bytes per
  // sample. "channels" is back by now, so its absence cannot be what makes the file fail.
  fork.Add({'STR ', 1000, true, "sample-size", 0, {1, '4'}});
  ASSERT_TRUE(fork.Flatten(flat));
  ASSERT_TRUE(WriteFile(forkPath, std::string(flat.begin(), flat.end())));
  EXPECT_FALSE(Open(path)->QueryFileValid());
  // 40 bytes keep the offsets at the front of the fork but neither the data nor the map they point
  // to.
  ASSERT_TRUE(WriteFile(forkPath, std::string(flat.begin(), flat.begin() + 40)));
  EXPECT_FALSE(Open(path)->QueryFileValid());

  // A file of no known form, with no fork beside it: not valid, and no
  // fork is made by looking.
  ASSERT_TRUE(WriteFile(folder_ / "noise.raw", std::string(1000, '\x55')));
  EXPECT_FALSE(Open(folder_ / "noise.raw")->QueryFileValid());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "._noise.raw"));
  EXPECT_FALSE(Open(folder_ / "missing.wav")->QueryFileValid());
}

TEST(ResourceFork, WritesTheClassicFormAndReadsItBack) {
  // The two 'STR ' resources are added with another type between them, so the writer has to bring
  // them together under one type entry.
  KDXResourceFork fork;
  fork.Add({'STR ', 1000, true, "sample-size", 0, {1, '3'}});
  fork.Add({'sdML', 1000, false, "", 0, {0, 0, 0, 0, 0, 0, 0, 0}});
  fork.Add({'STR ', 1001, true, "sample-rate", 0x20, {5, '4', '8', '0', '0', '0'}});
  std::vector<UInt8> b;
  ASSERT_TRUE(fork.Flatten(b));
  // Header: data at 256, the map right behind it and running to the end.
  const UInt32 dataOffset = vxo::LoadBE32(&b[0]), mapOffset = vxo::LoadBE32(&b[4]);
  EXPECT_EQ(dataOffset, 256u);
  // The third header field is the length of the data area, so the map has to start where the data
  // ends. The fourth, checked next, is the map's own length.
  EXPECT_EQ(mapOffset, 256 + vxo::LoadBE32(&b[8]));
  EXPECT_EQ(mapOffset + vxo::LoadBE32(&b[12]), b.size());
  // The map opens with a copy of the 16-byte header.
  EXPECT_EQ(std::vector<UInt8>(b.begin() + mapOffset, b.begin() + mapOffset + 16), std::vector<UInt8>(b.begin(), b.begin() + 16));
  // The type list starts 28 bytes into the map. The counts in it are stored less one, so the 1
  // read from its first field means two.
  EXPECT_EQ(vxo::LoadBE16(&b[mapOffset + 24]), 28);
  EXPECT_EQ(vxo::LoadBE16(&b[mapOffset + 28]), 1);  // two types
  EXPECT_EQ(vxo::LoadBE32(&b[mapOffset + 30]), UInt32('STR '));
  EXPECT_EQ(vxo::LoadBE16(&b[mapOffset + 34]), 1);   // two of them
  // Measured from the start of the type list: 2 bytes for the count and 8 for each of the two
  // types make 18. The first reference is therefore at 28 + 18 = 46 bytes into the map.
  EXPECT_EQ(vxo::LoadBE16(&b[mapOffset + 36]), 18);  // their references right behind the type list
  // The first 'STR ' reference: id 1000, name at 0, data at 0.
  EXPECT_EQ(vxo::LoadBE16(&b[mapOffset + 46]), 1000);
  EXPECT_EQ(vxo::LoadBE16(&b[mapOffset + 48]), 0);
  // Each resource in the data area begins with a 4-byte length. Here it is 2, for the Pascal
  // string's length byte and its one digit.
  EXPECT_EQ(vxo::LoadBE32(&b[256]), 2u);
  EXPECT_EQ(b[260], 1);
  EXPECT_EQ(b[261], '3');

  KDXResourceFork back;
  ASSERT_TRUE(back.Parse(b.data(), b.size()));
  ASSERT_EQ(back.Resources().size(), 3u);
  // The attributes share a 4-byte field with the 24-bit data offset, so a nonzero value shows that
  // the two are packed and separated properly.
  EXPECT_EQ(back.Find('STR ', 1001)->attributes, 0x20);
  EXPECT_EQ(back.Find('STR ', 1001)->name, "sample-rate");
  // Having no name is a state of its own and must not come back as an empty name.
  EXPECT_FALSE(back.Find('sdML', 1000)->named);
  EXPECT_EQ(back.Find('sdML', 1000)->data.size(), 8u);

  // Counts and offsets outside the bytes are errors, never reads.
  std::string error;
  // The cuts leave nothing, one byte less than the 16-byte header, and a fork whose map ends one
  // byte past the data given.
  for (size_t cut : {size_t(0), size_t(15), b.size() - 1}) EXPECT_FALSE(back.Parse(b.data(), cut, &error)) << cut;
  // The object held three resources from the good parse, so a failed one must drop them and not
  // leave old entries behind.
  EXPECT_TRUE(back.Resources().empty());
  std::vector<UInt8> bad = b;
  // Only the high byte is changed, so the stored count becomes 0x7F01 and means 32514 resources.
  // At 12 bytes for each reference that is 390168 bytes, far more than the map holds.
  bad[mapOffset + 34] = 0x7F;  // 'STR ' claims some 32000 resources
  EXPECT_FALSE(back.Parse(bad.data(), bad.size(), &error));
  EXPECT_EQ(error, "reference list runs past the map");
}

}  // namespace
