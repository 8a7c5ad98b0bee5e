// The box maintenance commands on emulated boxes, through the simulated
// bus, with the system model and the console window's current box; the
// dialogs answer from the scripted answers. Virtual clock.
#include "shell/VXOUpdateFirmwareCommandHandler.h"
#include "framework/KDXFileChoosers.h"

#include <memory>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "console/KDXVXOConsoleWindow.h"
#include "boxaccess/VXOMemoryImage.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/TMenuManager.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXNewFeedbackWindow.h"

namespace {

using modeltest::LogCapture;

// A package of count 16-bit words, version 5.1.2: checksum and length
// good (the length stated, when given, else count), the chooser's marker
// at bytes 12-19.
std::vector<UInt8> Package(UInt32 count, bool goodChecksum = true, UInt32 stated = 0) {
  std::vector<UInt16> w(count);
  const UInt32 version = (5u << 22) | (1u << 12) | 2;
  w[0] = UInt16(version >> 16), w[1] = UInt16(version);
  const UInt32 length = stated ? stated : count;
  w[3] = UInt16(length >> 16), w[4] = UInt16(length);
  w[6] = w[7] = 0xFFFF, w[8] = 0x9955, w[9] = 0x66AA;
  for (UInt32 i = 10; i < count; ++i) w[i] = UInt16(i * 7);
  UInt32 sum = 0;
  for (UInt32 i = 3; i < std::min(length, count); ++i) sum += w[i];
  w[2] = UInt16(sum + (goodChecksum ? 0 : 1));
  std::vector<UInt8> b;
  for (UInt16 v : w) b.push_back(UInt8(v >> 8)), b.push_back(UInt8(v));
  return b;
}

void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// The quads of box RAM (below the flash) the trace's block and quad writes
// reached, as [first, end) ranges.
std::vector<std::pair<UInt32, UInt32>> RAMWrites(const std::vector<std::string>& writes) {
  std::vector<std::pair<UInt32, UInt32>> ranges;
  for (const std::string& line : writes) {
    unsigned uid = 0, hi = 0, lo = 0, count = 0;
    char op[3] = {};
    if (std::sscanf(line.c_str(), "%2s %x %x:%x %u", op, &uid, &hi, &lo, &count) == 5 && hi == 0)
      ranges.push_back({lo / 4, lo / 4 + count});
  }
  return ranges;
}

// The console window; the tests pick its selected box.
class TestConsoleWindow : public KDXVXOConsoleWindow {
 public:
  TestConsoleWindow() : KDXVXOConsoleWindow(1) {}
};

// What the chooser answers: a path, or nothing (cancelled). A path that
// is to vanish is deleted once its reference is made.
// The real chooser, answered by the test; with gVanish the chosen file is
// gone before the command reads it.
bool gVanish = false;
bool VanishingChooser(CFStringRef key, FSRef* start, NavObjectFilterUPP filter, short count, OSType* types, FSRef* out,
                      Point where, void* data) {
  if (!KDXChooseFileRef(key, start, filter, count, types, out, where, data)) return false;
  UInt8 path[1024];
  if (gVanish && FSRefMakePath(out, path, sizeof path) == noErr) std::remove(reinterpret_cast<char*>(path));
  return true;
}

// The feedback window as the programming leaves it, sampled by a timer
// that fires whenever the programming gives the application time.
struct ProgressSample {
  std::string title;
  long value = -1, max = -1;
  std::vector<std::string> steps;
  KDXRect bounds, step, time, bar;
  int timeVisible = -1;
};
ProgressSample gSample;
void SampleFeedback(EventLoopTimerRef, void*) {
  if (gNewFeedback == nullptr) return;
  KDXString title;
  gNewFeedback->QueryFeedbackTitle(title);
  gSample.title = title.GetStorage() ? title.GetStorage() : "";
  gSample.value = gNewFeedback->QueryProgressValue();
  gSample.max = gNewFeedback->QueryProgressMax();
  const char* step = gNewFeedback->QueryStepText().GetStorage();
  if (step && (gSample.steps.empty() || gSample.steps.back() != step)) gSample.steps.push_back(step);
  gSample.bounds = gNewFeedback->QueryFeedbackBounds();
  gSample.step = gNewFeedback->QueryStepBounds();
  gSample.time = gNewFeedback->QueryTimeBounds();
  gSample.bar = gNewFeedback->QueryProgressBounds();
  gSample.timeVisible = gNewFeedback->QueryTimeVisibility();
}

class FirmwareCommandsTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    SystemModelTest::SetUp();
    setenv("VXO_DISPLAY", "headless", 1);
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
    gMenuManager = new TMenuManager("VXOConsoleMBar", "MainMenu");
    handler = new VXOUpdateFirmwareCommandHandler;
    savedChooser = gVXOChooseFirmwarePackage;
    gVXOChooseFirmwarePackage = VanishingChooser;
    gVanish = false;
    gSample = ProgressSample{};
    window = std::make_unique<TestConsoleWindow>();
  }
  void TearDown() override {
    window.reset();
    gVXOChooseFirmwarePackage = savedChooser;
    if (timer) RemoveEventLoopTimer(timer);
    delete handler;
    delete gMenuManager;
    gMenuManager = nullptr;
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    vxo::answers::Clear();
    SystemModelTest::TearDown();
  }
  void SampleProgress() {
    InstallEventLoopTimer(GetMainEventLoop(), 0.0, 1.0 / 120, NewEventLoopTimerUPP(SampleFeedback), nullptr, &timer);
  }
  // The FCP codes the box received since its frames were last cleared.
  static std::vector<uint32_t> Codes(vxo::sim::Box& box) {
    std::vector<uint32_t> codes;
    for (const auto& f : box.Frames()) codes.push_back(f.Code());
    return codes;
  }
  static void Answer(const char* line) { ASSERT_TRUE(KDXPushScriptedAnswer(line)); }
  static void Choose(const std::string& path) { Answer(("choose " + path).c_str()); }

  VXOUpdateFirmwareCommandHandler* handler = nullptr;
  VXOChooseFileRefProc savedChooser = nullptr;
  std::unique_ptr<TestConsoleWindow> window;
  EventLoopTimerRef timer = nullptr;
};

const char kSuccessText[] = "The new firmware has been loaded into the unit";

TEST_F(FirmwareCommandsTest, AnInstalledPackageIsProgrammedWithItsProgressShown) {
  const std::string trace = modeltest::TempPath("update.trace");
  Arrive("TRV-8:1", trace.c_str());
  auto& box = *machine.boxes[0];
  const std::string package = modeltest::TempPath("package.bin");
  WriteBytes(package, Package(1100));
  const std::string notes = modeltest::TempPath("notes.txt");
  WriteBytes(notes, std::vector<uint8_t>(40, 'x'));
  box.ClearFrames();
  SampleProgress();
  LogCapture log;
  Choose(package);
  Answer("command ok  ");  // "Install"
  EXPECT_EQ(handler->HandleCommand('uptF'), 1);
  EXPECT_EQ(vxo::answers::Pending(), 0u);

  // Staged at quad 0x20000 in pieces of 500, erased, programmed, reset.
  EXPECT_EQ(Codes(box), (std::vector<uint32_t>{5, 7, 9}));
  std::vector<std::string> staged;
  for (const std::string& line : Writes(trace))
    if (line.find("0000:00080000 500") != std::string::npos || line.find("0000:000807d0 500") != std::string::npos ||
        line.find("0000:00080fa0 100") != std::string::npos)
      staged.push_back(line.substr(0, 2));
  EXPECT_EQ(staged, (std::vector<std::string>{"WB", "WB", "WB"}));
  EXPECT_EQ(box.ResetCount(), 1u);

  char name[256];
  VXOGetBoxName(nullptr, 0, name);
  EXPECT_EQ(gSample.title, std::string("Updating ") + name + " to v.5.1.02...");
  EXPECT_EQ(gSample.max, 1100 * 2 / 500 + 53);
  EXPECT_EQ(gSample.value, gSample.max);
  EXPECT_EQ(gSample.steps.front(), "Writing Firmware...");
  EXPECT_EQ(gSample.steps.back(), "Resetting the hardware...");
  EXPECT_EQ(gSample.bounds, KDXRect(0, 0, 320, 50));
  EXPECT_EQ(gSample.step, KDXRect(12, 10, 274, 22));
  EXPECT_EQ(gSample.time, KDXRect(12, 275, 310, 22));
  EXPECT_EQ(gSample.bar, KDXRect(26, 10, 310, 40));
  EXPECT_EQ(gSample.timeVisible, 0);
  EXPECT_EQ(gNewFeedback, nullptr);  // closed at the end
  // The chooser offered the package and hid the other file.
  const std::string text = log.Text();
  EXPECT_TRUE(Has(text, package + " offered")) << text;
  EXPECT_TRUE(Has(text, notes + " hidden (not a firmware package)")) << text;
  // A box that restarts by command needs no further word.
  EXPECT_FALSE(Has(text, kSuccessText));
  EXPECT_FALSE(Has(text, "failed"));
}

TEST_F(FirmwareCommandsTest, AFailedProgrammingIsReportedAndNotCalledLoaded) {
  // A box that cannot be reset by command: the success text would follow.
  Arrive("TRV-8:1:card=1:fw=5.0.30");
  ASSERT_EQ(VXOSupportsReset(nullptr, 0), 0u);
  auto& box = *machine.boxes[0];
  const std::string package = modeltest::TempPath("package-fail.bin");
  WriteBytes(package, Package(600));

  // Programmed: the reboot notice.
  box.ClearFrames();
  {
    LogCapture log;
    Choose(package);
    Answer("command ok  ");  // "Install"
    Answer("command ok  ");  // "Ok"
    handler->HandleCommand('uptF');
    EXPECT_EQ(Codes(box), (std::vector<uint32_t>{5, 7}));
    EXPECT_TRUE(Has(log.Text(), kSuccessText));
  }
  // The read-back of the staged package fails: nothing is erased or
  // programmed, and the user hears of the failure with its error.
  box.ClearFrames();
  box.FailReadsOf(0x20000, 1);
  {
    LogCapture log;
    Choose(package);
    Answer("command ok  ");
    Answer("command ok  ");
    handler->HandleCommand('uptF');
    EXPECT_EQ(vxo::answers::Pending(), 0u);
    EXPECT_TRUE(Codes(box).empty());
    const std::string text = log.Text();
    EXPECT_TRUE(Has(text, "The firmware update failed (error -1)")) << text;
    EXPECT_FALSE(Has(text, kSuccessText));
  }
}

TEST_F(FirmwareCommandsTest, RefusedPackagesAreToldAndNothingReachesTheBox) {
  const std::string trace = modeltest::TempPath("refused.trace");
  Arrive("TRV-8:1", trace.c_str());
  const std::string bad = modeltest::TempPath("bad-checksum.bin");
  WriteBytes(bad, Package(600, false));
  const std::string gone = modeltest::TempPath("gone.bin");
  WriteBytes(gone, Package(600));
  // Stated lengths past the package area, with every word present and the
  // checksum good: one word over, and the whole state ring's worth.
  const std::string over = modeltest::TempPath("over.bin");
  WriteBytes(over, Package(kVXOPackageMaxWords + 1));
  const std::string ring = modeltest::TempPath("ring.bin");
  WriteBytes(ring, Package(0x40000));
  const std::string fifo = modeltest::TempPath("package.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    bool vanish;
    const char* message;
  } cases[] = {
      {bad, false, "not a valid firmware package"},
      {gone, true, "could not be read"},
      {over, false, "The firmware package is too large"},
      {ring, false, "The firmware package is too large"},
      {fifo, false, "could not be read"},  // not waited on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    gVanish = c.vanish;
    const size_t writes = Writes(trace).size();
    LogCapture log;
    Choose(c.path);
    Answer("command ok  ");  // the notice
    EXPECT_EQ(handler->HandleCommand('uptF'), 1);
    EXPECT_EQ(vxo::answers::Pending(), 0u);
    const std::string text = log.Text();
    EXPECT_TRUE(Has(text, c.message)) << text;
    EXPECT_FALSE(Has(text, "Disconnect or turn off"));  // never asked to install
    EXPECT_EQ(Writes(trace).size(), writes);
  }
  // Cancelled in the chooser, or at the warning: nothing either.
  gVanish = false;
  Answer("cancel");
  EXPECT_EQ(handler->HandleCommand('uptF'), 1);
  const std::string good = modeltest::TempPath("good.bin");
  WriteBytes(good, Package(600));
  const size_t writes = Writes(trace).size();
  Choose(good);
  Answer("cancel");
  EXPECT_EQ(handler->HandleCommand('uptF'), 1);
  EXPECT_EQ(vxo::answers::Pending(), 0u);
  EXPECT_EQ(Writes(trace).size(), writes);
}

// Only the words a package states are sent, whatever follows them in the
// file, and the file is programmed in the (binary) form it was checked in.
TEST_F(FirmwareCommandsTest, OnlyTheStatedWordsAreProgrammedInTheFormChecked) {
  const std::string trace = modeltest::TempPath("stated.trace");
  Arrive("TRV-8:1", trace.c_str());
  auto& box = *machine.boxes[0];
  const std::string larger = modeltest::TempPath("larger.bin");
  WriteBytes(larger, Package(0x30000, true, 1100));
  // A sparse file of 512 MiB behind a good header.
  const std::string sparse = modeltest::TempPath("sparse.bin");
  WriteBytes(sparse, Package(1100));
  ASSERT_EQ(truncate(sparse.c_str(), off_t(512) << 20), 0);
  // A binary package whose first byte reads as the text form's '0'.
  std::vector<UInt8> zero = Package(1100);
  zero[0] = 0x30;
  const std::string digit = modeltest::TempPath("digit.bin");
  WriteBytes(digit, zero);
  for (const std::string& path : {larger, sparse, digit}) {
    SCOPED_TRACE(path);
    std::vector<UInt8> bytes = path == digit ? zero : Package(1100);
    for (UInt32 q = 0x40000; q < 0x60000; q += 0x1000) box.SetQuad(q, 0x5A5A5A5A);
    box.ClearFrames();
    const size_t before = Writes(trace).size();
    const uint32_t resets = box.ResetCount();
    {
      LogCapture log;
      Choose(path);
      Answer("command ok  ");  // "Install"
      EXPECT_EQ(handler->HandleCommand('uptF'), 1);
      EXPECT_EQ(vxo::answers::Pending(), 0u);
      EXPECT_FALSE(Has(log.Text(), "failed")) << log.Text();
    }
    std::vector<std::vector<uint32_t>> commands;
    for (const auto& f : box.Frames()) {
      std::vector<uint32_t> c = {f.Code()};
      for (uint32_t a : f.Arguments()) c.push_back(a);
      commands.push_back(c);
    }
    EXPECT_EQ(commands, (std::vector<std::vector<uint32_t>>{{5, 0x1018000, 1}, {7, 0x1018000, 1100, 0x20000}, {9}}));
    const std::vector<std::string> all = Writes(trace);
    for (const auto& [first, end] : RAMWrites({all.begin() + long(before), all.end()}))
      EXPECT_FALSE(first < 0x60000 && end > 0x20000 + 1100) << std::hex << first << "-" << end;
    for (UInt32 q = 0x40000; q < 0x60000; q += 0x1000) ASSERT_EQ(box.Quad(q), 0x5A5A5A5Au) << std::hex << q;
    for (UInt32 i = 0; i < 1100; ++i)
      ASSERT_EQ(box.Quad(0x1018000 + i), UInt32(bytes[2 * i]) << 8 | bytes[2 * i + 1]) << i;
    EXPECT_EQ(box.ResetCount(), resets + 1);
  }
}

TEST(VXOFirmwareFilter, OffersOnlyPackagesAndLogsEachVerdict) {
  const std::string folder = modeltest::TempPath("chooser");
  mkdir(folder.c_str(), 0777);
  std::vector<UInt8> package = Package(40);
  std::vector<UInt8> wrongMarker = package;
  wrongMarker[13] = 0x7F;  // bytes 16-19 still 995566AA
  std::vector<UInt8> wrongSignature = package;
  wrongSignature[19] = 0xAB;
  const struct {
    const char* name;
    std::vector<UInt8> bytes;
    bool shown;
  } files[] = {
      {"package.bin", package, true},
      {"wrong-marker.bin", wrongMarker, false},
      {"wrong-signature.bin", wrongSignature, false},
      {"short.bin", std::vector<UInt8>(package.begin(), package.begin() + 18), false},
  };
  LogCapture log;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = folder + "/" + f.name;
    WriteBytes(path, f.bytes);
    FSSpec spec;
    ASSERT_EQ(vxo::carbon::FSSpecOfPath(path.c_str(), &spec), noErr);
    AEDesc item;
    ASSERT_EQ(AECreateDesc(typeFSS, &spec, sizeof spec, &item), noErr);
    EXPECT_EQ(bool(VXOUpdateFirmwareCommandHandler::sObjectFilter(&item, nullptr, nullptr, 0)), f.shown);
    // In another filter mode everything is shown.
    EXPECT_TRUE(VXOUpdateFirmwareCommandHandler::sObjectFilter(&item, nullptr, nullptr, 1));
    AEDisposeDesc(&item);
  }
  // Folders and items that are not file specifications are shown.
  FSSpec spec;
  ASSERT_EQ(vxo::carbon::FSSpecOfPath(folder.c_str(), &spec), noErr);
  AEDesc item;
  ASSERT_EQ(AECreateDesc(typeFSS, &spec, sizeof spec, &item), noErr);
  EXPECT_TRUE(VXOUpdateFirmwareCommandHandler::sObjectFilter(&item, nullptr, nullptr, 0));
  AEDisposeDesc(&item);
  ASSERT_EQ(AECreateDesc(typeChar, "x", 1, &item), noErr);
  EXPECT_TRUE(VXOUpdateFirmwareCommandHandler::sObjectFilter(&item, nullptr, nullptr, 0));
  AEDisposeDesc(&item);

  const std::string text = log.Text();
  EXPECT_TRUE(Has(text, folder + "/package.bin offered")) << text;
  for (const char* name : {"wrong-marker.bin", "wrong-signature.bin", "short.bin"})
    EXPECT_TRUE(Has(text, folder + "/" + name + " hidden")) << name;
}

TEST_F(FirmwareCommandsTest, EraseAsksAndOnlyYesErases) {
  const std::string trace = modeltest::TempPath("erase.trace");
  Arrive("TRV-8:1", trace.c_str());
  auto& box = *machine.boxes[0];
  const UInt32 state[4] = {1, 2, 3, 4};
  ASSERT_EQ(VXOSavePersistentFile(nullptr, 0, 1, 4, state), 0);
  char name[256];
  model->GetUnit(0)->QueryBoxName(name);
  gMenuManager->AdjustMenus();

  // "No" is the default button.
  box.ClearFrames();
  size_t writes = Writes(trace).size();
  {
    LogCapture log;
    Answer("command ok  ");
    EXPECT_EQ(handler->HandleCommand('eraS'), 1);
    EXPECT_TRUE(Has(log.Text(), std::string("Do you really want to erase the boot-state and snapshots from ") + name +
                                    "? This cannot be undone."));
  }
  EXPECT_EQ(Writes(trace).size(), writes);
  UInt32 count = 0;
  UInt32* data = nullptr;
  ASSERT_EQ(VXOReadPersistentFile(nullptr, 0, 1, &count, &data), 0);
  std::free(data);

  // "Yes" is the cancel button.
  Answer("cancel");
  EXPECT_EQ(handler->HandleCommand('eraS'), 1);
  EXPECT_EQ(vxo::answers::Pending(), 0u);
  EXPECT_GT(Writes(trace).size(), writes);
  const std::vector<uint32_t> codes = Codes(box);
  EXPECT_NE(std::find(codes.begin(), codes.end(), 0u), codes.end());  // the box's own erase of its state files
  data = nullptr;
  EXPECT_NE(VXOReadPersistentFile(nullptr, 0, 1, &count, &data), 0);
  std::free(data);
}

TEST_F(FirmwareCommandsTest, SlotSavesGoToTheBoxOrThroughTheFlashFileSystem) {
  Arrive("TRV-8:1:fw=2.2.2,TRV-8:2");
  ASSERT_EQ(VXOQuerySupportsNewPersistenceSystem(nullptr, 0) + VXOQuerySupportsNewPersistenceSystem(nullptr, 1), 1u);
  for (SInt32 index = 0; index < 2; ++index) {
    window->SetCurrentBox(index);
    const UInt32 box = window->QueryCurrentBoxID();
    vxo::sim::Box* sim = nullptr;
    for (auto& b : machine.boxes)
      if (b->UniqueID() == UInt32(VXOGetUniqueID(nullptr, box))) sim = b.get();
    ASSERT_NE(sim, nullptr);
    const bool ffs = VXOQuerySupportsNewPersistenceSystem(nullptr, box) != 0;
    SCOPED_TRACE(ffs ? "flash file system" : "legacy");
    const size_t requests = sim->Control().persistentRequests.size();
    EXPECT_EQ(handler->HandleCommand('sSN3'), 1);
    const auto& after = sim->Control().persistentRequests;
    if (!ffs) {
      ASSERT_EQ(after.size(), requests + 1);
      EXPECT_EQ(after.back(), (vxo::sim::PersistentRequest{0, 3}));
    } else {
      // No snapshot save: the console writes the state file itself.
      for (size_t i = requests; i < after.size(); ++i) EXPECT_NE(after[i].subcommand, 0u);
      UInt32 count = 0;
      UInt32* data = nullptr;
      ASSERT_EQ(VXOReadPersistentFile(nullptr, box, 3, &count, &data), 0);
      EXPECT_GT(count, 0u);
      std::free(data);
    }
  }
  // The start-up state of every box goes to flash file 0 of the one with
  // the flash file system.
  const UInt32 ffsBox = VXOQuerySupportsNewPersistenceSystem(nullptr, 0) ? 0 : 1;
  UInt32 count = 0;
  UInt32* data = nullptr;
  ASSERT_NE(VXOReadPersistentFile(nullptr, ffsBox, 0, &count, &data), 0);
  EXPECT_EQ(handler->HandleCommand('ssBs'), 1);
  data = nullptr;
  ASSERT_EQ(VXOReadPersistentFile(nullptr, ffsBox, 0, &count, &data), 0);
  EXPECT_GT(count, 0u);
  std::free(data);

  // Without a console window the slot commands do nothing.
  window.reset();
  const size_t before = machine.boxes[0]->Control().persistentRequests.size();
  EXPECT_EQ(handler->HandleCommand('sSN5'), 1);
  EXPECT_EQ(machine.boxes[0]->Control().persistentRequests.size(), before);
}

TEST_F(FirmwareCommandsTest, TheHandlerTakesItsCommandsAndTheItemsFollowTheCurrentBox) {
  Arrive("TRV-8:1");
  EXPECT_EQ(handler->HandleCommand('abou'), 0);
  EXPECT_EQ(handler->HandleCommand('sSNa'), 0);
  auto state = [](long command) {
    gMenuManager->AdjustMenus();
    MenuRef menu = nullptr;
    MenuItemIndex item = 0;
    if (GetIndMenuItemWithCommandID(nullptr, MenuCommand(command), 1, &menu, &item) != noErr) return -1;
    return IsMenuItemEnabled(menu, item) ? 1 : 0;
  };
  EXPECT_EQ(state('hRst'), 1);
  EXPECT_EQ(state('hRsA'), 1);
  EXPECT_EQ(state('eraS'), 1);
  window->SetCurrentBox(5);  // no unit there
  EXPECT_EQ(state('hRst'), 0);
  EXPECT_EQ(state('eraS'), 0);
  window.reset();
  EXPECT_EQ(state('hRsA'), 0);
}

}  // namespace
