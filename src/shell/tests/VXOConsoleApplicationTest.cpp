// The console's application object and event loops, in this process.
#include "shell/VXOConsoleApplication.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "control/VXOGlobalTransport.h"
#include "framework/KDXFrameworkSeams.h"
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
  EXPECT_EQ(Send(kAEOpenDocuments, {dir + "/missing.cnsl"}), 1020);  // unreadable: reported, then ignored
  EXPECT_EQ(Send(kAEPrintDocuments, {old}), errAEEventNotHandled);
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

TEST(VXOConsoleAutoLoad, MenuOrderMapsBothWays) {
  for (SInt32 item = 0; item < 7; ++item)
    EXPECT_EQ(MapAutoLoadModeToMenuItemIndex(MapMenuItemIndexToAutoLoadMode(item)), item);
  EXPECT_EQ(MapMenuItemIndexToAutoLoadMode(1), 6);
  EXPECT_EQ(MapAutoLoadModeToMenuItemIndex(1), 2);
}

}  // namespace
