/*
 * Checks the table that turns a factory's name into the function that makes the object, and the
 * archiver that depends on it to read objects back. Names are resolved first and compared with the
 * addresses of the functions themselves. VXOMakeArchivedObject is then installed as the archiver's
 * lookup, and objects are read back through it from text and binary archives. That lookup is
 * shared state set by a free function, so each test that reads an archive installs it beforehand
 * and sets it back to null at its end. The last test runs on an emulated box and rereads its
 * processing hosts from whole and from shortened archives.
 */
#include "model/VXOFactoryTable.h"

#include <gtest/gtest.h>

#include "SystemModelFixture.h"

#include <memory>
#include <string>

#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "boxaccess/VXO065Heap.h"
#include "hosting/VXOGraphViewAttributes.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/QVAttributes.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "model/VXOChannelRef.h"
#include "model/VXOHWChannelStrip.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOIORef.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"
#include "model/VXOStripSourceNameRef.h"
#include "model/VXOMCSourceNameRef.h"

namespace {
// Deduces the function type, so factories that return different pointer types fit one void*
// column.
template <class F>
void* Address(F* function) {
  // A function pointer does not convert to void* implicitly, so the cast has to be spelled out.
  return reinterpret_cast<void*>(function);
}
}  // namespace

// The expected column is taken from the functions themselves, so a factory that is removed or
// renamed stops the test from building instead of failing when it runs.
TEST(VXOFactoryTable, BuiltClassesResolveToTheirFactories) {
  struct Case {
    const char* name;
    void* expected;
  } cases[] = {
      {"QVAttributeFactory", Address(QVAttributeFactory)},
      {"KDXString_Factory", Address(KDXString_Factory)},
      {"VXO065Heap_Factory", Address(VXO065Heap_Factory)},
      {"VXOChannelRef_Factory", Address(VXOChannelRef_Factory)},
      {"VXOGraphSourceNameRef_Factory", Address(VXOGraphSourceNameRef_Factory)},
      {"VXOPlugInGraphBase_Factory", Address(VXOPlugInGraphBase_Factory)},
      {"VXOPlugInNode_Factory", Address(VXOPlugInNode_Factory)},
      {"VXOPlugInProcessingHost_Factory", Address(VXOPlugInProcessingHost_Factory)},
      {"VXOPlugInGraph_Factory", Address(VXOPlugInGraph_Factory)},
      {"VXOPlugInGraphMacro_Factory", Address(VXOPlugInGraphMacro_Factory)},
      {"VXOPlugInNodeSelectedPresetAttributeFactory", Address(VXOPlugInNodeSelectedPresetAttributeFactory)},
      {"VXOGraphViewAttributeFactory", Address(VXOGraphViewAttributeFactory)},
      {"VXONodeGraphViewAttributeFactory", Address(VXONodeGraphViewAttributeFactory)},
      {"KDXVXOBackingData_Factory", Address(KDXVXOBackingData_Factory)},
      {"VXOAbstractMixer_Factory", Address(VXOAbstractMixer_Factory)},
      {"VXOPlugIn065ProcessingHost_Factory", Address(VXOPlugIn065ProcessingHost_Factory)},
      {"VXOPlugIn36xProcessingHost_Factory", Address(VXOPlugIn36xProcessingHost_Factory)},
      {"VXOMixerProxy_Factory", Address(VXOMixerProxy_Factory)},
      {"VXOPlugInRef_Factory", Address(VXOPlugInRef_Factory)},
      {"VXOGraphMacroRef_Factory", Address(VXOGraphMacroRef_Factory)},
      {"VXOSendRef_Factory", Address(VXOSendRef_Factory)},
      {"VXOIORef_Factory", Address(VXOIORef_Factory)},
      {"VXOSlotManager_Factory", Address(VXOSlotManager_Factory)},
      {"VXOStripSourceNameRef_Factory", Address(VXOStripSourceNameRef_Factory)},
      {"VXOStripIOSourceNameRef_Factory", Address(VXOStripIOSourceNameRef_Factory)},
      // An archive naming the abstract strip is read as a hardware strip.
      {"VXOAbstractChannelStrip_Factory", Address(VXOHWChannelStrip_Factory)},
      {"VXOHWChannelStrip_Factory", Address(VXOHWChannelStrip_Factory)},
      {"VXOMasterStrip_Factory", Address(VXOMasterStrip_Factory)},
      {"VXOMixerBus_Factory", Address(VXOMixerBus_Factory)},
      {"VXOBusSourceNameRef_Factory", Address(VXOBusSourceNameRef_Factory)},
      {"VXOMCSourceNameRef_Factory", Address(VXOMCSourceNameRef_Factory)},
  };
  for (const Case& c : cases) {
    // The check below is one source line for the whole list, so the trace is what tells which name
    // failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VXOGetAddressForSymbol(c.name), c.expected);
  }
  // A resolved factory makes its object.
  auto make = reinterpret_cast<KDXString* (*)()>(VXOGetAddressForSymbol("KDXString_Factory"));
  // The void* from the table carries no signature, so the pointer type used for this call must
  // match the factory exactly. Ownership is taken before the assertion, which frees the string
  // however the test ends.
  std::unique_ptr<KDXString> made(make());
  ASSERT_NE(made, nullptr);
}

// Names match exactly or not at all: a change of case, a leading underscore, a missing last
// letter, a trailing space or newline each give null. Functions such as malloc are present in the
// process, so the lookup must not fall back on the program's own symbols.
TEST(VXOFactoryTable, OtherNamesAndUnbuiltClassesGiveNull) {
  const char* names[] = {
      // In the table, class above the model.
      "KDXMixerWidgetPane_Factory",
      // Near misses and names that exist in the program but are not factories.
      "KDXString_factory", "_KDXString_Factory", "KDXString_Factory ", "KDXString", "kdxstring_factory",
      "QVAttributeFactor", "VXOPlugInNode_Factory\n", "", "main", "malloc", "VXOGetAddressForSymbol",
      "dprintf_level"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VXOGetAddressForSymbol(name), nullptr);
  }
  EXPECT_EQ(VXOGetAddressForSymbol(nullptr), nullptr);
  // The temporary string lives until the whole expression ends, so the pointer stays valid during
  // the lookup.
  EXPECT_EQ(VXOGetAddressForSymbol((std::string(300, 'K')).c_str()), nullptr);
}

// Attribute factories and object factories are kept apart. KDXString_Factory resolves in the table
// but is refused here, just as VXOMakeArchivedObject refuses QVAttributeFactory in the next test.
TEST(VXOFactoryTable, OnlyTheFourAttributeFactoriesMakeAttributes) {
  EXPECT_TRUE(VXOIsAttributeFactoryName("QVAttributeFactory"));
  EXPECT_TRUE(VXOIsAttributeFactoryName("VXOGraphViewAttributeFactory"));
  EXPECT_TRUE(VXOIsAttributeFactoryName("VXONodeGraphViewAttributeFactory"));
  EXPECT_TRUE(VXOIsAttributeFactoryName("VXOPlugInNodeSelectedPresetAttributeFactory"));
  EXPECT_FALSE(VXOIsAttributeFactoryName("KDXString_Factory"));
  EXPECT_FALSE(VXOIsAttributeFactoryName("Nothing"));
  // The attribute sets below the model find their factories through it from the start.
  ASSERT_EQ(QVQueryAttributeFactoryLookup(), VXOFindAttributeFactory);
  EXPECT_EQ(VXOFindAttributeFactory("QVAttributeFactory"), QVAttributeFactory);
  EXPECT_EQ(VXOFindAttributeFactory("KDXString_Factory"), nullptr);
}

// The archiver makes objects only through the table, and hands them over
// only as the pointer type it reads into.
TEST(VXOFactoryTable, ArchivesMakeObjectsOnlyThroughTheTable) {
  QVMadeObject made;
  ASSERT_TRUE(VXOMakeArchivedObject("KDXString_Factory", made));
  // Nothing else has taken the object over, so the test releases it, through the function that
  // came with it because the object's type is not known at this point.
  made.destroy(made.object);
  EXPECT_FALSE(VXOMakeArchivedObject("QVAttributeFactory", made));
  EXPECT_FALSE(VXOMakeArchivedObject("system", made));

  QVSetFactoryLookup(VXOMakeArchivedObject);
  // The archive gives the class without the "_Factory" ending that the table's names carry.
  const std::string node = "<QVAR v='2'>\n\t<o k='s' c='VXOPlugInNode' r='0x1' v='1'>\n\t</o>\n";
  const std::string text = "<QVAR v='2'>\n\t<o k='s' c='KDXString' r='0x1' v='0'>\n\t\t<f k='fData'>In 1</f>\n\t</o>\n";
  for (bool wrongClass : {true, false}) {
    std::string bytes = wrongClass ? node : text;
    QVMemoryStream in(bytes.data(), long(bytes.size()));
    QVArchiver a(false, &in, true, nullptr);
    KDXString* s = nullptr;
    if (wrongClass) {
      // VXOPlugInNode is in the table and can be made, but it is not a KDXString. The read has to
      // throw, because storing the node in s would leave a pointer of the wrong type.
      EXPECT_THROW(a.ArchiveObject("s", s, true), QVArchiver::malformedArchive);
    } else {
      a.ArchiveObject("s", s, true);
      ASSERT_NE(s, nullptr);
      EXPECT_STREQ(*s, "In 1");
    }
    // s starts as null, so when the read throws before storing anything this delete does nothing.
    delete s;
  }
  QVSetFactoryLookup(nullptr);
}

// The monitor controller's output names: their texts, and an archive
// that names one makes it again through the table, channel and format kept.
TEST(VXOFactoryTable, MonitorSourceNamesArchiveThroughTheTable) {
  KDXString text;
  // The first argument is the channel index and the second the bus type; the pair selects the
  // letters after "MC ". Index 2 of type 6 gives "C", and index 4 of the same type gives "Rs"
  // further down.
  EXPECT_STREQ(VXOMCSourceNameRef(2, 6).QueryBaseName(text), "MC C");
  EXPECT_STREQ(VXOMCSourceNameRef(1, 7).QueryFullPathName(text), "MC Lc");
  // With -1 for both there is no channel to name, and a fixed text takes its place.
  EXPECT_STREQ(VXOMCSourceNameRef(-1, -1).QuerySubPathName(text), "Assigned to MC");
  EXPECT_STREQ(VXOMCSourceNameRef(3, 1).QueryBaseName(text), "MC ");  // beyond a stereo bus
  QVSetFactoryLookup(VXOMakeArchivedObject);
  for (bool binary : {true, false}) {
    QVMemoryStream bytes(0);
    {
      // The inner block ends the writer's life before the stream is rewound, so writer and reader
      // never use the stream at the same time.
      QVArchiver writer(binary, &bytes, false, nullptr);
      // Held by its base type, so the archive must record the object's real class for the reader
      // to make the right one.
      VXOGraphSourceNameRef* ref = new VXOMCSourceNameRef(4, 6);
      writer.ArchiveObject("ref", ref, true);
      delete ref;
    }
    // Writing left the position at the end; the reader has to start from the first byte.
    bytes.SetPosition(0);
    QVArchiver reader(binary, &bytes, true, nullptr);
    VXOGraphSourceNameRef* read = nullptr;
    reader.ArchiveObject("ref", read, true);
    std::unique_ptr<VXOGraphSourceNameRef> owned(read);
    // The read only promises the base type; the cast shows that the derived class was made.
    auto* mc = dynamic_cast<VXOMCSourceNameRef*>(read);
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->QueryChannelIndex(), 4);
    EXPECT_EQ(mc->QueryBusType(), 6);
    EXPECT_STREQ(mc->QueryBaseName(text), "MC Rs");
  }
  QVSetFactoryLookup(nullptr);
}

namespace {

using modeltest::SystemModelTest;

// The hosts of a unit name it as their backing data: inside the unit's own
// object, where a reader makes the unit through the table, and after the
// unit registered as the state stream registers it.
TEST_F(SystemModelTest, TheHostsBackingDataReadsBackAsTheirUnit) {
  QVSetFactoryLookup(VXOMakeArchivedObject);
  Arrive("TRV-8:1:card=1");
  KDXVXOBackingData* unit = model->FindUnit(machine.boxes[0]->UniqueID());
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->QueryNumberOfProcessingHosts(), 2);
  // One object, one address, whichever class names it.
  EXPECT_EQ(static_cast<void*>(static_cast<VXOHostBoxData*>(unit)), static_cast<void*>(unit));
  for (SInt32 n = 0; n < 2; ++n) {
    auto* host = dynamic_cast<VXOPlugInBoxProcessingHost*>(unit->QueryNthProcessingHost(n));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->QueryBoxData(), unit);
  }
  VXOPlugInEnvironment* env = model->QueryPlugInEnvironment();
  // The second pass writes the hosts that the first pass read back into the unit, not the ones the
  // box arrived with.
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QVArchiver::Attributes attributes;
    // Only the writers get these attributes; the readers below pass null.
    SetArchiverDictionaryIncludesDSPLayoutData(attributes);
    QVMemoryStream whole(0);
    {
      QVArchiver writer(binary, &whole, false, &attributes);
      // The environment is registered under the same name on both sides and ahead of the object,
      // so references to it resolve to the live environment.
      writer.ArchiveExternalReference("fPlugInEnvironment", env);
      // ArchiveObject takes the pointer by reference, so it is given a copy and unit itself stays
      // untouched.
      KDXVXOBackingData* p = unit;
      writer.ArchiveObject("unit", p, false);
    }
    whole.SetPosition(0);
    {
      QVArchiver reader(binary, &whole, true, nullptr);
      reader.ArchiveExternalReference("fPlugInEnvironment", env);
      KDXVXOBackingData* copy = nullptr;
      reader.ArchiveObject("unit", copy, true);
      std::unique_ptr<KDXVXOBackingData> owned(copy);
      ASSERT_NE(copy, nullptr);
      ASSERT_EQ(copy->QueryNumberOfProcessingHosts(), 2);
      EXPECT_STREQ(copy->QueryNthProcessingHost(0)->GetFactoryName(), "VXOPlugIn065ProcessingHost");
      EXPECT_STREQ(copy->QueryNthProcessingHost(1)->GetFactoryName(), "VXOPlugIn36xProcessingHost");
      for (SInt32 n = 0; n < 2; ++n) {
        auto* host = dynamic_cast<VXOPlugInBoxProcessingHost*>(copy->QueryNthProcessingHost(n));
        ASSERT_NE(host, nullptr);
        // The unit was written as part of this archive, so its hosts must point at the new copy
        // and not at the unit still in the model. The UID is carried over and equals the
        // original's.
        EXPECT_EQ(host->QueryBoxData(), copy);
        EXPECT_EQ(UInt32(host->QueryBoxUID()), unit->QueryUniqueID());
        host->QueryGraph()->FlushChanges();
      }
    }

    // The state stream's way: the unit registered first, its hosts after,
    // read back into the unit (the mixer's strips, which run on the hosts'
    // graphs, cleared first as the state reader clears them).
    model->ClearMixerConfig();
    QVMemoryStream hosts(0);
    {
      QVArchiver writer(binary, &hosts, false, &attributes);
      writer.ArchiveExternalReference("fPlugInEnvironment", env);
      // Here the unit is an external reference and only its hosts are written. On reading, their
      // backing data therefore resolves to the registered unit itself, where the first archive led
      // to a copy.
      writer.ArchiveExternalReference("fUnits[0]", unit);
      unit->ArchiveProcessingHostsWith(&writer);
    }
    // Taken before the rewind, while the position still equals the number of bytes written; the
    // cuts below are fractions of it.
    const long written = hosts.GetPosition();
    hosts.SetPosition(0);
    // Kept only to compare addresses. Reading replaces the hosts, so this pointer must not be
    // followed afterwards.
    VXOPlugInProcessingHost* old = unit->QueryNthProcessingHost(0);
    QVArchiver reader(binary, &hosts, true, nullptr);
    reader.ArchiveExternalReference("fPlugInEnvironment", env);
    reader.ArchiveExternalReference("fUnits[0]", unit);
    // The same method writes or reads depending on the archiver it is given.
    unit->ArchiveProcessingHostsWith(&reader);
    ASSERT_EQ(unit->QueryNumberOfProcessingHosts(), 2);
    EXPECT_NE(unit->QueryNthProcessingHost(0), old);
    for (SInt32 n = 0; n < 2; ++n) {
      auto* host = dynamic_cast<VXOPlugInBoxProcessingHost*>(unit->QueryNthProcessingHost(n));
      ASSERT_NE(host, nullptr);
      EXPECT_EQ(host->QueryBoxData(), unit);
      host->QueryGraph()->FlushChanges();
    }
    // A cut archive throws; the host it was making when it ran out is not
    // leaked (the leak checker sees it).
    const auto* bytes = static_cast<const UInt8*>(hosts.GetBuffer(false));
    // An archive of 3000 bytes, for instance, is cut to 1000, 1500 and 2000.
    for (long cut : {written / 3, written / 2, written * 2 / 3}) {
      // The copy is exactly as long as the cut, so the stream has none of the remaining bytes
      // behind it.
      std::vector<UInt8> part(bytes, bytes + cut);
      QVMemoryStream shortStream(part.data(), long(part.size()));
      QVArchiver cutReader(binary, &shortStream, true, nullptr);
      cutReader.ArchiveExternalReference("fPlugInEnvironment", env);
      cutReader.ArchiveExternalReference("fUnits[0]", unit);
      EXPECT_ANY_THROW(unit->ArchiveProcessingHostsWith(&cutReader)) << cut;
      // A failed read still leaves the unit with two hosts, which the next cut and the next format
      // start from.
      EXPECT_EQ(unit->QueryNumberOfProcessingHosts(), 2);
    }
  }
  QVSetFactoryLookup(nullptr);
}

}  // namespace
