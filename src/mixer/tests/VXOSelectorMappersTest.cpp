// The source cache: single channels box by box, then runs of the asked
// width, then the busses; boxes without the card contribute nothing; a
// host lets only its own box contribute.
#include "mixer/VXOSelectorMappers.h"

#include <gtest/gtest.h>

#include "../../model/tests/SystemModelFixture.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"

// Holds only while no earlier test in the process has filled the cache, so it stands ahead of the
// fixture's tests. With nothing cached, index 0 is already past the end. The 9 characters of the
// text include the space after the colon.
TEST(StartUpValues, CachesAndTextsBeforeFirstUse) {
  EXPECT_EQ(VXOQueryNumberOfAvailableSources(), 0);
  EXPECT_EQ(VXOQueryNthAvailableSource(0), nullptr);
  EXPECT_EQ(VXOQueryNthAvailableSource(-1), nullptr);
  EXPECT_EQ(kMultTo.GetLength(), 9u);
  EXPECT_STREQ(kMultTo.GetStorage(), "Mult To: ");
}

namespace {

using modeltest::SystemModelTest;

class SourceCacheTest : public SystemModelTest {
 protected:
  void TearDown() override {
    VXOUpdateSourceCache(1, nullptr);  // frees what the model's boxes made
    SystemModelTest::TearDown();
    // Rebuilt again once the base class has torn the model down, so that nothing gathered while it
    // still stood is carried into the next test.
    VXOUpdateSourceCache(1, nullptr);
  }
};

TEST_F(SourceCacheTest, SingleChannelsThenRunsOfTheWidthThenTheBusses) {
  Arrive("TRV-8:1:card=1");
  KDXVXOBackingData* box = model->GetUnit(0);
  const long inputs = box->QueryNumberOfInputPaths();
  ASSERT_EQ(inputs, 36);
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  const long busses = mixer->QueryNumberOfBusses();
  ASSERT_GE(busses, 1);
  // A run may start at any channel that leaves room for its width: 36 inputs give 36 - 2 + 1 = 35
  // pairs, one run of 36 and none of 37. Width 1 adds no runs, as the single channels are already
  // listed.
  struct Case {
    long width, runs;
  } cases[] = {{1, 0}, {2, 35}, {36, 1}, {37, 0}};
  for (const Case& c : cases) {
    VXOUpdateSourceCache(c.width, nullptr);
    const long count = VXOQueryNumberOfAvailableSources();
    ASSERT_EQ(count, inputs + c.runs + busses) << c.width;
    // For width 2 the singles take indexes 0 to 35, the pairs 36 to 70, and the busses start at
    // 71.
    for (long i = 0; i < inputs; ++i) {
      VXOChannelRef* ref = VXOQueryNthAvailableSource(SInt32(i));
      EXPECT_EQ(ref->QueryBox(), box);
      EXPECT_EQ(ref->QueryChannelNum(), i);
      EXPECT_EQ(ref->QueryRefWidth(), 1);
    }
    for (long k = 0; k < c.runs; ++k) {
      VXOChannelRef* ref = VXOQueryNthAvailableSource(SInt32(inputs + k));
      EXPECT_EQ(ref->QueryChannelNum(), k);
      EXPECT_EQ(ref->QueryRefWidth(), c.width);
    }
    for (long b = 0; b < busses; ++b)
      EXPECT_EQ(VXOQueryNthAvailableSource(SInt32(inputs + c.runs + b))->QueryBus(), mixer->QueryNthBus(b));
    EXPECT_EQ(VXOQueryNthAvailableSource(-1), nullptr);
    EXPECT_EQ(VXOQueryNthAvailableSource(SInt32(count)), nullptr);
  }
}

TEST_F(SourceCacheTest, OnlyBoxesWithTheCardAndOnlyTheHostsBoxContribute) {
  Arrive("TRV-8:1:card=1,TRV-8:2,TRV-8:3:card=1");
  ASSERT_EQ(model->GetNumberOfUnits(), 3u);
  KDXVXOBackingData* carded = model->GetUnit(0);
  KDXVXOBackingData* other = model->GetUnit(2);
  // The box without the card has no host, and the counts below leave its inputs out.
  ASSERT_EQ(model->GetUnit(1)->QueryUbergraphHost(), nullptr);
  const long busses = model->QueryMixerModel()->QueryNumberOfBusses();
  VXOUpdateSourceCache(1, nullptr);
  EXPECT_EQ(VXOQueryNumberOfAvailableSources(),
            carded->QueryNumberOfInputPaths() + other->QueryNumberOfInputPaths() + busses);
  // Naming a host drops the first box's inputs but keeps the busses, and the host's own box moves
  // up to index 0.
  VXOUpdateSourceCache(1, other->QueryUbergraphHost());
  EXPECT_EQ(VXOQueryNumberOfAvailableSources(), other->QueryNumberOfInputPaths() + busses);
  EXPECT_EQ(VXOQueryNthAvailableSource(0)->QueryBox(), other);
}

}  // namespace
