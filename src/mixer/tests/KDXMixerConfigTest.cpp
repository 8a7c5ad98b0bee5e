// Mixer configuration files and the view archive: what a file holds, the
// dialogs' road, a read-only file read without a change, a failed save
// that keeps the old file, a file without a view, views of versions 2 and
// 3, a malformed view dropped, and a file saved, cleared and loaded again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MixerWindowFixture.h"
#include "framework/KDXDocument.h"
#include "framework/KDXFrameworkSeams.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/QVArchiver.h"
#include "model/VXOAbstractMixer.h"
#include "platform/carbon/Files.h"

namespace {

using mixertest::MixerWindowTest;

FSSpec SpecOf(const std::string& path) {
  FSSpec spec{};
  vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  return spec;
}

struct timespec ModificationTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

class MixerConfigTest : public MixerWindowTest {
 protected:
  // The strips of the mixer made known to the archiver by id, as a mixer
  // section of the same archive makes them known; then the view.
  std::string WriteView() {
    QVMemoryStream memory(4096);
    {
      QVArchiver archiver(false, &memory, false, nullptr);
      BindStrips(archiver);
      window->SaveViewConfig(archiver);
    }
    return std::string(static_cast<const char*>(memory.GetBuffer(false)), size_t(memory.GetStreamLength()));
  }
  void ReadView(const std::string& text) {
    QVMemoryStream memory(const_cast<char*>(text.data()), long(text.size()));
    QVArchiver archiver(false, &memory, true, nullptr);
    BindStrips(archiver);
    window->ClearView();
    window->LoadViewConfig(archiver);
  }
  void BindStrips(QVArchiver& archiver) {
    VXOAbstractMixer* mixer = model->QueryMixerModel();
    for (long i = 0; i < mixer->QueryNumberOfStrips(); ++i)
      archiver.ArchiveExternalReference(("s" + std::to_string(i)).c_str(), mixer->QueryNthStrip(i));
    for (long i = 0; i < mixer->QueryNumberOfBusses(); ++i)
      archiver.ArchiveExternalReference(("b" + std::to_string(i)).c_str(), mixer->QueryNthBus(i));
  }
  std::string Folder() const { return home; }
};

TEST_F(MixerConfigTest, AFileHoldsTheMixerSectionThenTheViewOfVersion3) {
  Arrive("TRV-8:1:card=1");
  Pane(3)->SetSelected(true);
  Row()->SetSelectedStripsWidth(62);
  const std::string path = Folder() + "/mix.cfg";
  ASSERT_TRUE(KDXPushScriptedAnswer(("save " + path).c_str()));
  window->SaveMixerConfig();
  const std::string text = vxo::test::ReadFile(path);
  ASSERT_FALSE(text.empty());
  const size_t mixer = text.find("mMixerModel"), view = text.find("View");
  ASSERT_NE(mixer, std::string::npos) << text;
  ASSERT_NE(view, std::string::npos) << text;
  EXPECT_LT(mixer, view);
  EXPECT_NE(text.find("KDXMixerWidgetPane", view), std::string::npos);
  for (const char* key : {"numViewStrips", "stripType", "modelStrip", "stripWidth", "selected", "scale"})
    EXPECT_NE(text.find(key, view), std::string::npos) << key;
  OSType type = 0, creator = 0;
  ASSERT_TRUE(vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, &creator));
  EXPECT_EQ(type, OSType('MXCF'));
  EXPECT_EQ(creator, OSType('vCon'));
  // A cancelled save writes nothing.
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  window->SaveMixerConfig();
  EXPECT_EQ(vxo::test::ReadFile(path), text);
}

TEST_F(MixerConfigTest, AReadOnlyFileLoadsAndKeepsItsBytesAndTime) {
  Arrive("TRV-8:1:card=1");
  const std::string path = Folder() + "/readonly.cfg";
  ASSERT_EQ(window->SaveMixerConfigTo(SpecOf(path)), noErr);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string bytes = vxo::test::ReadFile(path);
  const struct timespec before = ModificationTime(path);
  ASSERT_TRUE(KDXPushScriptedAnswer(("choose " + path).c_str()));
  window->LoadMixerConfig();
  EXPECT_EQ(vxo::test::ReadFile(path), bytes);
  const struct timespec after = ModificationTime(path);
  EXPECT_EQ(after.tv_sec, before.tv_sec);
  EXPECT_EQ(after.tv_nsec, before.tv_nsec);
  // A file that is not there is reported and changes nothing.
  const long panes = Row()->QueryNumberOfStrips();
  EXPECT_NE(window->LoadMixerConfigFrom(SpecOf(Folder() + "/missing.cfg")), noErr);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), panes);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/missing.cfg"));

  // Chosen by the user, a file that cannot be read or holds no
  // configuration is told, not only logged.
  static std::vector<std::string> told;
  told.clear();
  const KDXDocumentQuestions savedQuestions = KDXQueryDocumentQuestions();
  const KDXFrameworkSeamTable savedSeams = gKDXFrameworkSeams;
  KDXDocumentQuestions q{};
  q.reportError = [](const char* message) { told.push_back(message); };
  KDXSetDocumentQuestions(q);
  gKDXFrameworkSeams.fileErrorDialog = [](OSErr err) { told.push_back("file error " + std::to_string(err)); };
  const std::string junk = Folder() + "/junk.cfg", huge = Folder() + "/huge.cfg";
  vxo::test::WriteFile(junk, "no configuration here");
  vxo::test::WriteFile(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), off_t(2048) << 20), 0);  // sparse: nothing on the disk
  for (const std::string& chosen : {junk, huge}) {
    ASSERT_TRUE(KDXPushScriptedAnswer(("choose " + chosen).c_str()));
    window->LoadMixerConfig();
  }
  KDXSetDocumentQuestions(savedQuestions);
  gKDXFrameworkSeams = savedSeams;
  EXPECT_EQ(told, std::vector<std::string>(2, "The file holds no readable mixer configuration."));
  std::filesystem::remove(huge);
}

TEST_F(MixerConfigTest, AFailedSaveKeepsTheOldFile) {
  Arrive("TRV-8:1:card=1");
  const std::string folder = Folder() + "/locked";
  ASSERT_TRUE(vxo::test::MakeFolders(folder));
  const std::string path = folder + "/mix.cfg";
  ASSERT_TRUE(vxo::test::WriteFile(path, "the old configuration"));
  vxo::test::UnchangeableFolder locked(folder);
  if (!locked.Ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
  EXPECT_NE(window->SaveMixerConfigTo(SpecOf(path)), noErr);
  locked.Release();
  EXPECT_EQ(vxo::test::ReadFile(path), "the old configuration");
}

TEST_F(MixerConfigTest, AFileWithoutAViewRebuildsFromTheModel) {
  Arrive("TRV-8:1:card=1");
  QVMemoryStream memory(4096);
  {
    QVArchiver archiver(false, &memory, false, nullptr);
    model->SaveMixerConfig(archiver);
  }
  const std::string path = Folder() + "/noview.cfg";
  ASSERT_TRUE(vxo::test::WriteFile(
      path, std::string(static_cast<const char*>(memory.GetBuffer(false)), size_t(memory.GetStreamLength()))));
  ASSERT_EQ(window->LoadMixerConfigFrom(SpecOf(path)), noErr);
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  long shown = mixer->QueryNumberOfBusses();
  for (long i = 0; i < mixer->QueryNumberOfStrips(); ++i) shown += mixer->QueryNthStrip(i)->QueryIsSend() ? 0 : 1;
  EXPECT_EQ(Row()->QueryNumberOfStrips(), shown);
  // ClearMixerConfig leaves an empty mixer and an empty row.
  window->ClearMixerConfig();
  EXPECT_EQ(Row()->QueryNumberOfStrips(), model->QueryMixerModel()->QueryNumberOfBusses());
}

TEST_F(MixerConfigTest, AViewOfVersion2ReappliesPixelWidthsAndVersion3TheScale) {
  Arrive("TRV-8:1:card=1");
  const long strips = model->QueryMixerModel()->QueryNumberOfStrips() + model->QueryMixerModel()->QueryNumberOfBusses();
  Pane(1)->SetSelected(true);
  Row()->SetSelectedStripsWidth(62);  // scale 1.24
  std::string v3 = WriteView();
  ASSERT_NE(v3.find("KDXMixerWidgetPane"), std::string::npos);
  // Strip 1 stored with 62 pixels but the scale 1.5.
  const size_t scale = v3.find(">1.24<");
  ASSERT_NE(scale, std::string::npos) << v3;
  ASSERT_EQ(v3.find(">1.24<", scale + 1), std::string::npos);
  v3.replace(scale, 6, ">1.5<");

  ReadView(v3);
  ASSERT_EQ(Row()->QueryNumberOfStrips(), strips);
  EXPECT_EQ(Pane(1)->QueryWidthInPixels(), 75);     // the scale wins
  EXPECT_TRUE(Pane(1)->QuerySelected());
  EXPECT_FALSE(Pane(0)->QuerySelected());
  EXPECT_EQ(Pane(0)->QueryWidthInPixels(), 50);
  for (long i = 0; i < strips; ++i) EXPECT_EQ(Pane(i)->QueryStripNumber(), i);

  // The same view as version 2: the stored pixel width.
  std::string v2 = v3;
  const size_t at = v2.find("KDXMixerWidgetPane");
  const size_t version = v2.find("v='3'", at);
  ASSERT_NE(version, std::string::npos) << v2.substr(at, 200);
  v2.replace(version, 5, "v='2'");
  // Version 2 wrote no scale.
  for (size_t line = v2.find("k='scale'"); line != std::string::npos; line = v2.find("k='scale'")) {
    const size_t begin = v2.rfind('\n', line) + 1, end = v2.find('\n', line);
    v2.erase(begin, end + 1 - begin);
  }
  ReadView(v2);
  ASSERT_EQ(Row()->QueryNumberOfStrips(), strips);
  EXPECT_EQ(Pane(1)->QueryWidthInPixels(), 62);
  EXPECT_TRUE(Pane(1)->QuerySelected());

  // A view cut short is dropped: the panes read so far stay, nothing throws.
  ReadView(v3.substr(0, v3.size() / 2));
  EXPECT_LT(Row()->QueryNumberOfStrips(), strips);
}

}  // namespace

namespace {

// Strips and busses the archive's mixer section does not hold are stored
// in the view as none: read back they make no pane, the reader meets no
// content it must step over (a later version's mark), and what follows
// the view still reads, in both forms.
TEST_F(MixerConfigTest, StripsTheArchiveDoesNotHoldAreStoredAsNone) {
  Arrive("TRV-8:1:card=1");
  const long strips = model->QueryMixerModel()->QueryNumberOfStrips();
  for (bool binary : {false, true}) {
    QVMemoryStream memory(4096);
    {
      QVArchiver archiver(binary, &memory, false, nullptr);
      window->SaveViewConfig(archiver);
      long after = 7;
      archiver.Archive("after", after);
    }
    const std::string bytes(static_cast<const char*>(memory.GetBuffer(false)), size_t(memory.GetStreamLength()));
    QVMemoryStream in(const_cast<char*>(bytes.data()), long(bytes.size()));
    QVArchiver reader(false, &in, true, nullptr);
    window->ClearView();
    window->LoadViewConfig(reader);
    EXPECT_EQ(Row()->QueryNumberOfStrips(), 0) << binary;
    long after = 0;
    reader.Archive("after", after);
    EXPECT_EQ(after, 7) << binary;
    EXPECT_FALSE(reader.QueryEncounteredUnusedContent()) << binary;
    EXPECT_EQ(model->QueryMixerModel()->QueryNumberOfStrips(), strips);  // nothing made
    window->SyncWithModel(0, false);
  }
}

}  // namespace

// Saved, cleared and loaded again, a configuration gives the same row: the
// same strips and busses by name and kind, in the same order, with their
// widths and selection.
TEST_F(MixerConfigTest, LoadingAfterClearingGivesTheSameRow) {
  Arrive("TRV-8:1:card=1");
  Pane(2)->SetSelected(true);
  Row()->SetSelectedStripsWidth(75);
  auto describe = [&] {
    std::vector<std::string> rows;
    for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) {
      KDXString name("");
      Pane(i)->QueryStripName(name);
      rows.push_back(std::to_string(int(Pane(i)->QueryStripType())) + " " + (name.GetStorage() ? name.GetStorage() : "") +
                     " " + std::to_string(Pane(i)->QueryWidthInPixels()) + (Pane(i)->QuerySelected() ? " *" : ""));
    }
    return rows;
  };
  const std::vector<std::string> before = describe();
  ASSERT_GT(before.size(), 2u);
  const std::string path = Folder() + "/again.cfg";
  ASSERT_EQ(window->SaveMixerConfigTo(SpecOf(path)), noErr);
  window->ClearMixerConfig();
  ASSERT_NE(describe(), before);
  ASSERT_EQ(window->LoadMixerConfigFrom(SpecOf(path)), noErr);
  EXPECT_EQ(describe(), before);
}
