/*
 * Loads images, image sets and icon renderers by name or resource ID, then checks their counts,
 * bounds and hot spots and the pixels they leave in a small offscreen port. Tests that load by
 * name call Bundle() first, since it fills the program's resources folder; tests that load by ID
 * open a resource file first and close it at the end. Drawing goes to the current port, so a
 * Canvas must be alive before a flush, Draw or Plot whose pixels are read back.
 */
#include "framework/KDXImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXString.h"
#include "framework/KDXSwitchBuffers.h"
#include "framework/Tingedics4Renderer.h"
#include "platform/carbon/Resources.h"
#include "platform/cf/CFBundle.h"

namespace fs = std::filesystem;

namespace {

// Without VXO_SOURCE_ROOT the path is relative, so the program must then be started from the
// source root.
std::string Fixture(const char* name) {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  return std::string(root ? root : ".") + "/src/framework/tests/fixtures/" + name;
}

// The built image sets and the bundle's images, copied into the test
// program's bundle folder once.
const std::string& Bundle() {
  // A function-local static runs its initialiser on the first call only; later calls return the
  // stored folder without copying again.
  static const std::string folder = [] {
    const std::string to = vxo::cf::MainBundleResourcesFolder();
    fs::create_directories(to);
    // Overwriting lets a later run reuse a folder that is already filled; a plain copy would throw
    // on the first existing file.
    fs::copy(VXO_IMAGE_TEST_FIXTURES_DIR, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* name : {"VSplitThumb.png", "HSplitThumb.png"})
      fs::copy_file(std::string(VXO_IMAGE_RESOURCES_DIR).append("/").append(name), to + "/" + name,
                    fs::copy_options::overwrite_existing);
    return to;
  }();
  return folder;
}

// The shell merges stderr into the pipe, so a tool's complaint is part of the returned text and
// can be printed with a failure. status gets the wait status from pclose, which is 0 only after a
// normal exit with code 0.
std::string RunCommand(const std::string& command, int* status) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  *status = pclose(pipe);
  return out;
}

// A white 40 x 40 offscreen port made current.
struct Canvas {
  Canvas() {
    Rect r{0, 0, 40, 40};
    port = vxo::qd::NewOffscreenPort(r);
    GetPort(&saved);
    SetPort(port);
  }
  ~Canvas() {
    // The saved port comes back before the offscreen one is disposed, so the current port never
    // refers to freed memory.
    SetPort(saved);
    vxo::qd::DisposeOffscreenPort(port);
  }
  // The pixel reads as 0xRRGGBB, which is why tests shift by 16 for red and mask with 0xFF for
  // blue.
  UInt32 At(int h, int v) const { return vxo::qd::PortPixel(port, SInt16(h), SInt16(v)); }
  bool Blank() const {
    for (int v = 0; v < 40; ++v)
      for (int h = 0; h < 40; ++h)
        if (At(h, v) != 0xFFFFFF) return false;
    return true;
  }
  CGrafPtr port;
  GrafPtr saved;
};

TEST(KDXImageTest, AuthoredImagesAndListsPassTheirCheckers) {
  const std::string folder = Bundle();
  std::vector<std::string> pngs, plists;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.path().extension() == ".png") pngs.push_back(e.path());
    // TestBroken is left out because a later test needs it to fail parsing.
    if (e.path().extension() == ".plist" && e.path().stem() != "TestBroken") plists.push_back(e.path());
  }
  // The minimum counts stop the loops below from passing on an empty folder.
  ASSERT_GE(pngs.size(), 10u);
  ASSERT_GE(plists.size(), 4u);
  for (const std::string& png : pngs) {
    int status = 0;
    std::string out = RunCommand("pngcheck -q '" + png + "'", &status);
    EXPECT_EQ(status, 0) << png << ": " << out;
    out = RunCommand("identify -format '%w %h' '" + png + "'", &status);
    ASSERT_EQ(status, 0) << "identify (imagemagick) is needed";
    // The image is looked up by its bare stem, without folder or extension.
    KDXImage image(KDXString(fs::path(png).stem().c_str()));
    KDXRect bounds;
    image.QueryBounds(bounds);
    // A stem does not tell which sub-folder a file came from, so sizes are compared only for files
    // directly in the bundle folder.
    if (fs::path(png).parent_path() == fs::path(folder)) {
      EXPECT_EQ(out, std::to_string(bounds.Width()) + " " + std::to_string(bounds.Height())) << png;
    }
  }
  for (const std::string& plist : plists) {
    int status = 0;
    std::string out = RunCommand("plistutil -i '" + plist + "' -o /dev/null", &status);
    EXPECT_EQ(status, 0) << "plistutil (libplist-utils) is needed";
    // The printed text is searched too, so a reported error fails the test even when the exit
    // status is 0.
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << plist << ": " << out;
  }
}

TEST(KDXImageTest, SwitchSetFromAPropertyList) {
  Bundle();
  KDXSwitchBuffersCG set(KDXString("TestSwitch"));
  EXPECT_EQ(set.QueryNumberOfImages(), 3);
  KDXRect bounds;
  set.QueryBounds(bounds);
  EXPECT_EQ(bounds, KDXRect(0, 0, 21, 15));
  EXPECT_EQ(set.QueryHotSpot(), KDXPoint(10, 7));
  EXPECT_FALSE(set.HasDecoration());

  Canvas canvas;
  KDXRect r(5, 5, 26, 20);
  // Three images give the valid indexes 0 to 2; 4 and -1 lie on either side and must draw nothing.
  set.FlushNthImageAt(4, r);
  set.FlushNthImageAt(-1, r);
  EXPECT_TRUE(canvas.Blank());
  set.FlushUpOnAt(r);  // image 2, blue
  EXPECT_GT(canvas.At(10, 10) & 0xFF, 0xC0u);
  EXPECT_LT(canvas.At(10, 10) >> 16, 0x40u);
  // The frame covers columns 5 to 25, its right edge 26 being exclusive, so columns 4 and 26 are
  // the nearest ones that must stay white.
  EXPECT_EQ(canvas.At(4, 10), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(26, 10), 0xFFFFFFu);
  set.FlushDownOnAt(r);  // no fourth image: image 0, red
  EXPECT_GT(canvas.At(10, 10) >> 16, 0xC0u);

  KDXSwitchBuffersCG hot(KDXString("TestSwitchHot"));
  EXPECT_EQ(hot.QueryNumberOfImages(), 2);
  EXPECT_NE(hot.QueryNthImage(0), nullptr);
  // A file that fails to load keeps its place in the count, so code that walks the set must expect
  // a null image.
  EXPECT_EQ(hot.QueryNthImage(1), nullptr);  // its file is missing
  EXPECT_TRUE(hot.HasDecoration());
  EXPECT_EQ(hot.QueryHotSpot(), KDXPoint(3, -2));
  hot.QueryBounds(bounds);
  EXPECT_EQ(bounds, KDXRect(0, 0, 9, 5));

  // A set that cannot be read is still a usable object: no images, an empty rectangle and a hot
  // spot at the origin.
  for (const char* name : {"TestNotADictionary", "NoSuchSet"}) {
    KDXSwitchBuffersCG empty{KDXString(name)};
    EXPECT_EQ(empty.QueryNumberOfImages(), 0);
    empty.QueryBounds(bounds);
    EXPECT_EQ(bounds, KDXRect());
    EXPECT_EQ(empty.QueryHotSpot(), KDXPoint(0, 0));
  }

  // Subscriptions are counted: after two, the first release returns false and the second, being
  // the last, returns true. The set is a local here, so releasing it must not delete it.
  set.SubscribeTo();
  set.SubscribeTo();
  EXPECT_FALSE(set.UnsubscribeFrom());
  EXPECT_TRUE(set.UnsubscribeFrom());
}

// The large digits 0 to 3, each shown through the eight's segments: the
// top, middle and lower-left bars tell the four looks apart.
TEST(KDXImageTest, QuickDrawSetFlushesItsFourAlphaBackingPixmaps) {
  // The picture resources are found by ID, so their file has to be open before the buffers are
  // built.
  SInt16 file = vxo::OpenResourceFile(VXO_DIGIT_PICTURES_FILE);
  ASSERT_GT(file, 0);
  std::unique_ptr<KDXSwitchImageBuffer> buffers[4];
  for (int i = 0; i < 4; ++i)
    buffers[i] = std::make_unique<KDXAlphaBackingPixmap>(KDXPictureResource(ResID(152 + i)), KDXPictureResource(160));
  KDXSwitchBuffersQD set(buffers, KDXPoint(3, 4));
  EXPECT_EQ(set.QueryNumberOfImages(), 4);
  KDXRect bounds;
  set.QueryBounds(bounds);
  EXPECT_EQ(bounds, KDXRect(0, 0, 11, 17));
  EXPECT_EQ(set.QueryHotSpot(), KDXPoint(3, 4));

  Canvas canvas;
  // Blue differs from both the black and the white of the segments, so an untouched pixel cannot
  // pass for a drawn one.
  const RGBColor blue{0, 0, 0xFFFF};
  RGBForeColor(&blue);
  Rect all{0, 0, 40, 40};
  PaintRect(&all);
  auto flushed = [&](const std::function<void(KDXRect&)>& flush) {
    KDXRect r(10, 20, 31, 27);  // top, left, right, bottom: the 11 x 17 frame at (20, 10)
    flush(r);
    auto bar = [&](int h, int v) {
      // Bar positions are relative to the frame: bar(5, 7) reads port pixel (25, 17). Blue left by
      // a flush that drew nothing comes out as '?'.
      const UInt32 p = canvas.At(20 + h, 10 + v);
      return p == 0 ? 'B' : p == 0xFFFFFF ? 'W' : '?';
    };
    std::string looks{bar(5, 0), bar(5, 7), bar(0, 12)};
    EXPECT_EQ(canvas.At(20 + 10, 10 + 8), 0x0000FFu);  // outside the mask's segments
    return looks;
  };
  // The order here is up off 0, down on 1, up on 2, down off 3. The property list set above
  // differs: its down on asks for a fourth image.
  EXPECT_EQ(flushed([&](KDXRect& r) { set.FlushUpOffAt(r); }), "BWB");    // 0
  EXPECT_EQ(flushed([&](KDXRect& r) { set.FlushDownOnAt(r); }), "WWW");   // 1
  EXPECT_EQ(flushed([&](KDXRect& r) { set.FlushUpOnAt(r); }), "BBB");     // 2
  EXPECT_EQ(flushed([&](KDXRect& r) { set.FlushDownOffAt(r); }), "BBW");  // 3
  EXPECT_EQ(flushed([&](KDXRect& r) { set.FlushNthImageAt(1, r); }), "WWW");
  RGBForeColor(&blue);  // a flush leaves the target's colours set to the buffer's
  PaintRect(&all);
  // The port has just been repainted blue, so one changed pixel anywhere would show that an index
  // outside 0 to 3 had drawn.
  for (SInt32 n : {SInt32(4), SInt32(-1)}) {
    KDXRect r(10, 20, 31, 27);
    set.FlushNthImageAt(n, r);
  }
  for (int v = 0; v < 40; ++v)
    for (int h = 0; h < 40; ++h) ASSERT_EQ(canvas.At(h, v), 0x0000FFu) << h << "," << v;
  CloseResFile(file);
}

TEST(KDXImageTest, StretchableImageFromItsCaps) {
  Bundle();
  KDXExtensibleHorizontalObjectCG caps(KDXString("TestCaps"));
  KDXRect bounds;
  caps.QueryBounds(bounds);
  EXPECT_EQ(bounds, KDXRect(0, 0, 14, 11));
  Canvas canvas;
  // The target is 30 wide against a natural width of 14 and keeps the height of 11, so only the
  // width has to stretch.
  KDXRect r(2, 2, 32, 13);
  caps.Draw(r);
  EXPECT_EQ(canvas.At(4, 5), 0x333333u);    // left cap
  EXPECT_EQ(canvas.At(28, 5), 0x4C4C4Cu);   // right cap
  EXPECT_EQ(canvas.At(16, 5), 0xCCCCCCu);   // middle, stretched
  EXPECT_EQ(canvas.At(33, 5), 0xFFFFFFu);
  caps.SubscribeTo();
  EXPECT_TRUE(caps.UnsubscribeFrom());

  // Capturing starts before construction because the constructor reads the list and reports the
  // parse error.
  testing::internal::CaptureStderr();
  KDXExtensibleHorizontalObjectCG broken(KDXString("TestBroken"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Property list"), std::string::npos);
  broken.QueryBounds(bounds);
  EXPECT_EQ(bounds, KDXRect());
  broken.Draw(r);  // nothing to draw

  KDXImage missing(KDXString("NoSuchImage"));
  missing.QueryBounds(bounds);
  EXPECT_EQ(bounds, KDXRect());
  EXPECT_EQ(missing.QueryImage(), nullptr);
}

TEST(KDXImageTest, SwitchResourceCountsAreBoundedByItsSize) {
  SInt16 file = vxo::OpenResourceFile(Fixture("Switch.rsrc.txt").c_str());
  ASSERT_GT(file, 0);
  KDXSwitchResource two(7300);
  EXPECT_EQ(two.QueryHotSpot(), KDXPoint(11, -8));
  ASSERT_EQ(two.QueryCountA(), 2u);
  EXPECT_EQ(two.QueryListA()[0], 0x00800000u);
  // Index 3 is valid with a count of 2, so an entry of list A takes more than one 32-bit word. In
  // lists B and C the last index read is the count less one.
  EXPECT_EQ(two.QueryListA()[3], 2u);
  ASSERT_EQ(two.QueryCountB(), 2u);
  EXPECT_EQ(two.QueryListB()[1], 901u);
  ASSERT_EQ(two.QueryCountC(), 1u);
  EXPECT_EQ(two.QueryListC()[0], 902u);
  // The resource stays locked while the object lives; an unlocked handle could move and leave the
  // list pointers dangling.
  EXPECT_EQ(two.QueryLockCount(), 1);
  // With these IDs the counts are 0 and the lists null, so a loop bounded by its count never reads
  // through a null pointer.
  for (ResID id : {ResID(7301), ResID(7302), ResID(7399)}) {
    KDXSwitchResource r(id);
    EXPECT_EQ(r.QueryCountA() + r.QueryCountB() + r.QueryCountC(), 0u) << id;
    EXPECT_EQ(r.QueryListA(), nullptr);
    EXPECT_EQ(r.QueryListC(), nullptr);
  }
  CloseResFile(file);
}

TEST(KDXImageTest, TintedTableAndGlyphRenderers) {
  CTabHandle tinged = Tingedics4Renderer::QueryTingedTable();
  ASSERT_NE(tinged, nullptr);
  // ctSize holds the last index, not the number of entries: 15 means 16 colours.
  ASSERT_EQ((*tinged)->ctSize, 15);
  const ColorSpec* table = (*tinged)->ctTable;
  EXPECT_EQ(table[12].rgb.red, 0xDDDD);
  EXPECT_EQ(table[12].rgb.green, 0xDDDD);
  EXPECT_EQ(table[12].rgb.blue, 0xDDDD);
  EXPECT_EQ(table[13].rgb.red, 0x7777);
  EXPECT_EQ(table[13].rgb.blue, 0x7777);
  // Integer division truncates: 11 * 52428 / 15 gives 38447 for red, and 11 * 65535 / 15 gives
  // exactly 48059 for blue.
  EXPECT_EQ(table[7].rgb.red, 11 * 0xCCCC / 15);
  EXPECT_EQ(table[7].rgb.blue, 11 * 0xFFFF / 15);
  // The channels are unsigned, so a sum of 0 proves that all three are 0.
  EXPECT_EQ(table[5].rgb.red + table[5].rgb.green + table[5].rgb.blue, 0);
  // The other entries are the system's four-bit table's; tinting again marks it changed.
  CTabHandle system = GetCTable(4);
  for (int i : {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 14, 15}) {
    EXPECT_EQ(table[i].rgb.red, (*system)->ctTable[i].rgb.red) << i;
    EXPECT_EQ(table[i].rgb.green, (*system)->ctTable[i].rgb.green) << i;
    EXPECT_EQ(table[i].rgb.blue, (*system)->ctTable[i].rgb.blue) << i;
  }
  DisposeCTable(system);
  // The seed is read before tinting again. The handle must stay the same while its seed changes,
  // since a seed is how users of a colour table notice new contents.
  const SInt32 seed = (*tinged)->ctSeed;
  Tingedics4Renderer::AdjustTinges();
  EXPECT_EQ(Tingedics4Renderer::QueryTingedTable(), tinged);
  EXPECT_NE((*tinged)->ctSeed, seed);

  EXPECT_EQ(gVerticalAdjuster.QueryID(), 1128);
  EXPECT_EQ(gHorizontalSplitterHilited.QueryID(), 1135);
  const Rect& v = gVerticalSplitter.QuerySource();
  // Each side gets its own decimal place, so one comparison checks all four: left 0, top 8, right
  // 16 and bottom 16 give 16160800. The horizontal splitter swaps left and top.
  EXPECT_EQ(v.left + v.top * 100 + v.right * 10000 + v.bottom * 1000000, 0 + 800 + 160000 + 16000000);
  const Rect& h = gHorizontalSplitter.QuerySource();
  EXPECT_EQ(h.left + h.top * 100 + h.right * 10000 + h.bottom * 1000000, 8 + 0 + 160000 + 16000000);

  // The icon data is looked up by ID, so this file must be open before the renderers below are
  // made.
  SInt16 file = vxo::OpenResourceFile((std::string(VXO_IMAGE_RESOURCES_DIR) + "/Icons.rsrc.txt").c_str());
  ASSERT_GT(file, 0);
  for (ResID id = 1128; id <= 1135; ++id) {
    Tingedics4Renderer renderer(id);
    EXPECT_NE(renderer.QueryIconData(), nullptr) << id;
    EXPECT_NE(renderer.QueryMaskData(), nullptr) << id;
  }
  Canvas canvas;
  KDXVerticalAdjuster adjuster;
  Rect dest;
  SetRect(&dest, 10, 10, 26, 26);
  adjuster.SetDestination(dest);
  adjuster.Plot();
  bool inked = false;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // The right and bottom edges are exclusive: pixel 25 belongs to the 16 x 16 destination and
      // 26 does not.
      const bool inside = x >= 10 && x < 26 && y >= 10 && y < 26;
      if (!inside) {
        ASSERT_EQ(canvas.At(x, y), 0xFFFFFFu) << x << "," << y;
      }
      inked = inked || (inside && canvas.At(x, y) == 0);
    }
  EXPECT_TRUE(inked);  // the black arrows
  Tingedics4Renderer missing(1);
  EXPECT_EQ(missing.QueryIconData(), nullptr);
  // Plotting without icon data has to return quietly; getting past this call is the whole check.
  missing.SetDestination(dest);
  missing.Plot();
  CloseResFile(file);
}

}  // namespace
