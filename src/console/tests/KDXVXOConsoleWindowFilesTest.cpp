// The console window's files on emulated boxes: the console state saved
// and read, one box exported and imported (and refused when it is not
// whole or the box cannot take it), the quit's state files and questions,
// and the box mapping sheet's rows, mappings and load. The questions (file
// choosers, save changes, error reports) are answered by the test; the
// boxes sit on the simulated bus under the virtual clock.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXBoxImportExportCommandsHandler.h"
#include "console/KDXVXOConsoleWindow.h"
#include "boxaccess/VXODriverReference.h"
#include "console/VXOBoxMappingWindow.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXDocument.h"
#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/TMenuManager.h"
#include "model/VXOSystemDocument.h"
#include "model/VXOSystemModelFiles.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// What the questions were asked and how they answer.
struct Questions {
  std::vector<std::string> reports;
  std::vector<std::string> asked;  // save-changes questions
  std::string savePrompt, saveDefault, openPrompt;
  std::vector<unsigned long> openTypes;
  FSSpec saveAs{}, open{};
  bool chooses = true;
  int answer = kKDXSaveAnswerDontSave;
  std::function<void()> onAsk;
};
Questions* gQ = nullptr;

FSSpec SpecOf(const std::string& path) {
  FSSpec spec{};
  vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  return spec;
}
std::string PathOf(const FSSpec& spec) {
  std::string path;
  vxo::carbon::PathOfFSSpec(spec, path);
  return path;
}
int Mode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
void WriteBytes(const std::string& path, const std::string& bytes) { vxo::test::WriteFile(path, bytes); }
std::string ReadBytes(const std::string& path) { return modeltest::ReadText(path); }

class ConsoleFilesTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    InitCommandKeyServer();
    gQ = &q;
    KDXDocumentQuestions questions{};
    questions.askSaveChanges = [](const char* question) {
      gQ->asked.push_back(question);
      if (gQ->onAsk) gQ->onAsk();
      return gQ->answer;
    };
    questions.chooseSaveFile = [](const char* prompt, const char* name, FSSpec& file) {
      gQ->savePrompt = prompt;
      gQ->saveDefault = name ? name : "";
      file = gQ->saveAs;
      return gQ->chooses;
    };
    questions.chooseOpenFile = [](const char* prompt, long n, const unsigned long* types, FSSpec& file) {
      gQ->openPrompt = prompt;
      gQ->openTypes.assign(types, types + n);
      file = gQ->open;
      return gQ->chooses;
    };
    questions.reportError = [](const char* message) { gQ->reports.push_back(message); };
    KDXSetDocumentQuestions(questions);
  }
  void TearDown() override {
    window.reset();
    Wait(0.1);  // dismissed sheets go
    KDXSetDocumentQuestions(KDXDocumentQuestions{});
    gQ = nullptr;
    KDXDisposeCommandKeyServer();
    SystemModelTest::TearDown();
  }
  void Make() {
    window = std::make_unique<KDXVXOConsoleWindow>(1);
    window->SetCurrentBox(0);
  }
  std::string StatePath() { return PathOf(BuildSavedStateSpec()); }
  std::string BoxStatePath(UInt32 uid) {
    FSSpec spec{};
    model->BuildModelStateSpec2(uid, spec);
    return PathOf(spec);
  }
  // The exported record of the selected box, as a file's bytes.
  std::string Export(const std::string& path) {
    q.saveAs = SpecOf(path);
    KDXBoxImportExportCommandsHandler handler(window.get());
    EXPECT_EQ(handler.HandleCommand('expB'), 1);
    return ReadBytes(path);
  }
  bool Import(const std::string& path) {
    q.open = SpecOf(path);
    const size_t reports = q.reports.size();
    KDXBoxImportExportCommandsHandler handler(window.get());
    EXPECT_EQ(handler.HandleCommand('impB'), 1);
    return q.reports.size() == reports;
  }

  Questions q;
  std::unique_ptr<KDXVXOConsoleWindow> window;
};

// ---- the console state

TEST_F(ConsoleFilesTest, TheConsoleStateFileReadsBackAndABadOneChangesNothing) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1,TRV-8:2");
  Make();
  const std::string path = home + "/Console.cnsl";
  const FSSpec spec = SpecOf(path);
  model->SetSystemModelDirty();
  ASSERT_EQ(window->DoSaveTo(spec), noErr);
  EXPECT_FALSE(model->QuerySystemModelDirty());
  EXPECT_FALSE(window->QueryShowsModified());
  const std::string good = ReadBytes(path);
  ASSERT_GT(good.size(), 12u);
  EXPECT_EQ(good.substr(0, 4), "mcns");
  EXPECT_NE(good.find("<QVAR"), std::string::npos);
  EXPECT_EQ(Mode(path), 0600);

  const UInt32 first = model->GetUnit(0)->QueryUniqueID();
  model->MoveUnit(1, 0, false);
  EXPECT_EQ(window->DoReadFrom(spec), 0);
  EXPECT_EQ(model->GetUnit(0)->QueryUniqueID(), first);
  EXPECT_TRUE(q.reports.empty());

  // Short, cut or flipped files: each reported by name, the model as it was.
  model->MoveUnit(1, 0, false);
  model->SetSystemModelDirty();
  window->DocumentIsDirty();
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  std::vector<std::string> bad = {"mcn", ""};
  for (size_t cut = 4; cut < good.size(); cut += 1 + good.size() / 97) bad.push_back(good.substr(0, cut));
  for (size_t at : {size_t(1), size_t(9), size_t(12), good.find("<QVAR")}) {
    bad.push_back(good);
    bad.back()[at] ^= 0x5A;
  }
  for (size_t k = 0; k < bad.size(); ++k) {
    WriteBytes(path, bad[k]);
    q.reports.clear();
    EXPECT_NE(window->DoReadFrom(spec), 0) << k;
    ASSERT_EQ(q.reports.size(), 1u) << k;
    EXPECT_NE(q.reports[0].find("\"Console.cnsl\""), std::string::npos) << q.reports[0];
  }
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  EXPECT_NE(model->GetUnit(0)->QueryUniqueID(), first);
  EXPECT_EQ(model->QueryMixerModel(), mixer);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_TRUE(window->QueryShowsModified());

  // A write that cannot finish keeps the only copy, names it, and the
  // window stays modified.
  WriteBytes(path, good);
  std::filesystem::create_directories(path + ".tmp/x");
  q.reports.clear();
  EXPECT_NE(window->DoSaveTo(spec), noErr);
  EXPECT_EQ(ReadBytes(path), good);
  ASSERT_EQ(q.reports.size(), 1u);
  EXPECT_NE(q.reports[0].find("\"Console.cnsl\""), std::string::npos) << q.reports[0];
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_TRUE(window->QueryShowsModified());
  std::filesystem::remove_all(path + ".tmp");

  // Nor in a folder that may not change.
  const std::string folder = home + "/locked";
  std::filesystem::create_directories(folder);
  WriteBytes(folder + "/Console.cnsl", good);
  {
    vxo::test::UnchangeableFolder locked(folder);
    if (locked.Ok()) {
      q.reports.clear();
      EXPECT_NE(window->DoSaveTo(SpecOf(folder + "/Console.cnsl")), noErr);
      EXPECT_EQ(ReadBytes(folder + "/Console.cnsl"), good);
      ASSERT_EQ(q.reports.size(), 1u);
      EXPECT_NE(q.reports[0].find("\"Console.cnsl\""), std::string::npos);
      EXPECT_TRUE(window->QueryShowsModified());
    }
  }

  // A path longer than the system takes is refused, not cut to another file's.
  std::string deep = home;
  while (deep.size() < 1100) deep += "/abcdefghijklmnopqrstuvwxyz";
  std::filesystem::create_directories(deep);
  WriteBytes(deep + "/Console.cnsl", good);
  q.reports.clear();
  EXPECT_NE(window->DoReadFrom(SpecOf(deep + "/Console.cnsl")), 0);
  EXPECT_EQ(q.reports.size(), 1u);
}

// The window's own file, without a document: saved and read under its
// name, the title and the proxy icon following the document's calls.
TEST_F(ConsoleFilesTest, TheWindowsOwnFileAndItsTitle) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1");
  Make();
  const std::string path = home + "/Mine.cnsl";
  window->SetOwnFile(SpecOf(path));
  EXPECT_EQ(window->DoSave(), 0);
  EXPECT_EQ(ReadBytes(path).substr(0, 4), "mcns");
  KDXString title;
  window->QueryWindowName(title);
  EXPECT_STREQ(title.GetStorage(), "VXO Console: Mine.cnsl");
  EXPECT_EQ(window->DoRead(), 0);

  FSRef ref{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  window->SetWindowFileRef(&ref);
  FSRef shown{};
  ASSERT_EQ(HIWindowGetProxyFSRef(window->GetWindowRef(), &shown), noErr);
  EXPECT_STREQ(reinterpret_cast<const char*>(shown.hidden), path.c_str());
  window->SetWindowFileRef(nullptr);
  EXPECT_EQ(HIWindowGetProxyFSRef(window->GetWindowRef(), &shown), errWindowDoesNotHaveProxy);
  window->SetWindowNameFromFileName("Other");
  window->QueryWindowName(title);
  EXPECT_STREQ(title.GetStorage(), "VXO Console: Other");
}

// ---- one box

TEST_F(ConsoleFilesTest, AnExportedBoxComesBackAndOpensIntoTheSelectedBoxOnly) {
  modeltest::FactoryLookup lookup;
  const std::string trace = home + "/trace.txt";
  Arrive("TRV-8:1,TRV-8:2", trace.c_str());
  Make();
  KDXVXOBackingData* first = model->GetUnit(0);
  KDXVXOBackingData* second = model->GetUnit(1);
  ASSERT_NE(second, nullptr);
  window->SetCurrentBox(0);
  VXOKnobLimitsTuple limits{};
  first->QueryNthInputKnobLimits(0, &limits);
  ASSERT_GT(limits.maxGain, limits.minGain);
  const double g0 = limits.minGain + (limits.maxGain - limits.minGain) * 0.75;
  first->SetNthPreampGain(0, g0);
  // Phantom on a channel whose path allows it.
  SInt32 phantom = -1;
  for (SInt32 c = 1; c < first->QueryNumberOfPreampChannels() && phantom < 0; ++c)
    for (SInt32 p = 0; p < first->QueryNthNumInputPathIndicies(c) && phantom < 0; ++p) {
      VXOKnobLimitsTuple l{};
      first->QueryNthInputPathTypeKnobLimits(first->QueryNthInputPathTypeForIndex(c, p), &l);
      if (l.flag4 != 0 && first->QueryNthInputPathTypeForIndex(c, p) == p) {
        first->SetNthInputPath(c, p);
        phantom = c;
      }
    }
  ASSERT_GE(phantom, 1);
  first->SetNthPhantomSwitch(phantom, 1);
  const std::string path = home + "/box one";
  const std::string record = Export(path);
  EXPECT_EQ(q.savePrompt, "Export Current Box To:");
  EXPECT_EQ(q.saveDefault, "TRV-8_000001 state");
  ASSERT_GE(record.size(), 4u);
  EXPECT_EQ(record.substr(0, 4), "cnsl");
  EXPECT_EQ(Mode(path), 0600);
  {
    // One record and nothing after it.
    std::string copy = record;
    QVMemoryStream s(copy.data(), long(copy.size()));
    KDXVXOBackingData scratch(false);
    EXPECT_TRUE(scratch.ReadDataFromStream(s));
    EXPECT_EQ(s.GetPosition(), long(copy.size()));
  }

  // Changed, then imported: the values come back and reach the box.
  first->SetNthPreampGain(0, limits.minGain);
  first->SetNthPhantomSwitch(phantom, 0);
  const size_t traced = ReadBytes(trace).size();
  // What watches the box (the mixer's strips) hears of the imported values.
  struct Watcher : KDXVXOBackingDataNotifier {
    using KDXVXOBackingDataNotifier::KDXVXOBackingDataNotifier;
    void PreampGainChanged(SInt32 index, Float64 gain) override {
      if (index == 0) gains.push_back(gain);
    }
    std::vector<Float64> gains;
  } watcher(first);
  gVXOSystemModel->SetSystemModelClean();
  EXPECT_TRUE(Import(path));
  // The import is the console's new state: marked changed, so that it is
  // pushed to the box and kept into the next start.
  EXPECT_TRUE(gVXOSystemModel->QuerySystemModelDirty());
  ASSERT_FALSE(watcher.gains.empty());
  EXPECT_DOUBLE_EQ(watcher.gains.back(), g0);
  EXPECT_EQ(q.openPrompt, "Import Current Box From:");
  EXPECT_EQ(q.openTypes, std::vector<unsigned long>{'cnsl'});
  EXPECT_DOUBLE_EQ(first->GetNthPreampGain(0), g0);
  EXPECT_EQ(first->GetNthPhantomSwitch(phantom), 1);
  // Sent to the first box, through the bus.
  const std::string sends = ReadBytes(trace).substr(traced);
  EXPECT_NE(sends.find("W"), std::string::npos);
  EXPECT_NE(sends.find(" 08000001 "), std::string::npos) << sends.substr(0, 400);

  // Opened as a document with the second box selected: only that box takes it.
  const double secondBefore = second->GetNthPreampGain(0);
  first->SetNthPreampGain(0, limits.minGain);
  window->SetCurrentBox(1);
  gVXOSystemModel->SetSystemModelClean();
  EXPECT_EQ(window->DoReadFrom(SpecOf(path)), 0);
  EXPECT_TRUE(gVXOSystemModel->QuerySystemModelDirty());
  EXPECT_DOUBLE_EQ(second->GetNthPreampGain(0), g0);
  EXPECT_NE(secondBefore, g0);
  EXPECT_DOUBLE_EQ(first->GetNthPreampGain(0), limits.minGain);
  EXPECT_TRUE(q.reports.empty());

  // Cancelled choosers do nothing.
  q.chooses = false;
  first->SetNthPreampGain(0, limits.minGain);
  window->SetCurrentBox(0);
  EXPECT_TRUE(Import(path));
  EXPECT_DOUBLE_EQ(first->GetNthPreampGain(0), limits.minGain);
}

// Records that are not whole, or carry values the box's tables do not
// allow, are refused by name before anything reaches the box.
TEST_F(ConsoleFilesTest, ABadRecordIsRefusedAndNothingReachesTheBox) {
  modeltest::FactoryLookup lookup;
  const std::string trace = home + "/trace.txt";
  Arrive("TRV-8:1", trace.c_str());
  Make();
  KDXVXOBackingData* unit = model->GetUnit(0);
  const std::string path = home + "/bad.cnsl";
  const std::string good = Export(path);
  ASSERT_GT(good.size(), 16u);

  // Records with one value changed, as the box's own writer writes them.
  auto crafted = [&](auto change) {
    KDXVXOBackingDataState& st = unit->QueryState();
    const KDXInputConfigBlock in = st.inputBlocks[0];
    const KDXOutputConfigBlock out = st.outputBlocks[0];
    const SInt32 inPath = st.inputPath[0], outPath = st.outputPath[0];
    change(st);
    QVMemoryStream s(4096);
    unit->WriteDataToStream(s);
    st.inputBlocks[0] = in;
    st.outputBlocks[0] = out;
    st.inputPath[0] = inPath;
    st.outputPath[0] = outPath;
    auto* b = static_cast<const char*>(s.GetBuffer(false));
    return std::string(b, b + s.GetStreamLength());
  };
  std::vector<std::pair<std::string, std::string>> bad = {
      {"three bytes", "cns"},
      {"a tag alone", "cnsl"},
      {"NaN gain", crafted([](KDXVXOBackingDataState& st) { st.inputBlocks[0].gain = std::nan(""); })},
      {"huge gain", crafted([](KDXVXOBackingDataState& st) { st.inputBlocks[0].gain = 1e9; })},
      {"negative output gain", crafted([](KDXVXOBackingDataState& st) { st.outputBlocks[0].gain = -3; })},
      {"path off the list", crafted([](KDXVXOBackingDataState& st) {
         st.inputBlocks[0].path = 77;
         st.inputPath[0] = 77;
       })},
  };
  for (size_t cut = 5; cut < good.size(); cut += 1 + good.size() / 61)
    bad.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
  for (size_t at : {size_t(0), size_t(47), good.size() - 2}) {  // the tag, a length, the closing tag
    std::string flipped = good;
    flipped[at] ^= 0x5A;
    bad.push_back({"flipped at " + std::to_string(at), flipped});
  }

  const double gain = unit->GetNthPreampGain(0);
  const SInt32 inPath = unit->QueryState().inputPath[0];
  const size_t traced = ReadBytes(trace).size();
  for (const auto& [what, bytes] : bad) {
    WriteBytes(path, bytes);
    q.reports.clear();
    EXPECT_FALSE(Import(path)) << what;
    ASSERT_EQ(q.reports.size(), 1u) << what;
    EXPECT_NE(q.reports[0].find("\"bad.cnsl\""), std::string::npos) << q.reports[0];
    // As a document too.
    q.reports.clear();
    EXPECT_NE(window->DoReadFrom(SpecOf(path)), 0) << what;
    EXPECT_EQ(q.reports.size(), 1u) << what;
    EXPECT_DOUBLE_EQ(unit->GetNthPreampGain(0), gain) << what;
    EXPECT_EQ(unit->QueryState().inputPath[0], inPath) << what;
    EXPECT_EQ(ReadBytes(trace).size(), traced) << what;  // nothing went over the bus
  }
  // The good one still reads.
  WriteBytes(path, good);
  EXPECT_TRUE(Import(path));

  // A whole console state carrying such a record is refused too, by the
  // window and ahead of an attached document.
  std::string state;
  {
    KDXVXOBackingDataState& st = unit->QueryState();
    const KDXInputConfigBlock in = st.inputBlocks[0];
    st.inputBlocks[0].gain = 1e9;
    QVMemoryStream s(4096);
    ASSERT_TRUE(model->WriteModelToStream(s, false, false));
    st.inputBlocks[0] = in;
    state.assign(static_cast<const char*>(s.GetBuffer(false)), size_t(s.GetStreamLength()));
  }
  const std::string document = home + "/bad state.cnsl";
  WriteBytes(document, state);
  const size_t before = ReadBytes(trace).size();
  for (bool attached : {false, true}) {
    q.reports.clear();
    if (attached)
      EXPECT_NE(window->DocumentReadFrom(SpecOf(document), true), 0);  // none attached: the window reads
    else
      EXPECT_NE(window->DoReadFrom(SpecOf(document)), 0);
    ASSERT_EQ(q.reports.size(), 1u);
    EXPECT_NE(q.reports[0].find("\"bad state.cnsl\" was not loaded"), std::string::npos) << q.reports[0];
    EXPECT_DOUBLE_EQ(unit->GetNthPreampGain(0), gain);
  }
  EXPECT_EQ(ReadBytes(trace).size(), before);
}

// The File menu's two items reach the window through the menu manager,
// which keeps the handler and its adjusters.
TEST_F(ConsoleFilesTest, TheFileMenuExportsAndImportsTheSelectedBox) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1");
  gMenuManager = new TMenuManager("VXOConsoleMBar", "MainMenu");
  Make();
  const long exportAt = gMenuManager->Command2Menu('expB'), importAt = gMenuManager->Command2Menu('impB');
  ASSERT_NE(exportAt, 0);
  ASSERT_NE(importAt, 0);
  EXPECT_EQ(exportAt >> 16, importAt >> 16);  // one menu, File
  MenuRef file = GetMenuHandle(MenuID(exportAt >> 16));
  DisableMenuItem(file, MenuItemIndex(exportAt & 0xFFFF));
  DisableMenuItem(file, MenuItemIndex(importAt & 0xFFFF));
  gMenuManager->AdjustMenus();
  EXPECT_TRUE(IsMenuItemEnabled(file, MenuItemIndex(exportAt & 0xFFFF)));
  EXPECT_TRUE(IsMenuItemEnabled(file, MenuItemIndex(importAt & 0xFFFF)));

  const std::string path = home + "/menu export";
  q.saveAs = SpecOf(path);
  EXPECT_EQ(gMenuManager->HandleCommand('expB'), 1);
  EXPECT_EQ(q.savePrompt, "Export Current Box To:");
  EXPECT_EQ(ReadBytes(path).substr(0, 4), "cnsl");
  q.open = SpecOf(path);
  EXPECT_EQ(gMenuManager->HandleCommand('impB'), 1);
  EXPECT_EQ(q.openPrompt, "Import Current Box From:");
  EXPECT_TRUE(q.reports.empty());
  // Once the window is gone the commands do nothing.
  window.reset();
  q.savePrompt.clear();
  EXPECT_EQ(gMenuManager->HandleCommand('expB'), 1);
  EXPECT_TRUE(q.savePrompt.empty());
  delete gMenuManager;
  gMenuManager = nullptr;
}

// ---- the quit

TEST_F(ConsoleFilesTest, WithoutADocumentTheSaveQuestionCanCancelTheQuit) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1,TRV-8:2");
  Make();
  const std::string own = home + "/Session.cnsl";
  window->SetOwnFile(SpecOf(own));
  window->DocumentIsDirty();
  std::filesystem::remove(StatePath());

  q.answer = kKDXSaveAnswerCancel;
  EXPECT_NE(window->HandleQuitHook(), 0);
  ASSERT_EQ(q.asked.size(), 1u);
  EXPECT_EQ(q.asked[0], "The Console Settings 'Session.cnsl' have been modified. Do you want to save them?");
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
  EXPECT_FALSE(std::filesystem::exists(BoxStatePath(model->GetUnit(0)->QueryUniqueID())));
  EXPECT_FALSE(std::filesystem::exists(own));

  // Saved when asked: the own file, then the state files.
  q.answer = kKDXSaveAnswerSave;
  EXPECT_EQ(window->HandleQuitHook(), 0);
  EXPECT_EQ(ReadBytes(own).substr(0, 4), "mcns");
  EXPECT_EQ(ReadBytes(StatePath()).substr(0, 4), "mcns");
  EXPECT_EQ(Mode(StatePath()), 0600);
  for (UInt32 i = 0; i < 2; ++i) {
    const std::string box = BoxStatePath(model->GetUnit(i)->QueryUniqueID());
    EXPECT_EQ(ReadBytes(box).substr(0, 4), "cnsl") << box;
    EXPECT_EQ(Mode(box), 0600);
  }
  // Clean: no question; the registered hook answers through the window.
  q.asked.clear();
  EXPECT_EQ(KDXVXOConsoleWindow::QuitHook(1), 0);
  EXPECT_EQ(KDXVXOConsoleWindow::QuitHook(0), 0);
  EXPECT_TRUE(q.asked.empty());
}

// The console document's adapter, as the program makes it.
struct ConsoleDocumentWindow : VXODocumentWindow {
  explicit ConsoleDocumentWindow(KDXVXOConsoleWindow* w) : window(w) {}
  void SetDocument(KDXDocument* d) override { window->SetDocument(d); }
  void DocumentIsDirty() override { window->DocumentIsDirty(); }
  void DocumentIsClean() override { window->DocumentIsClean(); }
  void SetWindowNameFromFileName(const KDXString& n) override { window->SetWindowNameFromFileName(n); }
  void SetWindowFileRef(const FSRef* f) override { window->SetWindowFileRef(f); }
  void RefreshCurrentUI() override { window->RefreshCurrentUI(); }
  KDXVXOConsoleWindow* window;
};

TEST_F(ConsoleFilesTest, WithADirtyDocumentTheStateFilesComeBeforeItsQuestion) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1");
  Make();
  ConsoleDocumentWindow adapter(window.get());
  auto* document = new VXOSystemDocument(nullptr, &adapter);
  FSSpec spec = SpecOf(home + "/Doc.cnsl");
  document->SaveTo(spec);
  ASSERT_TRUE(document->HasFileReference());
  document->MarkDocumentDirty();
  std::filesystem::remove(StatePath());

  bool stateWritten = false, stillDirty = false;
  q.onAsk = [&] {
    stateWritten = std::filesystem::exists(StatePath()) &&
                   std::filesystem::exists(BoxStatePath(model->GetUnit(0)->QueryUniqueID()));
    stillDirty = document->NeedsSave();
  };
  q.answer = kKDXSaveAnswerCancel;
  EXPECT_NE(window->HandleQuitHook(), 0);  // the document's own answer
  ASSERT_EQ(q.asked.size(), 1u);
  EXPECT_NE(q.asked[0].find("'Doc.cnsl'"), std::string::npos);
  EXPECT_TRUE(stateWritten);
  EXPECT_TRUE(stillDirty);
  EXPECT_EQ(Mode(StatePath()), 0600);
  q.answer = kKDXSaveAnswerDontSave;
  EXPECT_EQ(window->HandleQuitHook(), 0);
  window->SetDocument(nullptr);
  delete document;
}

// ---- the mapping sheet

class MappingSheetTest : public ConsoleFilesTest {
 protected:
  static UInt32 Stored(UInt32 serial) { return 0x08000000u | serial; }
  VXOBoxMappingWindow* Sheet(const std::vector<UInt32>& ids, QVStream* state = nullptr) {
    return new VXOBoxMappingWindow(window.get(), long(ids.size()), ids.data(), state);
  }
  static std::vector<std::string> Items(VXOBoxMappingWindow* sheet, long row) {
    std::vector<std::string> items;
    KDXMenu* menu = sheet->QueryPopup(row)->QueryMenu();
    for (short i = 1; menu != nullptr && i <= menu->GetNumberOfItems(); ++i) {
      KDXString text;
      menu->GetItem(i, text);
      items.push_back(text.GetStorage() ? text.GetStorage() : "");
    }
    return items;
  }
};

TEST_F(MappingSheetTest, RowsForTheMissingBoxesWithTheConnectedOnesToChoose) {
  Arrive("TRV-8:1,TRV-8:2");
  Make();
  const UInt32 one = model->GetUnit(0)->QueryUniqueID(), two = model->GetUnit(1)->QueryUniqueID();
  // Ten missing boxes and a known one: eight rows, in order, the known one skipped.
  std::vector<UInt32> ids = {one};
  for (UInt32 s = 11; s <= 20; ++s) ids.push_back(Stored(s));
  VXOBoxMappingWindow* sheet = Sheet(ids);
  EXPECT_EQ(sheet->GetWindowType(), 'BMWN');
  EXPECT_TRUE(sheet->IsWindowType('wind'));
  EXPECT_FALSE(sheet->IsWindowType('vxDT'));
  ASSERT_EQ(sheet->QueryRowCount(), 8);
  EXPECT_FALSE(sheet->IsDismissed());
  EXPECT_EQ(sheet->QueryStoredID(0), Stored(11));
  EXPECT_EQ(sheet->QueryStoredID(7), Stored(18));
  KDXString label;
  sheet->QueryLabel(0)->GetText(label);
  char name[256];
  VXOGetBoxNameForTypeAndSerial(Stored(11), "", name);
  EXPECT_EQ(std::string(label.GetStorage()), std::string(name) + ":");
  // The connected box that is not stored is offered; the stored one is not.
  const std::vector<std::string> items = Items(sheet, 0);
  ASSERT_EQ(items.size(), 3u);
  VXOGetBoxNameForTypeAndSerial(two, "", name);
  EXPECT_EQ(items[2], name);
  EXPECT_EQ(sheet->QueryPopup(0)->QueryMenu()->GetItemRefCon(3), two);

  // Row 0 mapped, the rest not; the two past the eighth stay unmapped.
  sheet->QueryPopup(0)->SetValue(2);
  sheet->HandleOK();
  EXPECT_TRUE(sheet->IsDismissed());
  EXPECT_EQ(model->FindUnit(Stored(11)), model->GetUnit(1));
  for (UInt32 s = 12; s <= 20; ++s) EXPECT_EQ(model->FindUnit(Stored(s)), nullptr) << s;
  Wait(0.1);
}

TEST_F(MappingSheetTest, OneMissingBoxWithOneCandidateMapsWithoutASheet) {
  Arrive("TRV-8:1,TRV-8:2");
  Make();
  const UInt32 two = model->GetUnit(1)->QueryUniqueID();
  VXOBoxMappingWindow* sheet = Sheet({Stored(9), two});
  EXPECT_TRUE(sheet->IsDismissed());  // completed at once
  EXPECT_FALSE(IsWindowVisible(sheet->GetWindowRef()));
  EXPECT_EQ(model->FindUnit(Stored(9)), model->GetUnit(0));
  Wait(0.1);

  // Now known through its mapping: a sheet for it has no row.
  sheet = Sheet({Stored(9), Stored(10)});
  EXPECT_EQ(sheet->QueryRowCount(), 1);
  EXPECT_EQ(sheet->QueryStoredID(0), Stored(10));
  sheet->HandleCancel();
  Wait(0.1);
}

TEST_F(MappingSheetTest, CancelMapsNothingAndNotMappedRemovesAMapping) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1,TRV-8:2");
  Make();
  KDXVXOBackingData* unit = model->GetUnit(0);
  // A state to load: the first box's gain as it is now.
  VXOKnobLimitsTuple limits{};
  unit->QueryNthInputKnobLimits(0, &limits);
  const double stored = limits.minGain + (limits.maxGain - limits.minGain) * 0.5;
  unit->SetNthPreampGain(0, stored);
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, false, false));
  const std::string bytes(static_cast<const char*>(written.GetBuffer(false)), size_t(written.GetStreamLength()));
  auto state = [&] {
    auto* s = new QVMemoryStream(int(bytes.size()));
    s->WriteData(bytes.data(), long(bytes.size()));
    s->SetPosition(0);
    return s;
  };
  unit->SetNthPreampGain(0, limits.minGain);

  VXOBoxMappingWindow* sheet = Sheet({Stored(5), Stored(6)}, state());
  ASSERT_EQ(sheet->QueryRowCount(), 2);
  EXPECT_TRUE(IsWindowVisible(sheet->GetWindowRef()));
  sheet->QueryPopup(0)->SetValue(2);
  sheet->HandleCancel();
  EXPECT_EQ(model->FindUnit(Stored(5)), nullptr);
  EXPECT_DOUBLE_EQ(unit->GetNthPreampGain(0), limits.minGain);  // nothing loaded
  Wait(0.1);

  // A mapping made while a sheet is up, then "not mapped" chosen: removed;
  // OK loads the state.
  sheet = Sheet({Stored(5), Stored(6)}, state());
  model->AddMappingForBox(Stored(5), unit->QueryUniqueID());
  ASSERT_EQ(model->FindUnit(Stored(5)), unit);
  sheet->QueryPopup(0)->SetValue(0);
  sheet->QueryPopup(1)->SetValue(3);  // the second candidate
  window->DocumentIsDirty();
  sheet->HandleOK();
  EXPECT_EQ(model->FindUnit(Stored(5)), nullptr);
  EXPECT_EQ(model->FindUnit(Stored(6)), model->GetUnit(1));
  EXPECT_DOUBLE_EQ(unit->GetNthPreampGain(0), stored);
  EXPECT_FALSE(window->QueryShowsModified());
  EXPECT_TRUE(q.reports.empty());
  Wait(0.1);

  // No box to map to: only "not mapped"; OK loads without a mapping.
  model->RemoveMappingForBox(Stored(6));
  const UInt32 one = unit->QueryUniqueID(), two = model->GetUnit(1)->QueryUniqueID();
  sheet = Sheet({Stored(7), one, two});
  ASSERT_EQ(sheet->QueryRowCount(), 1);
  EXPECT_EQ(Items(sheet, 0), std::vector<std::string>{"Not Mapped"});
  sheet->HandleOK();
  EXPECT_EQ(model->FindUnit(Stored(7)), nullptr);
  Wait(0.1);
}

// A whole console state naming a box that is not connected goes to the
// sheet, which maps it and loads the state onto the box it stands for.
TEST_F(MappingSheetTest, AStoredBoxLandsOnTheBoxItIsMappedTo) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1,TRV-8:2");
  Make();
  KDXVXOBackingData* second = model->GetUnit(1);
  VXOKnobLimitsTuple limits{};
  second->QueryNthInputKnobLimits(0, &limits);
  const double stored = limits.minGain + (limits.maxGain - limits.minGain) * 0.25;
  second->SetNthPreampGain(0, stored);
  QVMemoryStream s(4096);
  ASSERT_TRUE(model->WriteModelToStream(s, false, false));
  std::string bytes(static_cast<const char*>(s.GetBuffer(false)), size_t(s.GetStreamLength()));
  // The same state as if the second box had been serial 9.
  const UInt32 from = second->QueryUniqueID(), to = Stored(9);
  const char be[4] = {char(from >> 24), char(from >> 16), char(from >> 8), char(from)};
  const char beTo[4] = {char(to >> 24), char(to >> 16), char(to >> 8), char(to)};
  size_t replaced = 0;
  for (size_t at = bytes.find(std::string(be, 4)); at != std::string::npos; at = bytes.find(std::string(be, 4), at + 4)) {
    bytes.replace(at, 4, std::string(beTo, 4));
    ++replaced;
  }
  ASSERT_GT(replaced, 0u);
  const std::string path = home + "/Moved.cnsl";
  WriteBytes(path, bytes);
  second->SetNthPreampGain(0, limits.minGain);
  // With the first box stored too, the second is the one candidate: no sheet.
  EXPECT_EQ(window->DoReadFrom(SpecOf(path)), 1);
  EXPECT_EQ(model->FindUnit(to), second);
  EXPECT_DOUBLE_EQ(second->GetNthPreampGain(0), stored);
  EXPECT_TRUE(q.reports.empty()) << (q.reports.empty() ? "" : q.reports[0]);
  Wait(0.1);

  // A gain the box it is mapped to cannot take: mapped, but nothing loaded.
  const size_t gainAt = bytes.find("inpp", bytes.find(std::string(beTo, 4))) + 8;
  ASSERT_LT(gainAt + 8, bytes.size());
  const double huge = 1e9;
  uint64_t u;
  std::memcpy(&u, &huge, 8);
  for (int i = 7; i >= 0; --i, u >>= 8) bytes[gainAt + size_t(i)] = char(u & 0xFF);
  WriteBytes(path, bytes);
  model->RemoveMappingForBox(to);
  second->SetNthPreampGain(0, limits.minGain);
  EXPECT_EQ(window->DoReadFrom(SpecOf(path)), 1);
  EXPECT_EQ(model->FindUnit(to), second);
  EXPECT_DOUBLE_EQ(second->GetNthPreampGain(0), limits.minGain);
  ASSERT_EQ(q.reports.size(), 1u);
  EXPECT_NE(q.reports[0].find("was not loaded"), std::string::npos) << q.reports[0];
  Wait(0.1);
}

}  // namespace
