// The console document on an emulated box with its card: saving, the
// default names, opening (at once, through the box-mapping hand-off, and
// as a template that keeps no file), failures that must change nothing,
// and the Open Recent list kept in the preferences. Files are read back by
// Python readers that share nothing with the console.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "SystemModelFixture.h"
#include "framework/KDXFrameworkSeams.h"
#include "framework/KDXMenu.h"
#include "framework/TWind.h"
#include "model/KDXAlias.h"
#include "model/KDXRecentItemList.h"
#include "model/VXOSystemDocument.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Menus.h"

namespace {

using modeltest::SystemModelTest;

FSSpec SpecOf(const std::string& path) {
  FSSpec spec{};
  vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  return spec;
}

void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                               std::streamsize(bytes.size()));
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    if (pclose(p) != 0) out += "\nexit status not 0";
  }
  return out;
}

std::string Source(const char* path) { return std::string(std::getenv("VXO_SOURCE_ROOT")) + "/" + path; }

// A window as the document sees it: what it was last told.
struct RecordingWindow : VXODocumentWindow {
  KDXDocument* document = nullptr;
  std::string name = "(none)";
  std::string file = "(none)";
  bool modified = false;
  int refreshes = 0;
  void SetDocument(KDXDocument* d) override { document = d; }
  void DocumentIsDirty() override { modified = true; }
  void DocumentIsClean() override { modified = false; }
  void SetWindowNameFromFileName(const KDXString& n) override { name = n.GetStorage() ? n.GetStorage() : ""; }
  void SetWindowFileRef(const FSRef* f) override { file = f ? reinterpret_cast<const char*>(f->hidden) : ""; }
  void RefreshCurrentUI() override { ++refreshes; }
};

// The application whose open hook the Open Recent list calls.
struct OpeningApplication : KDXApplication {
  OpeningApplication() : KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences") {}
  SInt16 OpenHook(const FSSpec& file, bool restoring) override {
    std::string path;
    vxo::carbon::PathOfFSSpec(file, path);
    opened.push_back(path + (restoring ? " restoring" : ""));
    return 0;
  }
  std::vector<std::string> opened;
};

struct Recorded {
  std::vector<std::string> messages;
  std::vector<OSErr> fileErrors;
  std::string offeredName = "(not asked)";
  std::string chosenPath;  // the put-file question's answer; empty cancels
  struct HandOff {
    VXODocumentWindow* parent;
    std::vector<UInt32> ids;
    std::vector<UInt8> bytes;
  };
  std::vector<HandOff> handOffs;
};
Recorded* gRecorded = nullptr;

class SystemDocumentTest : public SystemModelTest {
 protected:
  void SetUp() override {
    SystemModelTest::SetUp();
    delete app;
    opener = new OpeningApplication;
    app = opener;
    gRecorded = &recorded;
    savedQuestions = KDXQueryDocumentQuestions();
    KDXDocumentQuestions q{};
    q.chooseSaveFile = [](const char*, const char* name, FSSpec& file) {
      gRecorded->offeredName = name;
      if (gRecorded->chosenPath.empty()) return false;
      file = SpecOf(gRecorded->chosenPath);
      return true;
    };
    q.reportError = [](const char* message) { gRecorded->messages.push_back(message); };
    KDXSetDocumentQuestions(q);
    savedSeams = gKDXFrameworkSeams;
    gKDXFrameworkSeams.fileErrorDialog = [](OSErr err) { gRecorded->fileErrors.push_back(err); };
    VXOSetBoxMappingWindowProc([](VXODocumentWindow* parent, long count, const UInt32* ids, QVStream* stream) {
      Recorded::HandOff h{parent, std::vector<UInt32>(ids, ids + count), {}};
      for (long n = stream->GetPhysicalStreamLength(); n > 0; --n) h.bytes.push_back(UInt8(stream->GetChar()));
      delete stream;
      gRecorded->handOffs.push_back(h);
    });
    document = new VXOSystemDocument(&mixerWindow, &consoleWindow);
    model->SetSystemDocument(document);
  }
  void TearDown() override {
    delete recent;
    delete menu;
    delete document;
    VXOSetBoxMappingWindowProc(nullptr);
    gKDXFrameworkSeams = savedSeams;
    KDXSetDocumentQuestions(savedQuestions);
    gRecorded = nullptr;
    SystemModelTest::TearDown();
  }

  void MakeRecentList() {
    menu = new KDXMenu();
    recent = new KDXRecentItemList(menu);
  }
  // The submenu's texts, top to bottom.
  std::vector<std::string> MenuTexts() const {
    std::vector<std::string> texts;
    for (short i = 1; i <= menu->GetNumberOfItems(); ++i) {
      MenuItemAttributes attributes = 0;
      GetMenuItemAttributes(menu->QueryMenuRef(), MenuItemIndex(i), &attributes);
      KDXString text;
      menu->GetItem(i, text);
      texts.push_back(attributes & kMenuItemAttrSeparator ? "-" : text.GetStorage() ? text.GetStorage() : "");
    }
    return texts;
  }
  // The submenu's item chosen as the menu delivers it: the list's answer.
  OSStatus Choose(short item, UInt32 command = 0) {
    HICommand c{};
    c.attributes = kHICommandFromMenu;
    c.menu.menuRef = menu->QueryMenuRef();
    c.menu.menuItemIndex = MenuItemIndex(item);
    MenuCommand id = command;
    if (id == 0) GetMenuItemCommandID(menu->QueryMenuRef(), MenuItemIndex(item), &id);
    c.commandID = id;
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &e);
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof c, &c);
    const OSStatus status = SendEventToEventTarget(e, GetApplicationEventTarget());
    ReleaseEvent(e);
    return status;
  }
  // Saves the console as the document at path (the Save As route).
  void SaveAs(const std::string& path) {
    recorded.chosenPath = path;
    document->SaveAs();
  }
  std::string LastDocument() const {
    KDXPreferences* prefs = app->QueryPrefs();
    std::string bytes(size_t(prefs->QueryPreferenceLength('FILE', 'LAST')), '\0');
    prefs->QueryPreference('FILE', bytes.data(), 'LAST');
    return bytes;
  }
  std::string PrefsFile() {
    app->QueryPrefs()->FlushPreferences();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
      if (entry.path().filename() == "VXO Console Prefs") return entry.path().string();
    return "";
  }

  modeltest::FactoryLookup lookup;
  OpeningApplication* opener = nullptr;
  Recorded recorded;
  KDXDocumentQuestions savedQuestions{};
  KDXFrameworkSeamTable savedSeams{};
  RecordingWindow mixerWindow, consoleWindow;
  VXOSystemDocument* document = nullptr;
  KDXMenu* menu = nullptr;
  KDXRecentItemList* recent = nullptr;
};

TEST_F(SystemDocumentTest, SaveWritesTheWholeConsoleStateAsADocument) {
  Arrive("TRV-8:1:card=1");
  MakeRecentList();
  EXPECT_EQ(mixerWindow.document, document);
  EXPECT_EQ(consoleWindow.document, document);
  model->SetSystemModelDirty();
  EXPECT_TRUE(document->QueryIsDirty());
  EXPECT_TRUE(consoleWindow.modified && mixerWindow.modified);

  const std::string path = home + "/Mix.cnsl";
  SaveAs(path);
  EXPECT_EQ(recorded.offeredName, "Untitled.cnsl");
  ASSERT_EQ(document->QueryLastSaveError(), 0);
  EXPECT_TRUE(recorded.messages.empty());
  EXPECT_FALSE(document->QueryIsDirty());
  EXPECT_FALSE(model->QuerySystemModelDirty());
  EXPECT_FALSE(consoleWindow.modified || mixerWindow.modified);
  EXPECT_FALSE(std::filesystem::exists(home + "/~Mix.cnsl.save"));
  for (RecordingWindow* w : {&consoleWindow, &mixerWindow}) {
    EXPECT_EQ(w->name, "Mix.cnsl");
    EXPECT_EQ(w->file, path);
  }
  EXPECT_EQ(LastDocument(), path);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Mix.cnsl", "-", "Clear Menu"}));
  OSType type = 0, creator = 0;
  if (vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, &creator)) {
    EXPECT_EQ(type, OSType('cnsl'));
    EXPECT_EQ(creator, OSType('vCon'));
  }
  // The header, the one unit's record and the mixer section as a text
  // archive without "bc": the factory default mixer of the box, its Monitor
  // bus first, then its strips.
  const std::string out =
      RunCommand("/usr/bin/python3 " + Source("src/model/tests/document_check.py") + " '" + path + "' " +
          Source("src/hosting/tests/archive/decode_archive.py"));
  EXPECT_EQ(out.substr(0, out.find("mMixerModel.mChannelStrips[0]")),
            "tag=mcns\nversion=1\nunits=1\nrecords=1\nattributes=\nmMixerModel=object 1 VXOAbstractMixer v0\n"
            "mMixerModel.mNumBusses=1\nmMixerModel.mBusses[0]=object 2 VXOMixerBus v3\nmMixerModel.mNumChannelStrips=21\n")
      << out;
  EXPECT_NE(out.find("mMixerModel.mChannelStrips[20]=object"), std::string::npos) << out;
  EXPECT_NE(out.find("\nvisibilityVersion=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("swAvail=0\n"), std::string::npos) << out;

  // A second save, as a document window's Save command makes it, goes to
  // the same file without asking.
  recorded.offeredName = "(not asked)";
  model->SetSystemModelDirty();
  TWind window;
  window.SetDocument(document);
  EXPECT_TRUE(window.CanSave());
  EXPECT_TRUE(window.NeedsSave());
  window.Save();
  EXPECT_EQ(recorded.offeredName, "(not asked)");
  EXPECT_FALSE(document->QueryIsDirty());
  EXPECT_EQ(recent->QueryNumberOfItems(), 1);
}

TEST_F(SystemDocumentTest, TheDefaultNameEndsInTheExtension) {
  const struct {
    const char* given;
    const char* offered;
  } kNames[] = {{nullptr, "Untitled.cnsl"}, {"", "Untitled.cnsl"},        {"Mix.cnsl", "Mix.cnsl"},
                {"Mix.CNSL", "Mix.CNSL.cnsl"}, {"ab", "ab.cnsl"},        {".cnsl", ".cnsl"},
                {"Mix.cnsl.bak", "Mix.cnsl.bak.cnsl"}};
  for (const auto& n : kNames) {
    char name[64] = "";
    if (n.given) std::snprintf(name, sizeof name, "%s", n.given);
    FSSpec file{};
    recorded.chosenPath.clear();
    EXPECT_FALSE(document->GetSaveFileTarget(file, const_cast<char*>("prompt"), n.given ? name : nullptr));
    EXPECT_EQ(recorded.offeredName, n.offered) << (n.given ? n.given : "(null)");
    EXPECT_EQ(VXOSystemDocument::DefaultSaveName(n.given), n.offered);
  }
}

TEST_F(SystemDocumentTest, ADocumentOfConnectedBoxesLoadsAtOnceAndATemplateKeepsNoFile) {
  Arrive("TRV-8:1:card=1");
  MakeRecentList();
  const std::string path = home + "/Session.cnsl";
  SaveAs(path);
  ASSERT_EQ(document->QueryLastSaveError(), 0);
  const std::vector<UInt8> saved = modeltest::ReadBytes(path);

  // Another document's state, then the first one opened again.
  const std::string other = home + "/Other.cnsl";
  SaveAs(other);
  app->QueryPrefs()->DeletePreference('FILE', 'LAST');
  model->SetSystemModelDirty();
  Wait(1.5);  // the push of the change
  const UInt64 pushedBefore = model->QuerySystemStateTimestamp();
  VXOAbstractMixer* before = model->QueryMixerModel();
  FSSpec spec = SpecOf(path);
  ASSERT_TRUE(document->ReadFrom(spec, true));
  EXPECT_NE(model->QueryMixerModel(), before);  // the document's mixer is the console's
  EXPECT_EQ(model->GetNumberOfUnits(), 1u);
  EXPECT_FALSE(document->QueryIsDirty());
  EXPECT_FALSE(model->QuerySystemModelDirty());
  EXPECT_GE(consoleWindow.refreshes, 1);
  for (RecordingWindow* w : {&consoleWindow, &mixerWindow}) {
    EXPECT_EQ(w->name, "Session.cnsl");
    EXPECT_EQ(w->file, path);
    EXPECT_FALSE(w->modified);
  }
  EXPECT_EQ(LastDocument(), path);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Session.cnsl", "Other.cnsl", "-", "Clear Menu"}));
  EXPECT_TRUE(document->HasFileReference());
  // The loaded state reaches the box and its card with the next push.
  Wait(1.5);
  EXPECT_GT(model->QuerySystemStateTimestamp(), pushedBefore);
  EXPECT_EQ(machine.boxes[0]->Quad(0xD024), UInt32('snap'));
  EXPECT_TRUE(modeltest::ReadBytes(path) == saved);  // reading leaves the file alone

  // A template: loaded, but no title from its name, no last document, no
  // Open Recent entry, and not the document's file.
  const std::string templ = home + "/template";
  WriteBytes(templ, saved);
  app->QueryPrefs()->DeletePreference('FILE', 'LAST');
  consoleWindow.name = mixerWindow.name = "kept";
  before = model->QueryMixerModel();
  FSSpec templateSpec = SpecOf(templ);
  ASSERT_TRUE(document->ReadFrom(templateSpec, false));
  EXPECT_NE(model->QueryMixerModel(), before);
  EXPECT_EQ(consoleWindow.name, "kept");
  EXPECT_EQ(mixerWindow.name, "kept");
  EXPECT_FALSE(app->QueryPrefs()->QueryHasPreference('FILE', 'LAST'));
  EXPECT_EQ(recent->QueryNumberOfItems(), 2);
  EXPECT_FALSE(document->HasFileReference());
  EXPECT_TRUE(recorded.messages.empty());

  // Forgetting the file drops the last-document preference.
  SaveAs(path);
  EXPECT_TRUE(app->QueryPrefs()->QueryHasPreference('FILE', 'LAST'));
  document->ForgetFileRefererence();
  EXPECT_FALSE(app->QueryPrefs()->QueryHasPreference('FILE', 'LAST'));
  EXPECT_FALSE(document->HasFileReference());
}

TEST_F(SystemDocumentTest, StoredBoxesThatAreNotConnectedGoToTheBoxMappingSheet) {
  Arrive("TRV-8:1:card=1");
  const std::string path = home + "/Elsewhere.cnsl";
  SaveAs(path);
  std::vector<UInt8> bytes = modeltest::ReadBytes(path);
  // The first record's unique ID (tag, version, box type before it) names
  // a box that is not on the bus.
  ASSERT_GT(bytes.size(), 28u);
  ASSERT_EQ(vxo::LoadBE32(bytes.data() + 24), model->GetUnit(0)->QueryUniqueID());
  vxo::StoreBE32(bytes.data() + 24, 0x0800ABCD);
  WriteBytes(path, bytes);
  app->QueryPrefs()->DeletePreference('FILE', 'LAST');
  consoleWindow.name = "kept";
  VXOAbstractMixer* before = model->QueryMixerModel();

  FSSpec spec = SpecOf(path);
  EXPECT_FALSE(document->ReadFrom(spec, true));
  ASSERT_EQ(recorded.handOffs.size(), 1u);
  EXPECT_EQ(recorded.handOffs[0].parent, &consoleWindow);
  EXPECT_EQ(recorded.handOffs[0].ids, std::vector<UInt32>{0x0800ABCD});
  EXPECT_TRUE(recorded.handOffs[0].bytes == bytes);
  EXPECT_EQ(model->QueryMixerModel(), before);
  EXPECT_EQ(consoleWindow.name, "kept");
  EXPECT_FALSE(app->QueryPrefs()->QueryHasPreference('FILE', 'LAST'));
  EXPECT_TRUE(recorded.messages.empty());
  EXPECT_TRUE(recorded.fileErrors.empty());
}

TEST_F(SystemDocumentTest, FilesThatCannotBeReadChangeNothing) {
  Arrive("TRV-8:1:card=1");
  MakeRecentList();
  const std::string path = home + "/Good.cnsl";
  SaveAs(path);
  const std::vector<UInt8> good = modeltest::ReadBytes(path);
  ASSERT_GT(good.size(), 100u);
  const std::string text(good.begin(), good.end());
  const size_t archive = text.find("<QVAR");
  ASSERT_NE(archive, std::string::npos);

  // A missing file.
  FSSpec missing = SpecOf(home + "/Missing.cnsl");
  EXPECT_FALSE(document->ReadFrom(missing, true));
  EXPECT_EQ(recorded.fileErrors, std::vector<OSErr>{fnfErr});

  // A file past the cap is refused by its size, before it is read (a
  // sparse one: none of its bytes are on the disk).
  const std::string huge = home + "/Huge.cnsl";
  WriteBytes(huge, good);
  ASSERT_EQ(truncate(huge.c_str(), off_t(2048) << 20), 0);
  recorded.messages.clear();
  recorded.fileErrors.clear();
  FSSpec hugeSpec = SpecOf(huge);
  EXPECT_FALSE(document->ReadFrom(hugeSpec, true));
  EXPECT_EQ(recorded.messages, std::vector<std::string>{"The file is too large to hold a console state. Nothing was loaded."});
  EXPECT_TRUE(recorded.fileErrors.empty());
  unlink(huge.c_str());

  std::vector<std::vector<UInt8>> bad;
  for (size_t cut = 0; cut < text.rfind("</f>"); cut += 1 + good.size() / 89)
    bad.push_back(std::vector<UInt8>(good.begin(), good.begin() + long(cut)));
  // (The archive's closing tag may go: the reader stops at its last field,
  // the layout's, which must be whole.)
  for (size_t cut : {size_t(3), size_t(4), text.rfind("</f>") + 2}) bad.push_back({good.begin(), good.begin() + long(cut)});
  for (size_t at : {size_t(1), size_t(9), archive + 2, text.find("mMixerModel") + 1, text.find("mpwBnds") + 3}) {
    bad.push_back(good);
    bad.back()[at] ^= 0x5A;
  }
  const std::string other = home + "/Bad.cnsl";
  model->SetSystemModelDirty();
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  const std::string lastDocument = LastDocument();
  consoleWindow.name = mixerWindow.name = "kept";
  for (size_t k = 0; k < bad.size(); ++k) {
    WriteBytes(other, bad[k]);
    recorded.messages.clear();
    FSSpec spec = SpecOf(other);
    EXPECT_FALSE(document->ReadFrom(spec, true)) << k << ": " << bad[k].size() << " of " << good.size();
    EXPECT_EQ(recorded.messages.size(), 1u) << k << " of " << bad[k].size() << " bytes";
    EXPECT_TRUE(recorded.handOffs.empty()) << k;
  }
  EXPECT_EQ(recorded.messages.back(), "The file holds no readable console state. Nothing was loaded.");
  EXPECT_EQ(model->QueryMixerModel(), mixer);
  EXPECT_EQ(model->GetNumberOfUnits(), 1u);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_TRUE(document->QueryIsDirty());
  EXPECT_EQ(consoleWindow.name, "kept");
  EXPECT_EQ(mixerWindow.name, "kept");
  EXPECT_EQ(LastDocument(), lastDocument);
  EXPECT_EQ(recent->QueryNumberOfItems(), 1);
  // The document still has its own file.
  std::string own;
  vxo::carbon::PathOfFSSpec(document->QueryFileSpec(), own);
  EXPECT_EQ(own, path);
  EXPECT_TRUE(document->HasFileReference());
}

TEST_F(SystemDocumentTest, ASaveThatCannotWriteKeepsTheOldDocumentAndTheModifiedMark) {
  Arrive("TRV-8:1:card=1");
  const std::string path = home + "/Keep.cnsl";
  SaveAs(path);
  ASSERT_EQ(document->QueryLastSaveError(), 0);
  const std::vector<UInt8> old = modeltest::ReadBytes(path);
  model->MoveUnit(0, 0, false);

  // A write error halfway: past a file-size limit every write fails.
  model->SetSystemModelDirty();
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limit{}, kept{};
  getrlimit(RLIMIT_FSIZE, &kept);
  limit = kept;
  limit.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &limit);
  document->Save();
  setrlimit(RLIMIT_FSIZE, &kept);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_NE(document->QueryLastSaveError(), 0);
  EXPECT_TRUE(modeltest::ReadBytes(path) == old);
  EXPECT_TRUE(document->QueryIsDirty());
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_TRUE(consoleWindow.modified);
  EXPECT_EQ(recorded.messages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(home + "/~Keep.cnsl.save"));

  // The temporary file cannot be made (something is in its way).
  std::filesystem::create_directories(home + "/~Keep.cnsl.save/x");
  document->Save();
  EXPECT_NE(document->QueryLastSaveError(), 0);
  EXPECT_TRUE(modeltest::ReadBytes(path) == old);
  EXPECT_TRUE(document->QueryIsDirty());
  std::filesystem::remove_all(home + "/~Keep.cnsl.save");

  // A folder the user may not write to (meaningless for the superuser).
  if (geteuid() != 0) {
    const std::string folder = home + "/locked";
    std::filesystem::create_directories(folder);
    SaveAs(folder + "/Locked.cnsl");
    const std::vector<UInt8> locked = modeltest::ReadBytes(folder + "/Locked.cnsl");
    chmod(folder.c_str(), 0555);
    model->SetSystemModelDirty();
    document->Save();
    chmod(folder.c_str(), 0755);
    EXPECT_NE(document->QueryLastSaveError(), 0);
    EXPECT_TRUE(modeltest::ReadBytes(folder + "/Locked.cnsl") == locked);
    EXPECT_TRUE(document->QueryIsDirty());
  }

  // And once the disk takes it again, the save goes through.
  document->Save();
  EXPECT_EQ(document->QueryLastSaveError(), 0);
  EXPECT_FALSE(document->QueryIsDirty());
}

TEST_F(SystemDocumentTest, OpenRecentListsDocumentsNewestFirstInTheirRecords) {
  MakeRecentList();
  EXPECT_EQ(MenuTexts(), std::vector<std::string>{"Clear Menu"});
  const std::string a = home + "/A.cnsl", b = home + "/B.cnsl";
  SaveAs(a);
  SaveAs(b);
  SaveAs(a);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"A.cnsl", "B.cnsl", "-", "Clear Menu"}));
  const std::string prefs = PrefsFile();
  ASSERT_FALSE(prefs.empty());
  const std::string reader = "/usr/bin/python3 " + Source("src/model/tests/prefs_records.py") + " '" + prefs + "' ";
  EXPECT_EQ(RunCommand(reader + "rItm"), "0 " + b + "\n1 " + a + "\n");
  EXPECT_EQ(RunCommand(reader + "FILE chars"), "LAST " + a + "\n");

  // A command the list does not know goes on to other handlers.
  EXPECT_EQ(Choose(1, 'xyzw'), eventNotHandledErr);
  // "Clear Menu" empties the menu and the records.
  EXPECT_EQ(Choose(4), noErr);
  EXPECT_EQ(MenuTexts(), std::vector<std::string>{"Clear Menu"});
  EXPECT_EQ(app->QueryPrefs()->CountPreference('rItm'), 0);
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + Source("src/model/tests/prefs_records.py") + " '" + PrefsFile() + "' rItm"), "");
}

TEST_F(SystemDocumentTest, AGoneFileLeavesTheListAndTheRecordsCloseUp) {
  const std::string x = home + "/X.cnsl", y = home + "/Y.cnsl", z = home + "/Z.cnsl", c = home + "/C.cnsl";
  MakeRecentList();
  for (const std::string& p : {x, y, z}) SaveAs(p);
  // The list as the next start-up makes it, with the middle file gone.
  delete recent;
  recent = nullptr;
  std::filesystem::remove(y);
  recent = new KDXRecentItemList(menu);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Z.cnsl", "X.cnsl", "-", "Clear Menu"}));
  EXPECT_EQ(Choose(1), noErr);
  EXPECT_EQ(Choose(2), noErr);
  EXPECT_EQ(opener->opened, (std::vector<std::string>{z, x}));
  // An item whose file went after the menu was built opens nothing.
  std::filesystem::rename(x, x + ".moved");
  EXPECT_EQ(recent->OpenItem(0), fnfErr);
  std::filesystem::rename(x + ".moved", x);
  EXPECT_EQ(opener->opened.size(), 2u);

  SaveAs(c);
  delete recent;  // the quit
  recent = nullptr;
  const std::string out =
      RunCommand("/usr/bin/python3 " + Source("src/model/tests/prefs_records.py") + " '" + PrefsFile() + "' rItm");
  EXPECT_EQ(out, "0 " + x + "\n1 " + z + "\n2 " + c + "\n");
}

TEST(KDXAlias, ResolvesFilesOnlyAndComparesThemByIdentity) {
  const std::string folder = modeltest::TempPath("alias");
  std::filesystem::create_directories(folder + "/sub");
  const std::string file = folder + "/Doc.cnsl";
  WriteBytes(file, {1, 2, 3});
  std::filesystem::create_symlink(file, folder + "/link.cnsl");

  const KDXAlias made(SpecOf(file));
  EXPECT_EQ(made.QueryAlias(), file);
  EXPECT_EQ(made.QueryDisplayName(), "Doc.cnsl");
  FSSpec spec{};
  ASSERT_TRUE(made.QueryRef(spec));
  std::string path;
  vxo::carbon::PathOfFSSpec(spec, path);
  EXPECT_EQ(path, file);
  EXPECT_TRUE(made.QueryIsSameFile(KDXAlias(folder + "/link.cnsl")));
  EXPECT_TRUE(made.QueryIsSameFile(KDXAlias(folder + "/sub/../Doc.cnsl")));

  const std::string longName(80, 'n');
  WriteBytes(folder + "/" + longName, {1});
  const struct {
    std::string record;
    bool resolves;
  } kRecords[] = {
      {"", false},
      {"relative/Doc.cnsl", false},
      {folder + "/sub", false},              // a folder
      {folder + "/Gone.cnsl", false},
      {file + std::string(1, '\0') + "x", false},  // bounded by its length, not by a terminator
      {folder + "/" + longName, false},      // a name too long for an FSSpec: never cut
      {"/" + std::string(2000, 'a'), false},  // too long for any reference
      {file, true},
  };
  for (const auto& r : kRecords) {
    FSSpec s{};
    EXPECT_EQ(KDXAlias(r.record).QueryRef(s), r.resolves) << r.record.substr(0, 60);
  }
  EXPECT_FALSE(KDXAlias(folder + "/Gone.cnsl").QueryIsSameFile(KDXAlias(folder + "/Gone.cnsl")));
  EXPECT_EQ(KDXAlias(std::string("/a/b/")).QueryDisplayName(), "");
  std::filesystem::remove_all(folder);
}

}  // namespace
