// The artwork the build draws for the buttons and knobs, checked from the
// outside: every picture's PNG passes pngcheck and identify gives the size
// the Resource Manager loads; every image set's property list converts
// with plistutil and its images pass pngcheck at the set's size; 'IndF'
// 4104 lists thirty frames whose pictures load; the switches and the drag
// cursor exist.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/KDXResource.h"
#include "framework/KDXString.h"
#include "framework/KDXSwitchBuffers.h"
#include "platform/carbon/Cursors.h"
#include "platform/carbon/Resources.h"
#include "platform/cf/CFBundle.h"
#include "tests/support/VXOTestSupport.h"

namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return "FAILED";
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  if (pclose(p) != 0) out += "FAILED";
  return out;
}

std::string Resources() { return vxo::cf::MainBundleResourcesFolder(); }

// The 'PICT' resources of the widgets' picture file that these buttons and
// knobs use, as the resource text holds them.
std::vector<vxo::ResourceRecord> Pictures() {
  std::ifstream in(Resources() + "/WidgetPictures.rsrc.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<vxo::ResourceRecord> records, ours;
  std::string error;
  EXPECT_TRUE(vxo::ParseResourceText(text.data(), text.size(), "WidgetPictures.rsrc.txt", records, error)) << error;
  auto mine = [](int id) {
    return (id >= 238 && id <= 241) || (id >= 180 && id <= 183) || (id >= 4120 && id <= 4143) ||
           (id >= 4150 && id <= 4181) || id == 4286 || id == 4287 || id == 4290 || id == 4291 ||
           (id >= 4500 && id <= 4502);
  };
  for (const auto& r : records)
    if (r.type == 'PICT' && mine(r.id)) ours.push_back(r);
  return ours;
}

// PNG files and the sizes they must have, checked in one run of each tool.
class PNGChecks {
 public:
  void Add(const std::string& path, SInt32 width, SInt32 height) {
    fFiles.push_back(path);
    fSizes.push_back(std::to_string(width) + " " + std::to_string(height));
  }
  void Run() const {
    std::string files;
    for (const std::string& f : fFiles) files += " '" + f + "'";
    EXPECT_EQ(RunCommand("pngcheck -q" + files).find("FAILED"), std::string::npos);
    const std::string sizes = RunCommand("identify -format '%w %h\\n'" + files);
    std::string want;
    for (const std::string& s : fSizes) want += s + "\n";
    EXPECT_EQ(sizes, want);
  }

 private:
  std::vector<std::string> fFiles, fSizes;
};

}  // namespace

TEST(ButtonArtwork, EveryPictureIsAGoodPNGOfItsLoadedSize) {
  vxo::test::TempFolder folder("artwork");
  const std::vector<vxo::ResourceRecord> pictures = Pictures();
  // 4 check box looks, 4 magnifiers, 24 switch pictures and masks, 32 knob
  // frames and masks, 7 logo pictures and masks.
  ASSERT_EQ(pictures.size(), 4u + 4u + 24u + 32u + 7u);
  PNGChecks checks;
  for (const auto& r : pictures) {
    ASSERT_GT(r.data.size(), 10u) << r.id;
    const std::string path = folder / (std::to_string(r.id) + ".png");
    {
      std::ofstream out(path, std::ios::binary);
      // After the size word and the frame, the picture is a PNG image.
      out.write(reinterpret_cast<const char*>(r.data.data()) + 10, std::streamsize(r.data.size() - 10));
    }
    KDXPictureResource loaded(ResID(r.id));
    KDXRect bounds;
    loaded.QueryBounds(bounds);
    checks.Add(path, bounds.Width(), bounds.Height());
  }
  checks.Run();
}

TEST(ButtonArtwork, EveryImageSetIsAGoodListOfGoodImagesOfOneSize) {
  const struct {
    const char* name;
    SInt32 images;
  } sets[] = {{"PlayButton", 4},   {"StopButton", 4},    {"RecordButton", 4},     {"GlossyAction", 4},
              {"PlusKernoLogo", 4}, {"BrisaButton", 4}, {"LargeRenderedKnob", 30}, {"SmallRenderedKnob", 30}};
  PNGChecks checks;
  for (const auto& s : sets) {
    const std::string plist = Resources() + "/" + s.name + ".plist";
    const std::string converted = RunCommand("plistutil -i '" + plist + "' -f xml");
    EXPECT_EQ(converted.find("ERROR"), std::string::npos) << plist << ": " << converted;
    EXPECT_EQ(converted.rfind("<?xml", 0), 0u) << plist;
    KDXSwitchBuffersCG set{KDXString(s.name)};
    ASSERT_EQ(set.QueryNumberOfImages(), s.images) << s.name;
    KDXRect bounds;
    set.QueryBounds(bounds);
    EXPECT_FALSE(bounds.IsEmpty()) << s.name;
    for (SInt32 i = 0; i < s.images; ++i) {
      ASSERT_NE(set.QueryNthImage(i), nullptr) << s.name << " " << i;
      EXPECT_EQ(SInt32(CGImageGetWidth(set.QueryNthImage(i))), bounds.Width());
    }
    // The files themselves, as the list names them.
    const std::string listed = RunCommand("sed -n 's:.*<string>\\(.*\\)</string>.*:\\1:p' '" + plist + "'");
    size_t at = 0, count = 0;
    while (at < listed.size()) {
      const size_t end = listed.find('\n', at);
      const std::string name = listed.substr(at, end - at);
      at = end == std::string::npos ? listed.size() : end + 1;
      if (name == s.name) continue;  // the subdirectory
      checks.Add(Resources() + "/" + s.name + "/" + name + ".png", bounds.Width(), bounds.Height());
      ++count;
    }
    EXPECT_EQ(count, size_t(s.images)) << s.name;
  }
  checks.Run();
}

TEST(ButtonArtwork, TheKnobFramesSwitchesAndDragCursorAreThere) {
  KDXMultiIndicatorResource frames(4104);
  ASSERT_EQ(frames.QueryNumberOfFrames(), 30);
  for (SInt32 i = 0; i < 30; ++i) {
    KDXIndicatorResource frame(ResID(frames.QueryNthFrameId(i)));
    EXPECT_EQ(frame.QueryHotSpot(), KDXPoint(9, 9)) << i;
    EXPECT_EQ(frame.QueryGhostMaskId(), -1) << "no ghost";
    for (SInt16 id : {frame.QueryPrimaryId(), frame.QueryMaskId(), frame.QueryPreferredMaskId()}) {
      KDXPictureResource picture(id);
      EXPECT_TRUE(picture.DoLoad()) << "frame " << i << " picture " << id;
    }
  }
  for (ResID id = 4105; id <= 4109; ++id) {
    KDXSwitchResource s(id);
    EXPECT_EQ(s.QueryCountA(), 4u) << id;
    EXPECT_EQ(s.QueryCountB(), 2u) << "masks with shadows";
    EXPECT_EQ(s.QueryCountC(), 2u) << "masks without";
  }
  EXPECT_NE(GetCursor(1007), nullptr);
}
