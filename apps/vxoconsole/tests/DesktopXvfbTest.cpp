// The desktop as a person sees it, under a private Xvfb server: the
// console shows one desktop window and quits on the quit event; a TWind
// (twind_desktop_helper) moves when its title bar is dragged with the
// mouse and goes away when its close box is clicked; a VXO_SNAPSHOT is
// pixel for pixel what the X server shows. Skipped when Xvfb, xdotool or
// ImageMagick's import is not installed (scripts/deps.sh installs them).
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "ProgramFiles.h"
#include "tests/support/VXODesktopSupport.h"
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Variables for a child; an empty value unsets the variable.
using Env = vxo::test::ChildEnv;
using vxo::test::Child;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::OnPath;
using vxo::test::WaitUntil;
using vxo::test::Xvfb;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
const char* const kScreenSize = "1024x768";
// The title of the desktop's SDL window.
const char* const kDesktopTitle = "^VXOConsole$";

// How long a wait here may take: the tests' patience. A wait ends as soon
// as its condition holds.
const double kWait = double(vxo::test::kPatience.count());

// The seconds a helper program lives at most: it ends on the quit event,
// this only ends one a failed test left behind.
const char* const kHelperLife = "600";

struct Rect {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const Rect&) const = default;
  Rect Offset(int dx, int dy) const { return {top + dy, left + dx, bottom + dy, right + dx}; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "{" << r.top << " " << r.left << " " << r.bottom << " " << r.right << "}";
}

// Whether the two images agree inside r (a's coordinates), b shifted by (dx, dy).
bool SameIn(const Image& a, const Rect& r, const Image& b, int dx, int dy) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (a.At(x, y) != b.At(x + dx, y + dy)) return false;
  return true;
}

bool AllOf(const Image& a, const Rect& r, uint32_t colour) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (a.At(x, y) != colour) return false;
  return true;
}

class DesktopXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    // Short: the Apple event sockets live under it, and socket paths are short.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home_ = FreshHome(("xvfb-" + name.substr(0, 16)).c_str());
  }

  // What every program here runs with: our X server, our own sockets and preferences.
  Env ProgramEnv() const {
    Env env = {{"DISPLAY", xvfb_.Display()},
               {"WAYLAND_DISPLAY", ""},
               {"VXO_DISPLAY", ""},
               {"VXO_SCREEN", kScreenSize},
               {"HOME", home_},
               {"XDG_CONFIG_HOME", home_ + "/.config"},
               {"XDG_RUNTIME_DIR", home_ + "/run"}};
    for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
    return env;
  }

  // The console, logging at info level into errFile.
  Child StartConsole(const std::string& errFile) const {
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    return Child({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  }

  // Runs a tool to its end; its standard output. The wait is longer than
  // vxo-ae's own for its reply, so that its verdict is never cut off.
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    const std::string out = home_ + "/tool.out";
    Child tool(args, ProgramEnv(), out, home_ + "/tool.err");
    const int s = tool.Wait(double(kToolPatience.count()));
    if (status) *status = s;
    return Read(out);
  }

  std::vector<std::string> DesktopWindows() {
    std::stringstream ids(Run({"xdotool", "search", "--name", kDesktopTitle}));
    std::vector<std::string> found;
    for (std::string id; std::getline(ids, id);)
      if (!id.empty()) found.push_back(id);
    return found;
  }

  // The window's place on the X screen.
  Rect Geometry(const std::string& id) {
    std::stringstream lines(Run({"xdotool", "getwindowgeometry", "--shell", id}));
    int x = -1, y = -1, w = 0, h = 0;
    for (std::string line; std::getline(lines, line);) {
      std::sscanf(line.c_str(), "X=%d", &x);
      std::sscanf(line.c_str(), "Y=%d", &y);
      std::sscanf(line.c_str(), "WIDTH=%d", &w);
      std::sscanf(line.c_str(), "HEIGHT=%d", &h);
    }
    return {y, x, y + h, x + w};
  }

  // What the X server shows, from ImageMagick's import.
  bool Screen(Image* image) {
    const std::string path = home_ + "/screen.png";
    std::remove(path.c_str());
    int status = 0;
    Run({"import", "-window", "root", path}, &status);
    return status == 0 && LoadPNG(path, image) && image->width == kScreenWidth && image->height == kScreenHeight;
  }

  // The one desktop window's place; a failed expectation when there is not exactly one.
  Rect DesktopWindow() {
    std::vector<std::string> windows;
    WaitUntil(kWait, [&] { return !(windows = DesktopWindows()).empty(); });
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? Rect{} : Geometry(windows[0]);
  }

  void Xdotool(const std::string& commands) {
    std::vector<std::string> args{"xdotool"};
    std::stringstream words(commands);
    for (std::string w; words >> w;) args.push_back(w);
    int status = 0;
    Run(args, &status);
    EXPECT_EQ(status, 0) << commands << ": " << Read(home_ + "/tool.err");
  }

  Xvfb xvfb_{kScreenSize};
  std::string home_;
};

TEST_F(DesktopXvfbTest, TheConsoleShowsOneDesktopWindowAndQuitsOnTheQuitEvent) {
  const std::string errFile = home_ + "/console.err";
  Child console = StartConsole(errFile);
  // Running once the second event loop has begun.
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);

  const std::vector<std::string> windows = DesktopWindows();
  ASSERT_EQ(windows.size(), 1u) << Run({"xwininfo", "-root", "-tree"});
  const Rect place = Geometry(windows[0]);
  EXPECT_EQ(place.right - place.left, kScreenWidth);
  EXPECT_EQ(place.bottom - place.top, kScreenHeight);

  int status = 0;
  EXPECT_EQ(Run({BinDir() + "/vxo-ae", "-t", std::to_string(int(kWait)), "vCon", "aevt", "quit"}, &status), "ok\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
  EXPECT_TRUE(DesktopWindows().empty());
}

// Start-up builds the menu bar at step 17; Command-Q (Ctrl-Q on a PC
// keyboard) reaches the 'quit' command through the menus; quit step 7
// deletes the menu manager.
TEST_F(DesktopXvfbTest, TheConsoleBuildsItsMenusAndQuitsByItsMenuKey) {
  const std::string errFile = home_ + "/console.err";
  Child console = StartConsole(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  const std::string started = Read(errFile);
  const size_t step17 = started.find("step 17: menus"), step18 = started.find("step 18");
  ASSERT_NE(step17, std::string::npos);
  for (const char* line : {"menu item 'DrpM' deleted", "menu item 'CFGR' deleted", "menu bar built with 8 menus"}) {
    const size_t at = started.find(line);
    EXPECT_TRUE(at > step17 && at < step18) << line << "\n" << started;
  }
  const std::vector<std::string> windows = DesktopWindows();
  ASSERT_EQ(windows.size(), 1u);
  Xdotool("windowfocus --sync " + windows[0] + " key --clearmodifiers ctrl+q");
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
  const std::string log = Read(errFile);
  const size_t quit7 = log.find("quit step 7"), deleted = log.find("menu manager deleted"),
               quit8 = log.find("quit step 8");
  EXPECT_TRUE(quit7 != std::string::npos && quit7 < deleted && deleted < quit8) << log;
}

// The helper's window on a fixed desktop equal to the X screen.
class TWindOnTheDesktop : public DesktopXvfbTest {
 protected:
  void StartHelper(const std::string& snapshot = "") {
    Env env = ProgramEnv();
    if (!snapshot.empty()) env.push_back({"VXO_SNAPSHOT", snapshot});
    out_ = home_ + "/helper.out";
    helper_ = std::make_unique<Child>(
        std::vector<std::string>{BinDir() + "/twind_desktop_helper", "Drag Me", "100", "100", "300", "400", kHelperLife},
        env, out_, home_ + "/helper.err");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Read(out_).find('\n') != std::string::npos; }))
        << Read(home_ + "/helper.err");
    std::istringstream ready(Read(out_));
    std::string word;
    ready >> word >> content_.top >> content_.left >> content_.bottom >> content_.right >> title_.top >>
        title_.left >> title_.bottom >> title_.right >> close_.top >> close_.left >> close_.bottom >> close_.right;
    ASSERT_EQ(word, "ready") << Read(out_);
    ASSERT_EQ(content_, (Rect{100, 100, 300, 400}));
    ASSERT_LT(close_.left, close_.right) << "no close box";
    place_ = DesktopWindow();
    ASSERT_EQ(place_.right - place_.left, kScreenWidth);
    ASSERT_EQ(place_.bottom - place_.top, kScreenHeight);
    // The window as shown: title bar and content, in screen coordinates.
    frame_ = Rect{title_.top, title_.left, content_.bottom, title_.right}.Offset(place_.left, place_.top);
    // Shown, and drawn: two captures in a row agree.
    Image previous;
    ASSERT_TRUE(WaitUntil(kWait, [&] {
      Image now;
      if (!Screen(&now)) return false;
      const bool settled = !AllOf(now, frame_, Desktop(now)) && now.pixels == previous.pixels;
      previous = std::move(now);
      return settled;
    })) << "the window never showed";
    shown_ = std::move(previous);
  }

  void QuitHelper() {
    int status = 0;
    EXPECT_EQ(Run({BinDir() + "/vxo-ae", "-t", std::to_string(int(kWait)), "vxTW", "aevt", "quit"}, &status), "ok\n");
    EXPECT_EQ(helper_->Wait(kWait), 0) << Read(home_ + "/helper.err");
    EXPECT_EQ(Lines().back(), "quit");
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(Read(out_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool HasLine(const std::string& line) {
    for (const std::string& l : Lines())
      if (l == line) return true;
    return false;
  }
  // The desktop's colour: the bottom right corner, where no window is.
  uint32_t Desktop(const Image& screen) const { return screen.At(place_.right - 2, place_.bottom - 2); }
  // Screen coordinates of a global desktop point.
  std::string At(int h, int v) const {
    return std::to_string(place_.left + h) + " " + std::to_string(place_.top + v);
  }

  std::unique_ptr<Child> helper_;
  std::string out_;
  Rect content_, title_, close_, place_, frame_;
  Image shown_;
};

TEST_F(TWindOnTheDesktop, MovesWhenItsTitleBarIsDraggedAndClosesByItsCloseBox) {
  StartHelper();
  const Image before = shown_;
  // A person's drag: press in the title bar, move in two steps, release.
  const int h = (title_.left + title_.right) / 2, v = (title_.top + title_.bottom) / 2, dh = 150, dv = 120;
  Xdotool("mousemove " + At(h, v) + " sleep 0.05 mousedown 1 sleep 0.05 mousemove " + At(h + 60, v + 30) +
          " sleep 0.05 mousemove " + At(h + dh, v + dv) + " sleep 0.05 mouseup 1");
  const Rect moved = content_.Offset(dh, dv);
  const std::string movedLine = "moved " + std::to_string(moved.top) + " " + std::to_string(moved.left) + " " +
                                std::to_string(moved.bottom) + " " + std::to_string(moved.right);
  ASSERT_TRUE(WaitUntil(kWait, [&] { return HasLine(movedLine); })) << Read(out_);
  // On the screen: the same pixels at the new place, the desktop where it was.
  Image after;
  const Rect uncovered{frame_.top, frame_.left, frame_.top + dv, frame_.right};
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Screen(&after) && SameIn(before, frame_, after, dh, dv) && AllOf(after, uncovered, Desktop(after));
  })) << "the screen does not show the window moved by " << dh << ", " << dv;

  // A click in the close box, where it is now.
  const Rect box = close_.Offset(dh, dv);
  Xdotool("mousemove " + At((box.left + box.right) / 2, (box.top + box.bottom) / 2) + " sleep 0.05 click 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return HasLine("closed"); })) << Read(out_);
  const Rect gone = frame_.Offset(dh, dv);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Screen(&after) && AllOf(after, gone, Desktop(after)); }))
      << "the closed window is still on the screen";
  QuitHelper();
}

TEST_F(TWindOnTheDesktop, TheSnapshotIsWhatTheScreenShows) {
  const std::string snapshot = home_ + "/snapshot.png";
  StartHelper(snapshot);
  // The screen has settled (StartHelper): one snapshot, one capture.
  kill(helper_->Pid(), SIGUSR1);
  ASSERT_TRUE(WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; })) << "no snapshot";
  Image shot, screen;
  ASSERT_TRUE(LoadPNG(snapshot, &shot));
  ASSERT_TRUE(Screen(&screen));
  ASSERT_EQ(shot.width, place_.right - place_.left);
  ASSERT_EQ(shot.height, place_.bottom - place_.top);
  int mismatches = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) != screen.At(place_.left + x, place_.top + y) && mismatches++ == 0) {
        firstX = x;
        firstY = y;
      }
  EXPECT_EQ(shot.width, kScreenWidth);
  EXPECT_EQ(shot.height, kScreenHeight);
  EXPECT_EQ(mismatches, 0) << "first at " << firstX << ", " << firstY;
  // And it shows the window: the same pixels as the screen did when it first appeared.
  EXPECT_TRUE(SameIn(shown_, frame_, shot, -place_.left, -place_.top));
  QuitHelper();
}

// The console's menu bar over three document windows (menu_desktop_helper).
class MenusOnTheDesktop : public DesktopXvfbTest {
 protected:
  void StartHelper(const std::string& snapshot) {
    Env env = ProgramEnv();
    env.push_back({"VXO_SNAPSHOT", snapshot});
    out_ = home_ + "/menus.out";
    helper_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/menu_desktop_helper", kHelperLife}, env, out_,
                                      home_ + "/menus.err");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Read(out_).find("ready") != std::string::npos; }))
        << Read(home_ + "/menus.err");
    std::istringstream ready(Read(out_).substr(Read(out_).find("ready")));
    std::string word;
    ready >> word >> title_.top >> title_.left >> title_.bottom >> title_.right >> stack_.top >> stack_.left >>
        stack_.bottom >> stack_.right;
    place_ = DesktopWindow();
    ASSERT_EQ(place_.right - place_.left, kScreenWidth);
  }
  bool HasLine(const std::string& line) {
    std::istringstream in(Read(out_));
    for (std::string l; std::getline(in, l);)
      if (l == line) return true;
    return false;
  }
  std::string At(int h, int v) const {
    return std::to_string(place_.left + h) + " " + std::to_string(place_.top + v);
  }
  // A fresh snapshot of the desktop.
  bool Snapshot(const std::string& path, Image* image) {
    std::remove(path.c_str());
    kill(helper_->Pid(), SIGUSR1);
    return WaitUntil(kWait, [&] { return access(path.c_str(), R_OK) == 0; }) && LoadPNG(path, image);
  }
  std::unique_ptr<Child> helper_;
  std::string out_;
  Rect title_, stack_, place_;
};

TEST_F(MenusOnTheDesktop, TheWindowMenuListsTheWindowsAndStacksThem) {
  const std::string snapshot = home_ + "/menus.png";
  StartHelper(snapshot);
  // The titles are drawn in the strip: text pixels in the Window title.
  Image screen;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!Screen(&screen)) return false;
    int ink = 0;
    for (int y = title_.top; y < title_.bottom; ++y)
      for (int x = title_.left; x < title_.right; ++x) ink += screen.At(place_.left + x, place_.top + y) != 0xF2F2F2;
    return ink > 20;
  })) << "no title in the menu bar";

  // Press on "Window": its menu opens and lists Stack, Tile and the windows, front first.
  const int h = (title_.left + title_.right) / 2, v = (title_.top + title_.bottom) / 2;
  Xdotool("mousemove " + At(h, v) + " sleep 0.1 mousedown 1");
  const std::string listed =
      "shown Window: Stack Windows|Tile Windows|-|Hide Floating Windows|Hide Monitor Controller|-|Front|Middle|Back";
  ASSERT_TRUE(WaitUntil(kWait, [&] { return HasLine(listed); })) << Read(out_);
  Image open;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Snapshot(snapshot, &open) && open.At(title_.left + 1, title_.top + 1) == 0x3B6FD6 &&
           open.At(stack_.left + 4, stack_.bottom + 30) == 0xFAFAFA;
  })) << "the open menu is not on the snapshot";

  // Release on Stack: the back-most window goes to the top left below the
  // menu bar, each one in front 5 pixels right and one title bar lower.
  Xdotool("mousemove " + At(stack_.left + 30, (stack_.top + stack_.bottom) / 2) + " sleep 0.1 mouseup 1");
  const int bar = 22, titleBar = 22;
  for (const auto& [name, left, top] : std::vector<std::tuple<std::string, int, int>>{
           {"Back", 0, bar + titleBar}, {"Middle", 5, bar + 2 * titleBar}, {"Front", 10, bar + 3 * titleBar}}) {
    const std::string line = "at " + name + " " + std::to_string(left) + " " + std::to_string(top);
    EXPECT_TRUE(WaitUntil(kWait, [&] { return HasLine(line); })) << line << "\n" << Read(out_);
  }
  // On the snapshot: the menu is gone, Front's active title bar and Back's
  // inactive one are where Stack put them.
  Image stacked;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Snapshot(snapshot, &stacked) && stacked.At(stack_.left + 4, stack_.bottom + 30) != 0xFAFAFA &&
           stacked.At(10 + 150, bar + 2 * titleBar + 11) == 0xC9CED6 && stacked.At(170, bar + 11) == 0xE6E6E6;
  })) << "the snapshot does not show the windows stacked: " << std::hex << stacked.At(stack_.left + 4, stack_.bottom + 30)
       << " " << stacked.At(10 + 150, bar + 2 * titleBar + 11) << " " << stacked.At(170, bar + 11);

  int status = 0;
  EXPECT_EQ(Run({BinDir() + "/vxo-ae", "-t", std::to_string(int(kWait)), "vxMN", "aevt", "quit"}, &status), "ok\n");
  EXPECT_EQ(helper_->Wait(kWait), 0) << Read(home_ + "/menus.err");
}

}  // namespace

namespace {

// Preferences of a fresh home that show the command keys window at start-up
// ('visa' 1, sub-key 'kcmd') with its structure at {100, 100, 369, bottom}
// ('rect').
bool StoreCommandKeysWindow(const std::string& home, uint32_t bottom) {
  const std::string folder = home + "/.config/VXOConsole/VXOConsole Preferences";
  if (!vxo::test::MakeFolders(folder)) return false;
  std::string prefs("\x00\x01", 2);
  auto word = [&prefs](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) prefs.push_back(char(v >> shift));
  };
  word('visa'), word('kcmd'), word(4), word(1);
  word('rect'), word('kcmd'), word(16), word(100), word(100), word(369), word(bottom);
  return vxo::test::WriteFile(folder + "/VXO Console Prefs", prefs);
}

}  // namespace

// The command keys window, open at start-up at a stored place, shows one
// row of text every 16 pixels: the entries' names and keys, each row a
// widget hosting its name and key widgets; and at its right the theme
// scroll bar: its track's light strip runs down between the two arrows.
TEST_F(DesktopXvfbTest, ASnapshotOfTheCommandKeysWindowShowsItsRows) {
  // Shorter than the keys the console registers, so that the bar scrolls.
  ASSERT_TRUE(StoreCommandKeysWindow(home_, 260));

  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/keys.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);

  // Rows of pixels inside the window with text on them (dark pixels),
  // grouped into lines; the rows are lines 16 pixels apart.
  auto rowsShown = [&](const Image& shot) {
    std::vector<int> lineTops;
    bool inLine = false;
    for (int y = 100; y < 400; ++y) {
      int ink = 0;
      for (int x = 102; x < 345; ++x) {  // left of the scroll bar
        const uint32_t p = shot.At(x, y);
        ink += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
      }
      if (ink > 0 && !inLine) lineTops.push_back(y);
      inLine = ink > 0;
    }
    // The longest run of lines 16 pixels apart: the entries' rows.
    int rows = lineTops.empty() ? 0 : 1, run = rows;
    for (size_t i = 1; i < lineTops.size(); ++i) {
      run = lineTops[i] - lineTops[i - 1] == 16 ? run + 1 : 1;
      rows = std::max(rows, run);
    }
    return rows;
  };
  // The longest run of the track strip's light grey (0xDDDDDD) down one
  // column of the window's right edge, and how many black pixels (the
  // arrows' frames) lie in that column.
  auto scrollBar = [&](const Image& shot, int* strip, int* ink) {
    *strip = *ink = 0;
    for (int x = 330; x < 369; ++x) {
      int run = 0, longest = 0, black = 0;
      for (int y = 100; y < 400; ++y) {
        const uint32_t p = shot.At(x, y);
        run = p == 0xDDDDDD ? run + 1 : 0;
        longest = std::max(longest, run);
        black += p == 0;
      }
      if (longest > *strip) {
        *strip = longest;
        *ink = black;
      }
    }
  };
  Image shot;
  int strip = 0, ink = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    if (!WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) || !LoadPNG(snapshot, &shot))
      return false;
    scrollBar(shot, &strip, &ink);
    return rowsShown(shot) >= 5 && strip >= 20 && ink >= 2;
  })) << "rows shown: " << (shot.width > 0 ? rowsShown(shot) : -1) << ", scroll bar strip " << strip << ", ink "
      << ink;

  int status = 0;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &status), "ok\n");
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

// The command keys window tall enough for the "Select Input" rows: its
// names keep what stands below their baseline ("p", "g"), so rows with
// such letters reach lower than the "Select Monitor Out…" ones without.
TEST_F(DesktopXvfbTest, TheCommandKeysRowsKeepTheirDescenders) {
  ASSERT_TRUE(StoreCommandKeysWindow(home_, 1000));
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/keys.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);

  // The height of each text line in the names' column (left of the keys):
  // from its first to its last row with dark pixels.
  auto lineHeights = [](const Image& shot) {
    std::vector<int> heights;
    int top = -1;
    for (int y = 130; y < std::min(800, shot.height); ++y) {
      int ink = 0;
      for (int x = 102; x < 290; ++x) {
        const uint32_t p = shot.At(x, y);
        ink += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
      }
      if (ink > 0 && top < 0) top = y;
      if (ink == 0 && top >= 0) {
        if (y - top >= 4) heights.push_back(y - top);  // not the window's rules
        top = -1;
      }
    }
    return heights;
  };
  Image shot;
  std::vector<int> heights;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    if (!WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) || !LoadPNG(snapshot, &shot))
      return false;
    heights = lineHeights(shot);
    if (heights.size() < 20) return false;
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    return *high - *low >= 2;
  })) << "lines " << heights.size() << ", the tallest "
      << (heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end())) << " pixels, the shortest "
      << (heights.empty() ? 0 : *std::min_element(heights.begin(), heights.end()));

  int status = 0;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &status), "ok\n");
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

// The templates window, shown at start-up by 'AUTL' 5: its outline lists
// the bundle's two categories and its description view the "unselected"
// page, both as text in their places. The snapshot stays for review as
// templates-window.png in the tests' temporary folder.
TEST_F(DesktopXvfbTest, TheTemplatesWindowShowsItsCategoriesAndTheUnselectedPage) {
  const std::string folder = home_ + "/.config/VXOConsole/VXOConsole Preferences";
  ASSERT_TRUE(vxo::test::MakeFolders(folder));
  std::string prefs("\x00\x01", 2);
  for (uint32_t v : {uint32_t('AUTL'), 0u, 4u, 5u})
    for (int shift = 24; shift >= 0; shift -= 8) prefs.push_back(char(v >> shift));
  ASSERT_TRUE(vxo::test::WriteFile(folder + "/VXO Console Prefs", prefs));

  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/templates.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "the templates window is shown (2 categories)")) << Read(errFile);

  // Dark pixels (text) inside a rectangle of the screen.
  auto ink = [](const Image& shot, int top, int left, int bottom, int right) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const uint32_t p = shot.At(x, y);
        n += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
      }
    return n;
  };
  // The window's content starts at (120, 90): the outline 16 ... 236 across
  // and 32 ... 330 down in it, the description 252 ... 624 across.
  Image shot;
  int outline = 0, description = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    if (!WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) || !LoadPNG(snapshot, &shot))
      return false;
    outline = ink(shot, 90 + 34, 120 + 18, 90 + 328, 120 + 234);
    description = ink(shot, 90 + 34, 120 + 254, 90 + 328, 120 + 622);
    return outline > 40 && description > 200;
  })) << "outline ink " << outline << ", description ink " << description;
  std::ifstream in(snapshot, std::ios::binary);
  std::ofstream(vxo::test::TestTempRoot() + "/templates-window.png", std::ios::binary) << in.rdbuf();

  int status = 0;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &status), "ok\n");
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

// The mixer window of a box with the DSP card in a fresh home: the factory
// default mixer shows and sizes the window (clipped to the 1024-pixel
// screen), one strip pane per strip and bus, their outlines 50 pixels
// apart; a click selects a strip (drawn lighter), Escape deselects it and
// 'a' selects them all, by xdotool on the X server.
TEST_F(DesktopXvfbTest, TheMixerWindowShowsTheStripsAndTakesClicksAndKeys) {
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/mixer.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=1"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);

  auto shoot = [&](Image* shot) {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    return WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) && LoadPNG(snapshot, shot);
  };
  constexpr int kRow = 300;  // a desktop row through the strips
  // The x of each strip outline (black) along the row: a black column at
  // least 400 rows long through it (the frames of the strips' controls
  // are black too, but short).
  auto outlines = [&](const Image& shot) {
    std::vector<int> xs;
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, kRow) != 0x000000) continue;
      int up = kRow, down = kRow;
      while (up > 0 && shot.At(x, up - 1) == 0) --up;
      while (down + 1 < shot.height && shot.At(x, down + 1) == 0) ++down;
      if (down - up + 1 >= 400) xs.push_back(x);
    }
    return xs;
  };
  Image shot;
  std::vector<int> xs;
  // The strips' outlines: the longest run of them 50 pixels apart (the
  // window frame and the scroll bar draw black lines too).
  auto strips = [&](const std::vector<int>& all) {
    std::vector<int> best, run;
    for (int x : all) {
      if (!run.empty() && x - run.back() != 50) run.clear();
      if (run.empty() || x - run.back() == 50) run.push_back(x);
      if (run.size() > best.size()) best = run;
    }
    return best;
  };
  ASSERT_TRUE(WaitUntil(kWait, [&] { return shoot(&shot) && (xs = strips(outlines(shot))).size() >= 20; }))
      << xs.size() << " outlines\n" << Read(errFile);
  // An outline runs down the whole strip: 728 rows, unless the screen ends first.
  int top = kRow, bottom = kRow;
  while (top > 0 && shot.At(xs[1], top - 1) == 0) --top;
  while (bottom + 1 < shot.height && shot.At(xs[1], bottom + 1) == 0) ++bottom;
  EXPECT_EQ(std::min(bottom - top + 1, kScreenHeight - top), std::min(728, kScreenHeight - top));

  const Rect desk = DesktopWindow();
  const int x2 = xs[0] + 2 * 50 + 25;  // inside strip 2
  // The strip's own background: the gap between the fader sub-pane's
  // buttons and its fader, 462 rows below the strip's top.
  const int background = top + 462;
  const uint32_t plain = shot.At(x2, background);
  EXPECT_EQ(plain, 0xA0A0A0u);
  auto colourOf = [&](int x) { return shoot(&shot) ? shot.At(x, background) : 0xFFFFFFFFu; };
  const std::vector<std::string> windows = DesktopWindows();
  ASSERT_EQ(windows.size(), 1u);
  Xdotool("mousemove " + std::to_string(desk.left + x2) + " " + std::to_string(desk.top + background) +
          " sleep 0.1 click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return colourOf(x2) == 0xC8C8C8u; })) << std::hex << colourOf(x2);
  EXPECT_EQ(colourOf(x2 + 50), plain);
  Xdotool("windowfocus --sync " + windows[0] + " key Escape");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return colourOf(x2) == plain; })) << std::hex << colourOf(x2);
  Xdotool("windowfocus --sync " + windows[0] + " key a");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return colourOf(x2 + 50) == 0xC8C8C8u; })) << std::hex << colourOf(x2 + 50);

  int status = 0;
  EXPECT_TRUE(WaitForListener(home_ + "/run")) << Read(errFile);
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &status), "ok\n") << Read(home_ + "/tool.err");
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}
