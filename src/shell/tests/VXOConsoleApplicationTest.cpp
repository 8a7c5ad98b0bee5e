// The console's application object and event loops, in this process.
#include "shell/VXOConsoleApplication.h"

#include <gtest/gtest.h>

#include "framework/KDXDeferredDialogs.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/KDXVXOConsoleWindow.h"
#include "control/VXOGlobalTransport.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXFrameworkSeams.h"
#include "shell/KDXTemplateWindowController.h"
#include "shell/VxoConsoleMain.h"
#include "tests/support/VXOTestSupport.h"

namespace {

struct VXOConsoleApplicationTest : ::testing::Test {
  void SetUp() override {
    home = std::make_unique<vxo::test::FreshHome>("app");
    dir = home->Path();
    vxo::clock::UseVirtualClock(true);
    saved = gKDXFrameworkSeams;
    app = new VXOConsoleApplication;
  }
  void TearDown() override {
    delete app;
    gKDXFrameworkSeams = saved;
    SetGlobalTransportForTesting(nullptr);
    vxo::carbon::ClearModalQuit();  // the quits here end no later test's dialogs
    vxo::clock::UseVirtualClock(false);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Sends a core event to this process; the handler's result.
  static OSErr Send(AEEventID id, const std::vector<std::string>& paths, bool restore = false) {
    const UInt32 psn[2] = {0, kCurrentProcess};
    AEAddressDesc self;
    AECreateDesc(typeProcessSerialNumber, psn, sizeof psn, &self);
    AppleEvent event, reply;
    AECreateAppleEvent(kCoreEventClass, id, &self, kAutoGenerateReturnID, kAnyTransactionID, &event);
    if (!paths.empty() || id == kAEOpenDocuments) {
      AEDescList list;
      AECreateList(nullptr, 0, false, &list);
      for (const std::string& p : paths) AEPutPtr(&list, 0, typeUTF8Text, p.data(), Size(p.size()));
      AEPutParamDesc(&event, keyDirectObject, &list);
      AEDisposeDesc(&list);
    }
    if (restore) {
      OSType rdoc = 'rdoc';
      AEPutParamPtr(&event, 'rsto', typeType, &rdoc, sizeof rdoc);
    }
    OSErr err = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
    SInt32 result = err;
    if (err == noErr) {
      result = 0;
      DescType type;
      Size size;
      AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &result, sizeof result, &size);
    }
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    AEDisposeDesc(&self);
    return OSErr(result);
  }
  // Serves the event loop (its timers and what they pose) until done holds;
  // a loop whose dialogs wait for nobody ends after many turns all the same.
  template <class Done>
  static void Serve(Done done) {
    EventRecord e;
    for (int i = 0; i < 2000 && !done(); ++i) WaitNextEvent(everyEvent, &e, 1, nullptr);
  }
  std::unique_ptr<vxo::test::FreshHome> home;
  std::string dir;
  VXOConsoleApplication* app = nullptr;
  KDXFrameworkSeamTable saved;
};

TEST_F(VXOConsoleApplicationTest, ConsoleFilesAreRecognisedInEitherByteOrder) {
  struct Case {
    const char* bytes;
    OSType magic;
  } cases[] = {{"cnsl....", 'cnsl'}, {"lsnc....", 'cnsl'}, {"<QVA", '<QVA'}, {"AVQ<", '<QVA'},
               {"FORM", 'FORM'},     {"tfmF", 'tfmF'},     {"abc", 0},        {"zzzz", 0}};
  for (const Case& c : cases) {
    FSSpec spec;
    ASSERT_EQ(vxo::carbon::FSSpecOfPath(File("magic", c.bytes).c_str(), &spec), noErr);
    EXPECT_EQ(app->ReadFileMagic(spec, false), c.magic) << c.bytes;
  }
  int reported = 0;
  static int* sReported = &reported;
  gKDXFrameworkSeams.fileErrorDialog = [](OSErr) { ++*sReported; };
  FSSpec missing;
  vxo::carbon::FSSpecOfPath((dir + "/none").c_str(), &missing);
  EXPECT_EQ(app->ReadFileMagic(missing, true), 0u);
  EXPECT_EQ(reported, 1);
}

TEST_F(VXOConsoleApplicationTest, OpenDocumentsAnswerDoneTheFailureOrSeveralFailed) {
  const std::string old = File("old.mix", "<QVA rest");
  const std::string a = File("a.cnsl", "cnsl");  // no console window: nothing done
  const std::string b = File("b.cnsl", "lsnc");
  EXPECT_EQ(Send(kAEOpenDocuments, {old}), 0);
  EXPECT_TRUE(app->QueryInitialApplicationEventRecieved());
  EXPECT_EQ(Send(kAEOpenDocuments, {old, a}), 1020);
  EXPECT_EQ(Send(kAEOpenDocuments, {a, old, b}), 1018);
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));  // the file error dialog's OK
  EXPECT_EQ(Send(kAEOpenDocuments, {dir + "/missing.cnsl"}), 1020);  // unreadable: ignored, then reported
  EXPECT_EQ(vxo::answers::Pending(), 1u);  // the reply did not wait for the dialog
  Serve([] { return vxo::answers::Pending() == 0; });
  EXPECT_EQ(Send(kAEPrintDocuments, {old}), errAEEventNotHandled);
}

// An 'odoc' of a file that cannot be read is answered at once and poses
// the file error dialog after; a quit that arrives while it is up (sent
// here by a timer the dialog's loop serves) is accepted, the dialog ends,
// and nothing further is asked: a second such open poses nothing.
TEST_F(VXOConsoleApplicationTest, AQuitEndsTheFileErrorDialogOfAnOpen) {
  EventLoopTimerRef timer = nullptr;
  static OSErr sQuit = -1;
  InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0, [](EventLoopTimerRef, void*) {
    sQuit = Send(kAEQuitApplication, {});
  }, nullptr, &timer);
  const size_t opened = vxo::answers::Openings().size();
  EXPECT_EQ(Send(kAEOpenDocuments, {dir + "/missing.cnsl"}), 1020);
  EXPECT_EQ(vxo::answers::Openings().size(), opened);  // not up yet
  Serve([&] { return app->QueryIsDone(); });
  EXPECT_EQ(sQuit, 0);
  EXPECT_TRUE(app->QueryIsDone());
  EXPECT_EQ(vxo::answers::Openings().size(), opened + 1);
  EXPECT_EQ(Send(kAEOpenDocuments, {dir + "/other.cnsl"}), 1020);
  Serve([] { return KDXDeferredDialogsPending() == 0; });
  EXPECT_EQ(vxo::answers::Openings().size(), opened + 1);
  RemoveEventLoopTimer(timer);
}

// Opens of missing files sent while a file error dialog is up (by a timer
// its loop serves) are each answered at once: their dialogs wait their
// turn, at most kKDXMaxDeferredDialogs of them (the rest are logged), and
// are posed one after the other, never one inside another.
TEST_F(VXOConsoleApplicationTest, OpensDuringAFileErrorDialogQueueBoundedDialogsThatNeverNest) {
  static constexpr int kStorm = 20000;
  static std::string sDir;
  static std::vector<OSErr> sReplies;
  static size_t sMostPending = 0, sOpenedDuringStorm = 0;
  sDir = dir;
  sReplies.clear();
  sMostPending = 0;
  const size_t opened = vxo::answers::Openings().size();
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0, [](EventLoopTimerRef, void*) {
    for (int i = 0; i < kStorm; ++i) {
      sReplies.push_back(Send(kAEOpenDocuments, {sDir + "/missing-" + std::to_string(i) + ".cnsl"}));
      sMostPending = std::max(sMostPending, KDXDeferredDialogsPending());
    }
    sOpenedDuringStorm = vxo::answers::Openings().size();
    // The queued ones take these as they come up; Return ends the first.
    for (size_t i = 0; i < kKDXMaxDeferredDialogs; ++i) KDXPushScriptedAnswer("item 1");
    vxo::events::InjectEvent(EventRecord{keyDown, 0x24 << 8 | '\r', 0, Point{0, 0}, 0});
  }, nullptr, &timer);
  // No answer: the first dialog waits for the user through the storm.
  EXPECT_EQ(Send(kAEOpenDocuments, {dir + "/missing.cnsl"}), 1020);
  Serve([] {
    return sReplies.size() == size_t(kStorm) && KDXDeferredDialogsPending() == 0 && vxo::answers::Pending() == 0;
  });
  RemoveEventLoopTimer(timer);
  EXPECT_EQ(sReplies, std::vector<OSErr>(kStorm, 1020));
  EXPECT_EQ(sMostPending, kKDXMaxDeferredDialogs);
  EXPECT_EQ(sOpenedDuringStorm, opened + 1);  // none inside the first
  EXPECT_EQ(vxo::answers::Openings().size(), opened + 1 + kKDXMaxDeferredDialogs);
}

TEST_F(VXOConsoleApplicationTest, RestoreIsTreatedAsOpenApplication) {
  EXPECT_FALSE(app->QueryInitialApplicationEventRecieved());
  Send(kAEOpenDocuments, {}, true);
  EXPECT_TRUE(app->QueryInitialApplicationEventRecieved());
}

TEST_F(VXOConsoleApplicationTest, FirstLoopEndsOnOappAndAnEarlyQuitIsHonouredLater) {
  // The quit arrives before the launch event: it sets done only.
  EXPECT_EQ(Send(kAEQuitApplication, {}), 0);
  EXPECT_TRUE(app->QueryIsDone());
  EXPECT_FALSE(app->QueryInitialApplicationEventRecieved());
  const char* argv[] = {"vxoconsole"};
  ASSERT_EQ(vxo::ae::PostLaunchEvent(1, argv), noErr);
  VXORunFirstEventLoop();
  EXPECT_TRUE(app->QueryInitialApplicationEventRecieved());
  VXORunSecondEventLoop();  // ends after its first pass
}

TEST_F(VXOConsoleApplicationTest, FirstLoopEndsOnOdocFromTheCommandLine) {
  const std::string doc = File("launch.cnsl", "cnsl");
  const char* argv[] = {"vxoconsole", doc.c_str()};
  ASSERT_EQ(vxo::ae::PostLaunchEvent(2, argv), noErr);
  VXORunFirstEventLoop();
  EXPECT_TRUE(app->QueryInitialApplicationEventRecieved());
  EXPECT_FALSE(app->QueryIsDone());
}

struct Recording : VXOGlobalTransport {
  bool QueryIsRecording() const override { return true; }
};

TEST_F(VXOConsoleApplicationTest, QuitWhileRecordingAsksAndHooksRunInOrder) {
  Recording transport;
  SetGlobalTransportForTesting(&transport);
  static bool sAnswer;
  static std::string sAsked;
  gKDXFrameworkSeams.yesNoDialog = [](const char* text, const char*, const char*) {
    sAsked = text;
    return sAnswer;
  };
  static std::vector<UInt32> sRan;
  auto hook = [](UInt32 ref) -> SInt16 {
    sRan.push_back(ref);
    return ref == 2 ? 5 : 0;
  };
  app->AddQuitHook(hook, 1);
  app->AddQuitHook(hook, 2);
  app->AddQuitHook(hook, 3);
  sAnswer = false;
  EXPECT_EQ(Send(kAEQuitApplication, {}), 1);
  EXPECT_EQ(sAsked, "You are currently Recording in the Record Panel. Do you really want to quit?");
  EXPECT_FALSE(app->QueryIsDone());
  EXPECT_TRUE(sRan.empty());
  sAnswer = true;
  EXPECT_EQ(Send(kAEQuitApplication, {}), 5);  // the second hook refuses
  EXPECT_EQ(sRan, (std::vector<UInt32>{1, 2}));
  EXPECT_FALSE(app->QueryIsDone());
  app->RemoveQuitHook(hook, 2);
  app->RemoveQuitHook(hook, 9);  // no such entry
  sRan.clear();
  EXPECT_EQ(Send(kAEQuitApplication, {}), 0);
  EXPECT_EQ(sRan, (std::vector<UInt32>{1, 3}));
  EXPECT_TRUE(app->QueryIsDone());
}

// A console window of kind 'vxDT' that records what the automatic load asks of it.
struct RecordingConsoleWindow : KDXVXOConsoleWindow {
  RecordingConsoleWindow() : KDXVXOConsoleWindow(1) {}
  SInt16 DoReadFrom(const FSSpec& file) override {
    reads.push_back("window " + Name(file));
    return 0;
  }
  bool HasDocument() const override { return hasDocument; }
  SInt16 DocumentReadFrom(const FSSpec& file, bool keep) override {
    reads.push_back(std::string("document ") + Name(file) + (keep ? " kept" : ""));
    return 0;
  }
  static std::string Name(const FSSpec& f) { return std::string(reinterpret_cast<const char*>(f.name + 1), f.name[0]); }
  bool hasDocument = false;
  std::vector<std::string> reads;
};

struct ModelAnswers : VXOAutoLoadModel {
  UInt32 QuerySystemStateTimestamp() override { return timestamp; }
  bool QueryFactoryDefaultStateLoaded() override { return factoryDefault; }
  void AutoChooseConsoleStateForConsoleSync() override { ++autoChosen; }
  UInt32 timestamp = 0;
  bool factoryDefault = false;
  int autoChosen = 0;
};

// The aliases 'FILE'/'LAST' and 'FILE'/'SPEC', when a test stores them.
FSSpec gLastFile{}, gChosenFile{};
bool gHaveLast = false, gHaveChosen = false;
// The factory-default question and the answer given.
std::string gQuestion, gButtons;
bool gAnswerLoad = true;

struct VXOConsoleAutoLoadTest : VXOConsoleApplicationTest {
  void SetUp() override {
    VXOConsoleApplicationTest::SetUp();
    gHaveLast = gHaveChosen = false;
    gQuestion.clear();
    gButtons.clear();
    gAnswerLoad = true;
    gKDXFrameworkSeams.resolveAliasPreference = [](UInt32 key, UInt32 subKey, FSSpec* file) {
      if (key != 'FILE') return false;
      if (subKey == 'LAST' && gHaveLast) return *file = gLastFile, true;
      if (subKey == 'SPEC' && gHaveChosen) return *file = gChosenFile, true;
      return false;
    };
    gKDXFrameworkSeams.yesNoDialog = [](const char* text, const char* yes, const char* no) {
      gQuestion = text;
      gButtons = std::string(yes) + "/" + no;
      return gAnswerLoad;
    };
    window = std::make_unique<RecordingConsoleWindow>();
    VXOSetAutoLoadModel(&model);
    vxo::carbon::FSSpecOfPath(File("last.cnsl", "cnsl").c_str(), &gLastFile);
    vxo::carbon::FSSpecOfPath(File("chosen.cnsl", "cnsl").c_str(), &gChosenFile);
  }
  void TearDown() override {
    window.reset();
    VXOSetAutoLoadModel(nullptr);
    VXOConsoleApplicationTest::TearDown();
  }
  void SaveState() {
    const FSSpec state = BuildSavedStateSpec();
    FSpCreate(&state, 'vCon', 'cnsl', smSystemScript);
  }
  std::unique_ptr<RecordingConsoleWindow> window;
  ModelAnswers model;
};

// Every mode of 'AUTL', as the launch event runs it.
TEST_F(VXOConsoleAutoLoadTest, EachModeLoadsItsFile) {
  struct Case {
    const char* what;
    SInt32 mode;  // -1: no 'AUTL' record
    bool stateSaved, haveLast, haveChosen, hasDocument;
    SInt16 result;
    std::vector<std::string> reads;
    bool defaultStateLoaded;
    int autoChosen;
  } cases[] = {
      {"absent: the last state", -1, true, false, false, false, 0, {"window VXO Console State"}, true, 0},
      {"0 without a saved state", 0, false, false, false, false, 0, {}, true, 0},
      {"0 into the document", 0, true, false, false, true, 0, {"document VXO Console State"}, true, 0},
      {"1: the last document, kept", 1, true, true, false, true, 0, {"document last.cnsl kept"}, false, 0},
      {"1 without its alias", 1, true, false, false, true, 0, {}, false, 0},
      {"2: the chosen file", 2, true, false, true, false, 0, {"window chosen.cnsl"}, false, 0},
      {"2 without its alias: empty", 2, true, true, false, false, 0, {}, false, 0},
      {"3: nothing done", 3, true, true, true, false, 1020, {}, false, 0},
      {"4: nothing", 4, true, true, true, false, 0, {}, false, 0},
      {"5: no template chooser, the state", 5, true, false, false, false, 0, {"window VXO Console State"}, true, 0},
      {"6: console sync", 6, true, false, false, false, 0, {"window VXO Console State"}, false, 1},
  };
  // Mode 5 without a templates window to show: the state instead.
  KDXTemplateWindowController::SetInterfaceFileName("NoSuchTemplateWindow");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete app;
    app = new VXOConsoleApplication;
    const FSSpec state = BuildSavedStateSpec();
    FSpDelete(&state);
    app->QueryPrefs()->DeletePreference('AUTL');
    if (c.mode >= 0) UpdatePreference('AUTL', int(c.mode));
    if (c.stateSaved) SaveState();
    gHaveLast = c.haveLast;
    gHaveChosen = c.haveChosen;
    window->hasDocument = c.hasDocument;
    window->reads.clear();
    model.autoChosen = 0;
    EXPECT_EQ(Send(kAEOpenApplication, {}), c.result);
    EXPECT_EQ(window->reads, c.reads);
    EXPECT_EQ(app->QueryApplicationDidDefaultStateLoad(), c.defaultStateLoaded);
    EXPECT_EQ(model.autoChosen, c.autoChosen);
    EXPECT_TRUE(gQuestion.empty());
  }
  KDXTemplateWindowController::SetInterfaceFileName(nullptr);
}

// A box given its factory default state: the user chooses between the last
// console state from disk ("Load") and the box's own ("Use Box").
TEST_F(VXOConsoleAutoLoadTest, FactoryDefaultAsksBetweenTheSavedStateAndTheBox) {
  SaveState();
  model.factoryDefault = true;
  gAnswerLoad = false;
  EXPECT_EQ(app->NewHook('cnsl'), 0);
  EXPECT_EQ(gQuestion,
            "VXO Console loaded the factory default mixer state for one or more attached units.\n\n"
            "Do you want to load the last console state from disk and apply it to the attached units?");
  EXPECT_EQ(gButtons, "Load/Use Box");
  EXPECT_TRUE(window->reads.empty());  // the box keeps its state
  EXPECT_FALSE(app->QueryApplicationDidDefaultStateLoad());
  gAnswerLoad = true;
  EXPECT_EQ(app->NewHook('cnsl'), 0);
  EXPECT_EQ(window->reads, std::vector<std::string>{"window VXO Console State"});
  EXPECT_TRUE(app->QueryApplicationDidDefaultStateLoad());
  // A model that already holds a state asks nothing and loads nothing.
  model.timestamp = 1;
  gQuestion.clear();
  window->reads.clear();
  EXPECT_EQ(app->NewHook('cnsl'), 0);
  EXPECT_TRUE(gQuestion.empty());
  EXPECT_TRUE(window->reads.empty());
  // Without a console window nothing is done.
  window.reset();
  EXPECT_EQ(app->NewHook('cnsl'), 1020);
}

TEST(VXOConsoleAutoLoad, MenuOrderMapsBothWays) {
  for (SInt32 item = 0; item < 7; ++item)
    EXPECT_EQ(MapAutoLoadModeToMenuItemIndex(MapMenuItemIndexToAutoLoadMode(item)), item);
  EXPECT_EQ(MapMenuItemIndexToAutoLoadMode(1), 6);
  EXPECT_EQ(MapAutoLoadModeToMenuItemIndex(1), 2);
}

}  // namespace
