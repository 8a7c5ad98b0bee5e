// The plug-in's window on a private Xvfb server. vxo-daw shows the editor
// of each format: the screen holds the logo with its version line, the
// update server hears one form a window, automation reaches the open
// editor, and closing a window while its check waits on a stalling server
// ends the check by its own time-out. In a child of this program on the
// same server, the view in a window of its own: a real click on the line
// opens the page, and a point another X window covers is not the view's.
// Skipped when Xvfb, xdotool, xmessage or ImageMagick's import is missing
// (scripts/deps.sh installs them).
//
// The rest of this program needs no display: it never reaches one but its
// own (the toolkit would otherwise try ":0.0", somebody else's).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktether/VXODeskTether_EffectParameters.h"
#include "desktether/tests/HostWindow.h"
#include "desktether/tests/OtherLv2Plugin.h"
#include "desktether/tests/UpdateServer.h"
#include "desktether/view/QVGUI.h"
#include "desktether/view/QVUpdateCheckWidget.h"
#include "tests/support/VXODesktopSupport.h"
#include "tests/support/VXOTestSupport.h"

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace {

namespace fs = std::filesystem;
using desktethertest::UpdateServer;
using vxo::test::WaitUntil;

constexpr const char* kChildVariable = "VXO_DESKTETHER_X_CHILD";

const bool kOwnDisplayOnly = [] {
  if (std::getenv(kChildVariable) == nullptr) setenv("DISPLAY", "unix:/nonexistent/desktether-tests", 1);
  return true;
}();

const double kPatience = double(vxo::test::kPatience.count());

std::string BinDir() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string s(self, size_t(n > 0 ? n : 0));
  return s.substr(0, s.rfind('/'));
}

bool ToolsPresent(std::string* missing) {
  for (const char* tool : {"Xvfb", "xdotool", "xmessage", "import"})
    if (!vxo::test::OnPath(tool)) {
      *missing = tool;
      return false;
    }
  return true;
}

// vxo-daw show with its commands written to its standard input.
class ShownEditor {
 public:
  ShownEditor(const std::string& format, const vxo::test::ChildEnv& env, const std::string& folder)
      : out_(folder + "/" + format + ".out"), err_(folder + "/" + format + ".err") {
    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      for (const auto& [name, value] : env) value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
      if (freopen(out_.c_str(), "w", stdout) == nullptr || freopen(err_.c_str(), "w", stderr) == nullptr) _exit(126);
      const std::string daw = BinDir() + "/vxo-daw";
      execl(daw.c_str(), daw.c_str(), "show", format.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    in_ = in[1];
  }
  ~ShownEditor() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Send(const std::string& line) const {
    const std::string text = line + "\n";
    EXPECT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size()));
  }
  // Waits for a line of its output that begins with `start`; the line.
  std::string WaitForLine(const std::string& start, size_t after = 0) const {
    std::string found;
    WaitUntil(kPatience, [&] {
      const std::string text = vxo::test::ReadFile(out_);
      for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        if (at >= after && text.compare(at, start.size(), start) == 0) found = text.substr(at, end - at);
      return !found.empty() || Ended();
    });
    return found;
  }
  size_t OutputSize() const { return vxo::test::ReadFile(out_).size(); }
  bool Ended() const { return status_ >= 0 || waitpid(pid_, &status_, WNOHANG) == pid_; }
  // Ends it as a DAW's user closes it; its exit status, -1 when it hangs.
  int Terminate() {
    kill(pid_, SIGTERM);
    if (!WaitUntil(kPatience, [&] { return Ended(); })) return -1;
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  std::string Errors() const { return vxo::test::ReadFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int in_ = -1;
  mutable int status_ = -1;
};

// The editor as a DAW's user sees it: the logo stretched over all but the
// last row, on grey, with the version line at its place.
juce::Image ExpectedEditor(const juce::Image& logo, bool withLine = true) {
  const int w = logo.getWidth(), h = logo.getHeight();
  juce::Image image(juce::Image::RGB, w, h, true);
  juce::Graphics g(image);
  g.fillAll(juce::Colour::greyLevel(0.5f));
  g.drawImage(logo, juce::Rectangle<float>(0, 0, float(w), float(h - 1)), juce::RectanglePlacement::stretchToFit);
  if (!withLine) return image;
  QVUpdateCheckWidget line;
  line.setBounds(w - 206, h - 20, 200, 14);
  g.setOrigin(line.getPosition());
  line.paintEntireComponent(g, false);
  return image;
}

// Pixels of the screen's top left that differ from the image by more
// than a rounding, within the area.
int DifferingPixels(const vxo::test::Image& screen, const juce::Image& expected, juce::Rectangle<int> area) {
  int differing = 0;
  for (int y = area.getY(); y < area.getBottom(); ++y)
    for (int x = area.getX(); x < area.getRight(); ++x) {
      const juce::Colour e = expected.getPixelAt(x, y);
      const uint32_t s = screen.At(x, y);
      const int d = std::max({std::abs(int((s >> 16) & 0xFF) - e.getRed()), std::abs(int((s >> 8) & 0xFF) - e.getGreen()),
                              std::abs(int(s & 0xFF) - e.getBlue())});
      differing += d > 8;
    }
  return differing;
}

class PluginWindowXvfb : public ::testing::Test {
 protected:
  PluginWindowXvfb() : home_("dt-xvfb") {}
  void SetUp() override {
    if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "in the child";
    std::string missing;
    if (!ToolsPresent(&missing)) GTEST_SKIP() << missing << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    for (const char* folder : {".vst3", ".lv2"}) fs::create_directories(home_ / folder);
    vst3_ = fs::path(VXO_DESKTETHER_VST3_BINARY).parent_path().parent_path().parent_path();
    lv2_ = fs::path(VXO_DESKTETHER_LV2_BINARY).parent_path();
    fs::create_directory_symlink(vst3_, home_ / ".vst3/" + vst3_.filename().string());
    fs::create_directory_symlink(lv2_, home_ / ".lv2/" + lv2_.filename().string());
    vxo::test::PlaceOtherLv2Bundle(home_ / ".lv2");
  }
  vxo::test::ChildEnv Env(const UpdateServer& server) const {
    vxo::test::ChildEnv env = vxo::test::DesktopSanitizerEnv();
    env.insert(env.end(), {{"HOME", home_.Path()}, {"XDG_RUNTIME_DIR", home_.RuntimeFolder()},
                           {"DISPLAY", xvfb_.Display()}, {"VXO_UPDATE_SERVER", server.Address()},
                           {"VXO_LOG_STDERR", "1"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}});
    return env;
  }

  vxo::test::FreshHome home_;
  vxo::test::Xvfb xvfb_;
  fs::path vst3_, lv2_;
};

TEST_F(PluginWindowXvfb, BothFormatsShowTheLogoWithTheVersionLineAndCheckOnceAWindow) {
  juce::ScopedJuceInitialiser_GUI juce;
  UpdateServer server(home_.Path());
  ASSERT_NE(server.Port(), 0);
  const juce::Image logo = juce::ImageFileFormat::loadFrom(juce::File(vst3_.string()).getChildFile(
      "Contents/Resources/DeskTetherLogo.png"));
  ASSERT_TRUE(logo.isValid());
  const int w = logo.getWidth(), h = logo.getHeight();
  const std::string size = "editor " + std::to_string(w) + " " + std::to_string(h);
  const juce::Image expected = ExpectedEditor(logo);
  size_t requests = 0;
  for (const std::string format : {"vst3", "lv2"}) {
    SCOPED_TRACE(format);
    server.Answer(200, R"({"updateAvailable": false})");
    ShownEditor daw(format, Env(server), home_.Path());
    ASSERT_EQ(daw.WaitForLine("editor"), size) << daw.Errors();
    ASSERT_TRUE(WaitUntil(kPatience, [&] { return server.Requests().size() == requests + 1; })) << daw.Errors();
    EXPECT_EQ(desktethertest::FormProblems(server.Requests()[requests], format), "");
    ++requests;
    // The editor's pixels once painted, at the screen's top left (the
    // screen is kept for a look, beside the tests' folders).
    const std::string shot = vxo::test::TestTempRoot() + "/desktether-editor-" + format + ".png";
    vxo::test::Image screen;
    const std::string import = "DISPLAY=" + xvfb_.Display() + " import -window root " + shot;
    const juce::Rectangle<int> all(0, 0, w, h), line(w - 206, h - 20, 200, 14);
    WaitUntil(kPatience, [&] {
      return std::system(import.c_str()) == 0 && vxo::test::LoadPNG(shot, &screen) &&
             DifferingPixels(screen, expected, all) == 0;
    });
    ASSERT_GE(screen.width, w);
    EXPECT_EQ(DifferingPixels(screen, expected, all), 0) << "see " << shot;
    // The line is drawn where it belongs: without it the box would differ.
    EXPECT_GT(DifferingPixels(screen, ExpectedEditor(logo, false), line), 0);
    // Automation of the open editor, from the host's own thread.
    daw.Send("set Drive 0.75");
    EXPECT_NE(daw.WaitForLine("set Drive"), "") << daw.Errors();
    // A second window asks again; closing it while the server stalls waits
    // for the request's own time-out.
    server.Stall();
    daw.Send("close");
    EXPECT_EQ(daw.WaitForLine("closed"), "closed");
    const size_t before = daw.OutputSize();
    daw.Send("open");
    EXPECT_EQ(daw.WaitForLine("editor", before), size);
    ASSERT_TRUE(WaitUntil(kPatience, [&] { return server.Requests().size() == requests + 1; })) << daw.Errors();
    ++requests;
    EXPECT_EQ(daw.Terminate(), 0) << daw.Errors();
    const std::string errors = daw.Errors();
    EXPECT_NE(errors.find("update check: no reply: the request timed out"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("still running after 5 s"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  }
}

TEST_F(PluginWindowXvfb, WithoutTheLogoFileTheEditorHasTheDefaultBackgroundsSize) {
  // A bundle of the same code without its resources.
  fs::remove(home_ / ".vst3/" + vst3_.filename().string());
  const fs::path bare = home_ / ".vst3/" + vst3_.filename().string() + "/Contents/x86_64-linux";
  fs::create_directories(bare);
  fs::create_symlink(VXO_DESKTETHER_VST3_BINARY, bare / fs::path(VXO_DESKTETHER_VST3_BINARY).filename());
  UpdateServer server(home_.Path());
  ShownEditor daw("vst3", Env(server), home_.Path());
  juce::ScopedJuceInitialiser_GUI juce;
  QV_ViewComponent view(nullptr);
  const juce::Image& background = view.Background();
  EXPECT_EQ(daw.WaitForLine("editor"),
            "editor " + std::to_string(background.getWidth()) + " " + std::to_string(background.getHeight()))
      << daw.Errors();
  daw.Send("quit");
  EXPECT_EQ(daw.Terminate(), 0) << daw.Errors();
}

// ---- in the child, on the same server

using desktethertest::HostWindow;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

void Pump() {
  while (juce::dispatchNextMessageOnSystemQueue(true)) {
  }
}

bool PumpUntil(const std::function<bool()>& done) {
  return WaitUntil(kPatience, [&] {
    Pump();
    return done();
  });
}

TEST(PluginWindowOnX, AClickOnTheLineOpensThePageAndACoveredPointIsNotTheViews) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs in the child of PluginWindowXvfb";
  // A host's handler: the toolkit asks the server for what it may not have.
  XSetErrorHandler(IgnoreXError);
  juce::ScopedJuceInitialiser_GUI juce;
  vxo::test::TempFolder folder("dt-on-x");
  UpdateServer server(folder.Path());
  ASSERT_NE(server.Port(), 0);
  server.Answer(200, R"({"updateAvailable": true, "updateVersion": "1.1", "updateURL": "https://127.0.0.1/get"})");
  setenv("VXO_UPDATE_SERVER", server.Address().c_str(), 1);
  std::vector<std::string> opened;
  QVUpdateCheckWidget::SetBrowser([&](const juce::String& url) { opened.push_back(url.toStdString()); });

  AAX_CController aax;
  VXODeskTether_EffectParameters effect;
  effect.DescribeParameters();
  ASSERT_EQ(effect.Initialize(&aax), AAX_SUCCESS);
  HostWindow window;
  {
    std::unique_ptr<QV_GUI> gui(static_cast<QV_GUI*>(VXODeskTether_GUI::Create()));
    gui->Initialize(&effect, &aax);
    gui->SetViewContainer(&window);
    QV_ViewComponent* view = gui->View();
    view->processUIConfigChange();  // the host's window takes the view's size
    window.setTopLeftPosition(0, 0);
    window.addToDesktop(0);
    window.setVisible(true);
    QVUpdateCheckWidget* line = view->UpdateCheckWidget();
    ASSERT_TRUE(PumpUntil([&] { return line->Clickable() && window.isShowing(); }));
    const juce::Point<int> centre = line->getScreenBounds().getCentre();
    const juce::Point<int> local = view->getLocalPoint(nullptr, centre);
    ASSERT_TRUE(PumpUntil([&] { return view->hitTest(local.x, local.y); }));

    const std::string display = std::getenv("DISPLAY");
    const std::string click = "xdotool mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
                              " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1/get"});

    // Another program's window over the line's centre.
    vxo::test::Child cover({"xmessage", "-geometry", "+" + std::to_string(centre.x - 20) + "+" +
                                                         std::to_string(centre.y - 10), "covering"},
                           {}, "", "/dev/null");
    EXPECT_TRUE(PumpUntil([&] { return !view->hitTest(local.x, local.y); }));
    EXPECT_TRUE(view->hitTest(5, 5));
    EXPECT_FALSE(view->hitTest(-1, 5));
    EXPECT_FALSE(view->hitTest(5, view->getHeight()));
    opened.clear();
    ASSERT_EQ(std::system(click.c_str()), 0);
    Pump();
    EXPECT_TRUE(opened.empty());
    kill(cover.Pid(), SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return view->hitTest(local.x, local.y); }));
    gui->SetViewContainer(nullptr);
  }
  window.removeFromDesktop();
  QVUpdateCheckWidget::SetBrowser({});
  effect.Uninitialize();
}

TEST_F(PluginWindowXvfb, TheViewInAWindowOfItsOwn) {
  const std::string out = home_ / "child.out";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  vxo::test::ChildEnv env = vxo::test::DesktopSanitizerEnv();
  env.insert(env.end(), {{kChildVariable, "1"}, {"DISPLAY", xvfb_.Display()}});
  for (const auto& e : vxo::test::WholeProgramEnv()) env.push_back(e);
  vxo::test::Child child({std::string(self, size_t(n)), "--gtest_filter=PluginWindowOnX.*"}, env, out, out);
  EXPECT_EQ(child.Wait(kPatience * 2), 0) << vxo::test::ReadFile(out);
  EXPECT_NE(vxo::test::ReadFile(out).find("[  PASSED  ] 1 test"), std::string::npos) << vxo::test::ReadFile(out);
}

}  // namespace
