// The object-archive form of the two hardware hosts (box DSP and 7k card)
// on an emulated box, in both of the archiver's forms: a host with
// instances, a free implementation entry, heaps, amounts and run routines
// comes back whole, its box's backing data resolved through the archive;
// what it read comes off its books again; a bad or cut archive throws and
// leaves the host it was read into as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BoxHostFixture.h"
#include "HostingTestSupport.h"
#include "framework/QVArchiver.h"
#include "boxaccess/VXO065Heap.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"

namespace {

bool Lookup(const char* name, QVMadeObject& made) {
  const std::string n = name;
  if (n == "VXOPlugIn065ProcessingHost_Factory") made = QVMake(VXOPlugIn065ProcessingHost_Factory());
  else if (n == "VXOPlugIn36xProcessingHost_Factory") made = QVMake(VXOPlugIn36xProcessingHost_Factory());
  else if (n == "VXOPlugInGraph_Factory") made = QVMake(VXOPlugInGraph_Factory());
  else if (n == "VXOPlugInNode_Factory") made = QVMake(VXOPlugInNode_Factory());
  else if (n == "VXO065Heap_Factory") made = QVMake(VXO065Heap_Factory());
  else return false;
  return true;
}

// The model's object of a box, as far as the hosts know it.
struct Unit : VXOHostBoxData {};
Unit gModelUnit;  // what the model's lookup finds for every box
bool gModelKnowsTheBox = true;
VXOHostBoxData* FindUnit(UInt32) { return gModelKnowsTheBox ? &gModelUnit : nullptr; }

std::string Words(const VXOOpaqueInstanceData* r) {
  if (r == nullptr) return "none";
  std::ostringstream out;
  const int32_t* w = &r->fInstanceNumber;
  for (int32_t i = 0; i < kVXOOpaqueInstanceDataWords; ++i) out << w[i] << ' ';
  return out.str();
}

std::string Blocks(const VXO065Heap* heap) {
  if (heap == nullptr) return "no heap";
  std::ostringstream out;
  out << (heap->QueryName() ? heap->QueryName() : "?") << ' ' << heap->QueryBaseAddress() << '+' << heap->QuerySize()
      << (heap->QueryUseEvenAlignment() ? " even" : "") << ':';
  for (const auto& b : heap->QueryUsedBlocks()) out << ' ' << b.address << '/' << b.size << '"' << b.tag.value_or("") << '"';
  out << " free:";
  for (const auto& b : heap->QueryFreeBlocks()) out << ' ' << b.address << '/' << b.size;
  return out.str();
}

// Everything a read could change, objects by address.
std::string State(VXOPlugInBoxProcessingHost* h) {
  std::ostringstream out;
  out << h->QueryDescription() << " uid " << h->QueryBoxUID() << " dsp " << h->QueryDSPNumber() << " online "
      << h->QueryIsOnline() << " back " << h->QueryRouteBackChannels() << " routines " << h->QueryPreviousRunRoutine()
      << ',' << h->QueryCurrentRunRoutine() << " inited " << h->QueryHardwareParamsInited() << " available "
      << h->QueryIsAvailable() << " data " << h->QueryBoxData() << " env " << h->QueryPluginEnvironment()
      << " graph " << h->QueryGraph() << " rate " << h->QuerySampleRate() << "\namounts";
  for (int32_t a : h->QueryAmounts()) out << ' ' << a;
  out << "\nimps";
  for (const auto& t : h->QueryImplementations())
    out << " [" << t.refCount << ' ' << t.slot << ' ' << t.package << ' ' << t.cba << ' ' << t.dba << ' ' << t.dpa << ' '
        << t.dea << ' ' << t.dela << ' ' << t.p16 << ' ' << t.p256 << ' ' << t.pa << ' ' << t.ii << ' ' << t.di << ' '
        << t.iisnt << ' ' << t.disnt << ' ' << t.ca << ']';
  for (int32_t n = 0; n < 5; ++n) out << "\nheap " << h->QueryNthHeap(n) << ' ' << Blocks(h->QueryNthHeap(n));
  for (int32_t s = 0; s < h->QueryNumberOfSlots(); ++s) {
    VXOPlugIn* p = h->QueryPlugInInSlot(s);
    out << "\nslot " << s << ' ' << p << ' ' << Words(p ? p->QueryInstanceData() : nullptr);
  }
  return out.str();
}

// The same with every object by what it holds: equal for a host and the
// one read back from it.
std::string Contents(VXOPlugInBoxProcessingHost* h) {
  std::string s = State(h);
  // Addresses differ between the two; the rest must not.
  s = std::regex_replace(s, std::regex("(graph|data|env|heap|slot [0-9]+) 0x[0-9a-f]+"), "$1 *");
  return s;
}

class BoxHostArchive : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    for (VXOPlugInType* t : std::vector<VXOPlugInType*>{&strip, &abs, &stripCard, &absCard}) types.Add(t);
    env.RegisterPlugInTypeGroup(&types);
    QVSetFactoryLookup(Lookup);
    VXOSetHostBoxDataLookup(FindUnit);
    gModelKnowsTheBox = true;
    Start("TRV-8:1:card=1");
    uid = UInt32(VXOGetUniqueID(connection, 0));
  }
  void TearDown() override {
    hosts.clear();
    QVSetFactoryLookup(nullptr);
    VXOSetHostBoxDataLookup(nullptr);
    LibraryTest::TearDown();
  }

  // A host of the box, online at 48 kHz.
  VXOPlugInBoxProcessingHost* NewHost(bool card) {
    if (card)
      hosts.emplace_back(new VXOPlugIn36xProcessingHost(&env, uid, 0));
    else
      hosts.emplace_back(new VXOPlugIn065ProcessingHost(&env, uid, 1));
    hosts.back()->BringOnline();
    hosts.back()->SetSampleRate(48000.0);
    return hosts.back().get();
  }
  VXOPlugInType* Strip(bool card) { return card ? static_cast<VXOPlugInType*>(&stripCard) : &strip; }
  VXOPlugInType* Abs(bool card) { return card ? static_cast<VXOPlugInType*>(&absCard) : &abs; }
  // Keeps a host read from an archive for the test's end.
  VXOPlugInBoxProcessingHost* Keep(VXOPlugInProcessingHost* h) {
    auto* box = dynamic_cast<VXOPlugInBoxProcessingHost*>(h);
    EXPECT_NE(box, nullptr);
    hosts.emplace_back(box);
    return box;
  }
  VXOPlugInNode* Add(VXOPlugInBoxProcessingHost* h, VXOPlugInType* type) {
    VXOPlugInNode* node = h->QueryGraph()->CreateNode(type->CreateUninstantiatedPlugIn());
    EXPECT_EQ(node->Instantiate(), kVXONoError);
    return node;
  }
  // Two instances of one type in slots 0 and 2, connected; an instance of
  // another type taken off again (a free entry of the table, an empty slot).
  void Fill(VXOPlugInBoxProcessingHost* h, bool card) {
    VXOPlugInType* a = Strip(card);
    VXOPlugInType* b = Abs(card);
    VXOPlugInGraph* g = h->QueryGraph();
    g->AccumulateChanges();
    VXOPlugInNode* first = Add(h, a);
    VXOPlugInNode* gone = Add(h, b);
    VXOPlugInNode* second = Add(h, a);
    g->Connect(0, first, 0);
    g->Connect(first, 0, second, 0);
    g->Connect(second, 0, 1);
    g->RemoveNode(gone);
    g->FlushChanges();
    ASSERT_EQ(h->QueryImplementations().size(), 2u);
  }
  // The objects the archive names and does not hold, as the console's state
  // stream registers them: the environment, the packages, the box's unit.
  void Register(QVArchiver& a, bool card, VXOHostBoxData* unit) {
    a.ArchiveExternalReference("fPlugInEnvironment", &env);
    for (VXOPlugInType* t : std::vector<VXOPlugInType*>{&strip, &abs, &stripCard, &absCard}) {
      if ((t == &stripCard || t == &absCard) == card) a.ArchiveExternalReference("rip", t->QueryImplementation(card ? 9 : 1));
    }
    if (unit != nullptr) a.ArchiveExternalReference("fUnits[0]", unit);
  }
  std::string Write(bool binary, VXOPlugInBoxProcessingHost* h, bool card, VXOHostBoxData* unit = &gModelUnit) {
    QVMemoryStream out(0);
    {
      QVArchiver a(binary, &out, false, nullptr);
      Register(a, card, unit);
      VXOPlugInProcessingHost* p = h;
      a.ArchiveObject("fProcessingHost[0]", p, true);
    }
    return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
  }
  // A new host made from the archive, or the read into an existing one.
  VXOPlugInProcessingHost* Read(const std::string& bytes, bool card, VXOHostBoxData* unit,
                                VXOPlugInProcessingHost* into = nullptr) {
    QVMemoryStream in(const_cast<char*>(bytes.data()), long(bytes.size()));
    QVArchiver a(false, &in, true, nullptr);
    Register(a, card, unit);
    VXOPlugInProcessingHost* h = into;
    try {
      a.ArchiveObject("fProcessingHost[0]", h, into == nullptr);
    } catch (...) {
      // A host made for a read that failed is as the factory made it.
      if (into == nullptr) delete h;
      throw;
    }
    return h;
  }
  // The text without the writer's registration of the unit.
  static std::string WithoutUnit(const std::string& text) {
    return std::regex_replace(text, std::regex("\t<r k='fUnits\\[0\\]'>[^<]*</r>\n"), "");
  }
  // The text with the first value of key replaced.
  static std::string With(const std::string& text, const std::string& key, const std::string& value) {
    const std::regex r("(<f k='" + key + "' s='[0-9]+'>)[^<]*(</f>)");
    return std::regex_replace(text, r, "$1" + value + "$2", std::regex_constants::format_first_only);
  }

  test::AttributeFactories factories;
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  test::ObjectFileType<1> strip{&group, &env, 'dstr', "VXOStripMono065.vxoobj"};
  test::ObjectFileType<1> abs{&group, &env, 'dabs', "Abs.vxoobj"};
  test::ObjectFileType<9> stripCard{&group, &env, 'cstr', "VXOStripMono065.vxoobj"};
  test::ObjectFileType<9> absCard{&group, &env, 'cabs', "Abs.vxoobj"};
  test::ListGroup types{&env, test::kManufacturer};
  Unit readUnit;  // the live unit a reader registers
  UInt32 uid = 0;
  std::vector<std::unique_ptr<VXOPlugInBoxProcessingHost>> hosts;  // before the types and the bus go
};

TEST_F(BoxHostArchive, AHostComesBackWholeAndWhatItReadComesOffItsBooks) {
  for (bool card : {false, true}) {
    VXOPlugInBoxProcessingHost* h = NewHost(card);
    Fill(h, card);
    EXPECT_EQ(h->QueryBoxData(), &gModelUnit);
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::string(card ? "card" : "box DSP") + (binary ? ", binary" : ", text"));
      const std::string bytes = Write(binary, h, card);
      VXOPlugInBoxProcessingHost* back = Keep(Read(bytes, card, &readUnit));
      ASSERT_NE(back, nullptr);
      EXPECT_STREQ(back->GetFactoryName(), h->GetFactoryName());
      EXPECT_STREQ(back->QueryDescription(), card ? "7k DSP 0" : "DSP 1");
      // The unit the archive names is the reader's, not the one the model finds.
      EXPECT_EQ(back->QueryBoxData(), &readUnit);
      EXPECT_EQ(Contents(back), Contents(h));
      const auto& imps = back->QueryImplementations();
      ASSERT_EQ(imps.size(), 2u);
      EXPECT_EQ(imps[0].refCount, 2);
      EXPECT_EQ(imps[0].package, Strip(card)->QueryImplementation(card ? 9 : 1));
      EXPECT_EQ(imps[1].refCount, 0);
      EXPECT_EQ(imps[1].slot, -1);
      EXPECT_EQ(back->QueryPlugInInSlot(1), nullptr);
      if (card) {
        auto* c = static_cast<VXOPlugIn36xProcessingHost*>(back);
        EXPECT_EQ(c->QueryCycleCountAddress(), static_cast<VXOPlugIn36xProcessingHost*>(h)->QueryCycleCountAddress());
        EXPECT_EQ(c->QueryImageVersion(), static_cast<VXOPlugIn36xProcessingHost*>(h)->QueryImageVersion());
      } else {
        auto* d = static_cast<VXOPlugIn065ProcessingHost*>(back);
        EXPECT_EQ(d->QueryInstanceTableBaseAddress(), static_cast<VXOPlugIn065ProcessingHost*>(h)->QueryInstanceTableBaseAddress());
      }
      // The graph's nodes hold the slots' plug-ins, placed on the host read.
      VXOPlugInGraph* g = back->QueryGraph();
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(g->QueryNumberOfNodes(), 2);
      for (int32_t n = 0; n < 2; ++n) {
        VXOPlugIn* p = g->QueryNthNode(n)->QueryPlugin();
        ASSERT_NE(p->QueryInstanceData(), nullptr);
        EXPECT_EQ(back->QueryPlugInInSlot(p->QueryInstanceData()->mInstanceSlotNumber), p);
        EXPECT_EQ(p->QueryPlugInHost(), back);
      }
      g->FlushChanges();
      // The free entry is taken again by the next new implementation.
      Add(back, Abs(card));
      EXPECT_EQ(back->QueryImplementations()[1].refCount, 1);
      EXPECT_EQ(back->QueryImplementations().size(), 2u);

      // Taking every plug-in off gives back all it booked: nothing used,
      // every entry free, only the run routines (and the card's meter area) left.
      while (g->QueryNumberOfNodes() > 0) g->RemoveNode(g->QueryNthNode(0));
      const std::vector<int32_t> amounts = back->QueryAmounts();
      EXPECT_EQ(std::vector<int32_t>(amounts.begin() + 6, amounts.begin() + 12), std::vector<int32_t>(6, 0));
      for (const auto& t : back->QueryImplementations()) EXPECT_EQ(t.refCount, 0);
      EXPECT_EQ(back->QueryNthHeap(0)->QueryUsedBlocks().size(), 0u);
      EXPECT_LE(back->QueryNthHeap(1)->QueryUsedBlocks().size(), 2u);
    }
  }
}

TEST_F(BoxHostArchive, TheKeysComeInTheirOrder) {
  const std::vector<std::string> box = {"imps", "fBoxUniqueId", "fDSPNumber", "fHeapDMBaseAddress",
                                        "fHeapPMBaseAddress", "fInstanceTableBaseAddress"};
  const std::vector<std::string> card = {"imps", "fBoxUniqueId", "fDSPNumber", "f7kDSPParameterTableAddress",
                                         "f7kImageVersion", "fClockSpeed", "fOverheadPerSample",
                                         "f7kMeterBaseAddress", "f7kMeterVectorLength", "fMasterMeterBaseAddress",
                                         "f7kCycleCountAddr", "fHeapDMBaseAddress", "fHeapPMBaseAddress",
                                         "fHeapExtBaseAddress", "fHeapExtLLBaseAddress"};
  const std::vector<std::string> amounts = {
      "fAvailableCodeSpace", "fAvailableNarrowMemory", "fAvailableWideMemory", "fAvailableExternalMemory",
      "fAvailableExternalMemoryLL", "fAvailableCycles", "fUsedCodeSpace", "fUsedNarrowMemory", "fUsedWideMemory",
      "fUsedExternalMemory", "fUsedExternalMemoryLL", "fUsedCycles", "fTotalCodeSpace", "fTotalNarrowMemory",
      "fTotalWideMemory", "fTotalExternalMemory", "fTotalExternalMemoryLL", "fTotalCycles",
      "fRouteBackChannels", "fPreviousRunRoutine", "fCurrentRunRoutine", "fHardwareParamsInited"};
  for (bool isCard : {false, true}) {
    SCOPED_TRACE(isCard ? "card" : "box DSP");
    VXOPlugInBoxProcessingHost* h = NewHost(isCard);
    Add(h, Abs(isCard));
    std::vector<std::string> keys = isCard ? card : box;
    keys.insert(keys.end(), amounts.begin(), amounts.end());
    if (!isCard) keys.push_back("fIsAvailable");
    for (const char* k : {"fBoxData", "fDMHeap", "fPMHeap", "fExtHeap", "fExtLLHeap"}) keys.push_back(k);
    if (isCard) keys.push_back("fMeterHeap");
    const std::string text = Write(false, h, isCard);
    // The base's members end with the graph; the host's own follow it at
    // the host's own depth.
    const std::regex item("\n\t\t<[a-z]+ k='([A-Za-z0-9]+)'");
    std::vector<std::string> own;
    bool afterGraph = false;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it) {
      if (afterGraph) own.push_back((*it)[1]);
      afterGraph = afterGraph || (*it)[1] == "fGraph";
    }
    EXPECT_EQ(own, keys) << text;
    // The backing data is a reference, the heaps are whole objects.
    EXPECT_NE(text.find("\t\t<r k='fBoxData'>"), std::string::npos);
  }
}

TEST_F(BoxHostArchive, ABadOrCutArchiveThrowsAndLeavesTheHostAsItWas) {
  for (bool card : {false, true}) {
    SCOPED_TRACE(card ? "card" : "box DSP");
    VXOPlugInBoxProcessingHost* h = NewHost(card);
    Fill(h, card);
    const std::string text = Write(false, h, card);
    VXOPlugInBoxProcessingHost* target = NewHost(card);
    Add(target, Abs(card));
    const std::string before = State(target);

    struct Case {
      const char* key;
      const char* value;
    };
    std::vector<Case> cases = {
        {"fRouteBackChannels", "9"},  {"fDSPNumber", "2"},         {"fUsedCycles", "-1"},
        {"fTotalNarrowMemory", "-5"}, {"fMaxNumberOfPlugs", "999"}, {"mMaxPacketSize", "7"},
        {"fSampleRate", "0"},        {"refCount", "-1"},           {"slot", "1"},
        {"in", "9"},                 {"isn", "9"},                 {"uid", "5"},
        {"dn", "3"},                 {"iio", "1"},                 {"iio", "7"}};
    if (card) cases.push_back({"fClockSpeed", "0"});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.key) + " = " + c.value);
      const std::string bad = With(text, c.key, c.value);
      ASSERT_NE(bad, text);
      EXPECT_THROW(Read(bad, card, &readUnit, target), QVArchiver::exception);
      EXPECT_EQ(State(target), before);
      // A new host from it: nothing made is left behind (the sanitizers watch).
      EXPECT_THROW(Read(bad, card, &readUnit), QVArchiver::exception);
    }
    // A heap the archive only refers to (the DM heap again as the PM heap)
    // would be owned twice.
    const std::smatch dm = [&] {
      std::smatch m;
      std::regex_search(text, m, std::regex("<o k='fDMHeap' c='VXO065Heap' r='(0x[0-9a-f]+)'"));
      return m;
    }();
    ASSERT_FALSE(dm.empty());
    const std::regex pm("<o k='fPMHeap'[^>]*>[\\s\\S]*?\n\t\t</o>");
    const std::string twice = std::regex_replace(text, pm, "<r k='fPMHeap'>" + dm[1].str() + "</r>");
    ASSERT_NE(twice, text);
    EXPECT_THROW(Read(twice, card, &readUnit, target), QVArchiver::malformedArchive);
    EXPECT_EQ(State(target), before);

    // The unit the archive names must be given, by the reader or the model.
    gModelKnowsTheBox = false;
    ASSERT_NE(WithoutUnit(text), text);
    EXPECT_THROW(Read(WithoutUnit(text), card, nullptr, target), QVArchiver::invalidExternalReference);
    EXPECT_EQ(State(target), before);
    gModelKnowsTheBox = true;

    // Every cut of both forms fails cleanly.
    for (bool binary : {true, false}) {
      const std::string whole = binary ? Write(true, h, card) : text;
      const size_t end = binary ? whole.size() : whole.rfind("</o>");
      const size_t step = std::max<size_t>(1, end / 150);
      for (size_t n = 0; n < end; n += step) {
        EXPECT_THROW(Read(whole.substr(0, n), card, &readUnit, target), QVArchiver::exception) << n;
        EXPECT_EQ(State(target), before) << n;
      }
    }

    // The sound archive is taken, over what the host held.
    Read(text, card, &readUnit, target);
    EXPECT_EQ(Contents(target), Contents(h));
    EXPECT_EQ(target->QueryBoxData(), &readUnit);
    target->QueryGraph()->FlushChanges();
  }
}

TEST_F(BoxHostArchive, TheBackingDataIsAReferenceTheWriterMustHaveRegistered) {
  VXOPlugInBoxProcessingHost* h = NewHost(false);
  // Known to the model, not to the archive: the writer cannot name it.
  EXPECT_THROW(Write(true, h, false, nullptr), QVArchiver::invalidExternalReference);
  // A reader given no unit takes the box's own from the model.
  VXOPlugInBoxProcessingHost* back = Keep(Read(WithoutUnit(Write(false, h, false)), false, nullptr));
  EXPECT_EQ(back->QueryBoxData(), &gModelUnit);
  // A box the model does not know has none, written as none and read as none.
  gModelKnowsTheBox = false;
  VXOPlugInBoxProcessingHost* unknown = NewHost(true);
  EXPECT_EQ(unknown->QueryBoxData(), nullptr);
  VXOPlugInBoxProcessingHost* none = Keep(Read(Write(false, unknown, true, nullptr), true, nullptr));
  EXPECT_EQ(none->QueryBoxData(), nullptr);
  EXPECT_EQ(Contents(none), Contents(unknown));
}

}  // namespace
