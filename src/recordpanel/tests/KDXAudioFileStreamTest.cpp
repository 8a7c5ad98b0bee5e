// The writing side of the recorder's audio files: every header at every
// offset against the layout tables, finalization, free names, Broadcast
// WAV metadata, Sound Designer II with its fork, failures; and every
// written file read back by programs that are not ours (sndfile-info,
// soxi, exiftool, libsndfile, a Python reader).
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "RecordPanelTestSupport.h"
#include "platform/core/ByteOrder.h"
#include "recordpanel/KDXResourceFork.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using namespace vxo::test;

// Where the first sample lies in the WAV, Broadcast WAV, AIFF and CAF files alike: 24576 bytes in,
// whichever format it is. A filler chunk in each header takes up the difference, so the offsets
// further down change together with this constant.
constexpr SInt64 D = kKDXAudioFileDataOffset;

class AudioFileWriting : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so names taken in one test's folder do
  // not disturb the letters expected in another.
  TempFolder folder_{"recfiles"};
};

// The header the tables give for a file of L bytes (before a pad byte).
std::string ExpectedHeader(long format, long bps, long channels, float rate, SInt64 L) {
  // Starts as all zeros and stays so wherever nothing is stored below. Comparing the whole block
  // therefore also checks that the filler and the unset fields hold no stray bytes.
  std::string h(size_t(D), '\0');
  auto put = [&](size_t at, const void* bytes, size_t n) { std::memcpy(&h[at], bytes, n); };
  auto le16 = [&](size_t at, UInt16 v) { vxo::StoreLE16(&h[at], v); };
  auto le32 = [&](size_t at, UInt32 v) { vxo::StoreLE32(&h[at], v); };
  auto be16 = [&](size_t at, UInt16 v) { vxo::StoreBE16(&h[at], v); };
  auto be32 = [&](size_t at, UInt32 v) { vxo::StoreBE32(&h[at], v); };
  auto be64 = [&](size_t at, UInt64 v) { vxo::StoreBE64(&h[at], v); };
  // Bytes per frame: 24-bit mono gives 3, 16-bit stereo gives 4.
  const UInt32 bpf = UInt32(bps * channels);
  switch (format) {
    case kKDXAudioFileWAV:
    case kKDXAudioFileBWF:
      put(0, "RIFF", 4);
      // RIFF counts what follows its own 8-byte chunk header. With 4000 bytes of audio L is 28576
      // and the field holds 28568.
      le32(4, UInt32(L - 8));
      put(8, "WAVEfmt ", 8);
      le32(16, 16);
      le16(20, 1);
      le16(22, UInt16(channels));
      le32(24, UInt32(rate));
      le32(28, UInt32(rate) * bpf);
      le16(32, UInt16(bpf));
      le16(34, UInt16(bps * 8));
      // The two WAV kinds share one layout: the chunk at 36 is either metadata or filler of the
      // same size. Its body starts at 44 and runs 24524 bytes to 24568, where the data chunk
      // header ends exactly at D.
      put(36, format == kKDXAudioFileBWF ? "bext" : "JUNK", 4);
      le32(40, 24524);
      if (format == kKDXAudioFileBWF) {
        // The originator and version 1 are expected even when the caller sets no metadata. Offset
        // 300 is 44 plus the 256 bytes of the description field.
        put(300, "Quorvane Record", 15);
        le16(390, 1);
      }
      put(24568, "data", 4);
      le32(24572, UInt32(L - D));
      break;
    case kKDXAudioFileAIFF: {
      // The FORM size includes the pad byte, while the SSND size and the frame count below are
      // taken from the unpadded L. For 21 bytes of audio L is 24597, padded is 24598, FORM holds
      // 24590 and SSND holds 29.
      const SInt64 padded = L + (L & 1);
      put(0, "FORM", 4);
      be32(4, UInt32(padded - 8));
      put(8, "AIFFCOMM", 8);
      be32(16, 18);
      be16(20, UInt16(channels));
      be32(22, UInt32((L - D) / bpf));
      be16(26, UInt16(bps * 8));
      // The 80-bit rate, written out by hand for the two rates used.
      const UInt8 r44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
      const UInt8 r48000[10] = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
      put(28, rate == 44100 ? r44100 : r48000, 10);
      put(38, "JUNK", 4);
      // The filler body starts at 46, and 46 + 24514 is 24560, which leaves 16 bytes for the SSND
      // header and its two fields before D.
      be32(42, 24514);
      put(24560, "SSND", 4);
      // The extra 8 are the SSND offset and block size fields, which belong to the chunk body. The
      // offset, at 24568, stays zero.
      be32(24564, UInt32(L - D + 8));
      be32(24572, bpf);
      break;
    }
    default: {  // CAF
      put(0, "caff", 4);
      be16(4, 1);
      put(8, "desc", 4);
      be64(12, 32);
      UInt8 r[8];
      vxo::StoreBEDouble(r, double(rate));
      put(20, r, 8);
      put(28, "lpcm", 4);
      // Flag value 2 marks little-endian samples; zero means big-endian integers.
      be32(32, format == kKDXAudioFileCAFLittleEndian ? 2 : 0);
      be32(36, bpf);
      be32(40, 1);
      be32(44, UInt32(channels));
      be32(48, UInt32(bps * 8));
      put(52, "free", 4);
      // CAF chunk sizes are 64 bits wide, so this chunk's body starts at 64, and 64 + 24496 is
      // 24560.
      be64(56, 24496);
      put(24560, "data", 4);
      // The extra 4 are the edit count that opens a CAF data chunk. It sits at 24572, directly
      // before the audio, and stays zero.
      be64(24564, UInt64(L - D + 4));
      break;
    }
  }
  return h;
}

// The bytes that differ, as "offset: got/want" (at most a few).
std::string Differences(const std::string& got, const std::string& want) {
  std::string out;
  int shown = 0;
  // Only the common length is compared, so two strings that differ just in length give an empty
  // result.
  for (size_t i = 0; i < std::min(got.size(), want.size()) && shown < 8; ++i)
    if (got[i] != want[i]) {
      out += std::to_string(i) + ": " + std::to_string(UInt8(got[i])) + "/" + std::to_string(UInt8(want[i])) + " ";
      ++shown;
    }
  return out;
}

// The script is found through VXO_SOURCE_ROOT, which must be set in the environment of the test
// run.
std::string Checker() { return std::string(std::getenv("VXO_SOURCE_ROOT")) + "/src/recordpanel/tests/check_track.py"; }

TEST_F(AudioFileWriting, HeadersMatchTheLayoutTablesAtEveryOffsetAndAPythonReaderAgrees) {
  // The 7-frame, 24-bit mono cases give 21 bytes of audio, an odd length. They show that AIFF
  // gains a pad byte where WAV and CAF do not.
  struct Case {
    const char* name;
    long format, bps, channels;
    float rate;
    long frames;
  } cases[] = {
      {"a.wav", kKDXAudioFileWAV, 2, 2, 48000, 1000},   {"b.wav", kKDXAudioFileWAV, 3, 1, 44100, 7},
      {"c.wav", kKDXAudioFileBWF, 2, 2, 48000, 1000},   {"d.aif", kKDXAudioFileAIFF, 2, 2, 48000, 1000},
      {"e.aif", kKDXAudioFileAIFF, 3, 1, 44100, 7},     {"f.caf", kKDXAudioFileCAFBigEndian, 2, 2, 48000, 1000},
      {"g.caf", kKDXAudioFileCAFLittleEndian, 3, 1, 44100, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto signal = Signal(c.frames, c.channels, c.bps);
    const std::string path = WriteTrack(folder_ / c.name, c.format, c.bps, c.channels, c.rate, signal);
    // The names are new in this folder, so the path must come back without an added letter.
    ASSERT_EQ(path, folder_ / c.name);
    const std::string bytes = Bytes(path);
    const SInt64 L = D + c.frames * c.bps * c.channels;
    // AIFF alone pads, to an even length: 24-bit mono with 7 frames gains one byte.
    const SInt64 expectedLength = c.format == kKDXAudioFileAIFF ? L + (L & 1) : L;
    ASSERT_EQ(SInt64(bytes.size()), expectedLength);
    const std::string header = bytes.substr(0, size_t(D));
    EXPECT_EQ(header, ExpectedHeader(c.format, c.bps, c.channels, c.rate, L))
        << Differences(header, ExpectedHeader(c.format, c.bps, c.channels, c.rate, L));
    EXPECT_EQ(bytes.substr(size_t(D), size_t(L - D)), SampleBytes(signal, c.bps, LittleEndianFormat(c.format)));
    if (expectedLength != L) { EXPECT_EQ(bytes.back(), '\0'); }

    OSType type = 0, creator = 0;
    // The type and creator are checked only where they can be read back; otherwise this part is
    // passed over without failing.
    if (vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, &creator)) {
      EXPECT_EQ(creator, OSType('zKlz'));
      // AIFF is tested first, and the comparison after it relies on the numeric order of the
      // format constants: WAV and BWF must not exceed BWF, and both CAF values must. CAF files are
      // expected to have type zero.
      EXPECT_EQ(type, c.format == kKDXAudioFileAIFF  ? OSType('AIFF')
                      : c.format <= kKDXAudioFileBWF ? OSType('WAVE')
                                                     : OSType(0));
    }
    // Starts at -1 so that a command which never reports a status counts as failed.
    int status = -1;
    const std::string verdict = RunCommand("python3 " + Quote(Checker()) + " " + Quote(path) + " " + std::to_string(c.format) +
                                        " " + std::to_string(c.bps) + " " + std::to_string(c.channels) + " " +
                                        std::to_string(long(c.rate)) + " " + std::to_string(c.frames),
                                    &status);
    EXPECT_EQ(status, 0) << verdict;
  }
}

TEST_F(AudioFileWriting, AStreamDestroyedRightAfterInitializeLeavesAnEmptyFinalizedFile) {
  for (long format : {kKDXAudioFileWAV, kKDXAudioFileAIFF, kKDXAudioFileCAFLittleEndian}) {
    SCOPED_TRACE(format);
    const std::string path = WriteTrack(folder_ / ("empty" + std::to_string(format)), format, 2, 1, 48000, {});
    const std::string bytes = Bytes(path);
    // The header is there in full although no audio follows, so the sizes below cover only header
    // bytes: 24576 - 8 for the outer chunk, 8 for SSND, 4 for the CAF data chunk.
    ASSERT_EQ(bytes.size(), 24576u);
    if (format == kKDXAudioFileWAV) {
      EXPECT_EQ(LE32At(bytes, 4), 24568u);
      EXPECT_EQ(LE32At(bytes, 24572), 0u);
    } else if (format == kKDXAudioFileAIFF) {
      EXPECT_EQ(BE32At(bytes, 4), 24568u);
      EXPECT_EQ(BE32At(bytes, 24564), 8u);
      EXPECT_EQ(BE32At(bytes, 22), 0u);
    } else {
      EXPECT_EQ(BE64At(bytes, 24564), 4u);
    }
  }
}

TEST_F(AudioFileWriting, ATakenNameGetsTheNextFreeLetterBeforeItsExtension) {
  ASSERT_TRUE(WriteFile(folder_ / "05-Vocal.wav", "x"));
  const auto none = Signal(0, 1, 2);
  EXPECT_EQ(WriteTrack(folder_ / "05-Vocal.wav", kKDXAudioFileWAV, 2, 1, 48000, none), folder_ / "05-VocalA.wav");
  // Asking again for the same name moves on to B, because the call before it has just made the A
  // file.
  EXPECT_EQ(WriteTrack(folder_ / "05-Vocal.wav", kKDXAudioFileWAV, 2, 1, 48000, none), folder_ / "05-VocalB.wav");
  EXPECT_EQ(Bytes(folder_ / "05-Vocal.wav"), "x");  // the file that was there is untouched
  // Without a dot the letter is appended; the last dot counts.
  ASSERT_TRUE(WriteFile(folder_ / "Take", ""));
  EXPECT_EQ(WriteTrack(folder_ / "Take", kKDXAudioFileAIFF, 2, 1, 48000, none), folder_ / "TakeA");
  ASSERT_TRUE(WriteFile(folder_ / "a.b.caf", ""));
  // Only the last dot starts the extension, so the letter goes after "a.b" and not after "a".
  EXPECT_EQ(WriteTrack(folder_ / "a.b.caf", kKDXAudioFileCAFBigEndian, 2, 1, 48000, none), folder_ / "a.bA.caf");
  // A name at the 63-byte limit gives up the last character of its stem.
  const std::string longName = std::string(59, 'n') + ".wav";
  ASSERT_TRUE(WriteFile(folder_ / longName, ""));
  EXPECT_EQ(WriteTrack(folder_ / longName, kKDXAudioFileWAV, 2, 1, 48000, none),
            folder_ / (std::string(58, 'n') + "A.wav"));

  // With 'A' to 'Z' all taken the open fails, and nothing is overwritten.
  ASSERT_TRUE(WriteFile(folder_ / "full.wav", ""));
  for (char c = 'A'; c <= 'Z'; ++c) ASSERT_TRUE(WriteFile(folder_ / (std::string("full") + c + ".wav"), "kept"));
  FSSpec spec = SpecOf(folder_ / "full.wav");
  {
    KDXAudioFileStream stream(spec, 48000, true, kKDXAudioFileWAV, 2, 1);
    EXPECT_EQ(stream.Initialize(), EEXIST);
    EXPECT_FALSE(stream.QueryWritable());
    // A stream that failed to open answers a write with the error kept from Initialize.
    EXPECT_EQ(stream.WriteDataToFile("ab", 2), EEXIST);
  }
  // Read after the stream's scope has closed, so the check also covers anything its destructor
  // might do to the files.
  EXPECT_EQ(Bytes(folder_ / "fullZ.wav"), "kept");
  // '[' follows 'Z' in ASCII. Its absence shows that the search stops at 'Z' and does not run on
  // to the next character.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "full[.wav"));
}

TEST_F(AudioFileWriting, OpenAndWriteFailuresAreReportedAndWhatWasWrittenIsFinalized) {
  // A folder that has gone.
  ASSERT_TRUE(MakeFolders(folder_ / "gone"));
  // The spec is taken while the folder still exists, so by the time of Initialize it names a
  // parent that is gone.
  FSSpec spec = SpecOf(folder_ / "gone/x.wav");
  RemoveTree(folder_ / "gone");
  {
    KDXAudioFileStream stream(spec, 48000, true, kKDXAudioFileWAV, 2, 1);
    EXPECT_NE(stream.Initialize(), 0);
    EXPECT_FALSE(stream.QueryWritable());
  }
  // An FSSpec of a folder (no name) makes nothing beside it.
  FSSpec folderSpec{kVXOVolumeRefNum, vxo::carbon::FolderIDOfPath(folder_.Path().c_str()), {0}};
  {
    KDXAudioFileStream stream(folderSpec, 48000, true, kKDXAudioFileWAV, 2, 1);
    EXPECT_EQ(stream.Initialize(), EISDIR);
  }
  // "gone" was removed above and the failed opens must leave nothing behind, so the folder has to
  // be empty here. This must stay ahead of the making of "locked".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 0);
  // A folder in which no file can be made.
  ASSERT_TRUE(MakeFolders(folder_ / "locked"));
  {
    UnchangeableFolder locked(folder_ / "locked");
    // Where the folder could not be locked, the checks are skipped, since a file could then be
    // made in it.
    if (locked.Ok()) {
      FSSpec inLocked = SpecOf(folder_ / "locked/x.wav");
      KDXAudioFileStream stream(inLocked, 48000, true, kKDXAudioFileWAV, 2, 1);
      EXPECT_NE(stream.Initialize(), 0);
      EXPECT_NE(stream.WriteDataToFile("ab", 2), 0);
    }
  }

  // A write the file-size limit cuts short: what got through stays, the
  // stream turns not writable for good, and the sizes count what is there.
  spec = SpecOf(folder_ / "short.wav");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which is what
  // the stream must report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  {
    KDXAudioFileStream stream(spec, 48000, true, kKDXAudioFileWAV, 2, 1);
    ASSERT_EQ(stream.Initialize(), 0);
    const std::string block(10000, '\x11');
    rlimit limit = saved;
    // Room for 15000 bytes of audio: the first block of 10000 fits, the second gets 5000 through
    // and then fails. Only the soft limit is lowered, so it can be raised again without
    // privileges.
    limit.rlim_cur = rlim_t(D + 15000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(stream.WriteDataToFile(block.data(), block.size()), 0);
    EXPECT_EQ(stream.WriteDataToFile(block.data(), block.size()), EFBIG);
    EXPECT_FALSE(stream.QueryWritable());
    EXPECT_EQ(stream.QueryError(), EFBIG);
    // The limit is lifted before the third write, so the EFBIG that follows can only come from the
    // error the stream has kept.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(stream.WriteDataToFile(block.data(), block.size()), EFBIG);
  }
  std::signal(SIGXFSZ, previous);
  const std::string bytes = Bytes(folder_ / "short.wav");
  ASSERT_EQ(bytes.size(), size_t(D + 15000));
  // Both sizes count the 5000 bytes of the block that failed halfway as well as the first 10000.
  EXPECT_EQ(LE32At(bytes, 4), UInt32(D + 15000 - 8));
  EXPECT_EQ(LE32At(bytes, 24572), 15000u);

  // 32-bit sizes: a write that would carry a WAV or AIFF file past them is
  // refused whole (nothing is read of the bytes); CAF has 64-bit sizes.
  for (long format : {kKDXAudioFileWAV, kKDXAudioFileBWF, kKDXAudioFileAIFF}) {
    FSSpec big = SpecOf(folder_ / ("big" + std::to_string(format)));
    KDXAudioFileStream stream(big, 48000, true, format, 2, 1);
    ASSERT_EQ(stream.Initialize(), 0);
    // This length alone still fits in 32 bits; it is the header in front of it that carries the
    // total past them.
    EXPECT_EQ(stream.WriteDataToFile(nullptr, 0xFFFFFFFFul), EFBIG);
    EXPECT_FALSE(stream.QueryWritable());
  }
}

TEST_F(AudioFileWriting, BroadcastWaveCarriesItsMetadataAndAnAutomaticUSID) {
  const auto signal = Signal(480, 2, 3);
  const std::string path =
      WriteTrack(folder_ / "bwf.wav", kKDXAudioFileBWF, 3, 2, 48000, signal, [](KDXAudioFileStream& s) {
        s.SetCountryCode("us");
        s.SetFacilityCode("qvz");
        s.SetOriginationDate("2024-03-05");
        s.SetOriginationTime("14:03:59");
        s.SetOriginator("");
        s.SetAutoUSID(true);
        s.SetDescription("Take 5, vocal");
        s.SetCodingHistory("A=PCM,F=48000,W=24,M=stereo");
        s.SetTimestamp(2424000);
      });
  ASSERT_FALSE(path.empty());
  const std::string b = Bytes(path);
  EXPECT_EQ(b.substr(36, 4), "bext");
  EXPECT_EQ(LE32At(b, 40), 24524u);
  EXPECT_EQ(b.substr(44, 14), std::string("Take 5, vocal") + '\0');
  EXPECT_EQ(b.substr(300, 16), std::string("Quorvane Record") + '\0');
  const std::string usid = b.substr(332, 32);
  // Two letters of country, three of facility, twelve fixed characters, then the origination time
  // without its colons: 2 + 3 + 12 + 6 is 23. Seven digits that vary follow, and the last two
  // bytes of the 32-byte field stay zero.
  EXPECT_EQ(usid.substr(0, 23), "usqvzQVRecordXXXX140359");
  for (int i = 23; i < 30; ++i) EXPECT_TRUE(std::isdigit(UInt8(usid[size_t(i)]))) << usid;
  EXPECT_EQ(usid.substr(30), std::string(2, '\0'));
  // The date fills its 10 bytes and the time its 8, so the two run together.
  EXPECT_EQ(b.substr(364, 18), "2024-03-0514:03:59");  // no terminators of their own
  // The time stamp is a sample count in 64 bits, low half first. 2424000 samples at 48000 are 50.5
  // seconds.
  EXPECT_EQ(vxo::LoadLE32(&b[382]), 2424000u);           // the time stamp, patched at the end
  EXPECT_EQ(vxo::LoadLE32(&b[386]), 0u);
  EXPECT_EQ(vxo::LoadLE16(&b[390]), 1);
  EXPECT_EQ(b.substr(392, 646 - 392), std::string(646 - 392, '\0'));
  // The coding history starts after the 602 fixed bytes of the chunk: 44 + 602 is 646.
  EXPECT_EQ(b.substr(646, 28), std::string("A=PCM,F=48000,W=24,M=stereo") + '\0');
  // Past the history the chunk must be zero up to the data chunk at 24568.
  EXPECT_EQ(b.substr(902, 24568 - 902), std::string(24568 - 902, '\0'));

  // exiftool reads the bext chunk (libsndfile skips one this large).
  int status = -1;
  const std::string tags =
      RunCommand("exiftool -s -Description -Originator -OriginatorReference -DateTimeOriginal -TimeReference "
          "-BWFVersion -CodingHistory " +
              Quote(path),
          &status);
  ASSERT_EQ(status, 0) << tags;
  EXPECT_EQ(FieldOf(tags, "Description"), "Take 5, vocal");
  EXPECT_EQ(FieldOf(tags, "Originator"), "Quorvane Record");
  EXPECT_EQ(FieldOf(tags, "OriginatorReference"), usid.substr(0, 30));
  EXPECT_EQ(FieldOf(tags, "DateTimeOriginal"), "2024:03:05 14:03:59");
  EXPECT_EQ(FieldOf(tags, "TimeReference"), "2424000");
  EXPECT_EQ(FieldOf(tags, "BWFVersion"), "1");
  EXPECT_EQ(FieldOf(tags, "CodingHistory"), "A=PCM,F=48000,W=24,M=stereo");

  // Without the automatic USID the reference set is kept, and a text that
  // fills its field has no terminator.
  const std::string plain =
      WriteTrack(folder_ / "plain.wav", kKDXAudioFileBWF, 2, 1, 48000, {}, [](KDXAudioFileStream& s) {
        // Forty characters for a field of 32: the rest is cut off and must not run into the
        // reference at 332.
        s.SetOriginator(std::string(40, 'o').c_str());
        s.SetOriginatorRef("my reference");
        // A country code by itself must not change the reference; it counts only when the
        // automatic USID is on.
        s.SetCountryCode("gbr");
      });
  const std::string p = Bytes(plain);
  EXPECT_EQ(p.substr(300, 32), std::string(32, 'o'));
  EXPECT_EQ(p.substr(332, 13), std::string("my reference") + '\0');
  EXPECT_EQ(p.substr(364, 18), std::string(18, '\0'));  // date and time not set
  EXPECT_EQ(vxo::LoadLE32(&p[382]), 0u);
}

// Every finalized file, read by libsndfile, sndfile-info and soxi.
TEST_F(AudioFileWriting, OutsideReadersFindTheFormatAndReadBackEverySample) {
  const float rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  const long formats[] = {kKDXAudioFileWAV, kKDXAudioFileBWF, kKDXAudioFileAIFF, kKDXAudioFileCAFBigEndian,
                          kKDXAudioFileCAFLittleEndian};
  int n = 0;
  for (long format : formats)
    for (long bps : {2L, 3L})
      for (float rate : rates) {
        // The running number varies channels from 1 to 3 and frames from 101 to 160 over the 60
        // files. Odd audio lengths occur too: at n = 30 an AIFF file has 131 frames of 24-bit
        // mono, 393 bytes, and needs its pad byte.
        const long channels = 1 + (n % 3), frames = 101 + n;
        SCOPED_TRACE(::testing::Message() << "format " << format << " bytes " << bps << " rate " << rate);
        const auto signal = Signal(frames, channels, bps, unsigned(n));
        const std::string path =
            WriteTrack(folder_ / ("t" + std::to_string(n++)), format, bps, channels, rate, signal);
        ASSERT_FALSE(path.empty());

        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, int(rate));
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.frames, frames);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, bps == 2 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
        // Eight spare samples leave room for the two extra frames asked for below, at most 6
        // samples. Asking for more than there is shows whether a header claims too much audio or a
        // pad byte is read as sound.
        std::vector<float> back(signal.size() + 8, 7.0f);
        EXPECT_EQ(sf_readf_float(f, back.data(), frames + 2), frames);
        back.resize(signal.size());
        // Compared exactly, without a tolerance: any rounding on the way through the file would
        // fail here.
        EXPECT_EQ(back, signal);
        sf_close(f);

        int status = -1;
        const std::string text = RunCommand("sndfile-info " + Quote(path), &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(FieldOf(text, "Sample Rate"), std::to_string(long(rate)));
        EXPECT_EQ(FieldOf(text, "Frames"), std::to_string(frames));
        EXPECT_EQ(FieldOf(text, "Channels"), std::to_string(channels));
        const std::string soxi = RunCommand("soxi " + Quote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << soxi;
        EXPECT_EQ(FieldOf(soxi, "Sample Rate"), std::to_string(long(rate)));
        EXPECT_EQ(FieldOf(soxi, "Channels"), std::to_string(channels));
        EXPECT_EQ(FieldOf(soxi, "Precision"), bps == 2 ? "16-bit" : "24-bit");
        EXPECT_NE(FieldOf(soxi, "Duration").find("= " + std::to_string(frames) + " samples"), std::string::npos);
      }
}

TEST_F(AudioFileWriting, SoundDesignerIIKeepsItsAudioFromByteZeroAndItsParametersInTheForkBeside) {
  const auto signal = Signal(4800, 1, 3);
  // A fork already beside the name keeps its other resources.
  KDXResourceFork old;
  // The data is a length byte and its text, here "99". This resource has an ID that the stream
  // writes itself, so it must be replaced, while the sdML one must survive.
  old.Add({'STR ', 1001, true, "sample-rate", 0, {2, '9', '9'}});
  old.Add({'sdML', 1000, false, "", 0, {0, 0, 0, 0}});
  std::vector<UInt8> oldBytes;
  ASSERT_TRUE(old.Flatten(oldBytes));
  ASSERT_TRUE(WriteFile(folder_ / "._05-Vocal.sd2", std::string(oldBytes.begin(), oldBytes.end())));

  const std::string path = WriteTrack(folder_ / "05-Vocal.sd2", kKDXAudioFileSD2, 3, 1, 48000, signal);
  // The fork file already there does not make the name count as taken, so no letter is added.
  ASSERT_EQ(path, folder_ / "05-Vocal.sd2");
  // The data file is nothing but big-endian samples, with no header and no padding.
  EXPECT_EQ(Bytes(path), SampleBytes(signal, 3, false));
  OSType type = 0, creator = 0;
  if (vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, &creator)) {
    EXPECT_EQ(type, OSType('Sd2f'));
    EXPECT_EQ(creator, OSType('zKlz'));
  }
  const std::string forkBytes = Bytes(folder_ / "._05-Vocal.sd2");
  KDXResourceFork fork;
  ASSERT_TRUE(fork.Parse(reinterpret_cast<const UInt8*>(forkBytes.data()), forkBytes.size()));
  // Each text follows its length byte. The literals are split because a hex escape would otherwise
  // take in the digits after it. The sample size is in bytes, so 3 stands for 24 bits.
  const std::pair<ResID, std::string> expected[] = {{1000, "\x01" "3"}, {1001, "\x05" "48000"}, {1002, "\x01" "1"}};
  for (const auto& [id, text] : expected) {
    const KDXForkResource* r = fork.Find('STR ', id);
    ASSERT_NE(r, nullptr) << id;
    EXPECT_EQ(std::string(r->data.begin(), r->data.end()), text);
  }
  EXPECT_EQ(fork.Find('STR ', 1000)->name, "sample-size");
  EXPECT_EQ(fork.Find('STR ', 1002)->name, "channels");
  EXPECT_NE(fork.Find('sdML', 1000), nullptr);

  // libsndfile finds the fork by the data file's path; sox has no SD2.
  int status = -1;
  const std::string text = RunCommand("sndfile-info " + Quote(path), &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_EQ(FieldOf(text, "sample-size"), "3");
  EXPECT_EQ(FieldOf(text, "sample-rate"), "48000");
  EXPECT_EQ(FieldOf(text, "channels"), "1");
  EXPECT_EQ(FieldOf(text, "Frames"), "4800");
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> back(signal.size());
  EXPECT_EQ(sf_readf_float(f, back.data(), 4800), 4800);
  EXPECT_EQ(back, signal);
  sf_close(f);
  // The error output is joined to the text because the message looked for below is written there.
  const std::string soxi = RunCommand("soxi " + Quote(path) + " 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(soxi.find("Format not recognised"), std::string::npos) << soxi;
}

}  // namespace
