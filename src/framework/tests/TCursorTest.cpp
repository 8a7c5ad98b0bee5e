// The cursor control on the cursor stand-in: locking, the busy animation
// stepped by progress, and the busy cursor the build writes into the bundle.
#include "framework/TCursor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/carbon/Resources.h"
#include "platform/core/ByteOrder.h"

namespace {

// The busy cursor 'acur' 128 with three frames ('CURS' 7301-7303), on top
// of the resource chain.
const char kFixture[] = R"(
resource 'acur' 128
u16 3 0
u16 7301 0
u16 7302 0
u16 7303 0
end
resource 'CURS' 7301
u16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
u16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
i16 1 1
end
resource 'CURS' 7302
u16 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2
u16 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2
i16 2 2
end
resource 'CURS' 7303
u16 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3
u16 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3
i16 3 3
end
)";

// The lambda runs once per process, on the first call; later calls only check the stored result
// again. The path falls back to /tmp when VXO_TEST_TMP is not set.
void OpenFixture() {
  static bool opened = [] {
    const char* dir = std::getenv("VXO_TEST_TMP");
    const std::string path = std::string(dir ? dir : "/tmp") + "/TCursorTest.rsrc.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line opens it.
    std::ofstream(path) << kFixture;
    return vxo::OpenResourceFile(path.c_str()) != -1;
  }();
  ASSERT_TRUE(opened);
}

// The frame shown now, by its first data word (1, 2 or 3); 0 for any other cursor.
int ShownFrame() {
  // Kind and pointer are checked before the data is read, so an arrow or an empty record gives 0.
  const vxo::carbon::CursorRecord r = vxo::carbon::CurrentCursor();
  if (r.kind != vxo::carbon::CursorRecord::blackAndWhite || r.cursor == nullptr) return 0;
  return r.cursor->data[0] <= 3 ? r.cursor->data[0] : 0;
}

TEST(Tacur, WalksItsFramesBothWaysAndKeepsTheResourceAsStored) {
  OpenFixture();
  Tacur a(128);
  ASSERT_EQ(a.QueryFrameCount(), 3);
  // A new Tacur stands on frame index 0 and Next moves before it returns, so the first call gives
  // the second frame. The walk wraps at both ends: 2, 3, 1 forwards, then back from 1 to 3.
  EXPECT_EQ((*a.Next())->data[0], 2);
  EXPECT_EQ((*a.Next())->data[0], 3);
  EXPECT_EQ((*a.Next())->data[0], 1);
  EXPECT_EQ((*a.Previous())->data[0], 3);
  // Two header words take bytes 0 to 3, then four bytes follow per frame, so the ids lie at
  // offsets 4 and 8. Reading them after the walk shows that the loaded frames did not overwrite
  // the ids.
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*GetResource('acur', 128));
  EXPECT_EQ(vxo::LoadBE16(bytes + 4), 7301);
  EXPECT_EQ(vxo::LoadBE16(bytes + 8), 7302);
  // Without the resource, the watch.
  Tacur none(7399);
  EXPECT_EQ(none.Next(), GetCursor(watchCursor));
}

TEST(TCursor, StepMovesOneFramePerMoreThanSixteenUnits) {
  OpenFixture();
  InitCursor();
  gCursor.Busy();
  const Tacur* animation = TCursor::QueryAnimatedCursor();
  ASSERT_NE(animation, nullptr);
  const int first = animation->QueryCurrentFrame();
  // Four steps of 4 add up to 16, which is not yet more than sixteen, so the frame must stay.
  for (int i = 0; i < 4; i++) gCursor.Step(4);
  EXPECT_EQ(animation->QueryCurrentFrame(), first);
  gCursor.Step(4);  // 20: one frame on, the count starts again
  EXPECT_EQ(TCursor::QueryStepCount(), 0);
  ASSERT_EQ(animation->QueryFrameCount(), 3);
  EXPECT_EQ(animation->QueryCurrentFrame(), (first + 1) % 3);
  // The frame index counts from 0 but the data words from 1. With first at 2, the next index is 3
  // % 3 = 0 and the word shown is 1.
  EXPECT_EQ(ShownFrame(), (first + 1) % 3 + 1);
  gCursor.Step(-20);  // at once one back
  EXPECT_EQ(animation->QueryCurrentFrame(), first);
  gCursor.Done();
  EXPECT_EQ(TCursor::QueryBusyCounter(), 0);
  EXPECT_EQ(TCursor::QueryAnimatedCursor(), nullptr);
  EXPECT_EQ(vxo::carbon::CurrentCursor().kind, vxo::carbon::CursorRecord::arrow);
  gCursor.Done();  // at 0 it stays 0
  EXPECT_EQ(TCursor::QueryBusyCounter(), 0);
}

TEST(TCursor, WhileLockedNothingChangesButBusyAndDoneCount) {
  OpenFixture();
  InitCursor();
  gCursor.Set(7302);
  EXPECT_EQ(ShownFrame(), 2);
  gCursor.LockCursor();
  // Taken once the lock is on. Comparing this count later also catches a cursor that was changed
  // and then put back, which the shown frame alone would miss.
  const int changes = vxo::carbon::CurrentCursor().changes;
  gCursor.Arrow();
  gCursor.Set(7303);
  gCursor.IBeam();
  gCursor.Busy();
  gCursor.Step(100);
  // Busy is counted in spite of the lock, so that the Done belonging to it finds something to take
  // back.
  EXPECT_EQ(TCursor::QueryBusyCounter(), 1);
  gCursor.Done();
  EXPECT_EQ(TCursor::QueryBusyCounter(), 0);
  EXPECT_EQ(vxo::carbon::CurrentCursor().changes, changes);
  EXPECT_EQ(ShownFrame(), 2);
  gCursor.UnlockCursor();
  EXPECT_TRUE(TCursor::QueryIsMyCursor());
  // Busy hides Set until the outermost Done.
  gCursor.Busy();
  gCursor.Busy();
  gCursor.Set(7301);
  gCursor.Done();
  // Two Busy calls and one Done leave the counter at 1, so the arrow may not appear yet.
  EXPECT_NE(vxo::carbon::CurrentCursor().kind, vxo::carbon::CursorRecord::arrow);
  gCursor.Done();
  EXPECT_EQ(vxo::carbon::CurrentCursor().kind, vxo::carbon::CursorRecord::arrow);
  gCursor.IBeam();
  EXPECT_EQ(vxo::carbon::CurrentCursor().cursor, *GetCursor(iBeamCursor));
  // Hiding nests: two Hides and one Show leave level 1. Arrow then clears the level whatever its
  // depth.
  gCursor.Hide();
  gCursor.Hide();
  gCursor.Show();
  EXPECT_EQ(vxo::carbon::CurrentCursor().hideLevel, 1);
  gCursor.Arrow();
  EXPECT_EQ(vxo::carbon::CurrentCursor().hideLevel, 0);
}

TEST(TCursor, UnbalancedUnlockAsserts) {
  // The statement runs in a child process, so the failed assertion ends that process and leaves
  // gCursor here as it was.
  EXPECT_DEATH(gCursor.UnlockCursor(), "Unbalanced UnlockCursor call!");
}

// The busy cursor the build writes: 'acur' 128 names eight 'CURS' frames.
TEST(TCursor, TheBundleHoldsTheBusyCursor) {
  char self[4096];
  // readlink writes no terminating zero, hence the byte kept free for it. It returns -1 on
  // failure, so n must be checked before it is used as an index.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string bin(self);
  bin = bin.substr(0, bin.rfind('/'));
  std::ifstream in(bin + "/../VXOConsole.app/Contents/Resources/Cursors.rsrc.txt", std::ios::binary);
  // A file that could not be opened gives an empty text, and the test then fails at the parse or
  // at the missing 'acur' below.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<vxo::ResourceRecord> records;
  std::string error;
  ASSERT_TRUE(vxo::ParseResourceText(text.data(), text.size(), "Cursors.rsrc.txt", records, error)) << error;
  // Points into records, so the vector must not change while this is in use.
  const vxo::ResourceRecord* acur = nullptr;
  int frames = 0;
  for (const auto& r : records) {
    if (r.type == 'acur' && r.id == 128) acur = &r;
    if (r.type == 'CURS') {
      // Sixteen data words and sixteen mask words take 64 bytes, and the two words of the hot spot
      // make 68.
      EXPECT_EQ(r.data.size(), 68u);
      frames++;
    }
  }
  ASSERT_NE(acur, nullptr);
  const int count = vxo::LoadBE16(acur->data.data());
  EXPECT_EQ(count, 8);
  EXPECT_EQ(frames, count);
  // Four header bytes and four per frame: 36 bytes for eight frames.
  EXPECT_EQ(acur->data.size(), size_t(4 + 4 * count));
}

}  // namespace
