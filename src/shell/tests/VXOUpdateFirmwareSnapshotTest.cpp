// The firmware update's progress window as it shows on the desktop: while
// a package is programmed into an emulated box, a VXO_SNAPSHOT of the
// desktop holds the window at its place with its grey ground, the step
// line and the bar half way. The headless case runs on its own; under a
// private Xvfb server the same case runs in a child of this program with
// the desktop shown in an SDL window and the snapshot asked for by
// SIGUSR1. Skipped when Xvfb is not installed (scripts/deps.sh installs it).
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/TMenuManager.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/MacWindows.h"
#include "platform/display/Display.h"
#include "shell/VXOUpdateFirmwareCommandHandler.h"
#include "tests/support/VXODesktopSupport.h"
#include "widgets/KDXNewFeedbackWindow.h"

namespace {

// The child's marker: the case then takes the snapshot by SIGUSR1 on the
// desktop its environment gives it.
constexpr const char* kChildVariable = "VXO_FIRMWARE_SNAPSHOT_CHILD";

// A package of count 16-bit words with a good checksum, version 5.1.2.
std::vector<UInt8> Package(UInt32 count) {
  std::vector<UInt16> w(count);
  const UInt32 version = (5u << 22) | (1u << 12) | 2;
  w[0] = UInt16(version >> 16), w[1] = UInt16(version);
  w[3] = UInt16(count >> 16), w[4] = UInt16(count);
  w[6] = w[7] = 0xFFFF, w[8] = 0x9955, w[9] = 0x66AA;
  for (UInt32 i = 10; i < count; ++i) w[i] = UInt16(i * 7);
  UInt32 sum = 0;
  for (UInt32 i = 3; i < count; ++i) sum += w[i];
  w[2] = UInt16(sum);
  std::vector<UInt8> b;
  for (UInt16 v : w) b.push_back(UInt8(v >> 8)), b.push_back(UInt8(v));
  return b;
}

class TestConsoleWindow : public KDXVXOConsoleWindow {
 public:
  TestConsoleWindow() : KDXVXOConsoleWindow(1) {}
};

struct Desktop {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool LoadPNG(const std::string& path, Desktop* d) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    d->width = cairo_image_surface_get_width(s);
    d->height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    d->pixels.resize(size_t(d->width) * size_t(d->height));
    for (int y = 0; y < d->height; ++y)
      for (int x = 0; x < d->width; ++x)
        d->pixels[size_t(y) * size_t(d->width) + size_t(x)] =
            reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x] & 0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return ok;
}

// The window's content at (100, 100) on the desktop, 320 x 50, as the
// update lays it out: step line {12, 10, 274, 22}, bar {26, 10, 310, 40}.
std::string CheckWindow(const Desktop& d, long value, long max) {
  std::ostringstream problems;
  constexpr int kLeft = 100, kTop = 100;
  auto at = [&](int h, int v) { return d.At(kLeft + h, kTop + v); };
  if (d.width < kLeft + 320 || d.height < kTop + 50) return "the desktop is too small";
  if (at(4, 46) != 0xDDDDDD) problems << "no grey ground at (4, 46): " << std::hex << at(4, 46) << "\n";
  if (at(10, 33) != 0xAAAAAA) problems << "no lit bar frame at (10, 33): " << std::hex << at(10, 33) << "\n";
  // The bar: blue up to its length, then its black edge and the track.
  const int n = 310 - 10 - 1, k = int(float(value) / float(max) * float(n));
  for (int h = 12; h < 12 + k - 1; h += 7) {
    const uint32_t p = at(h, 33);
    if (!((p & 0xFF) > ((p >> 16) & 0xFF) + 0x20)) problems << "not blue at (" << h << ", 33): " << std::hex << p << "\n";
  }
  if (at(12 + k + 3, 33) != 0xBBBBBB && k < n - 6)
    problems << "no track after the bar at " << 12 + k + 3 << ": " << std::hex << at(12 + k + 3, 33) << "\n";
  int ink = 0;
  for (int v = 12; v < 22; ++v)
    for (int h = 10; h < 274; ++h) ink += (at(h, v) & 0xFF) < 0x80;
  if (ink < 20) problems << "no step text (" << ink << " dark pixels)\n";
  return problems.str();
}

class FirmwareSnapshot : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    child = std::getenv(kChildVariable) != nullptr;
    SystemModelTest::SetUp();
    if (!child) setenv("VXO_DISPLAY", "headless", 1);
    vxo::answers::Clear();
    gMenuManager = new TMenuManager("VXOConsoleMBar", "MainMenu");
    handler = new VXOUpdateFirmwareCommandHandler;
    savedChooser = gVXOChooseFirmwarePackage;
    gVXOChooseFirmwarePackage = KDXChooseFileRef;
    window = new TestConsoleWindow;  // the window manager deletes it in TearDown
    snapshot = child ? std::getenv("VXO_SNAPSHOT") : modeltest::TempPath("firmware.png");
    std::filesystem::remove(snapshot);
    self = this;
  }
  void TearDown() override {
    self = nullptr;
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

  // Half way through the programming: the desktop into the snapshot file.
  static void Take(EventLoopTimerRef, void*) {
    FirmwareSnapshot* t = self;
    if (t == nullptr || t->taken || gNewFeedback == nullptr || !gNewFeedback->QueryMadeVisible()) return;
    const long max = gNewFeedback->QueryProgressMax(), value = gNewFeedback->QueryProgressValue();
    if (max <= 0 || value < max / 2) return;
    t->taken = true;
    t->value = value;
    t->max = max;
    t->headless = vxo::display::IsHeadless();
    if (!t->child) {
      t->written = vxo::display::WriteSnapshot(t->snapshot.c_str());
      return;
    }
    // As a person or a script asks for it: the display writes it in its next wait.
    raise(SIGUSR1);
    EventRecord e;
    for (int i = 0; i < 600 && !std::filesystem::exists(t->snapshot); ++i) WaitNextEvent(everyEvent, &e, 1, nullptr);
    t->written = std::filesystem::exists(t->snapshot);
  }

  static inline FirmwareSnapshot* self = nullptr;
  bool child = false, taken = false, written = false, headless = true;
  long value = 0, max = 0;
  std::string snapshot;
  VXOUpdateFirmwareCommandHandler* handler = nullptr;
  VXOChooseFileRefProc savedChooser = nullptr;
  TestConsoleWindow* window = nullptr;
  EventLoopTimerRef timer = nullptr;
};

}  // namespace

TEST_F(FirmwareSnapshot, TheProgressWindowShowsOnTheDesktopWhileTheBoxIsProgrammed) {
  Arrive("TRV-8:1");
  const std::string package = modeltest::TempPath("package.bin");
  {
    const std::vector<UInt8> bytes = Package(20000);
    std::ofstream out(package, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  InstallEventLoopTimer(GetMainEventLoop(), 0.0, 1.0 / 120, NewEventLoopTimerUPP(Take), nullptr, &timer);
  ASSERT_TRUE(KDXPushScriptedAnswer(("choose " + package).c_str()));
  ASSERT_TRUE(KDXPushScriptedAnswer("command ok  "));  // "Install"
  EXPECT_EQ(handler->HandleCommand('uptF'), 1);
  ASSERT_TRUE(taken) << "the window was not seen half way";
  ASSERT_TRUE(written) << snapshot;
  EXPECT_EQ(headless, !child) << (child ? "under Xvfb the desktop is an SDL window" : "");
  Desktop d;
  ASSERT_TRUE(LoadPNG(snapshot, &d)) << snapshot;
  EXPECT_EQ(CheckWindow(d, value, max), "");
  EXPECT_EQ(gNewFeedback, nullptr) << "closed at the end";
  std::filesystem::remove(package);
  if (!child) std::filesystem::remove(snapshot);
}

// ---- under Xvfb

namespace {

using Clock = std::chrono::steady_clock;
using vxo::test::OnPath;
using vxo::test::Xvfb;

}  // namespace

TEST(FirmwareSnapshotXvfb, TheSameWindowReachesTheSnapshotOfAShownDesktop) {
  if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "in the child";
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
  const std::string home = modeltest::TempPath("xvfb-firmware");
  std::filesystem::create_directories(home + "/run");
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  const std::string snapshot = home + "/desktop.png", out = home + "/child.out";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string program(self, size_t(n));
  const vxo::test::ChildEnv sanitizers = vxo::test::DesktopSanitizerEnv();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(kChildVariable, "1", 1);
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("VXO_DISPLAY");
    setenv("VXO_SCREEN", "1024x768", 1);
    setenv("VXO_SNAPSHOT", snapshot.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    for (const auto& [name, value] : sanitizers) setenv(name.c_str(), value.c_str(), 1);
    for (const auto& [name, value] : vxo::test::WholeProgramEnv()) unsetenv(name.c_str());
    freopen(out.c_str(), "w", stdout);
    freopen(out.c_str(), "a", stderr);
    execl(program.c_str(), program.c_str(), "--gtest_filter=FirmwareSnapshot.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  const auto end = Clock::now() + vxo::test::kPatience * 4;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the child did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream log(out);
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(snapshot));
  std::filesystem::remove_all(home);
}
