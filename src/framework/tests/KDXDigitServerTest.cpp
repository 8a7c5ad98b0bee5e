/*
 * Checks the digit servers, picture resources and masked pixmaps against pictures from a resource
 * file. The suite opens that file once, and the tests then reach pictures by id or through the
 * servers, so each asserts first that the opening succeeded. Drawing is judged by reading pixels
 * back. The last test instead writes the stored picture data out as files and lets command line
 * tools judge them.
 */
#include "framework/KDXDigitServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/carbon/QDOffscreen.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"

namespace {

UInt32 Pixel(CGrafPtr port, int h, int v) { return vxo::qd::PortPixel(port, SInt16(h), SInt16(v)); }

// The digit pictures the build draws (tools/vxopictgen), opened on top of the search chain.
class KDXDigitServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sFile = vxo::OpenResourceFile(VXO_DIGIT_PICTURES_FILE); }
  static SInt16 sFile;
};
SInt16 KDXDigitServerTest::sFile = -1;

TEST_F(KDXDigitServerTest, ServersHoldTheirTwelvePicturesDrawn) {
  ASSERT_GE(sFile, 0);
  InitDigitServer();
  ASSERT_NE(gSmallDigitServer, nullptr);
  ASSERT_NE(gLargeDigitServer, nullptr);
  for (KDXDigitServer* server : {gSmallDigitServer, gLargeDigitServer})
    for (int i = 0; i < KDXDigitServer::kDigitCount; ++i) {
      KDXRect frame;
      server->QueryPicture(i)->QueryBounds(frame);
      ASSERT_GT(frame.Width(), 0);
      ASSERT_GT(frame.Height(), 0);
      KDXRect b;
      server->QueryDigit(i)->QueryBounds(b);
      EXPECT_EQ(b, frame);
    }
  EXPECT_EQ(gSmallDigitServer->QueryDigit(12), nullptr);
  // The eight: its middle bar is black in the pixmap; the one is white there.
  KDXBackingPixmap* eight = gLargeDigitServer->QueryDigit(8);
  KDXRect b;
  eight->QueryBounds(b);
  RGBColor c;
  eight->GetPixel(SInt16(b.Width() / 2), SInt16((b.Height() - 2) / 2), c);
  EXPECT_EQ(c.red, 0);
  // The point still comes from the eight's bounds, so both digits are read at the same place and
  // differ only in which bars they have.
  gLargeDigitServer->QueryDigit(1)->GetPixel(SInt16(b.Width() / 2), SInt16((b.Height() - 2) / 2), c);
  EXPECT_EQ(c.red, 0xFFFF);
}

TEST_F(KDXDigitServerTest, PicturesDrawnAtTwiceTheirFrameDoubleEveryPixel) {
  ASSERT_GE(sFile, 0);
  for (ResID id : {ResID(143), ResID(160)}) {
    KDXPictureResource picture(id);
    KDXRect frame;
    picture.QueryBounds(frame);
    int w = frame.Width(), h = frame.Height();
    GWorldPtr once = nullptr, twice = nullptr;
    Rect r1{0, 0, SInt16(h), SInt16(w)}, r2{0, 0, SInt16(2 * h), SInt16(2 * w)};
    ASSERT_EQ(NewGWorld(&once, 32, &r1, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&twice, 32, &r2, nullptr, nullptr, 0), noErr);
    SetGWorld(once, nullptr);
    picture.Draw(KDXRect(r1));
    SetGWorld(twice, nullptr);
    picture.Draw(KDXRect(r2));
    int black = 0;
    for (int v = 0; v < 2 * h; ++v)
      for (int x = 0; x < 2 * w; ++x) {
        // A source pixel must fill a 2 by 2 block: 5,3 in the large world is compared with 2,1 in
        // the small one.
        ASSERT_EQ(Pixel(twice, x, v), Pixel(once, x / 2, v / 2)) << id << " " << x << "," << v;
        // Without this count two blank worlds would compare equal and pass. A black source pixel
        // is counted four times, but only zero or not matters.
        black += Pixel(once, x / 2, v / 2) == 0;
      }
    EXPECT_GT(black, 0);
    DisposeGWorld(once);
    DisposeGWorld(twice);
  }
}

TEST_F(KDXDigitServerTest, AlphaBackingPixmapsShowThePictureWhereTheMaskPictureIsBlack) {
  ASSERT_GE(sFile, 0);
  // Colour: the large eight; mask: the large one (only its right bars are black).
  KDXAlphaBackingPixmap pixmap(KDXPictureResource(160), KDXPictureResource(153));
  KDXRect b;
  pixmap.QueryBounds(b);
  GWorldPtr target = nullptr;
  Rect r(b);
  ASSERT_EQ(NewGWorld(&target, 32, &r, nullptr, nullptr, 0), noErr);
  SetGWorld(target, nullptr);
  RGBColor blue{0, 0, 0xFFFF};
  // Blue is neither black nor white, so a pixel still blue after the flush shows that the mask
  // kept the picture out.
  RGBForeColor(&blue);
  PaintRect(&r);
  pixmap.Target(target);
  pixmap.Flush();
  int right = b.Width() - 2, middle = (b.Height() - 2) / 2;
  EXPECT_EQ(Pixel(target, right, 4), 0u);                 // a bar of both: the picture's black
  EXPECT_EQ(Pixel(target, b.Width() / 2, 0), 0x0000FFu);  // the eight's top bar, masked out
  EXPECT_EQ(Pixel(target, b.Width() / 2, middle), 0x0000FFu);
  DisposeGWorld(target);
}

// Returns what the command printed, with FAILED added for a nonzero exit status, so one string
// carries both output and outcome.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  if (pclose(p) != 0) out += "FAILED";
  return out;
}

TEST_F(KDXDigitServerTest, AuthoredStripsAreValidPNGsOfTheirFrames) {
  ASSERT_GE(sFile, 0);
  bool tools = std::system("command -v pngcheck >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
  if (!tools) GTEST_SKIP() << "pngcheck or identify is not installed (scripts/deps.sh installs them)";
  std::string dir = std::string(std::getenv("VXO_TEST_TMP") ? std::getenv("VXO_TEST_TMP") : "/tmp") + "/digits";
  std::filesystem::create_directories(dir);
  for (ResID id = 140; id <= 163; ++id) {
    Handle h = GetResource('PICT', id);
    ASSERT_NE(h, nullptr) << id;
    Rect frame;
    QDGetPictureBounds(reinterpret_cast<PicHandle>(h), &frame);
    std::string path = dir + "/digit-" + std::to_string(id) + ".png";
    {
      // The inner block closes the stream, so the whole file is written before the tools open it.
      std::ofstream out(path, std::ios::binary);
      // A QuickDraw picture starts with a 2 byte size and an 8 byte frame; the PNG is expected
      // straight after these 10 bytes.
      out.write(*h + 10, std::streamsize(GetHandleSize(h) - 10));
    }
    EXPECT_EQ(RunCommand("pngcheck -q " + path).find("FAILED"), std::string::npos) << id;
    // The format has no newline, so the output must equal width, space, height exactly; a failing
    // tool adds FAILED and breaks the match too.
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + path),
              std::to_string(frame.right - frame.left) + " " + std::to_string(frame.bottom - frame.top))
        << id;
    std::remove(path.c_str());
  }
}

}  // namespace
