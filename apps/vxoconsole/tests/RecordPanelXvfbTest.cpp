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
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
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
// The page's default trace colours of tracks 0, 1 and 19 (track mod 8):
// box 1's first two inputs and box 2's first.
constexpr uint32_t kTrack0 = 0x00FF00, kTrack1 = 0xFF0000, kTrack19 = 0xFF00FF;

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

// The box's tone on input c (from 1) at box frame f: 100 Hz x c at -6 dBFS,
// in 24-bit steps.
constexpr long kToneHz = 100, kRate = 48000;
long Tone(long c, UInt64 f) {
  const double cycles = double((f % UInt64(kRate)) * UInt64(c * kToneHz) % UInt64(kRate)) / double(kRate);
  return long(std::nearbyint(std::pow(10.0, -6.0 / 20.0) * std::sin(2 * M_PI * cycles) * 8388608.0));
}
bool IsTone(long c, UInt64 f, long sample) { return std::labs(sample - Tone(c, f)) <= 1; }

// A track file's frames in 24-bit steps, as libsndfile reads them.
std::vector<long> Samples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr || info.channels != 1) {
    if (f != nullptr) sf_close(f);
    return {};
  }
  std::vector<int> all(size_t(info.frames));
  sf_read_int(f, all.data(), info.frames);
  sf_close(f);
  std::vector<long> samples(all.size());
  for (size_t i = 0; i < all.size(); ++i) samples[i] = all[i] >> 8;
  return samples;
}

// The box frame of the track's frame 0 (modulo one cycle of 100 Hz) at
// which its first cycle is input c's tone, -1 when there is none.
long ToneOffset(long c, const std::vector<long>& s) {
  const long period = kRate / kToneHz;
  if (long(s.size()) < period) return -1;
  for (long f0 = 0; f0 < period; f0++) {
    long i = 0;
    while (i < period && IsTone(c, UInt64(f0 + i), s[size_t(i)])) i++;
    if (i == period) return f0;
  }
  return -1;
}

// A 4-byte preference (key, subKey) as the preferences file holds it;
// false while there is none.
bool StoredLong(const std::string& home, UInt32 key, UInt32 subKey, SInt32* value) {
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
    if (r.key == key && r.subKey == subKey && r.length == 4) {
      const auto* b = reinterpret_cast<const UInt8*>(r.data);
      *value = SInt32(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]);
      found = true;
    }
    std::free(r.data);
  }
  return found;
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

  void Launch(const std::string& answers, std::string boxes = "") {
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
    if (boxes.empty())
      boxes = "TRV-8:1:rate=48000:sine=1/1000:mem=" + home_ + "/box1.mem,TRV-8:2:rate=48000:sine=1/500:mem=" + home_ +
              "/box2.mem";
    env.push_back({"VXO_SIM_BOXES", boxes});
    control_ = home_ + "/run/sim.sock";
    env.push_back({"VXO_SIM_CONTROL", control_});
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
  // The pixels of the lane's overview in that colour.
  int TraceIn(int lane, uint32_t colour) const {
    int n = 0;
    for (int v = kLanesTop + lane * kLaneHeight; v < kLanesTop + (lane + 1) * kLaneHeight; ++v)
      for (int h = kOverviewLeft; h < kOverviewLeft + 400; ++h) n += Pixel(h, v) == colour ? 1 : 0;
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

  std::string errFile_, snapshot_, folder_, capture_, control_;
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

  // The stream clock's format menu, by a right click and by Super (the
  // Control key here) with a left click: it opens at the click, over the
  // current format (a fresh console's Hours:Minutes:Seconds.Milliseconds);
  // its item chosen by mouse is drawn and stored.
  const int ch = 420, cv = 70;  // the stream clock's middle
  const auto clock = [&] {
    std::vector<uint32_t> p;
    for (int v = 54; v < 86; ++v)
      for (int h = 320; h < 520; ++h) p.push_back(Pixel(h, v));
    return p;
  };
  // The menu's items stand a row apart in one column; the current one,
  // under the mouse, is drawn highlighted, so the menu is placed by two
  // items that are not current: "Digits Only" (8) and "Samples" (4), in
  // its column (not the end of the first item). The
  // click lies in the current item's row, the column just right of it;
  // *x, *y: where "Seconds.Microseconds" (3) stands.
  const auto menuAtClick = [&](int current, int* x = nullptr, int* y = nullptr) {
    return WaitUntil(kWait, [&] {
      int sh = -1, sv = -1, dh = -1, dv = -1;
      if (!Shoot() ||
          !Find(shot_, left_ + ch - 4, top_ + cv - 200, left_ + ch + 400, top_ + cv + 200, "Digits Only (HHMMSSmmm)", &dh, &dv) ||
          !Find(shot_, dh - 4, dv - 100, dh + 70, dv, "Samples", &sh, &sv))
        return false;
      const int row = (dv - sv) / 4, at = sv + (current - 4) * row;
      if (x) *x = sh;
      if (y) *y = sv - row;
      return row >= 14 && at - 4 <= top_ + cv && top_ + cv < at - 4 + row && left_ + ch <= sh && sh < left_ + ch + 40;
    });
  };
  const std::vector<uint32_t> clockBefore = clock();
  int mx = -1, my = -1;
  Xdotool("mousemove " + InPage(ch, cv) + " click 3");
  ASSERT_TRUE(menuAtClick(7, &mx, &my)) << "no format menu at the right click over the current format\n" << Read(errFile_);
  Xdotool("mousemove " + At(mx + 10, my + 6) + " sleep 0.3 click 1");
  SInt32 format = -1;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return StoredLong(home_, 'DTCW', 'sclk', &format) && format == 2; })) << format;
  std::vector<uint32_t> clockChosen;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && (clockChosen = clock()) != clockBefore; }))
      << "the new format is not drawn";
  Xdotool("mousemove " + InPage(ch, cv) + " keydown super click 1 keyup super");
  EXPECT_TRUE(menuAtClick(3)) << "no format menu at the Control-equivalent click";
  Xdotool("key Escape");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && !Find(shot_, left_ + ch - 4, top_ + cv - 200, left_ + ch + 400, top_ + cv + 200, "Samples");
  })) << "Escape left the menu open";
  EXPECT_EQ(clock(), clockChosen) << "Escape changed the format";
  // Box 1's first input and box 2's (lane 19).
  Xdotool("mousemove " + InPage(kEnableH, kLanesTop + 6) + " click 1 sleep 0.3 mousemove " +
          InPage(kEnableH, kLanesTop + 19 * kLaneHeight + 6) + " click 1 sleep 0.5");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Armed(0) && Armed(19) && !Armed(1); }));

  Xdotool("key ctrl+l");
  ASSERT_TRUE(WaitForLog(errFile_, "Initializing files for record")) << Read(errFile_);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && TraceIn(0, kTrack0) > 20 && TraceIn(19, kTrack19) > 20; }))
      << "no overview bands, each in its track's colour\n"
      << Read(errFile_);
  EXPECT_EQ(TraceIn(1, kTrack1) + TraceIn(1, kTrack0), 0) << "a track not enabled shows nothing";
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
  format = -1;
  EXPECT_TRUE(StoredLong(home_, 'DTCW', 'sclk', &format) && format == 2) << "the clock's format is not kept: " << format;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && clock() == clockChosen; })) << "the kept format is not drawn";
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

// One box playing its tone (input c a sine of c x 100 Hz at -6 dBFS from
// frame 0 of its clock): a take in each of the six formats chosen on the
// recorder preferences sheet's popup (its menu seen while it is held)
// holds the tone on every track from the file's frame 0 on; the last take
// played back reaches the box's outputs whole, to its last frame; a box
// unplugged during a take and plugged back keeps the take's time line (the
// tone, silence while it was away, the tone again) and the stop tells the
// user how long it was away.
TEST_F(RecordPanelXvfbTest, EveryFormatPlaybackAndABoxThatLeaves) {
  folder_ = home_ + "/takes";
  capture_ = home_ + "/capture";
  fs::create_directories(folder_);
  fs::create_directories(capture_);
  const std::string box = "TRV-8:1:rate=48000:tone=100:capture=" + capture_;
  ASSERT_NO_FATAL_FAILURE(Launch("cancel\nchoose " + folder_ + "\n", box));
  ASSERT_TRUE(ChooseOption(1)) << Read(errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "Chooser")) << Read(errFile_);
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  // The magnifiers below the lanes (DITL 4325: V Zoom In at (1188, 568),
  // V Zoom Out at (1204, 568), 16 pixels square): one click, one lane
  // fewer, then one more; the lanes counted as the runs of their black
  // ground down the overview.
  const auto lanesShown = [&] {
    int runs = 0;
    for (int v = kLanesTop; v < 566; ++v) runs += Pixel(700, v) == 0 && Pixel(700, v - 1) != 0 ? 1 : 0;
    return runs;
  };
  ASSERT_EQ(lanesShown(), 19);
  Xdotool("mousemove " + InPage(1196, 576) + " click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && lanesShown() == 18; })) << lanesShown();
  Xdotool("mousemove " + InPage(1212, 576) + " click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && lanesShown() == 19; })) << lanesShown();
  // No step more once the press has long ended.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Shoot() && lanesShown() == 19) << lanesShown();
  // One box's 19 lanes share the page's height: the first three armed,
  // each clicked half a lane below its top.
  int laneHeight = 0;
  for (int v = kLanesTop + 2; v < kLanesTop + 60 && laneHeight == 0; ++v)
    if (Pixel(120, v) != Pixel(120, kLanesTop + 2)) laneHeight = v + 1 - kLanesTop;
  ASSERT_GT(laneHeight, 12);
  constexpr long kTracks = 3;
  for (long lane = 0; lane < kTracks; ++lane)
    Xdotool("mousemove " + InPage(kEnableH, kLanesTop + int(lane) * laneHeight + laneHeight / 2) + " click 1 sleep 0.3");
  const auto armed = [&](long lane) {
    const uint32_t c = Pixel(kEnableH + 3, kLanesTop + int(lane) * laneHeight + laneHeight / 2);
    return (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x60;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && armed(0) && armed(1) && armed(2) && !armed(3); }))
      << "lane height " << laneHeight;
  const auto count = [&](const std::string& text) {
    const std::string log = Read(errFile_);
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // A take of about seconds, from the keys; its track files (an SD2
  // file's fork beside it is not one).
  const auto take = [&](double seconds, const std::function<void()>& during = {}) {
    const size_t ended = count("Recording Ended");
    Xdotool("key ctrl+l");
    EXPECT_TRUE(WaitUntil(kWait, [&] { return count("Initializing files for record") > ended; })) << Read(errFile_);
    if (during) during();
    std::this_thread::sleep_for(std::chrono::milliseconds(long(seconds * 1000)));
    Xdotool("key ctrl+k");
    EXPECT_TRUE(WaitUntil(kWait, [&] { return count("Recording Ended") > ended; })) << Read(errFile_);
    std::vector<fs::path> files;
    const std::vector<fs::path> takes = Takes();
    if (!takes.empty())
      for (const auto& e : fs::directory_iterator(takes.back()))
        if (e.path().filename().string().rfind("._", 0) != 0 && e.path().filename() != "Recording.log")
          files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  };

  // The six formats, chosen on the sheet's format popup by the mouse and
  // kept by OK.
  const char* const extensions[6] = {".aif", ".sd2", ".wav", ".wav", ".caf", ".caf"};
  const char* const names[6] = {"AIFF", "Sound Designer II", "WAV", "Broadcast WAV", "CAF (big-endian)", "CAF (little-endian)"};
  int current = 3;  // a fresh console's Broadcast WAV
  std::vector<long> last;  // the last take's first track
  for (int format = 0; format < 6; ++format) {
    SCOPED_TRACE(format);
    int sx = 0, sy = 0;
    ASSERT_NO_FATAL_FAILURE(OpenRecorderPreferences(&sx, &sy));
    // The popup follows the mouse held on it: each 18 pixels of travel
    // the next item (or the one before), its text shown in it on release.
    const int travel = (format - current) * 18 + (format > current ? 4 : format < current ? -4 : 0);
    Xdotool("mousemove " + At(sx + 200, sy + 22) + " sleep 0.3 mousedown 1 sleep 0.3");
    // The menu is drawn while the popup is held: the first format above
    // the current one, the CAF formats below it.
    if (format == 0) {
      int ax = -1, ay = -1, cx = -1, cy = -1;
      EXPECT_TRUE(WaitUntil(kWait, [&] {
        return Shoot() && Find(shot_, sx + 100, sy - 80, sx + 420, sy + 100, names[0], &ax, &ay) &&
               Find(shot_, sx + 100, sy - 80, sx + 420, sy + 100, "CAF", &cx, &cy, true);
      })) << "no format menu while the popup is pressed";
      EXPECT_LT(ay, sy + 12);
      EXPECT_GT(cy, sy + 22);
    }
    Xdotool("mousemove " + At(sx + 200, sy + 22 + travel) + " sleep 0.3 mouseup 1");
    current = format;
    EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Find(shot_, sx + 124, sy + 10, sx + 322, sy + 34, names[format]); }))
        << "the popup does not show " << names[format];
    int ox = 0, oy = 0;
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Find(shot_, sx, sy, sx + 700, sy + 700, "OK", &ox, &oy); }));
    Xdotool("mousemove " + At(ox + 6, oy + 6) + " click 1");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && !Find(shot_, 0, 0, shot_.width, shot_.height, "File format"); }))
        << "OK did not close the sheet";
    const std::vector<fs::path> files = take(1.0);
    ASSERT_EQ(files.size(), size_t(kTracks)) << Read(errFile_);
    for (long c = 1; c <= kTracks; ++c) {
      const fs::path& file = files[size_t(c - 1)];
      EXPECT_EQ(file.extension(), extensions[format]) << file;
      const std::vector<long> samples = Samples(file.string());
      EXPECT_GT(samples.size(), size_t(kRate) / 2) << file;
      const long f0 = ToneOffset(c, samples);
      ASSERT_GE(f0, 0) << file << ": the first frames are not the tone";
      size_t bad = 0, first = 0;
      for (size_t i = 0; i < samples.size(); ++i)
        if (!IsTone(c, UInt64(f0) + i, samples[i]) && bad++ == 0) first = i;
      EXPECT_EQ(bad, 0u) << file << " from frame " << first;
      if (c == 1) last = samples;
    }
  }

  // The machine's overloads (each take's log line counts them) with
  // nothing lost or written wrong call no take damaged.
  EXPECT_FALSE(std::regex_search(Read(errFile_), std::regex("Take damaged: 0 frames lost \\(first at -1\\), 0 jumps, "
                                                             "0 buffers of another size, [0-9]+ overloads, 0 track "
                                                             "files failed(\\n|, 0 frames)")))
      << Read(errFile_);

  // The last take played: when the transport stops by itself at its end,
  // the box has heard every frame of its first track on output 1.
  const auto heard = [&] {
    std::vector<long> words;
    for (const auto& e : fs::directory_iterator(capture_)) {
      if (e.path().filename().string().find("-out-01.raw") == std::string::npos) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (size_t i = 0; i + 4 <= b.size(); i += 4)
        words.push_back(long(SInt32(UInt32(b[i]) << 24 | UInt32(b[i + 1]) << 16 | UInt32(b[i + 2]) << 8 | b[i + 3]) >> 8));
    }
    return words;
  };
  const size_t halted = count("we hit sentinel");
  const size_t before = heard().size();
  Xdotool("key ctrl+j");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return count("we hit sentinel") > halted; })) << "the playback did not end";
  // The box unplugged 2 s into a take and plugged back 3 s later.
  const std::vector<fs::path> files = take(4.0, [&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(SimControl(control_, "unplug 1"), "ok");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(SimControl(control_, "plug " + box), "ok");
  });
  // The stop tells the user which box was away, and how long.
  const std::string told = "opened: The take was not recorded whole. TRV-8/000001 was away for ";
  ASSERT_TRUE(WaitForLog(errFile_, told)) << Read(errFile_);
  {
    const std::string log = Read(errFile_);
    EXPECT_NEAR(std::atof(log.c_str() + log.find(told) + told.size()), 3.0, 1.0) << log.substr(log.find(told), 200);
  }
  Xdotool("key Return");
  ASSERT_EQ(files.size(), size_t(kTracks));
  size_t frames = 0, gapStart = 0, gapEnd = 0;
  for (long c = 1; c <= kTracks; ++c) {
    const std::vector<long> s = Samples(files[size_t(c - 1)].string());
    SCOPED_TRACE(files[size_t(c - 1)]);
    const long f0 = ToneOffset(c, s);
    ASSERT_GE(f0, 0);
    size_t a = 0;
    while (a < s.size() && IsTone(c, UInt64(f0) + a, s[a])) ++a;
    size_t b = a;
    while (b < s.size() && s[b] == 0) ++b;
    size_t bad = 0;
    for (size_t i = b; i < s.size(); ++i) bad += IsTone(c, UInt64(f0) + i, s[i]) ? 0 : 1;
    EXPECT_EQ(bad, 0u) << "after the return, from frame " << b;
    EXPECT_NEAR(double(a) / kRate, 2.0, 1.0) << "the tone until the unplug";
    EXPECT_NEAR(double(b - a) / kRate, 3.0, 1.0) << "silence while the box was away";
    EXPECT_GT(double(s.size() - b) / kRate, 2.0) << "the tone after the return";
    // The same span on every track (a tone sample near a zero crossing
    // can pass for silence at its edges).
    if (c > 1) {
      EXPECT_EQ(s.size(), frames) << "the tracks end together";
      EXPECT_NEAR(double(a), double(gapStart), 8);
      EXPECT_NEAR(double(b), double(gapEnd), 8);
    }
    frames = s.size(), gapStart = a, gapEnd = b;
  }
  Quit();
  // The box writes what it heard out as its stream ends: at the quit.
  {
    const std::vector<long> out = heard();
    ASSERT_FALSE(last.empty());
    // Where the take begins on the output: its first 64 frames past the
    // first nonzero one.
    size_t k = 0;
    while (k < last.size() && last[k] == 0) ++k;
    ASSERT_LT(k + 64, last.size());
    long start = -1;
    for (size_t i = before; i + 64 <= out.size() && start < 0; ++i)
      if (std::equal(last.begin() + long(k), last.begin() + long(k) + 64, out.begin() + long(i))) start = long(i) - long(k);
    ASSERT_GE(start, 0) << "the take does not come out";
    // Every frame of the file, then what came after it.
    const size_t there = std::min(out.size() - size_t(start), last.size());
    const size_t reached =
        size_t(std::mismatch(last.begin(), last.begin() + long(there), out.begin() + start).first - last.begin());
    EXPECT_EQ(reached, last.size()) << "the box heard " << reached << " of " << last.size() << " frames";
  }
}

}  // namespace

