/*
 * Checks the resource wrappers against a small resource file written as text, and menus against a
 * nib file in JSON. The tests share one opened fixture and one resource folder, named by an
 * environment variable that is set before any test runs. A wrapper takes an id and loads its data
 * when first needed; the tests then look at the bounds, words or frame ids it gives, also for
 * resources that are missing, too short or wrong about their own count.
 */
#include "framework/KDXResource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "tests/support/VXOTestSupport.h"

namespace {

std::string TempDir() {
  std::string path = vxo::test::TestTempRoot() + "/framework-resources";
  vxo::test::MakeFolders(path);
  return path;
}

// The interface files of this program live in a folder of its own.
const bool kFolderSet = [] { return setenv("VXO_RESOURCES", TempDir().c_str(), 1) == 0; }();

// In a picture, one 16-bit word comes before the frame, which is top, left, bottom, right. A
// multi-indicator is a count followed by that many ids; 7201 claims 1000 but has one.
const char kFixture[] = R"(# pictures and indicators of the resource tests
resource 'PICT' 7000 "frame"
u16 10
i16 10 20 110 -220
end
resource 'PICT' 7001
u16 10
i16 0 0 48 64
end
resource 'PICT' 7002 "too short"
hex 00 0A 00
end
resource 'IndC' 7100
u32 1 2 130 131 132 133
end
resource 'IndF' 7200
u32 3
u32 7100 7101 7102
end
resource 'IndF' 7201 "count larger than the data"
u32 1000
u32 9
end
)";

// The static is set by the first caller only, so the file is written and opened once, and each
// test can also run alone.
SInt16 OpenFixture() {
  static SInt16 refNum = [] {
    std::string path = TempDir() + "/KDXResourceTest.rsrc.txt";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // next line opens it.
    std::ofstream(path) << kFixture;
    return vxo::OpenResourceFile(path.c_str());
  }();
  return refNum;
}

// Reads in the machine's own byte order, so the values come out right only if the wrapper has
// swapped them. The index is not checked against the handle's size.
UInt32 Word(Handle h, int i) {
  UInt32 w;
  std::memcpy(&w, *h + 4 * i, 4);
  return w;
}

}  // namespace

TEST(Resource, LoadsLazilyAndLocksOnce) {
  ASSERT_GT(OpenFixture(), 0);
  KDXPictureResource pict(7000, 0);
  EXPECT_FALSE(pict.IsLoaded());
  EXPECT_EQ(pict.QueryType(), OSType('PICT'));
  pict.Lock();
  EXPECT_TRUE(pict.IsLoaded());
  EXPECT_TRUE(HIsLocked(pict.QueryHandle()));
  pict.Lock();
  EXPECT_EQ(pict.QueryLockCount(), 2);
}

TEST(Resource, PictureBoundsFromTheFrame) {
  ASSERT_GT(OpenFixture(), 0);
  KDXPictureResource pict(7000, 0);
  KDXRect r;
  pict.QueryBounds(r);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.bottom, 110);
  EXPECT_EQ(r.right, -220);
  pict.Draw(r);  // draws nothing yet, must not fail

  for (ResID id : {ResID(7002), ResID(-31000)}) {  // a short header, a missing picture
    KDXPictureResource other(id, 0);
    // Starts from nonzero sides, so the bounds must really be set to zero. The OR of the four is 0
    // only if each one is.
    KDXRect z(1, 2, 3, 4);
    other.QueryBounds(z);
    EXPECT_EQ(z.top | z.left | z.bottom | z.right, 0) << id;
    other.Draw(z);
  }
}

TEST(Resource, SetIdReleasesAndLoadsTheNewId) {
  ASSERT_GT(OpenFixture(), 0);
  KDXPictureResource pict(7000, 0);
  ASSERT_TRUE(pict.DoLoad());
  Handle first = pict.QueryHandle();
  pict.SetId(7000);  // the same id keeps the handle
  EXPECT_EQ(pict.QueryHandle(), first);
  pict.SetId(7001);
  // A new id drops the handle without loading; QueryBounds below brings in 7001.
  EXPECT_EQ(pict.QueryHandle(), nullptr);
  KDXRect r;
  pict.QueryBounds(r);
  EXPECT_EQ(r.bottom, 48);
  EXPECT_EQ(r.right, 64);
}

TEST(Resource, IndicatorFlippersSwapWhatTheyKnow) {
  ASSERT_GT(OpenFixture(), 0);
  KDXIndicatorResource indicator(7100, 0);
  ASSERT_TRUE(indicator.DoLoad());
  EXPECT_EQ(Word(indicator.QueryHandle(), 0), 1u);
  EXPECT_EQ(Word(indicator.QueryHandle(), 5), 133u);

  KDXMultiIndicatorResource frames(7200, 0);
  ASSERT_TRUE(frames.DoLoad());
  EXPECT_EQ(Word(frames.QueryHandle(), 0), 3u);
  EXPECT_EQ(Word(frames.QueryHandle(), 3), 7102u);

  // A count beyond the data swaps only the words that are there.
  KDXMultiIndicatorResource bad(7201, 0);
  ASSERT_TRUE(bad.DoLoad());
  // 8 bytes are the count and one id, so swapping 1000 entries would run far past the handle.
  EXPECT_EQ(GetHandleSize(bad.QueryHandle()), 8);
  EXPECT_EQ(Word(bad.QueryHandle(), 0), 1000u);
  EXPECT_EQ(Word(bad.QueryHandle(), 1), 9u);

  // The frames a multi-indicator lists, bounded by the entries it holds.
  EXPECT_EQ(frames.QueryNumberOfFrames(), 3);
  EXPECT_EQ(frames.QueryNthFrameId(0), 7100);
  EXPECT_EQ(frames.QueryNthFrameId(2), 7102);
  EXPECT_EQ(frames.QueryNthFrameId(3), -1);
  EXPECT_EQ(frames.QueryNthFrameId(-1), -1);
  // The data has room for one id, and that wins over the stored 1000.
  EXPECT_EQ(bad.QueryNumberOfFrames(), 1);
  EXPECT_EQ(bad.QueryNthFrameId(0), 9);
  EXPECT_EQ(bad.QueryNthFrameId(1), -1);
  KDXMultiIndicatorResource missing(7299, 0);
  EXPECT_EQ(missing.QueryNumberOfFrames(), 0);
  EXPECT_EQ(missing.QueryNthFrameId(0), -1);
}

TEST(Resource, NibMenuOrNone) {
  // Also makes sure that the folder variable was set, as GetNibMenu gets no path, only a name.
  ASSERT_TRUE(kFolderSet);
  std::ofstream(TempDir() + "/TestMenus.nib.json")
      << R"({"menus": {"Edit": {"id": 130, "title": "Edit",
            "items": [{"text": "Undo", "command": "undo"}, {"separator": true}, {"text": "Cut"}]}}})";
  MenuRef menu = GetNibMenu("TestMenus", "Edit");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuID(menu), 130);
  ASSERT_EQ(CountMenuItems(menu), 3);
  MenuCommand command = 0;
  // Items are numbered from 1, and the separator is item 2 and counts towards the 3.
  GetMenuItemCommandID(menu, 1, &command);
  EXPECT_EQ(command, OSType('undo'));
  MenuItemAttributes attributes = 0;
  GetMenuItemAttributes(menu, 2, &attributes);
  EXPECT_TRUE(attributes & kMenuItemAttrSeparator);
  // The menu belongs to the caller, who has to dispose it.
  DisposeMenu(menu);
  EXPECT_EQ(GetNibMenu("TestMenus", "View"), nullptr);
  EXPECT_EQ(GetNibMenu("NoSuchNib", "Edit"), nullptr);
}
