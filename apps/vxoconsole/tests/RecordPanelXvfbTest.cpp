// The Record Panel in the running console under Xvfb on two emulated
// TRV-8s playing test sines, driven as a person would: the record folder
// chosen from the Options menu (a scripted chooser answer); the recorder
// preferences sheet from the same menu, an originator and a two-line
// description typed there and OK pressed by Return once the focus has
// left the description; Command-3 shows the page with its lanes, clocks
// and meters, the zoom box resizes it (its bounds stored each time), a
// click on two lanes' record buttons enables them,
// Command-L records (the overview bands show), Command-K stops and each
// track file holds its box's sine and the typed broadcast-wave fields;
// Command-J plays the take back through the first box's outputs. A
// restart keeps the folder, the enables and the typed texts (the sheet
// opened by the page's Prefs button).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXPreferences.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

namespace fs = std::filesystem;
using vxo::test::Child;
using vxo::test::Find;
using vxo::test::Image;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
constexpr int kWidth = 1400, kHeight = 900;
// From DITL 4325: the lanes start at (12, 122), 12 pixels a lane while all
// 38 tracks of two boxes are wanted; the record buttons end at 162.
constexpr int kLanesTop = 122, kLaneHeight = 12, kEnableH = 156, kOverviewLeft = 170;
constexpr uint32_t kTrace = 0x30E030;

// A sine's peak and its cycles per sample, from the rising zero crossings
// past the first skip samples (0 without enough of them).
struct Sine {
  double peak = 0, cyclesPerSample = 0;
};
Sine Measure(const std::vector<float>& s, size_t skip) {
  Sine m;
  long crossings = 0, first = -1, last = -1;
  for (size_t i = skip + 1; i < s.size(); ++i) {
    m.peak = std::max(m.peak, double(std::fabs(s[i])));
    if (s[i - 1] < 0 && s[i] >= 0) first = first < 0 ? long(i) : first, last = long(i), ++crossings;
  }
  if (crossings > 100) m.cyclesPerSample = double(crossings - 1) / double(last - first);
  return m;
}

struct Track {
  int channels = 0, rate = 0;
  sf_count_t frames = 0;
  Sine sine;
};

// The file as libsndfile reads it.
Track ReadTrack(const std::string& path) {
  Track t;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return t;
  std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
  sf_readf_float(f, samples.data(), info.frames);
  sf_close(f);
  t.channels = info.channels, t.rate = info.samplerate, t.frames = info.frames;
  t.sine = Measure(samples, size_t(info.samplerate / 10));
  return t;
}

// The Record Panel's bounds as the preferences file holds them
// ('hrct'/'mrcd', top, left, bottom, right); false while there are none.
bool StoredPageBounds(const std::string& home, std::array<int, 4>& bounds) {
  std::ifstream in(home + "/.config/VXOConsole/VXOConsole Preferences/VXO Console Prefs", std::ios::binary);
  const std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  UInt16 version = 0;
  KDXHandleBasedArray<KDXPrefRecord> records(0);
  SInt32 count = 0;
  if (bytes.empty() || KDXPreferences::ParseRecords(bytes.data(), bytes.size(), &version, records, count) != noErr)
    return false;
  bool found = false;
  for (SInt32 i = 0; i < count; ++i) {
    KDXPrefRecord r;
    records.GetElement(UInt32(i), r);
    if (r.key == 'hrct' && r.subKey == 'mrcd' && r.length == 16) {
      for (size_t k = 0; k < 4; ++k) {
        const auto* b = reinterpret_cast<const UInt8*>(r.data) + 4 * k;
        bounds[k] = int(SInt32(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]));
      }
      found = true;
    }
    std::free(r.data);
  }
  return found;
}

class RecordPanelXvfbTest : public XvfbConsoleFixture {
 protected:
  RecordPanelXvfbTest() : XvfbConsoleFixture("xvfb-record", kWidth, kHeight) {}

  void Launch(const std::string& answers) {
    errFile_ = home_ + "/console.err";
    snapshot_ = home_ + "/shot.png";
    std::ofstream(home_ + "/answers.txt") << answers;
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"XDG_DATA_HOME", home_ + "/.local/share"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
    // The boxes keep their state across the restart, as powered boxes do.
    // Both at 48 kHz from power-up, as boxes last set to it start.
    env.push_back({"VXO_SIM_BOXES", "TRV-8:1:rate=48000:sine=1/1000:mem=" + home_ + "/box1.mem,TRV-8:2:rate=48000:sine=1/500:mem=" +
                                        home_ + "/box2.mem"});
    env.push_back({"VXO_SIM_CAPTURE", capture_});
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console.out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
    ASSERT_TRUE(DesktopOrigin(dx_, dy_));
    // The first answer is the preferences sheet's, which brings the console window forward.
    BringConsoleForward(errFile_);
  }
  bool Shoot() { return XvfbConsoleFixture::Shoot(console_->Pid(), snapshot_, &shot_); }
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  std::string InPage(int h, int v) const { return At(left_ + h, top_ + v); }
  // Opens the Options menu with the mouse held and lets go on the item
  // `below` rows under "Record Panel Preferences" (the folder items follow it).
  bool ChooseOption(int below) {
    constexpr int kMenuRow = 18;
    int mx = 0, my = 0, ix = 0, iy = 0;
    if (!WaitUntil(kWait, [&] { return Shoot() && Find(shot_, 0, 0, shot_.width, 22, "Options", &mx, &my); }))
      return false;
    Xdotool("mousemove " + At(mx + 10, 8) + " sleep 0.3 mousedown 1 sleep 0.5");
    const bool found = WaitUntil(kWait, [&] {
      return Shoot() && Find(shot_, mx - 10, 20, mx + 400, shot_.height, "Record Panel Preferences", &ix, &iy, true);
    });
    Xdotool("mousemove " + At(ix + 10, iy + 6 + below * kMenuRow) + " sleep 0.3 mouseup 1");
    return found;
  }
  // The recorder preferences from the Options menu, or from the page's
  // Prefs button (DITL 4325: 72 x 22 at (900, 64)): the sheet's top-left
  // (found by its first label, "File format", at (16, 14) in the sheet).
  void OpenRecorderPreferences(int* sheetLeft, int* sheetTop, bool byButton = false) {
    if (byButton)
      Xdotool("mousemove " + InPage(936, 75) + " click 1");
    else
      ASSERT_TRUE(ChooseOption(0)) << Read(errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "Sheet opened: Record Panel Preferences")) << Read(errFile_);
    int x = 0, y = 0;
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Find(shot_, 0, 0, shot_.width, shot_.height, "File format", &x, &y); }))
        << "the sheet does not show";
    EXPECT_TRUE(Find(shot_, x, y, x + 700, y + 600, "Broadcast WAV"));
    *sheetLeft = x - 16;
    *sheetTop = y - 14;
  }
  // Command-3: the console window in front shows the lanes' black ground.
  void ShowPage() {
    Xdotool("key ctrl+3");
    ASSERT_TRUE(WaitUntil(kWait, [&] {
      return Shoot() && FrontContentOrigin(shot_, &left_, &top_, 1000) && Black(600, 300) && Black(1100, 540) &&
             Pixel(kOverviewLeft - 40, kLanesTop + 4) != 0;
    })) << "no Record Panel\n"
        << Read(errFile_);
  }
  uint32_t Pixel(int h, int v) const { return shot_.At(left_ + h, top_ + v); }
  // The lanes' ground at or just below a point (a lane's dividing line may lie on it).
  bool Black(int h, int v) const {
    for (int k = 0; k < 4; ++k)
      if (Pixel(h, v + k) == 0) return true;
    return false;
  }
  // A lane's record button lit red.
  bool Armed(int lane) const {
    const uint32_t c = Pixel(kEnableH + 3, kLanesTop + lane * kLaneHeight + 3);
    return (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x60;
  }
  int TraceIn(int lane) const {
    int n = 0;
    for (int v = kLanesTop + lane * kLaneHeight; v < kLanesTop + (lane + 1) * kLaneHeight; ++v)
      for (int h = kOverviewLeft; h < kOverviewLeft + 400; ++h) n += Pixel(h, v) == kTrace ? 1 : 0;
    return n;
  }
  std::vector<fs::path> Takes() const {
    std::vector<fs::path> takes;
    if (fs::is_directory(folder_))
      for (const auto& e : fs::directory_iterator(folder_)) takes.push_back(e.path());
    std::sort(takes.begin(), takes.end());
    return takes;
  }
  std::vector<fs::path> Wavs(const fs::path& take) const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(take))
      if (e.path().extension() == ".wav") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  void Quit() {
    std::string out;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &out), 0);
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }

  std::string errFile_, snapshot_, folder_, capture_;
  std::unique_ptr<Child> console_;
  Image shot_;
  int dx_ = 0, dy_ = 0, left_ = 0, top_ = 0;
};

TEST_F(RecordPanelXvfbTest, RecordStopAndPlayFromTheKeys) {
  folder_ = home_ + "/takes";
  capture_ = home_ + "/capture";
  fs::create_directories(folder_);
  fs::create_directories(capture_);
  ASSERT_NO_FATAL_FAILURE(Launch("cancel\nchoose " + folder_ + "\n"));
  ASSERT_TRUE(ChooseOption(1)) << Read(errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "Chooser")) << Read(errFile_);

  // The recorder preferences: an originator, a description of two lines
  // (Return breaks the line there), then the focus back on the
  // originator, where Return presses OK again.
  int sx = 0, sy = 0;
  ASSERT_NO_FATAL_FAILURE(OpenRecorderPreferences(&sx, &sy));
  fs::copy_file(snapshot_, home_ + "/recorder-preferences.png", fs::copy_options::overwrite_existing);
  const auto inSheet = [&](int h, int v) { return At(sx + h, sy + v); };
  Xdotool("mousemove " + inSheet(242, 218) + " click 1 sleep 0.3 type Hall-7");
  Xdotool("mousemove " + inSheet(168, 300) + " click 1 sleep 0.3 type First-take");
  Xdotool("key Return");
  Xdotool("type second-line");
  Xdotool("mousemove " + inSheet(242, 218) + " click 1 sleep 0.5 key Return");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && !Find(shot_, 0, 0, shot_.width, shot_.height, "File format"); }))
      << "Return did not press OK";

  ASSERT_NO_FATAL_FAILURE(ShowPage());
  // The zoom box twice: the page's new bounds reach the preferences file
  // each time (it is written a second after a change).
  std::array<int, 4> before{}, zoomed{}, back{};
  const bool stored = StoredPageBounds(home_, before);
  Xdotool("mousemove " + At(left_ + 49, top_ - 11) + " click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return StoredPageBounds(home_, zoomed) && (!stored || zoomed != before); }))
      << "the zoomed bounds are not stored";
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  fs::copy_file(snapshot_, home_ + "/zoomed.png", fs::copy_options::overwrite_existing);
  Xdotool("mousemove " + At(left_ + 49, top_ - 11) + " click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return StoredPageBounds(home_, back) && back != zoomed; }))
      << "the bounds zoomed back are not stored";
  EXPECT_NE(zoomed[3] - zoomed[1], back[3] - back[1]) << "the zoom did not change the width";
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  // Box 1's first input and box 2's (lane 19).
  Xdotool("mousemove " + InPage(kEnableH, kLanesTop + 6) + " click 1 sleep 0.3 mousemove " +
          InPage(kEnableH, kLanesTop + 19 * kLaneHeight + 6) + " click 1 sleep 0.5");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Armed(0) && Armed(19) && !Armed(1); }));

  Xdotool("key ctrl+l");
  ASSERT_TRUE(WaitForLog(errFile_, "Initializing files for record")) << Read(errFile_);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && TraceIn(0) > 20 && TraceIn(19) > 20; }))
      << "no overview bands\n"
      << Read(errFile_);
  EXPECT_EQ(TraceIn(1), 0) << "a track not enabled shows nothing";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Xdotool("key ctrl+k");
  ASSERT_TRUE(WaitForLog(errFile_, "Recording Ended")) << Read(errFile_);

  const std::vector<fs::path> takes = Takes();
  ASSERT_EQ(takes.size(), 1u) << Read(errFile_);
  const std::vector<fs::path> files = Wavs(takes[0]);
  ASSERT_EQ(files.size(), 2u);
  const double sines[2] = {1000, 500};
  sf_count_t frames = -1;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string info;
    EXPECT_EQ(Run({"sndfile-info", files[i].string()}, &info), 0);
    EXPECT_NE(info.find("Channels    : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Bit Width     : 24"), std::string::npos) << info;
    const Track t = ReadTrack(files[i].string());
    EXPECT_EQ(t.rate, 48000) << files[i];
    EXPECT_NE(info.find("Sample Rate : 48000"), std::string::npos) << info;
    EXPECT_NE(info.find("Frames      : " + std::to_string(t.frames)), std::string::npos) << info;
    EXPECT_GT(t.frames, t.rate) << "more than a second";
    EXPECT_NEAR(t.sine.cyclesPerSample * t.rate, sines[i], sines[i] * 0.01) << files[i];
    EXPECT_NEAR(t.sine.peak, 0.5, 0.02) << files[i];
    if (frames >= 0) { EXPECT_EQ(t.frames, frames) << "the boxes' tracks start and end together"; }
    frames = t.frames;
    std::string description, originator;
    EXPECT_EQ(Run({"exiftool", "-b", "-Description", files[i].string()}, &description), 0);
    EXPECT_EQ(description, "First-take\rsecond-line");
    EXPECT_EQ(Run({"exiftool", "-b", "-Originator", files[i].string()}, &originator), 0);
    EXPECT_EQ(originator, "Hall-7");
  }

  // Play: the take's two files go out of the first box's first two
  // outputs, in the order of their names. Two seconds from when both have
  // begun to come out (a loaded machine may take seconds to start them).
  const auto measurePlayed = [&] {
    std::vector<Sine> found;
    for (const auto& e : fs::directory_iterator(capture_)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::vector<float> s(fs::file_size(e.path()) / 4);
      in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 4));
      const Sine m = Measure(s, 0);
      if (m.peak > 0) found.push_back(m);
    }
    return found;
  };
  Xdotool("key ctrl+j");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return measurePlayed().size() == 2; })) << "nothing played";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Xdotool("key ctrl+k");
  std::vector<Sine> played;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    played = measurePlayed();
    return played.size() == 2 && played[0].cyclesPerSample > 0 && played[1].cyclesPerSample > 0;
  })) << "nothing played";
  ASSERT_EQ(played.size(), 2u);
  std::sort(played.begin(), played.end(), [](const Sine& a, const Sine& b) { return a.cyclesPerSample < b.cyclesPerSample; });
  for (const Sine& p : played) EXPECT_NEAR(p.peak, 0.5, 0.02);
  EXPECT_NEAR(played[1].cyclesPerSample / played[0].cyclesPerSample, 2.0, 0.05) << "the two tracks, each once";
  Quit();

  // The everyday start: the folder, the enables and the texts are still
  // the ones chosen; the page's Prefs button opens the sheet, and Escape
  // leaves it as Cancel.
  ASSERT_NO_FATAL_FAILURE(Launch("cancel\n"));
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  ASSERT_NO_FATAL_FAILURE(OpenRecorderPreferences(&sx, &sy, true));
  EXPECT_TRUE(Find(shot_, sx + 124, sy + 206, sx + 364, sy + 230, "Hall-7")) << "the originator is not shown";
  Xdotool("key Escape");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && !Find(shot_, 0, 0, shot_.width, shot_.height, "File format"); }));
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Armed(0) && Armed(19); })) << "the enables are gone";
  Xdotool("key ctrl+l");
  ASSERT_TRUE(WaitForLog(errFile_, "Initializing files for record")) << Read(errFile_);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Xdotool("key ctrl+k");
  ASSERT_TRUE(WaitForLog(errFile_, "Recording Ended")) << Read(errFile_);
  EXPECT_EQ(Takes().size(), 2u) << "the second take went elsewhere";
  Quit();
}

}  // namespace
