// The console's state files on emulated boxes: the per-box files written
// at quit, a write that fails midway, and old mixer configuration files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SystemModelFixture.h"
#include "boxaccess/KDXHistoQuadCompressor.h"
#include "boxaccess/VXOBoxState.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "framework/QVArchiver.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSystemModelFiles.h"

namespace {

using modeltest::SystemModelTest;

FSSpec SpecOf(const std::string& path) {
  FSSpec spec{};
  vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  return spec;
}

// The stream is a temporary that closes at the end of this statement, so the bytes are in the file
// before the caller goes on. An existing file is replaced, not appended to.
void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                               std::streamsize(bytes.size()));
}

TEST_F(SystemModelTest, EveryUnitGetsItsOwnStateFileThatReadsBack) {
  Arrive("TRV-8:1,TRV-8:2");
  const std::string folder = home + "/VXOConsole";
  // A file in the way of one unit's temporary file: that unit's old file stays.
  char name[64];
  std::snprintf(name, sizeof name, "VXOConsoleStatev2_%x", unsigned(model->GetUnit(1)->QueryUniqueID()));
  // This also creates the folder that the next write needs. The .tmp name becomes a directory with
  // x inside, so it can't be opened as a file, nor cleared by a plain remove.
  std::filesystem::create_directories(folder + "/" + name + ".tmp/x");
  WriteBytes(folder + "/" + name, {'o', 'l', 'd'});
  // The blocked unit goes from index 1 to 0, so below, first is the blocked unit and second the
  // one whose file gets written.
  model->MoveUnit(1, 0, false);
  model->WriteModelToPrefsFiles();

  const UInt32 first = model->GetUnit(0)->QueryUniqueID(), second = model->GetUnit(1)->QueryUniqueID();
  EXPECT_TRUE(modeltest::ReadText(folder + "/" + name) == "old");
  std::snprintf(name, sizeof name, "VXOConsoleStatev2_%x", unsigned(second));
  const std::string path = folder + "/" + name;
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  OSType type = 0, creator = 0;
  ASSERT_TRUE(vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, &creator));
  EXPECT_EQ(type, OSType('cnsl'));
  EXPECT_EQ(creator, OSType('vCon'));
  std::vector<UInt8> record = modeltest::ReadBytes(path);
  QVMemoryStream s(record.data(), long(record.size()));
  KDXVXOBackingData scratch(false);
  EXPECT_TRUE(scratch.ReadDataFromStream(s));
  EXPECT_EQ(s.GetPosition(), long(record.size()));  // the record alone
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // The preferred order went with them.
  SInt32 position = -1;
  // The default of -1 can't pass for a stored position, so 0 shows the order was written even for
  // the unit whose state file failed.
  QueryPreferenceDefault('bord', position, SInt32(-1), first);
  EXPECT_EQ(position, 0);
}

TEST_F(SystemModelTest, AnOldMixerConfigurationReplacesTheMixerOnlyWhenItReads) {
  modeltest::FactoryLookup lookup;
  const std::string path = home + "/old mix";
  {
    QVMemoryStream s(1024);
    {
      // Writes the text form. The archiver's scope ends before the stream is read, so anything its
      // destructor still writes is included.
      QVArchiver a(false, &s, false, nullptr);
      VXOAbstractMixer mixer;
      VXOAbstractMixer* p = &mixer;
      a.ArchiveObject("mMixerModel", p, true);
    }
    WriteBytes(path, modeltest::Written(s));
  }
  VXOAbstractMixer* before = model->QueryMixerModel();
  EXPECT_EQ(model->LoadOldMixerConfigFile(SpecOf(path)), 0);
  EXPECT_NE(model->QueryMixerModel(), before);

  // Taken again because the mixer was just replaced; the failed load must leave this very object
  // in place.
  before = model->QueryMixerModel();
  // Starts as a text archive does, then breaks off after seven bytes.
  WriteBytes(path, {'<', 'Q', 'V', 'A', 'R', ' ', 'x'});
  EXPECT_NE(model->LoadOldMixerConfigFile(SpecOf(path)), 0);
  EXPECT_EQ(model->QueryMixerModel(), before);
}

}  // namespace

namespace {

TEST_F(SystemModelTest, TheStartUpStateGoesToFlashFileZeroAndTheSnapshotToTheBox) {
  Arrive("TRV-8:1");
  model->SavePersistentSystemState(connection);
  UInt32 count = 0;
  UInt32* data = nullptr;
  // The caller owns data and releases it with free, so it is copied into image before any check
  // that could leave the test early.
  ASSERT_EQ(VXOReadPersistentFile(connection, 0, 0, &count, &data), noErr);
  std::vector<UInt32> image(data, data + count);
  std::free(data);
  // Two words are cut off below; this keeps the subtraction from wrapping and leaves at least one
  // word to expand.
  ASSERT_GT(image.size(), 2u);
  ASSERT_EQ(image.back(), kVXOChecksumTag);
  image.resize(image.size() - 2);  // the file's checksum trailer
  // The recorded writes come back as the box would replay them, the
  // snapshot's information block among them.
  std::vector<UInt32> frames(1 << 20);
  size_t n = 0;
  std::vector<UInt8> bytes(image.size() * 4);
  // Low byte first, whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
  for (size_t i = 0; i < image.size(); ++i)
    for (int k = 0; k < 4; ++k) bytes[4 * i + size_t(k)] = UInt8(image[i] >> (8 * k));
  ASSERT_EQ(KDXHistoQuadExpand(bytes.data(), bytes.size(), frames.data(), frames.size(), &n), noErr);
  // Cut to the n words really produced, so the search below doesn't run over the unused rest of
  // the buffer.
  frames.resize(n);
  EXPECT_GT(n, 10u);
  EXPECT_NE(std::find(frames.begin(), frames.end(), UInt32('snap')), frames.end());
  // Then sent for real: the box holds the snapshot with the model's stamp.
  UInt32 length = 0;
  UInt64 stamp = 0;
  ASSERT_EQ(VXOGetBoxStateInfo(0, &length, &stamp), 0);
  EXPECT_EQ(stamp, model->QuerySystemStateTimestamp());
  EXPECT_EQ(machine.boxes[0]->Quad(0xD024), UInt32('snap'));
}

}  // namespace
