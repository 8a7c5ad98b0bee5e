// Channel references over a small model of boxes and a real bus and
// strip: the names they give, equality, what a reference to a box outside
// the model or a strip that is gone answers, the hosts and graph sources of
// each kind, renaming, and the archive in both forms with the
// stored-to-connected box mapping.
#include "model/VXOChannelRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRefServices.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSlotManager.h"

namespace {

// The references hold the model's pointer types; the doubles below stand
// behind them and are never reached through those types.
template <class To, class From>
To* As(From* p) {
  // Casting back to the original type, as FakeModel::B does, gives the original pointer again, so
  // the results can be handed around and compared by address.
  return reinterpret_cast<To*>(p);
}

// The vectors are indexed by path number and have to stay in step: entry 2 of inputs,
// inputUserNames and inputTypes describe the same input path.
struct FakeBox {
  UInt32 uid = 0;
  std::string name;
  std::vector<std::string> inputs, inputUserNames, outputs, outputUserNames;
  std::vector<KDXAudioPathType> inputTypes, outputTypes;
  VXOPlugInProcessingHost* ubergraphHost = nullptr;
};

// Answers the references' questions from units and mappings. Both are public so that a test can
// unplug a box or redirect its id between two calls on the same reference.
class FakeModel : public VXOChannelRefModel {
 public:
  std::vector<FakeBox*> units;
  std::map<UInt32, UInt32> mappings;
  std::vector<std::string> renames;  // "in 0 Vox"

  // A box that is present wins over a mapping for its id, and an id known to neither comes back
  // unchanged. With mapping A to B and only B in units, A gives B; with both in units, A gives A.
  UInt32 FindMapping(UInt32 uid) override {
    for (FakeBox* b : units)
      if (b->uid == uid) return uid;
    auto m = mappings.find(uid);
    return m == mappings.end() ? uid : m->second;
  }
  KDXVXOBackingData* FindUnit(UInt32 uid) override {
    // The id is resolved just once, so mappings are not followed in a chain. A resolved id that
    // has no box in units ends in null.
    const UInt32 resolved = FindMapping(uid);
    for (FakeBox* b : units)
      if (b->uid == resolved) return As<KDXVXOBackingData>(b);
    return nullptr;
  }
  UInt32 QueryUniqueID(KDXVXOBackingData* box) override { return B(box)->uid; }
  void QueryBoxName(KDXVXOBackingData* box, KDXString& name) override { name = B(box)->name.c_str(); }
  void QueryNthInputPathHardwareName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    Name(B(box)->inputs, n, name);
  }
  void QueryNthOutputPathHardwareName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    Name(B(box)->outputs, n, name);
  }
  void QueryNthInputPathUserName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    Name(B(box)->inputUserNames, n, name);
  }
  void QueryNthOutputPathUserName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    Name(B(box)->outputUserNames, n, name);
  }
  void SetNthInputPathUserName(KDXVXOBackingData* box, SInt32 n, const KDXString& name) override {
    renames.push_back("in " + std::to_string(n) + " " + name.GetStorage());
    // An index outside the vector throws from at() instead of growing it, so a rename of a path
    // the box does not have fails the test.
    B(box)->inputUserNames.at(size_t(n)) = name.GetStorage();
  }
  void SetNthOutputPathUserName(KDXVXOBackingData* box, SInt32 n, const KDXString& name) override {
    renames.push_back("out " + std::to_string(n) + " " + name.GetStorage());
    B(box)->outputUserNames.at(size_t(n)) = name.GetStorage();
  }
  KDXAudioPathType QueryInputPathType(KDXVXOBackingData* box, SInt32 n) override {
    return B(box)->inputTypes.at(size_t(n));
  }
  KDXAudioPathType QueryOutputPathType(KDXVXOBackingData* box, SInt32 n) override {
    return B(box)->outputTypes.at(size_t(n));
  }
  VXOPlugInProcessingHost* QueryUbergraphHost(KDXVXOBackingData* box) override { return B(box)->ubergraphHost; }
  // Input path n enters the mixer graph at static input 100 + n.
  SInt32 QueryNthInputUbergraphSource(KDXVXOBackingData*, SInt32 n) override { return 100 + n; }

 private:
  static FakeBox* B(KDXVXOBackingData* box) { return As<FakeBox>(box); }
  static void Name(const std::vector<std::string>& names, SInt32 n, KDXString& name) {
    // Outside the range the caller's string is left alone, so a test can tell no answer from an
    // empty name.
    if (n >= 0 && size_t(n) < names.size()) name = names[size_t(n)].c_str();
  }
};

// Every bus the test lookup makes, deleted by the fixture.
std::vector<std::unique_ptr<VXOMixerBus>> gMadeBusses;

bool Lookup(const char* name, QVMadeObject& made) {
  // Only busses are handled here, so that the fixture can own them; other names go on to the
  // program's own factory table.
  if (std::strcmp(name, "VXOMixerBus_Factory") == 0) {
    gMadeBusses.emplace_back(VXOMixerBus_Factory());
    made = QVMake(gMadeBusses.back().get());
    // gMadeBusses already owns the bus, so the destroy hook is made to do nothing; otherwise the
    // bus could be deleted twice.
    made.destroy = [](void*) {};
    return true;
  }
  return VXOMakeArchivedObject(name, made);
}

// A graph whose host is given.
struct HostedGraph : VXOPlugInGraphBase {
  // Owning graph for the slot managers of the bus and the strip. It lets a test predict which host
  // a strip's reference must reach.
  explicit HostedGraph(VXOPlugInProcessingHost* h) : VXOPlugInGraphBase(1, 1, 1), host(h) {}
  VXOPlugInProcessingHost* QueryPlugInProcessingHost() override { return host; }
  VXOPlugInProcessingHost* host;
};

// CountRefresh has no object to count in, so the count is global and SetUp puts it back to zero
// for each test.
int gRecorderRefreshes = 0;
void CountRefresh() { gRecorderRefreshes++; }

// The type sits in the top byte and the serial in the 24 bits below, giving 0x0300002A. The short
// name expected for box A is the serial alone, "42".
constexpr UInt32 kBoxA = (3u << 24) | 42;  // type 3, serial 42
constexpr UInt32 kBoxB = (3u << 24) | 77;
// No box in units has this id; it leads to a box only through an entry in mappings.
constexpr UInt32 kStoredBox = (5u << 24) | 9;

struct VXOChannelRefTest : ::testing::Test {
  void SetUp() override {
    boxA.uid = kBoxA;
    boxA.name = "Studio Box";
    boxA.inputs = {"In 1", "In 2", "Mic", "Line"};
    boxA.inputUserNames = {"Vox", "Gtr", "Bass", "Keys"};
    boxA.outputs = {"Out 1", "Out 2"};
    boxA.outputUserNames = {"Mains L", "Mains R"};
    boxA.inputTypes = {1, 2, 3, 4};
    boxA.outputTypes = {6, 7};
    boxA.ubergraphHost = &hostA;
    // Box B is a copy with the same paths and types, so only its id, name and host tell the two
    // apart when a reference lands on the wrong box.
    boxB = boxA;
    boxB.uid = kBoxB;
    boxB.name = "Booth Box";
    boxB.ubergraphHost = &hostB;
    model.units = {&boxA, &boxB};
    // The bus's master strip passes its channels, which come in on static
    // inputs 300 and 301, on through its empty slots.
    bus.QueryMasterStrip()->QueryInserts()->SetOwningGraph(&stripGraph);
    for (long c = 0; c < 2; c++)
      bus.QueryMasterStrip()->QueryInserts()->SetNthInputToStrip(c, {kVXOPlugInNodeInputPseudoNode, int32_t(300 + c)});
    // The strip's three channels come in on static inputs 5000 to 5002,
    // which its empty slots pass on.
    strip.SetName(KDXString("Send Strip"));
    // Three channels, so that a width taken from the strip differs from the stereo bus's 2 and
    // from the fallback of 1.
    strip.SetStripWidth(3);
    strip.QueryInserts()->SetOwningGraph(&stripGraph);
    for (long c = 0; c < 3; c++)
      strip.QueryInserts()->SetNthInputToStrip(c, {kVXOPlugInNodeInputPseudoNode, int32_t(5000 + c)});
    // These hooks are global and hold on to fixture members, so each test has to install its own
    // and TearDown has to take them out.
    VXOSetChannelRefModel(&model);
    VXOSetRecorderRefresh(CountRefresh);
    QVSetFactoryLookup(Lookup);
    gRecorderRefreshes = 0;
  }
  void TearDown() override {
    // The model dies with the fixture, so a hook left in place would point at a destroyed object
    // once the test is over.
    VXOSetChannelRefModel(nullptr);
    VXOSetRecorderRefresh(nullptr);
    QVSetFactoryLookup(nullptr);
    // Busses made while reading archives live until here, so references read in a test may point
    // to them up to its end.
    gMadeBusses.clear();
  }

  KDXVXOBackingData* UnitA() { return As<KDXVXOBackingData>(&boxA); }
  VXOMixerBus* Bus() { return &bus; }
  // Asks the bus directly instead of through a reference, so that renaming is checked
  // independently of the references' own name queries.
  std::string BusName() {
    KDXString name;
    bus.QueryBusName(name);
    return name.GetStorage();
  }
  VXOAbstractChannelStrip* Strip() { return &strip; }
  // A kind-2 reference as the send slot makes it.
  VXOChannelRef SlotOutput(SInt32 slot, SInt32 first = 0) {
    VXOChannelRef r;
    r.mType = VXOChannelRef::kStripSlotOutput;
    r.mIsInput = 0;
    // The index is the first strip channel meant, and sub-channels count on from it: first 1 with
    // sub-channel 1 is strip channel 2.
    r.mIndex = first;
    r.mStripRef = Strip();
    r.mSlot = slot;
    return r;
  }

  VXOPlugInProcessingHost hostA, hostB, stripHost;
  // Members are destroyed in reverse order, so strip and bus go before the graph their slot
  // managers point to, and the graph goes before its host.
  HostedGraph stripGraph{&stripHost};
  FakeBox boxA, boxB;
  FakeModel model;
  VXOMixerBus bus{KDXString("Drums"), kVXOPathStereo};
  VXOAbstractChannelStrip strip{1, 0, 0, false};
};

enum class Query { container, shortName, hardware, user, routing };
std::string Ask(const VXOChannelRef& r, Query q, SInt32 sub = -1) {
  // The marker shows whether a query wrote anything: a bus's container name is set to empty, while
  // a strip slot's is left "untouched".
  KDXString s("untouched");
  switch (q) {
    case Query::container:
      r.QueryContainerName(s);
      break;
    case Query::shortName:
      r.QueryContainerShortName(s);
      break;
    case Query::hardware:
      r.QueryHardwareName(s);
      break;
    case Query::user:
      r.QueryUserName(s, sub);
      break;
    case Query::routing:
      r.QueryRoutingName(s);
      break;
  }
  return s.GetStorage();
}

TEST_F(VXOChannelRefTest, NamesOfEveryKind) {
  // The references differ in what their names share: In 1 and In 2 have a common start, which is
  // written once as "In 1/2", while Mic and Line are joined whole.
  const VXOChannelRef in12(UnitA(), 1, 0, 2), micLine(UnitA(), 1, 2, 2), in2(UnitA(), 1, 1, 1);
  const VXOChannelRef outs(UnitA(), 0, 0, 2), busRef(Bus(), 1, 0), slot = SlotOutput(6);
  // Sub-channel -1 asks for the whole reference, and 0 up to width - 1 for one channel. The limit
  // is the reference's width, not the box's path count: sub-channel 2 of in12 is invalid although
  // the box has a third input, "Bass".
  struct Case {
    const VXOChannelRef* ref;
    Query query;
    SInt32 sub;
    const char* expected;
  } cases[] = {
      {&in12, Query::routing, -1, "In 1/2"},
      {&in12, Query::hardware, -1, "In 1/2"},
      {&micLine, Query::routing, -1, "Mic/Line"},
      {&in2, Query::routing, -1, "In 2"},
      {&in12, Query::user, -1, "Vox/Gtr"},
      {&in12, Query::user, 1, "Gtr"},
      {&in12, Query::user, 2, "Invalid Subpath Index!"},
      {&in12, Query::user, 7, "Invalid Subpath Index!"},
      {&in12, Query::user, -2, "Invalid Subpath Index!"},
      {&in12, Query::container, -1, "Studio Box"},
      {&in12, Query::shortName, -1, "42"},
      // Outputs name their first channel only, whatever the sub-channel.
      {&outs, Query::routing, -1, "Out 1"},
      {&outs, Query::user, -1, "Mains L"},
      {&outs, Query::user, 1, "Mains L"},
      {&busRef, Query::container, -1, ""},
      {&busRef, Query::shortName, -1, "Bus"},
      {&busRef, Query::hardware, -1, "Bus"},
      {&busRef, Query::user, -1, "Drums"},
      {&busRef, Query::routing, -1, "Drums"},
      {&slot, Query::user, -1, "Send Strip"},
      {&slot, Query::routing, -1, "Send Strip"},
      {&slot, Query::container, -1, "untouched"},
      {&slot, Query::shortName, -1, "untouched"},
      {&slot, Query::hardware, -1, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected) + " " + std::to_string(int(c.query)) + " " + std::to_string(c.sub));
    EXPECT_EQ(Ask(*c.ref, c.query, c.sub), c.expected);
  }
}

TEST_F(VXOChannelRefTest, Equality) {
  VXOChannelRef busOther(As<VXOMixerBus>(&boxB), 1, 0);  // another bus pointer
  // What counts depends on the kind. Box references compare box, direction, first path and width;
  // bus references ignore direction and index; strip outputs compare the slot but not the first
  // channel.
  struct Case {
    VXOChannelRef a, b;
    bool equal;
  } cases[] = {
      {VXOChannelRef(UnitA(), 1, 0, 2), VXOChannelRef(UnitA(), 1, 0, 2), true},
      {VXOChannelRef(UnitA(), 1, 0, 2), VXOChannelRef(UnitA(), 1, 0, 1), false},  // width only
      {VXOChannelRef(UnitA(), 1, 0, 2), VXOChannelRef(UnitA(), 0, 0, 2), false},
      {VXOChannelRef(UnitA(), 1, 0, 2), VXOChannelRef(UnitA(), 1, 1, 2), false},
      {VXOChannelRef(UnitA(), 1, 0, 2), VXOChannelRef(As<KDXVXOBackingData>(&boxB), 1, 0, 2), false},
      {VXOChannelRef(Bus(), 1, 0), VXOChannelRef(Bus(), 1, 3), true},  // channel index not compared
      {VXOChannelRef(Bus(), 1, 0), VXOChannelRef(Bus(), 0, 0), true},
      {VXOChannelRef(Bus(), 1, 0), busOther, false},
      {SlotOutput(6), SlotOutput(6, 1), true},
      {SlotOutput(6), SlotOutput(7), false},
      {VXOChannelRef(UnitA(), 1, 0, 1), VXOChannelRef(Bus(), 1, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal);
    // Asked both ways round, since the operator treats its two sides as different arguments and
    // has to give the same answer for either order.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
  // The empty reference compares unequal to everything, itself too.
  std::unique_ptr<VXOChannelRef> empty(VXOChannelRef_Factory());
  EXPECT_FALSE(*empty == *empty);
  EXPECT_FALSE(*empty == VXOChannelRef());
}

TEST_F(VXOChannelRefTest, TheFactorysEmptyReference) {
  std::unique_ptr<VXOChannelRef> r(VXOChannelRef_Factory());
  EXPECT_EQ(r->mType, -1);
  EXPECT_EQ(r->mMixBus, nullptr);
  // All bits set stands for no box, and an archived bus reference reads back with the same value.
  EXPECT_EQ(r->mBoxUID, 0xFFFFFFFFu);
  EXPECT_EQ(r->mIsInput, 0);
  EXPECT_EQ(r->mIndex, -1);
  EXPECT_EQ(r->mStripRef, nullptr);
  EXPECT_EQ(r->mSlot, -1);
  EXPECT_EQ(r->QueryRefWidth(), 1);
  // The same type that a reference to a box outside the model gives.
  EXPECT_EQ(r->QueryPathType(), 13);
  for (Query q : {Query::container, Query::shortName, Query::hardware, Query::user, Query::routing})
    EXPECT_EQ(Ask(*r, q), "untouched");
  EXPECT_EQ(r->QueryBox(), nullptr);
  EXPECT_EQ(r->QueryHost(), nullptr);
  EXPECT_EQ(r->QueryBus(), nullptr);
  EXPECT_EQ(r->QueryChannelNum(), -1);
  EXPECT_EQ(r->QueryGraphSource(0).node, nullptr);
  EXPECT_EQ(r->QueryGraphSource(0).chan, -1);
  EXPECT_STREQ(r->GetFactoryName(), "VXOChannelRef");
  EXPECT_EQ(r->GetArchiveVersionNumber(), 1u);
}

TEST_F(VXOChannelRefTest, ABoxOutsideTheModelAnswersAsNoBox) {
  VXOChannelRef r(UnitA(), 1, 0, 2);
  // The first pass has a model that lacks the box, the second has no model at all. Both must give
  // the same answers.
  for (bool withModel : {true, false}) {
    SCOPED_TRACE(withModel);
    model.units = {&boxB};  // box A unplugged and forgotten
    VXOSetChannelRefModel(withModel ? &model : nullptr);
    for (Query q : {Query::container, Query::shortName, Query::hardware, Query::user, Query::routing})
      EXPECT_EQ(Ask(r, q), "untouched");
    // With the box present, sub-channel 5 would give "Invalid Subpath Index!". The missing box is
    // noticed first, so not even that text is written.
    EXPECT_EQ(Ask(r, Query::user, 5), "untouched");
    EXPECT_EQ(r.QueryPathType(), 13);
    EXPECT_EQ(r.QueryBox(), nullptr);
    EXPECT_EQ(r.QueryHost(), nullptr);
    EXPECT_EQ(r.QueryGraphSource(1).node, nullptr);
    EXPECT_EQ(r.QueryGraphSource(1).chan, -1);
    r.SetUserName(KDXString("New"));
    EXPECT_TRUE(model.renames.empty());
    // Still a valid reference: its own fields answer.
    EXPECT_EQ(r.QueryRefWidth(), 2);
    EXPECT_EQ(r.QueryChannelNum(), 0);
  }
  // The Record Panel was asked to redraw all the same.
  EXPECT_EQ(gRecorderRefreshes, 2);
}

TEST_F(VXOChannelRefTest, PathTypesBoxesAndWidths) {
  const VXOChannelRef mic(UnitA(), 1, 2, 1), out2(UnitA(), 0, 1, 1), busRef(Bus(), 1, 0), slot = SlotOutput(4);
  // Path types come from the box's tables by first path: input 2 gives 3, and output 1 gives 7 on
  // the next line.
  EXPECT_EQ(mic.QueryPathType(), 3);
  EXPECT_EQ(out2.QueryPathType(), 7);
  EXPECT_EQ(busRef.QueryPathType(), 5);
  EXPECT_EQ(slot.QueryPathType(), 8);
  // The kind alone decides the type here, so a bus reference answers 5 even with a null bus.
  EXPECT_EQ(VXOChannelRef(static_cast<VXOMixerBus*>(nullptr), 1, 0).QueryPathType(), 5);

  EXPECT_EQ(mic.QueryBox(), UnitA());
  EXPECT_EQ(busRef.QueryBox(), nullptr);  // no output mixer yet, so on no box
  EXPECT_EQ(slot.QueryBox(), nullptr);
  EXPECT_EQ(busRef.QueryBus(), Bus());
  EXPECT_EQ(mic.QueryBus(), nullptr);
  EXPECT_EQ(mic.QueryChannelNum(), 2);
  EXPECT_EQ(busRef.QueryChannelNum(), -1);

  EXPECT_EQ(VXOChannelRef(UnitA(), 1, 0, 4).QueryRefWidth(), 4);
  EXPECT_EQ(VXOChannelRef(UnitA(), 1, 0, 0).QueryRefWidth(), 1);  // at least one channel
  // Bus and strip references take their width from the object they point to, 2 for the stereo bus
  // and 3 for the strip, and fall back to 1 when it is missing.
  EXPECT_EQ(busRef.QueryRefWidth(), 2);
  EXPECT_EQ(slot.QueryRefWidth(), 3);
  VXOChannelRef noStrip = SlotOutput(4);
  noStrip.mStripRef = nullptr;
  EXPECT_EQ(noStrip.QueryRefWidth(), 1);
}

TEST_F(VXOChannelRefTest, HostsAndGraphSources) {
  using Tuple = VXOPlugInGraphBase::NodeSourceTuple;
  // Turns the tuple into a pair, which can be compared and printed by EXPECT_EQ.
  const auto source = [](const VXOChannelRef& r, SInt32 n) {
    Tuple t = r.QueryGraphSource(n);
    return std::make_pair(t.node, t.chan);
  };
  VXOPlugInNode* const in = kVXOPlugInNodeInputPseudoNode;
  // Box channels enter as static inputs, outputs too.
  EXPECT_EQ(source(VXOChannelRef(UnitA(), 1, 2, 2), 1), std::make_pair(in, SInt32(103)));
  // The static input is 100 + first path + sub-channel, as the model numbers them: 100 + 2 + 1 =
  // 103 above and 100 + 1 + 0 = 101 here.
  EXPECT_EQ(source(VXOChannelRef(UnitA(), 0, 1, 1), 0), std::make_pair(in, SInt32(101)));
  // A bus offers no mixer input sources; its output is its master strip's
  // (channel 2 + 1 is beyond a stereo bus's strip).
  EXPECT_EQ(source(VXOChannelRef(Bus(), 1, 0), 1), std::make_pair(static_cast<VXOPlugInNode*>(nullptr), SInt32(-1)));
  // First channel 0 plus sub-channel 1 is channel 1 of the master strip, which SetUp feeds from
  // static input 300 + 1.
  EXPECT_EQ(source(VXOChannelRef(Bus(), 0, 0), 1), std::make_pair(in, SInt32(301)));
  // First channel 1 plus sub-channel 1 is strip channel 2, the last of the three, fed from static
  // input 5000 + 2.
  EXPECT_EQ(source(SlotOutput(5, 1), 1), std::make_pair(in, SInt32(5002)));

  EXPECT_EQ(VXOChannelRef(UnitA(), 1, 0, 1).QueryHost(), &hostA);
  EXPECT_EQ(VXOChannelRef(Bus(), 1, 0).QueryHost(), nullptr);  // no output mixer yet
  EXPECT_EQ(SlotOutput(5).QueryHost(), &stripHost);
  boxA.ubergraphHost = nullptr;  // no card
  EXPECT_EQ(VXOChannelRef(UnitA(), 1, 0, 1).QueryHost(), nullptr);
  // The host is reached through the slot manager's owning graph, so taking the graph away leaves
  // the strip alive but without a host.
  strip.QueryInserts()->SetOwningGraph(nullptr);
  EXPECT_EQ(SlotOutput(5).QueryHost(), nullptr);
  // Put back so that the cases below get no host because of their missing strip, not because of a
  // missing graph.
  strip.QueryInserts()->SetOwningGraph(&stripGraph);

  // Without the bus or strip, or with a strip that is gone: no host, the
  // empty tuple, no name.
  auto* gone = new VXOAbstractChannelStrip(1, 0, 0, false);
  gone->SetName(KDXString("Gone"));
  // The pointer keeps its old value after the delete, so goneStrip holds an address that is not
  // null and a null check alone would let it through.
  delete gone;
  VXOChannelRef noBus(static_cast<VXOMixerBus*>(nullptr), 1, 0), noStrip = SlotOutput(5), goneStrip = SlotOutput(5);
  noStrip.mStripRef = nullptr;
  goneStrip.mStripRef = gone;
  for (const VXOChannelRef* r : {&noBus, &noStrip, &goneStrip}) {
    EXPECT_EQ(r->QueryHost(), nullptr);
    EXPECT_EQ(source(*r, 0), std::make_pair(static_cast<VXOPlugInNode*>(nullptr), SInt32(-1)));
    EXPECT_EQ(Ask(*r, Query::user), "untouched");
    EXPECT_EQ(r->QueryBox(), nullptr);
  }
  // The width falls back to 1 as for a null strip; nothing is taken from the deleted object.
  EXPECT_EQ(goneStrip.QueryRefWidth(), 1);
  // And so for a bus that is gone.
  auto* goneBus = new VXOMixerBus(KDXString("Gone"), kVXOPathStereo);
  delete goneBus;
  const VXOChannelRef toGone(goneBus, 0, 0);
  EXPECT_EQ(toGone.QueryHost(), nullptr);
  EXPECT_EQ(source(toGone, 0), std::make_pair(static_cast<VXOPlugInNode*>(nullptr), SInt32(-1)));
  EXPECT_EQ(Ask(toGone, Query::user), "untouched");
  // The bus was stereo while it lived, so a 2 here would mean that its old width was still being
  // used.
  EXPECT_EQ(toGone.QueryRefWidth(), 1);
}

TEST_F(VXOChannelRefTest, RenamingTakesTheFirstChannelAndRefreshesTheRecorder) {
  // The reference covers inputs 1 and 2, but just one rename reaches the box, for input 1.
  VXOChannelRef(UnitA(), 1, 1, 2).SetUserName(KDXString("Lead"));
  VXOChannelRef(UnitA(), 0, 0, 2).SetUserName(KDXString("Wedge"));
  EXPECT_EQ(model.renames, (std::vector<std::string>{"in 1 Lead", "out 0 Wedge"}));
  // Input 2 keeps its name "Bass", so the joined user name shows the new first half beside the old
  // second half.
  EXPECT_EQ(Ask(VXOChannelRef(UnitA(), 1, 1, 2), Query::user), "Lead/Bass");

  // A bus has one name for all its channels, so index 1 renames the whole bus, and a reference
  // with another index and direction sees the new name.
  VXOChannelRef(Bus(), 1, 1).SetUserName(KDXString("Room"));
  EXPECT_EQ(BusName(), "Room");
  EXPECT_EQ(Ask(VXOChannelRef(Bus(), 0, 0), Query::routing), "Room");
  SlotOutput(6).SetUserName(KDXString("Verb Send"));
  KDXString stripName;
  strip.QueryName(stripName);
  EXPECT_EQ(stripName, KDXString("Verb Send"));
  // One refresh for each rename so far: box input, box output, bus and strip.
  EXPECT_EQ(gRecorderRefreshes, 4);

  // The refresh hook is optional. Without it the rename below still takes effect and the count
  // stays at 4.
  VXOSetRecorderRefresh(nullptr);  // no Record Panel
  VXOChannelRef(Bus(), 1, 1).SetUserName(KDXString("Hall"));
  EXPECT_EQ(gRecorderRefreshes, 4);
  EXPECT_EQ(BusName(), "Hall");
}

// Archives under one key "r", written and read by value or by pointer.
std::string WriteRef(bool binary, bool byValue, VXOChannelRef& r, const std::function<void(QVArchiver&)>& before = {}) {
  QVMemoryStream out(0);
  {
    // The inner scope destroys the archiver before the buffer is read, so that anything it still
    // writes at its end is among the bytes.
    QVArchiver a(binary, &out, false, nullptr);
    // Objects written here come first in the same archive, so the reference can refer back to them
    // instead of bringing its own copy.
    if (before) before(a);
    if (byValue) {
      a.ArchiveObject("r", r);
    } else {
      VXOChannelRef* p = &r;
      a.ArchiveObject("r", p, true);
    }
  }
  // The length is passed along because binary archives may contain zero bytes, at which a plain C
  // string would end.
  return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
}

VXOChannelRef ReadRef(const std::string& bytes, bool byValue, const std::function<void(QVArchiver&)>& before = {}) {
  QVMemoryStream in(const_cast<char*>(bytes.data()), long(bytes.size()));
  // The binary flag is false for both forms, so on reading the archiver has to recognise the form
  // from the stream itself.
  QVArchiver a(false, &in, true, nullptr);
  // The caller has to read here what it wrote ahead of the reference, so that the reference can be
  // tied to the object just made.
  if (before) before(a);
  VXOChannelRef r;
  if (byValue) {
    a.ArchiveObject("r", r);
  } else {
    VXOChannelRef* p = nullptr;
    a.ArchiveObject("r", p, true);
    // Throws because gtest's fatal assertions need a function returning void; the exception fails
    // the running test instead.
    if (p == nullptr) throw std::runtime_error("no reference read");
    // Reading by pointer makes a new object that belongs to the caller, so its value is copied out
    // before it is deleted.
    r = *p;
    delete p;
  }
  return r;
}

struct Form {
  bool binary, byValue;
};
// The four combinations, so that each test covers reading by value and by pointer in both binary
// and text.
const Form kForms[] = {{true, true}, {true, false}, {false, true}, {false, false}};

TEST_F(VXOChannelRefTest, EveryKindRoundTripsInBothForms) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(std::string(f.binary ? "binary" : "text") + (f.byValue ? " value" : " pointer"));
    VXOChannelRef box(UnitA(), 1, 2, 2), out(UnitA(), 0, 1, 1);
    for (VXOChannelRef* r : {&box, &out}) {
      // The width and id checked below are compared as fields too, because they must survive the
      // archive itself and not just satisfy the equality operator.
      const VXOChannelRef read = ReadRef(WriteRef(f.binary, f.byValue, *r), f.byValue);
      EXPECT_TRUE(read == *r);
      EXPECT_EQ(read.mBoxUID, kBoxA);
      EXPECT_EQ(read.mWidth, r->mWidth);
      EXPECT_EQ(read.mMixBus, nullptr);
      EXPECT_EQ(read.mSlot, -1);
    }

    // A bus written before the reference reads back as that bus; one the
    // reference meets first is written whole and made again.
    VXOChannelRef busRef(Bus(), 1, 3);
    // The bus read into this pointer is made through Lookup and belongs to gMadeBusses, so the
    // test must not delete it.
    VXOMixerBus* busRead = nullptr;
    const std::string afterBus = WriteRef(f.binary, f.byValue, busRef, [&](QVArchiver& a) {
      VXOMixerBus* p = &bus;
      a.ArchiveObject("bus", p, true);
    });
    VXOChannelRef read = ReadRef(afterBus, f.byValue, [&](QVArchiver& a) { a.ArchiveObject("bus", busRead, true); });
    ASSERT_NE(busRead, nullptr);
    EXPECT_EQ(read.mMixBus, busRead);
    EXPECT_EQ(read.mType, 1);
    EXPECT_EQ(read.mIsInput, 1);
    EXPECT_EQ(read.mIndex, 3);
    EXPECT_EQ(read.mBoxUID, 0xFFFFFFFFu);
    read = ReadRef(WriteRef(f.binary, f.byValue, busRef), f.byValue);
    // This bus is a new object at another address, so it is recognised by its name instead of by
    // its pointer.
    ASSERT_NE(read.mMixBus, nullptr);
    KDXString readName;
    read.mMixBus->QueryBusName(readName);
    EXPECT_EQ(readName, KDXString("Drums"));

    // A strip the archive holds before reads back as that strip; one the
    // reference meets first is written as none: strips are their mixer's.
    VXOChannelRef slot = SlotOutput(9, 1);
    VXOAbstractChannelStrip* stripRead = nullptr;
    const std::string afterStrip = WriteRef(f.binary, f.byValue, slot, [&](QVArchiver& a) {
      VXOAbstractChannelStrip* p = &strip;
      a.ArchiveObject("strip", p, true);
    });
    read = ReadRef(afterStrip, f.byValue, [&](QVArchiver& a) { a.ArchiveObject("strip", stripRead, true); });
    ASSERT_NE(stripRead, nullptr);
    // Strips are not kept in gMadeBusses, so the test owns this one. It must outlive the name
    // query below, which goes through the reference to the strip.
    std::unique_ptr<VXOAbstractChannelStrip> madeStrip(stripRead);
    EXPECT_EQ(read.mStripRef, stripRead);
    EXPECT_EQ(read.mSlot, 9);
    EXPECT_EQ(read.mIndex, 1);
    EXPECT_EQ(read.mType, 2);
    EXPECT_EQ(Ask(read, Query::user), "Send Strip");
    read = ReadRef(WriteRef(f.binary, f.byValue, slot), f.byValue);
    EXPECT_EQ(read.mStripRef, nullptr);
    // The slot number survives although the strip does not, so the reference keeps its kind but
    // has no strip to ask.
    EXPECT_EQ(read.mSlot, 9);

    std::unique_ptr<VXOChannelRef> empty(VXOChannelRef_Factory());
    read = ReadRef(WriteRef(f.binary, f.byValue, *empty), f.byValue);
    EXPECT_EQ(read.mType, -1);
    EXPECT_EQ(read.mBoxUID, 0xFFFFFFFFu);
    EXPECT_EQ(read.mIndex, -1);
    EXPECT_EQ(read.mWidth, 1);
  }
}

TEST_F(VXOChannelRefTest, ReadingMovesAStoredBoxOntoTheBoxItIsMappedTo) {
  for (const Form& f : kForms) {
    // The previous pass leaves a mapping behind, and the reference must be written with box A
    // present and no redirection.
    model.units = {&boxA, &boxB};
    model.mappings.clear();
    VXOChannelRef r(UnitA(), 1, 0, 2);
    const std::string bytes = WriteRef(f.binary, f.byValue, r);
    // Box A is gone; the stored state is applied to box B.
    model.units = {&boxB};
    // The mapping is added after writing, so the bytes still hold box A's id and the move to box B
    // has to happen on reading.
    model.mappings[kBoxA] = kBoxB;
    const VXOChannelRef read = ReadRef(bytes, f.byValue);
    EXPECT_EQ(read.mBoxUID, kBoxB);
    EXPECT_EQ(read.QueryBox(), As<KDXVXOBackingData>(&boxB));
    EXPECT_EQ(Ask(read, Query::container), "Booth Box");
    // A box in the model is never redirected, even with a mapping for it.
    model.units = {&boxA, &boxB};
    // The same bytes and the same mapping as above; only box A's return to the model makes the
    // difference, as FindMapping looks at units first.
    EXPECT_EQ(ReadRef(bytes, f.byValue).mBoxUID, kBoxA);
  }
}

// Writing maps the box id in a local value: the reference itself stays.
TEST_F(VXOChannelRefTest, WritingLeavesTheReferenceAsItWas) {
  for (const Form& f : kForms) {
    VXOChannelRef r(UnitA(), 1, 0, 2);
    // The id is set directly because no box in the model has it, so there is no box pointer to
    // construct the reference from.
    r.mBoxUID = kStoredBox;  // a box of a stored state, mapped onto box B
    model.mappings = {{kStoredBox, kBoxB}};
    const VXOChannelRef before = r;
    const std::string bytes = WriteRef(f.binary, f.byValue, r);
    EXPECT_TRUE(r == before);
    EXPECT_TRUE(r == r);
    // Checked as a field, since comparing references alone would not show which id is stored if
    // both ids were resolved through the mapping.
    EXPECT_EQ(r.mBoxUID, kStoredBox);
    // What was written is the box it stands for.
    model.mappings.clear();
    // Nothing is left to translate the id on reading, so box B's id must already be in the bytes.
    EXPECT_EQ(ReadRef(bytes, f.byValue).mBoxUID, kBoxB);
  }
}

// Writes the reference as its older layouts did.
struct OldLayout {
  // Giving the reference's own factory name makes the reader build a real VXOChannelRef from this
  // record, while the version comes from the field and can be older than the current 1.
  const char* GetFactoryName() { return "VXOChannelRef"; }
  UInt32 GetArchiveVersionNumber() { return version; }
  // Hands the version to the reference's own archiving code, so the old layout is written by its
  // branch for that version and not by a copy kept here.
  void ArchiveWith(QVArchiver* a, long v) { ref.ArchiveWith(a, v); }
  VXOChannelRef ref;
  UInt32 version = 0;
};

TEST_F(VXOChannelRefTest, VersionZeroHasNoWidth) {
  for (const Form& f : kForms) {
    OldLayout old{VXOChannelRef(UnitA(), 1, 1, 3), 0};
    QVMemoryStream out(0);
    {
      QVArchiver a(f.binary, &out, false, nullptr);
      // Written by pointer on each pass, while ReadRef takes it by value or by pointer, so both
      // ways of reading must accept the old record.
      OldLayout* p = &old;
      a.ArchiveObject("r", p, true);
    }
    const std::string bytes(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
    EXPECT_EQ(bytes.find("mWidth"), std::string::npos);
    const VXOChannelRef read = ReadRef(bytes, f.byValue);
    // The reference had width 3 when written, but version 0 does not carry it, so reading falls
    // back to 1 while index and box id come through.
    EXPECT_EQ(read.mWidth, 1);
    EXPECT_EQ(read.mIndex, 1);
    EXPECT_EQ(read.mBoxUID, kBoxA);
  }
}

TEST_F(VXOChannelRefTest, AStoredWidthBelowOneReadsAsOne) {
  VXOChannelRef r(UnitA(), 1, 0, 2);
  // Set directly on the field, past the constructor. The check reads mWidth itself, so the value
  // has to be raised on reading and not just by QueryRefWidth.
  r.mWidth = 0;
  EXPECT_EQ(ReadRef(WriteRef(false, true, r), true).mWidth, 1);
  // A negative width goes the other route, binary and by pointer, and ends at 1 as well.
  r.mWidth = -5;
  EXPECT_EQ(ReadRef(WriteRef(true, false, r), false).mWidth, 1);
}

// A bus that is gone is written as none.
TEST_F(VXOChannelRefTest, AGoneBusArchivesAsNone) {
  auto* gone = new VXOMixerBus(KDXString("Gone"), kVXOPathMono);
  delete gone;
  // The reference is made from an address whose bus is already deleted, so writing it must not
  // follow the pointer.
  VXOChannelRef busRef(gone, 1, 0);
  for (bool binary : {true, false}) {
    VXOChannelRef read = ReadRef(WriteRef(binary, true, busRef), true);
    // Only the bus is lost: kind and index read back as they were, which gives a bus reference
    // without a bus.
    EXPECT_EQ(read.mType, 1);
    EXPECT_EQ(read.mMixBus, nullptr);
    EXPECT_EQ(read.mIndex, 0);
  }
  // Lookup was never asked for a bus, so no bus record was in the archive. A living bus that the
  // reference meets first would have been written whole and made again here.
  EXPECT_TRUE(gMadeBusses.empty());
}

}  // namespace
