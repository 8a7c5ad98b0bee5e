/*
 * Checks parameter snapshots from two sources: blocks that a plug-in instance writes itself, and
 * blocks assembled by hand with chosen header fields. A block is a 280-byte header followed by one
 * 8-byte double per parameter. The fixture makes two instances of different types from one group;
 * the tests apply, swap and compare snapshots on the first, while the second supplies a foreign
 * one. A snapshot obtained from a query, from a swap into a new block or from raw bytes belongs to
 * the test, which destroys it. The refusal tests record the instance's values first and compare
 * them afterwards, so a partial application would show.
 */
#include "hosting/VXOPlugInSnapshot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "TestPlugIns.h"
#include "platform/core/ByteOrder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A big-endian block written byte by byte, as another machine or an old
// archive would hold it.
Bytes BigBlock(OSType manufacturer, OSType signature, uint32_t count, double first, uint32_t sizeField = 0,
               int16_t version = 0) {
  // Zero filling leaves the byte-order mark at offsets 16 to 19 as zero, which means big-endian. A
  // count of 8 gives 280 + 64 = 344 bytes.
  Bytes b(280 + 8 * size_t(count), 0);
  // A sizeField of zero stands for the true length; any other number is written as given, so a
  // test can claim 279 for a block of 280 bytes.
  vxo::StoreBE32(&b[0], sizeField ? sizeField : uint32_t(b.size()));
  vxo::StoreBE16(&b[4], uint16_t(version));
  vxo::StoreBE32(&b[8], signature);
  vxo::StoreBE32(&b[12], manufacturer);
  vxo::StoreBE32(&b[276], count);
  // Values rise by one from first: 100 with a count of 8 gives 100 to 107.
  for (uint32_t i = 0; i < count; i++) vxo::StoreBE64(&b[280 + 8 * i], std::bit_cast<uint64_t>(first + i));
  return b;
}

// Creation does not judge the contents: even a 100-byte block gives a snapshot, and the refusal
// comes when it is used.
VXOPlugInSnapshot* FromBytes(const Bytes& b) { return VXOPlugInSnapshot::CreateFromBytes(b.data(), b.size()); }

class Snapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    env.RegisterPlugInTypeGroup(&group);
    plugin = group.QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
    other = group.QueryNthPlugInType(1)->CreateUninstantiatedPlugIn();
  }
  void TearDown() override {
    plugin->Delete();
    other->Delete();
  }
  // Reads all eleven parameters, so comparing two results shows a change in any of them.
  std::vector<double> Values() {
    std::vector<double> v;
    for (int32_t i = 0; i < 11; i++) v.push_back(plugin->QueryNthParameterValue(i));
    return v;
  }
  // Declared before group, which takes its address, so it is built first and destroyed last.
  VXOPlugInEnvironment env;
  test::Group group{&env, 2};  // signatures 'tp00' and 'tp01'
  VXOPlugIn* plugin = nullptr;
  VXOPlugIn* other = nullptr;
};

}  // namespace

TEST_F(Snapshots, ElevenParametersMakeA368ByteBigEndianBlock) {
  plugin->SetParameter(2, 3.5);
  VXOPlugInSnapshot* s = plugin->QueryParameterSnapshot();
  ASSERT_NE(s, nullptr);
  const uint8_t* b = s->Bytes();
  EXPECT_EQ(s->QueryBlockLength(), 368u);
  EXPECT_EQ(s->QuerySize(), 368);
  // 0x170 is 368, or 280 + 11 * 8. Next come the zero version with two zero bytes, the type
  // signature, the manufacturer and the zero order mark; the array ends one byte past that mark.
  const uint8_t head[] = {0x00, 0x00, 0x01, 0x70, 0, 0, 0, 0, 't', 'p', '0', '0', 't', 'E', 'S', 'T', 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b, head, sizeof head), 0);
  const uint8_t count[] = {0x00, 0x00, 0x00, 0x0B};
  EXPECT_EQ(std::memcmp(b + 276, count, 4), 0);
  // Value 2 = 3.5 = 0x400C000000000000, most significant byte first.
  const uint8_t value[] = {0x40, 0x0C, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b + 280 + 2 * 8, value, 8), 0);
  EXPECT_EQ(s->QueryByteOrder(), VXOPlugInSnapshot::kBigEndian);
  VXOPlugInSnapshot::Destroy(s);
}

TEST_F(Snapshots, SwapsAreInvolutionsAndSizeReadsInEitherOrder) {
  VXOPlugInSnapshot* s = plugin->QueryParameterSnapshot();
  // A copy, because the swaps below rewrite the snapshot's own block.
  const Bytes big(s->Bytes(), s->Bytes() + s->QueryBlockLength());
  EXPECT_TRUE(plugin->SwapSnapshotToBig(s));  // already big: unchanged
  EXPECT_EQ(Bytes(s->Bytes(), s->Bytes() + 368), big);
  EXPECT_TRUE(plugin->SwapSnapshot(s));
  EXPECT_EQ(s->QueryByteOrder(), VXOQueryLocalEndianness());
  // On a little-endian machine the size bytes are now 70 01 00 00, and the query must still read
  // 368.
  EXPECT_EQ(s->QuerySize(), 368);
  // The little-endian mark is 01 00 00 00, so the 1 moves to the first of its four bytes.
  EXPECT_EQ(s->Bytes()[16], VXOQueryLocalEndianness() == 1 ? 1 : 0);
  // Exact equality is right here: a swap reorders bytes and does no arithmetic on the value.
  EXPECT_EQ(s->QueryValue(1), 0.4);
  EXPECT_TRUE(plugin->SwapSnapshot(s));
  EXPECT_EQ(Bytes(s->Bytes(), s->Bytes() + 368), big);

  VXOPlugInSnapshot* native = plugin->SwapSnapshotToNewNative(s);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(Bytes(s->Bytes(), s->Bytes() + 368), big);  // the argument is unchanged
  EXPECT_TRUE(native->QueryIsNative());
  VXOPlugInSnapshot* back = plugin->SwapSnapshotToNewBig(native);
  EXPECT_EQ(Bytes(back->Bytes(), back->Bytes() + 368), big);
  for (auto* x : {s, native, back}) VXOPlugInSnapshot::Destroy(x);
}

TEST_F(Snapshots, ApplyingSetsTheValuesTheSnapshotHolds) {
  const std::vector<double> before = Values();
  // Eight values for eleven parameters: 0 to 7 become 100 to 107, and 8 to 10 keep what they had.
  VXOPlugInSnapshot* eight = FromBytes(BigBlock(test::kManufacturer, 'tp00', 8, 100.0));
  EXPECT_EQ(plugin->SetParametersFromSnapshot(eight), kVXONoError);
  const std::vector<double> after = Values();
  for (int i = 0; i < 8; i++) EXPECT_EQ(after[size_t(i)], 100.0 + i) << i;
  for (int i = 8; i < 11; i++) EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << i;

  // More values than parameters is no error either: 200 to 210 are applied and the last three are
  // dropped.
  VXOPlugInSnapshot* fourteen = FromBytes(BigBlock(test::kManufacturer, 'tp00', 14, 200.0));
  EXPECT_EQ(plugin->SetParametersFromSnapshot(fourteen), kVXONoError);
  for (int i = 0; i < 11; i++) EXPECT_EQ(plugin->QueryNthParameterValue(i), 200.0 + i);

  // The handlers hear one multiple change and the descriptor handlers run in one bracket.
  std::vector<std::string> log;
  test::Handler h(plugin, &log);
  env.AddParameterHandler(&h);
  test::Calls().clear();
  EXPECT_EQ(plugin->SetParametersFromSnapshot(eight), kVXONoError);
  EXPECT_EQ(log.size(), 1u);
  // With these two at the ends, no descriptor handler can have run before the accumulate or after
  // the flush.
  EXPECT_EQ(test::Calls().front(), "accumulate");
  EXPECT_EQ(test::Calls().back(), "flush");
  // The environment outlives this local handler, so it must be removed before the test returns.
  env.RemoveParameterHandler(&h);
  VXOPlugInSnapshot::Destroy(eight);
  VXOPlugInSnapshot::Destroy(fourteen);
}

TEST_F(Snapshots, ForeignSnapshotsChangeNothing) {
  const std::vector<double> before = Values();
  // Each block differs from an acceptable one in a single field, so the refusal can be traced to
  // that field.
  const struct {
    Bytes block;
    int32_t result;
  } cases[] = {
      {BigBlock(test::kManufacturer, 'tp01', 11, 7.0), kVXOSnapshotNotApplicable},  // another type
      {BigBlock('othr', 'tp00', 11, 7.0), kVXOSnapshotNotApplicable},              // another manufacturer
      {BigBlock(test::kManufacturer, 'tp00', 11, 7.0, 0, 1), kVXOSnapshotNotApplicable},  // another version
  };
  for (const auto& c : cases) {
    VXOPlugInSnapshot* s = FromBytes(c.block);
    EXPECT_EQ(plugin->SetParametersFromSnapshot(s), c.result);
    VXOPlugInSnapshot::Destroy(s);
  }
  EXPECT_EQ(Values(), before);
  // The other type's own snapshot is refused as well.
  VXOPlugInSnapshot* theirs = other->QueryParameterSnapshot();
  EXPECT_EQ(plugin->SetParametersFromSnapshot(theirs), kVXOSnapshotNotApplicable);
  VXOPlugInSnapshot::Destroy(theirs);
  EXPECT_EQ(Values(), before);
}

TEST_F(Snapshots, MalformedBlocksAreRefusedBeforeAnySwap) {
  const std::vector<double> before = Values();
  Bytes badMark = BigBlock(test::kManufacturer, 'tp00', 2, 1.0);
  badMark[19] = 1;  // 00 00 00 01 is neither order
  Bytes shortTail = BigBlock(test::kManufacturer, 'tp00', 2, 1.0);
  shortTail.resize(290);  // the size field says 296
  Bytes countTooLarge = BigBlock(test::kManufacturer, 'tp00', 2, 1.0);
  // The size field still says 296, room for two values, while three would need 304.
  vxo::StoreBE32(&countTooLarge[276], 3);
  Bytes hugeCount = BigBlock(test::kManufacturer, 'tp00', 2, 1.0);
  // This count needs 280 + 8 * 2147483647 = 17179869456 bytes. In 32-bit arithmetic that wraps to
  // 272, which would seem to fit into 296, so the check must not overflow.
  vxo::StoreBE32(&hugeCount[276], 0x7FFFFFFF);
  const Bytes cases[] = {
      BigBlock(test::kManufacturer, 'tp00', 0, 1.0, 279),  // size below the header
      Bytes(100, 0),                                       // shorter than a header
      badMark, shortTail, countTooLarge, hugeCount,
  };
  for (const Bytes& b : cases) {
    VXOPlugInSnapshot* s = FromBytes(b);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->QueryIsWellFormed());
    EXPECT_EQ(plugin->SetParametersFromSnapshot(s), kVXOInvalidSnapshot);
    EXPECT_FALSE(plugin->SwapSnapshot(s));
    EXPECT_FALSE(plugin->SwapSnapshotToNative(s));
    EXPECT_EQ(plugin->SwapSnapshotToNewNative(s), nullptr);
    // Compared after the in-place swaps have been tried, so one that stopped halfway would show
    // here.
    EXPECT_EQ(Bytes(s->Bytes(), s->Bytes() + s->QueryBlockLength()), b);  // untouched
    EXPECT_FALSE(plugin->CompareSnapshot(s));
    VXOPlugInSnapshot::Destroy(s);
  }
  EXPECT_EQ(plugin->SetParametersFromSnapshot(nullptr), kVXOInvalidSnapshot);
  EXPECT_EQ(Values(), before);
}

TEST_F(Snapshots, Comparisons) {
  VXOPlugInSnapshot* own = plugin->QueryParameterSnapshot();
  EXPECT_TRUE(plugin->CompareSnapshot(own));
  plugin->SetMasterBypass(true);  // the master bypass is left out
  EXPECT_TRUE(plugin->CompareSnapshot(own));
  // The tolerance lies between the two steps: 0.00005 away still compares equal, while 0.00005 +
  // 0.00015 = 0.0002 does not.
  plugin->SetParameter(3, plugin->QueryNthParameterValue(3) + 0.00005);
  EXPECT_TRUE(plugin->CompareSnapshot(own));
  plugin->SetParameter(3, plugin->QueryNthParameterValue(3) + 0.00015);  // 0.0002 away now
  EXPECT_FALSE(plugin->CompareSnapshot(own));

  VXOPlugInSnapshot* now = plugin->QueryParameterSnapshot();
  EXPECT_FALSE(plugin->CompareSnapshots(own, now));
  EXPECT_TRUE(plugin->CompareSnapshots(now, now));
  // These hold 1 to 8 and 1 to 11. The shared eight agree, so only the order of the arguments
  // decides the result.
  VXOPlugInSnapshot* fewer = FromBytes(BigBlock(test::kManufacturer, 'tp00', 8, 1.0));
  VXOPlugInSnapshot* more = FromBytes(BigBlock(test::kManufacturer, 'tp00', 11, 1.0));
  EXPECT_TRUE(plugin->CompareSnapshots(fewer, more));   // the first's values decide
  EXPECT_FALSE(plugin->CompareSnapshots(more, fewer));  // the second holds fewer
  EXPECT_FALSE(plugin->CompareSnapshot(fewer));         // count differs from the instance
  plugin->SetParameter(4, NAN);
  VXOPlugInSnapshot* withNaN = plugin->QueryParameterSnapshot();
  EXPECT_FALSE(plugin->CompareSnapshots(withNaN, withNaN));  // a NaN equals nothing
  for (auto* x : {own, now, fewer, more, withNaN}) VXOPlugInSnapshot::Destroy(x);
}

TEST_F(Snapshots, FactoryAndDefaultSnapshots) {
  // Taken before parameter 1 changes; the later default must match it byte for byte although the
  // instance now holds 3.0.
  VXOPlugInSnapshot* firstDefault = plugin->QueryDefaultParameterSnapshot();
  plugin->SetParameter(1, 3.0);
  VXOPlugInSnapshot* factory = plugin->QueryFactorySnapshot();
  VXOPlugInSnapshot* laterDefault = plugin->QueryDefaultParameterSnapshot();
  // The factory snapshot is big-endian, so the value is read from a native copy and the original
  // keeps its order for the next check.
  VXOPlugInSnapshot* n = plugin->SwapSnapshotToNewNative(factory);
  EXPECT_EQ(n->QueryValue(1), 0.4);  // the type's default, not the changed value
  EXPECT_EQ(factory->QueryByteOrder(), VXOPlugInSnapshot::kBigEndian);
  // The default snapshot keeps the values of its first call.
  EXPECT_EQ(Bytes(firstDefault->Bytes(), firstDefault->Bytes() + 368),
            Bytes(laterDefault->Bytes(), laterDefault->Bytes() + 368));
  for (auto* x : {firstDefault, factory, laterDefault, n}) VXOPlugInSnapshot::Destroy(x);
}
