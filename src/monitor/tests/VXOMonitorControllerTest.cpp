// The monitor controller: its model without a box, its record in the
// per-box state record byte for byte, its routing on emulated boxes (the
// output patchbay of a plain TRV-8, the card graph of one with the DSP
// card) and its thread switcher with stand-in monitor windows. Virtual
// clock; the boxes are reached through the simulated bus.
#include "monitor/VXOMonitorController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "MonitorTestSupport.h"
#include "boxaccess/VXOBoxInterface.h"
#include "framework/KDXMenu.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "hosting/VXOParameterHandler.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMCSourceNameRef.h"
#include "monitor/VXOMonitorControllerThreadSwitcher.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/core/Clock.h"
#include "plugins/VXONonlinear.h"
#include "sim/box/Box.h"
#include "widgets/KDXKeyModifiers.h"

using monitortest::Bytes;
using monitortest::Remotes;
using monitortest::Written;

namespace {

// The map values of a source in channel order, so that a test can compare a whole source in one
// line.
std::vector<SInt32> SourceMaps(VXOInputPath* s) {
  std::vector<SInt32> maps;
  for (const VXOPathChanTuple& c : s->QueryChannels()) maps.push_back(c.fMap);
  return maps;
}
std::vector<SInt32> PathMaps(VXOMonitorPath* p) {
  std::vector<SInt32> maps;
  for (const VXOPathChanTuple& c : p->QueryChannels()) maps.push_back(c.fMap);
  return maps;
}

// Holds the option key down for the length of a scope, also when a failed assertion leaves it
// early. The destructor sets plain 0, so two of them must not be nested.
struct OptionKey {
  OptionKey() { gForceOption = 1; }
  ~OptionKey() { gForceOption = 0; }
};

}  // namespace

// ---- the model without a box

TEST(VXOMonitorModel, TheKnobLawAndTheVolumesItRefuses) {
  VXOMonitorController mc(nullptr);
  struct {
    // The expected values follow -96 + 126 * sqrt(x), with x held to 0..1 and the result rounded
    // to half a decibel: 0.25 gives -96 + 63 = -33, and 0.5 gives about -6.9, which becomes -7.
    double x, dB;
  } const knob[] = {{0.0, -96.0}, {0.25, -33.0}, {1.0, 30.0}, {0.5, -7.0}, {-1.0, -96.0}, {2.0, 30.0}};
  for (auto c : knob) {
    mc.SetGlobalVolumeCV(c.x);
    EXPECT_EQ(mc.QueryGlobalVolume(), c.dB) << c.x;
    // Twice the volume has no fraction, which holds just for whole and half decibels.
    EXPECT_EQ(std::fmod(mc.QueryGlobalVolume() * 2.0, 1.0), 0.0) << c.x;
  }
  mc.SetGlobalVolume(-12.0);
  // Values that are not finite leave the volume where it was. The external report has a second
  // reason to be ignored at this point, since no output path exists yet.
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    mc.SetGlobalVolume(bad);
    mc.SetGlobalVolumeCV(bad);
    mc.ReportExternalGlobalVolume(bad);
    EXPECT_EQ(mc.QueryGlobalVolume(), -12.0);
  }
  // Without a routing the top is +30 dB.
  mc.SetGlobalVolume(200.0);
  EXPECT_EQ(mc.QueryGlobalVolume(), 30.0);
  mc.SetGlobalVolume(-1000.0);
  EXPECT_EQ(mc.QueryGlobalVolume(), -96.0);
  // The front panel's knob counts only while a path is current.
  mc.ReportExternalGlobalVolume(-3.0);
  EXPECT_EQ(mc.QueryGlobalVolume(), -96.0);
  // The first output path added becomes current by itself, which is what lets the same report
  // through on the next line.
  mc.AddNewOutputPath(KDXString("Main"), kVXOPathStereo, 1);
  mc.ReportExternalGlobalVolume(-3.0);
  EXPECT_EQ(mc.QueryGlobalVolume(), -3.0);
}

TEST(VXOMonitorModel, TheOptionKeySpreadsAChoiceOverEveryChannel) {
  VXOMonitorController mc(nullptr);
  mc.AddNewInputPath(KDXString("Surround"), kVXOPath51);
  VXOInputPath* s = mc.QueryNthInputPathObject(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SourceMaps(s), std::vector<SInt32>(6, 0));
  {
    OptionKey option;
    // Channel 1 gets the chosen 5 and the others count on from it, so channel 0 starts at 5 - 1 =
    // 4.
    mc.SetSourcePathMapForIndex(0, 1, 5);
    EXPECT_EQ(SourceMaps(s), (std::vector<SInt32>{4, 5, 6, 7, 8, 9}));
    // Counting back from channel 3 would start at -3. The run starts at 0 instead, so channel 3
    // ends up with 3 and not with the chosen 0.
    mc.SetSourcePathMapForIndex(0, 3, 0);
    EXPECT_EQ(SourceMaps(s), (std::vector<SInt32>{0, 1, 2, 3, 4, 5}));
  }
  // The option key is up again, so this choice changes channel 2 alone.
  mc.SetSourcePathMapForIndex(0, 2, 12);
  mc.SetSourcePathMapForIndex(0, 6, 13);  // outside the format
  mc.SetSourcePathMapForIndex(4, 0, 13);  // no such source
  EXPECT_EQ(SourceMaps(s), (std::vector<SInt32>{0, 1, 12, 3, 4, 5}));
  EXPECT_EQ(s->QuerySourcePathMapForIndex(6), -1);
  // The lookup goes by speaker and not by position: the centre is the third channel of 5.1 and
  // answers that channel's map.
  EXPECT_EQ(s->QuerySourceForChannelType(kVXOChannelC), 12);  // 5.1: L R C Ls Rs LFE
  EXPECT_EQ(s->QuerySourceForChannelType(kVXOChannelR), 1);
  // 5.1 has no such channel, and -1 says so; 0 would be mistaken for a map value.
  EXPECT_EQ(s->QuerySourceForChannelType(kVXOChannelS), -1);
}

// Whether an output may be shared depends on the monitor types of the paths. Two paths of type 1
// may hold the same output, but between type 1 and type 0 or 2 the latest choice wins and the
// earlier holder's channel falls back to 0, the "Unassigned" entry of the output menu.
TEST(VXOMonitorModel, ExclusivePathsTakeTheirOutputsFromTheOthers) {
  VXOMonitorController mc(nullptr);
  mc.AddNewOutputPath(KDXString("Big"), kVXOPathStereo, 1);
  mc.AddNewOutputPath(KDXString("Small"), kVXOPathStereo, 1);
  mc.AddNewOutputPath(KDXString("Cue"), kVXOPathStereo, 0);
  mc.AddNewOutputPath(KDXString("Talk"), kVXOPathMono, 2);
  VXOMonitorPath* big = mc.QueryNthMonitorPathObject(0);
  VXOMonitorPath* small = mc.QueryNthMonitorPathObject(1);
  VXOMonitorPath* cue = mc.QueryNthMonitorPathObject(2);
  VXOMonitorPath* talk = mc.QueryNthMonitorPathObject(3);
  mc.SetMonitorPathMapForIndex(0, 0, 4);
  mc.SetMonitorPathMapForIndex(1, 0, 4);  // two speaker sets share
  EXPECT_EQ(PathMaps(big), (std::vector<SInt32>{4, 0}));
  EXPECT_EQ(PathMaps(small), (std::vector<SInt32>{4, 0}));
  mc.SetMonitorPathMapForIndex(2, 1, 4);  // a type-0 path takes it from both
  EXPECT_EQ(PathMaps(big), (std::vector<SInt32>{0, 0}));
  EXPECT_EQ(PathMaps(small), (std::vector<SInt32>{0, 0}));
  EXPECT_EQ(PathMaps(cue), (std::vector<SInt32>{0, 4}));
  mc.SetMonitorPathMapForIndex(0, 1, 4);  // and gives it up to a type-1 path
  EXPECT_EQ(PathMaps(cue), (std::vector<SInt32>{0, 0}));
  EXPECT_EQ(PathMaps(big), (std::vector<SInt32>{0, 4}));
  mc.SetMonitorPathMapForIndex(3, 0, 4);  // type 2 as type 0
  EXPECT_EQ(PathMaps(big), (std::vector<SInt32>{0, 0}));
  EXPECT_EQ(PathMaps(talk), (std::vector<SInt32>{4}));
  // Within one path the value moves to the chosen channel.
  mc.SetMonitorPathMapForIndex(0, 0, 7);
  // Channel 0 held 7 until now, so it falls back to 0 as channel 1 takes the value.
  mc.SetMonitorPathMapForIndex(0, 1, 7);
  EXPECT_EQ(PathMaps(big), (std::vector<SInt32>{0, 7}));
}

TEST(VXOMonitorModel, EditsQueriesAndMenus) {
  VXOMonitorController mc(nullptr);
  EXPECT_EQ(mc.QueryNumberOfInputPaths(), 0);
  EXPECT_EQ(mc.QueryNthInputPathObject(0), nullptr);
  EXPECT_EQ(mc.QueryNthMonitorPathObject(-1), nullptr);
  KDXString name;
  // The override source exists from the start and is not counted among the input paths, of which
  // there are none yet.
  ASSERT_NE(mc.QueryOverrideInputPathObject(), nullptr);
  EXPECT_STREQ(mc.QueryOverrideInputPathObject()->QueryName().GetStorage(), "Override");
  EXPECT_EQ(mc.QueryOverrideInputPathObject()->QueryChannelsInBus(), 6);
  for (const char* n : {"A", "B", "C"}) mc.AddNewInputPath(KDXString(n), kVXOPathStereo);
  // The UUID stays with the source while its index changes, so the checks below can follow source
  // "C" through the moves.
  UInt8 uuid[16];
  mc.QueryNthInputPathObject(2)->QueryUUID(uuid);
  EXPECT_EQ(mc.FindInputPathIndexByUUID(uuid), 2);
  // The order becomes A, C, B, so "C" is now at index 1.
  mc.MoveNthInputPathUp(2);
  mc.MoveNthInputPathUp(0);  // nothing above
  EXPECT_EQ(mc.FindInputPathIndexByUUID(uuid), 1);
  mc.MoveNthInputPathDown(1);
  mc.MoveNthInputPathDown(2);  // nothing below
  EXPECT_EQ(mc.FindInputPathIndexByUUID(uuid), 2);
  mc.SelectNthInputPath(2);
  // Deleting by index also has to repair the current index, which would otherwise point past the
  // two sources that are left.
  mc.DeleteNthInputPath(2);  // the current one: 0 becomes current
  EXPECT_EQ(mc.QueryCurrentInputPath(), 0);
  EXPECT_EQ(mc.FindInputPathIndexByUUID(uuid), -1);
  mc.DeleteNthInputPath(7);
  EXPECT_EQ(mc.QueryNumberOfInputPaths(), 2);

  mc.AddNewOutputPath(KDXString("Main"), kVXOPath51, 1);
  VXOMonitorPath* p = mc.QueryNthMonitorPathObject(0);
  p->SetGainOffsetForIndex(2, -1.5);
  // The refused value leaves the -1.5 of the line above in place, and index 9 lies outside the six
  // channels.
  p->SetGainOffsetForIndex(2, NAN);
  p->SetGainOffsetForIndex(9, 4.0);
  p->SetPathGain(INFINITY);
  p->SetMonitorPathIOTypeForIndex(1, 3);
  EXPECT_EQ(p->QueryGainOffsetForIndex(2), -1.5);
  // Outside the format an offset reads as 0, which changes no gain, whereas the map and the type
  // answer -1.
  EXPECT_EQ(p->QueryGainOffsetForIndex(9), 0.0);
  EXPECT_EQ(p->QueryPathGain(), 0.0);
  EXPECT_EQ(p->QueryMonitorPathIOTypeForIndex(1), 3);
  EXPECT_EQ(p->QueryMonitorPathIOTypeForIndex(6), -1);
  EXPECT_EQ(p->QueryMonitorPathMapForIndex(6), -1);

  // Without a box, the fixed lists; item indices are the map values.
  std::unique_ptr<KDXMenu> sources(mc.QueryInputChannelsMenu());
  std::unique_ptr<KDXMenu> outputs(mc.QueryOutputChannelsMenu());
  // The groups follow one another after two leading entries: 16 mixes are items 3 to 18, 8 analog
  // inputs 19 to 26, 8 AES inputs 27 to 34 and 18 DAW returns 35 to 52.
  ASSERT_EQ(sources->GetNumberOfItems(), 2 + 16 + 8 + 8 + 18);
  ASSERT_EQ(outputs->GetNumberOfItems(), 2 + 8 + 8 + 2);
  struct {
    KDXMenu* menu;
    short item;  // 1-based: map value + 1
    const char* text;
  } const items[] = {{sources.get(), 1, "Unassigned"}, {sources.get(), 3, "Mix 1"},   {sources.get(), 19, "Analog 1"},
                     {sources.get(), 27, "AES 1"},     {sources.get(), 52, "DAW 18"}, {outputs.get(), 3, "Analog 1"},
                     {outputs.get(), 19, "Cans L"},    {outputs.get(), 20, "Cans R"}};
  // Menu items count from 1 and map values from 0, so "Analog 1" as item 19 stands for map value
  // 18 in the source list.
  for (auto c : items) {
    c.menu->GetItem(c.item, name);
    EXPECT_STREQ(name.GetStorage(), c.text) << c.item;
  }
}

// ---- the record

namespace {

// A controller with a stereo source "Mon" and a 5.1 path, and the bytes it
// must write, packed here field by field.
struct Fixture {
  VXOMonitorController mc{nullptr};
  Fixture() {
    mc.AddNewInputPath(KDXString("Mon"), kVXOPathStereo);
    mc.SetSourcePathMapForIndex(0, 0, 22);
    mc.SetSourcePathMapForIndex(0, 1, 23);
    mc.AddNewOutputPath(KDXString("Main 5.1"), kVXOPath51, 1);
    VXOMonitorPath* p = mc.QueryNthMonitorPathObject(0);
    // The six channels take the output maps 2 to 7 in order, so a channel written in the wrong
    // place shows in the bytes.
    for (long c = 0; c < 6; ++c) p->SetMonitorPathMapForIndex(c, SInt32(2 + c));
    // The offset goes on the last channel and the output type on the first, so that mixing up
    // fields or channels cannot go unnoticed.
    p->SetGainOffsetForIndex(5, -10.0);
    p->SetMonitorPathIOTypeForIndex(0, 1);
    p->SetPathGain(-3.0);
    mc.SetGlobalVolume(-6.0);
    mc.SetMonitorLock(true);
  }
  // Record version, number of sources, current source, number of output paths, current output
  // path, then the volume: five ints and a double make 28 bytes.
  Bytes Head() {
    Bytes b;
    b.Int(4).Int(1).Int(0).Int(1).Int(0).Double(-6.0);
    return b;
  }
  // A source carries its own version and its channel count. For "Mon" the parts are 4 + 4 + 8 for
  // version, format and a double, 8 for the name, 4 for the count, 64 for two channels, 4 for an
  // int and 16 for the UUID, 112 bytes together.
  Bytes Source() {
    UInt8 uuid[16];
    // The fixture sets no UUID, so the expected bytes take it from the controller.
    mc.QueryNthInputPathObject(0)->QueryUUID(uuid);
    Bytes b;
    b.Int(4).Int(kVXOPathStereo).Double(0).String("Mon").Int(2);
    b.Channel(kVXOChannelL, 22).Channel(kVXOChannelR, 23).Int(0).Raw(uuid, 16);
    return b;
  }
  // The parts in their stored order: head, sources, output paths, the override source, four flags,
  // and last the UUIDs of the sources, which hold their order.
  Bytes Whole() {
    Bytes b = Head();
    const Bytes s = Source();
    b.Raw(s.b.data(), s.b.size());
    // Unlike a source, an output path stores no channel count, so a reader has to get the six
    // channels from the format.
    b.Int(1).Int(kVXOPath51).Int(1).Int(1).Double(-3.0).String("Main 5.1");
    const SInt32 types[6] = {kVXOChannelL, kVXOChannelR, kVXOChannelC, kVXOChannelLs, kVXOChannelRs, kVXOChannelLFE};
    for (int c = 0; c < 6; ++c) b.Channel(types[c], 2 + c, c == 5 ? -10.0 : 0.0, c == 0 ? 1 : -1);
    UInt8 uuid[16];
    mc.QueryOverrideInputPathObject()->QueryUUID(uuid);
    // The override is packed with the same layout as a listed source.
    b.Int(4).Int(kVXOPath51).Double(0).String("Override").Int(6);
    for (int c = 0; c < 6; ++c) b.Channel(types[c]);
    b.Int(0).Raw(uuid, 16);
    b.Int(0).Int(0).Int(1).Int(0);  // override, mute, lock, dim
    mc.QueryNthInputPathObject(0)->QueryUUID(uuid);
    // One UUID here because the controller has one source; a record with two sources ends in 32
    // bytes.
    b.Raw(uuid, 16);
    return b;
  }
};

std::vector<UInt8> Write(VXOMonitorController& mc) {
  QVMemoryStream out(0);
  mc.Serialize(out);
  return Written(out);
}

}  // namespace

TEST(VXOMonitorStream, TheRecordByteForByteAndBack) {
  Fixture f;
  const std::vector<UInt8> bytes = Write(f.mc);
  const std::vector<UInt8> head = f.Head().b, source = f.Source().b, whole = f.Whole().b;
  EXPECT_EQ(head.size(), 28u);  // five ints and a double
  EXPECT_EQ(source.size(), 112u);
  // The slices below reach up to byte 140, so a shorter record must stop the test here.
  ASSERT_GE(bytes.size(), 140u);
  EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 28), head);
  EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 28, bytes.begin() + 140), source);
  EXPECT_EQ(bytes, whole);

  // Read whole, what follows untouched; the reading writes the same bytes.
  std::vector<UInt8> section = bytes;
  // One byte past the record, to show that reading stops exactly at its end.
  section.push_back('x');
  QVMemoryStream in(section.data(), long(section.size()));
  VXOMonitorController back(nullptr);
  // Dim is switched on first, so that finding it off afterwards proves the flag came from the
  // record.
  back.SetMonitorDimState(true);
  back.Unserialize(in);
  EXPECT_EQ(in.BytesLeft(), 1);
  EXPECT_EQ(Write(back), bytes);
  EXPECT_FALSE(back.QueryMonitorDimState());  // the record's flags
  EXPECT_TRUE(back.QueryMonitorLock());
  EXPECT_EQ(back.QueryGlobalVolume(), -6.0);
  EXPECT_EQ(back.QueryNthMonitorPathObject(0)->QueryGainOffsetForIndex(5), -10.0);
  ASSERT_EQ(back.QuerySavedSourceOrder().size(), 1u);
}

TEST(VXOMonitorStream, OlderVersionsEmptyNamesAndOddFormats) {
  // Version 1: sources and paths only; the flags and the saved order stay.
  Bytes v1;
  v1.Int(1).Int(2).Int(1).Int(1).Int(0).Double(-20.0);
  // A version-1 channel ends without the output type, and a version-1 source without the int and
  // the UUID that follow the channels in version 4.
  v1.Int(1).Int(kVXOPathMono).Double(0).String("Old").Int(1).Int(0).Int(5).Double(0).Double(0);  // version-1 channel
  // The source's version is separate from the record's, so a version-4 source may stand in a
  // version-1 record. It is dropped only after its bytes are read, or the path behind it would be
  // read from the wrong place.
  v1.Int(4).Int(kVXOPathMono).Double(0).String("").Int(1).Channel(0).Int(0).Fill(16, 7);  // no name: dropped
  v1.Int(1).Int(kVXOPathStereo).Int(1).Int(1).Double(2.0).String("Cans").Channel(0, 3).Channel(2, 4);
  Fixture f;
  VXOMonitorController mc(nullptr);
  {
    const std::vector<UInt8> order = Write(f.mc);
    QVMemoryStream s(const_cast<UInt8*>(order.data()), long(order.size()));
    // Gives the controller a saved order first, so that the check below can tell an order that was
    // kept from one that was never there.
    mc.Unserialize(s);  // a saved order of one
  }
  mc.SetMonitorMute(true);
  mc.SetMonitorDimState(true);
  QVMemoryStream s(v1.b.data(), long(v1.b.size()));
  mc.Unserialize(s);
  EXPECT_EQ(s.BytesLeft(), 0);
  EXPECT_TRUE(mc.QueryMonitorMute());
  EXPECT_TRUE(mc.QueryMonitorDimState());
  EXPECT_EQ(mc.QuerySavedSourceOrder().size(), 1u);
  ASSERT_EQ(mc.QueryNumberOfInputPaths(), 1);
  EXPECT_STREQ(mc.QueryNthInputPathObject(0)->QueryName().GetStorage(), "Old");
  // The older channel has no output type in its bytes, so the reader fills in -1.
  EXPECT_EQ(mc.QueryNthInputPathObject(0)->QueryChannels()[0].fOutputType, -1);
  EXPECT_EQ(mc.QueryCurrentInputPath(), 1);  // taken as read
  ASSERT_EQ(mc.QueryNumberOfOutputPaths(), 1);
  EXPECT_EQ(PathMaps(mc.QueryNthMonitorPathObject(0)), (std::vector<SInt32>{3, 4}));
  EXPECT_EQ(mc.QueryGlobalVolume(), -20.0);

  // Formats outside 0 to 7 count no channels; a channel count outside 1 to
  // 8 reads two channels.
  Bytes odd;
  odd.Int(4).Int(2).Int(0).Int(1).Int(0).Double(0);
  // Format 99 comes with a channel count of 0 and the next source with 12. Both counts lie outside
  // 1 to 8, so two channels follow in the bytes.
  odd.Int(4).Int(99).Double(0).String("Far").Int(0).Channel(0).Channel(2).Int(0).Fill(16, 1);
  odd.Int(4).Int(-1).Double(0).String("Gone").Int(12).Channel(0).Channel(2).Int(0).Fill(16, 2);
  // With format -5 the path has no channels, and the override follows directly after the name.
  odd.Int(1).Int(-5).Int(1).Int(1).Double(0).String("None");
  odd.Int(4).Int(kVXOPathMono).Double(0).String("Override").Int(1).Channel(0).Int(0).Fill(16, 3);
  // Four flags, then two UUIDs of 16 bytes, one for each of the two sources.
  odd.Int(0).Int(0).Int(0).Int(0).Fill(32, 4);
  QVMemoryStream o(odd.b.data(), long(odd.b.size()));
  VXOMonitorController reader(nullptr);
  reader.Unserialize(o);
  EXPECT_EQ(o.BytesLeft(), 0);
  ASSERT_EQ(reader.QueryNumberOfInputPaths(), 2);
  EXPECT_EQ(reader.QueryNthInputPathObject(0)->QueryChannels().size(), 2u);
  EXPECT_EQ(reader.QueryNthInputPathObject(0)->QueryChannelsInBus(), 0);
  EXPECT_EQ(reader.QueryNthMonitorPathObject(0)->QueryChannels().size(), 0u);
  EXPECT_EQ(reader.QueryNthMonitorPathObject(0)->QueryChannelsInBus(), 0);
  // Written again and read back: the same.
  const std::vector<UInt8> again = Write(reader);
  QVMemoryStream a(const_cast<UInt8*>(again.data()), long(again.size()));
  VXOMonitorController third(nullptr);
  third.Unserialize(a);
  EXPECT_EQ(Write(third), again);
}

TEST(VXOMonitorStream, CutAndOversizedRecordsRaiseAndLeaveTheControllerWhole) {
  Fixture f;
  const std::vector<UInt8> section = Write(f.mc);
  // Each shorter length is tried, from no bytes at all to one byte short of the record, so the cut
  // falls inside each field in turn.
  for (size_t cut = 0; cut < section.size(); ++cut) {
    std::vector<UInt8> part(section.begin(), section.begin() + long(cut));
    QVMemoryStream s(part.data(), long(part.size()));
    VXOMonitorController c(nullptr);
    // A source that is not in the record, to see whether a failed read has touched the list.
    c.AddNewInputPath(KDXString("Kept"), kVXOPathMono);
    EXPECT_THROW(c.Unserialize(s), notEnoughBytes) << cut;
    // Sources are replaced only once all of them have been read.
    if (cut < 140) {
      ASSERT_EQ(c.QueryNumberOfInputPaths(), 1) << cut;
      EXPECT_STREQ(c.QueryNthInputPathObject(0)->QueryName().GetStorage(), "Kept");
    }
    QVMemoryStream skip(part.data(), long(part.size()));
    // Skipping runs on the fixture's own controller, so the comparison after the loop also shows
    // that a skip that fails halfway changes nothing.
    EXPECT_THROW(f.mc.SkipSection(skip), notEnoughBytes) << cut;
  }
  EXPECT_EQ(Write(f.mc), section);  // skipping left it as it was
  struct {
    const char* what;
    Bytes bytes;
  } huge[] = {
      {"sources", Bytes().Int(4).Int(0x7FFFFFFF).Int(0).Int(0).Int(0).Double(0)},
      {"paths", Bytes().Int(4).Int(0).Int(0).Int(-1).Int(0).Double(0)},
      {"name", Bytes().Int(4).Int(1).Int(0).Int(0).Int(0).Double(0).Int(4).Int(1).Double(0).Int(0x7FFFFFF0)},
      {"channels", Bytes().Int(4).Int(1).Int(0).Int(0).Int(0).Double(0).Int(4).Int(1).Double(0).String("x").Int(8)},
  };
  // The announced counts and lengths, among them a negative one, exceed what the bytes can hold.
  // The read must end in the exception, not in a huge allocation or a long loop.
  for (auto& c : huge) {
    QVMemoryStream s(c.bytes.b.data(), long(c.bytes.b.size()));
    VXOMonitorController reader(nullptr);
    EXPECT_THROW(reader.Unserialize(s), notEnoughBytes) << c.what;
  }
  // Version 0 reads nothing more.
  Bytes zero;
  // The version takes the first four bytes; the 5 stays in the stream and the controller keeps its
  // source.
  zero.Int(0).Int(5);
  QVMemoryStream z(zero.b.data(), long(zero.b.size()));
  f.mc.Unserialize(z);
  EXPECT_EQ(z.BytesLeft(), 4);
  EXPECT_EQ(f.mc.QueryNumberOfInputPaths(), 1);
}

// ---- a working copy

TEST(VXOMonitorModel, AWorkingCopyTakesEverythingButItsOwnMarks) {
  Fixture f;
  f.mc.SetMonitorDimState(true);
  VXOMonitorController copy(f.mc);
  EXPECT_TRUE(copy.QueryIsWorkingCopy());
  // Only the sizes can be compared: the dim flag is part of the record and the copy does not take
  // it over.
  EXPECT_EQ(Write(copy).size(), Write(f.mc).size());
  EXPECT_FALSE(copy.QueryMonitorDimState());  // dim is not assigned
  // Adding a source and changing a path gain in the copy must not show in the original, so the
  // paths have to be copied and not shared.
  copy.AddNewInputPath(KDXString("Second"), kVXOPathMono);
  copy.QueryNthMonitorPathObject(0)->SetPathGain(1.0);
  EXPECT_EQ(f.mc.QueryNumberOfInputPaths(), 1);
  EXPECT_EQ(f.mc.QueryNthMonitorPathObject(0)->QueryPathGain(), -3.0);
  // Assigning back keeps the target's own dim state and its mark as the real controller, and
  // leaves it due for a full configuration.
  f.mc = copy;
  EXPECT_FALSE(f.mc.QueryIsWorkingCopy());
  EXPECT_TRUE(f.mc.QueryMonitorDimState());
  EXPECT_TRUE(f.mc.QueryNeedsFullConfiguration());
  // Neither controller has read a record, so there is no saved order to bring along.
  EXPECT_TRUE(f.mc.QuerySavedSourceOrder().empty());
  EXPECT_EQ(f.mc.QueryNumberOfInputPaths(), 2);
  EXPECT_EQ(f.mc.QueryNthMonitorPathObject(0)->QueryPathGain(), 1.0);
}

// ---- on a TRV-8: the output patchbay

namespace {

// Lets emulated boxes arrive and keeps the first unit, its monitor controller and the simulated
// box behind it. Build has to run before the helpers, since the pointers are null until then.
class MonitorBoxTest : public modeltest::SystemModelTest {
 protected:
  void Build(const char* boxes) {
    // A failed assertion inside a helper returns from that helper alone, so the call is wrapped to
    // stop here as well; callers wrap Build for the same reason.
    ASSERT_NO_FATAL_FAILURE(Arrive(boxes));
    unit = model->GetUnit(0);
    ASSERT_NE(unit, nullptr);
    mc = dynamic_cast<VXOMonitorController*>(unit->QueryMonitorController());
    ASSERT_NE(mc, nullptr);
    box = machine.boxes[0].get();
  }
  KDXVXOBackingDataState& State() { return unit->QueryState(); }
  // The first two line outputs with a patchbay port and a box output.
  std::vector<long> LineOutputs() {
    std::vector<long> found;
    for (long o = 0; o < long(State().outputTuples.size()) && found.size() < 2; ++o) {
      // The list may hold null entries, so the pointer is tested before its index is used. The
      // last condition keeps the output number within the patchbay, where it serves as the port.
      const KDXPortPathTuple* t = State().outputTuples[size_t(o)].get();
      if (t && t->fControlIndex >= 0 && t->fControlIndex < State().numberOfOutputControls && o < State().patchbayWidth)
        found.push_back(o);
    }
    return found;
  }
  // Gains are stored by the output's control index and patchbay routes by the output number, so
  // the gain has to be looked up through the tuple.
  double StoredGain(long o) { return State().outputBlocks[State().outputTuples[size_t(o)]->fControlIndex].gain; }

  KDXVXOBackingData* unit = nullptr;
  VXOMonitorController* mc = nullptr;
  vxo::sim::Box* box = nullptr;
};

}  // namespace

TEST_F(MonitorBoxTest, ThePatchbayRoutesTheSourceAndTheGainsCarryTheVolume) {
  ASSERT_NO_FATAL_FAILURE(Build("TRV-8:1"));
  // Without the card there is no graph host, which makes the controller route through the
  // patchbay.
  ASSERT_EQ(unit->QueryUbergraphHost(), nullptr);
  const std::vector<long> outs = LineOutputs();
  ASSERT_EQ(outs.size(), 2u);
  // Source map values count two fixed entries, then the mix busses, then the inputs. A patchbay
  // route counts the same way without the first two, so it is the map value less 2.
  const SInt32 busses = SInt32(State().mixBusTuples.size()), inputs = SInt32(State().inputTuples.size());
  ASSERT_GE(inputs, 4);
  Remotes remotes;
  // Inputs 2 and 3 to the two outputs, at -6 dB.
  mc->AddNewInputPath(KDXString("Mon"), kVXOPathStereo);
  // With 16 busses this would be map 20 for input 2, and the route expected below 18.
  mc->SetSourcePathMapForIndex(0, 0, 2 + busses + 2);
  mc->SetSourcePathMapForIndex(0, 1, 2 + busses + 3);
  mc->AddNewOutputPath(KDXString("Mains"), kVXOPathStereo, 1);
  // Output maps also start after two fixed entries, so output number 3 is map value 5.
  mc->SetMonitorPathMapForIndex(0, 0, SInt32(2 + outs[0]));
  mc->SetMonitorPathMapForIndex(0, 1, SInt32(2 + outs[1]));
  mc->SetGlobalVolume(-6.0);
  // Amplitude and not power, hence the division by 20: -6 dB is a factor of about 0.501.
  const double g = std::pow(10.0, -6.0 / 20.0);
  const SInt32 ports[2] = {SInt32(outs[0]), SInt32(outs[1])};
  EXPECT_EQ(State().patchbay.routes[ports[0]], busses + 2);
  EXPECT_EQ(State().patchbay.routes[ports[1]], busses + 3);
  EXPECT_NEAR(StoredGain(outs[0]), g, 1e-12);
  EXPECT_NEAR(StoredGain(outs[1]), g, 1e-12);
  EXPECT_TRUE(mc->QueryCurrentOutputPathSupportsGainControl());
  // The box took both routes.
  const auto router = box->Control().router;
  for (SInt32 p : ports) {
    // Asserted before the lookup, because at() throws when the port has no entry.
    ASSERT_EQ(router.count(UInt32(p)), 1u) << p;
    EXPECT_EQ(router.at(UInt32(p)),
              UInt32(KDXVXOBackingData::ConvertPatchbayRoute(State().boxType, State().patchbay.routes[p])));
  }
  for (long o = 0; o < long(State().outputTuples.size()); ++o)
    EXPECT_EQ(State().outputTuples[size_t(o)]->QueryUnderMonitorControl(), o == outs[0] || o == outs[1]) << o;
  // The mirrors: the knob position is the inverse of the knob law.
  EXPECT_EQ(remotes.Count("volume"), 1u);
  EXPECT_EQ(remotes.calls.back(), "dest 0");
  for (const char* call : {"room mute 0", "room dim 0", "room source 0", "mute 0", "dim 0", "volume -6", "source 0"})
    EXPECT_NE(std::find(remotes.calls.begin(), remotes.calls.end(), call), remotes.calls.end()) << call;
  char room[64];
  // The inverse of the knob law, ((-6 + 96) / 126)^2, about 0.51. The cast to float matters
  // because the control room receives a float, and the printed text must match.
  std::snprintf(room, sizeof room, "room %g", double(float(std::pow((-6.0 + 96.0) / 126.0, 2.0))));
  EXPECT_NE(std::find(remotes.calls.begin(), remotes.calls.end(), room), remotes.calls.end());

  // The same values again send nothing and wait for nothing.
  remotes.calls.clear();
  // Virtual time moves when the code waits, so an unchanged clock shows that no call below waited
  // for the box.
  const uint64_t before = vxo::clock::Now();
  mc->SetGlobalVolume(-6.0);
  mc->SetMonitorDimState(false);
  mc->SetMonitorMute(false);
  mc->SelectNthInputPath(0);
  mc->FocusNthOutputPath(0);
  EXPECT_TRUE(remotes.calls.empty());
  EXPECT_EQ(vxo::clock::Now(), before);
  mc->SetSourceOverride(false);  // always
  // The list was empty up to the call above, so this report comes from the override, whose value
  // did not change.
  EXPECT_EQ(remotes.Count("volume"), 1u);
  // A volume change reconfigures and gives the box 50 ms.
  mc->SetGlobalVolume(-7.0);
  // The clock counts nanoseconds, so 50 ms are 50 times 1,000,000.
  EXPECT_GE(vxo::clock::Now() - before, 50 * 1000000ull);

  // Dim, the path gain and the calibration apply here as with the card.
  mc->QueryNthMonitorPathObject(0)->SetPathGain(2.0);
  mc->QueryNthMonitorPathObject(0)->SetGainOffsetForIndex(1, -4.0);
  // The dim change is what brings the gains up to date before they are checked.
  mc->SetMonitorDimState(true);
  // Everything adds up in decibels before the conversion: -7 + 2 - 20 = -25 dB on the left, and
  // with the offset of -4 it is -29 dB on the right. Dim counts as 20 dB.
  EXPECT_NEAR(StoredGain(outs[0]), std::pow(10.0, (-7.0 + 2.0 - 20.0) / 20.0), 1e-12);
  EXPECT_NEAR(StoredGain(outs[1]), std::pow(10.0, (-7.0 + 2.0 - 4.0 - 20.0) / 20.0), 1e-12);
  // Calling it again must compute the gains afresh and not apply dim a second time.
  mc->UpdateOutputGains();  // the state assertion's path: the same layout
  EXPECT_NEAR(StoredGain(outs[0]), std::pow(10.0, (-7.0 + 2.0 - 20.0) / 20.0), 1e-12);

  // Mute: gain 0, both ports back to the last input.
  mc->SetMonitorMute(true);
  EXPECT_EQ(StoredGain(outs[0]), 0.0);
  for (SInt32 p : ports) {
    // The last input has route number busses + inputs - 1, as the inputs follow the busses.
    EXPECT_EQ(State().patchbay.routes[p], busses + inputs - 1) << p;
    EXPECT_EQ(box->Control().router.at(UInt32(p)),
              UInt32(KDXVXOBackingData::ConvertPatchbayRoute(State().boxType, busses + inputs - 1)));
  }
  // A working copy never reaches the box.
  VXOMonitorController copy(*mc);
  // Cleared here, so the counts below cover the copy's changes and the one assignment back.
  remotes.calls.clear();
  copy.SetMonitorMute(false);
  copy.SetGlobalVolume(3.0);
  copy.SetSourceOverride(true);
  EXPECT_TRUE(remotes.calls.empty());
  // Still the muted route, although the copy has already been unmuted.
  EXPECT_EQ(State().patchbay.routes[ports[0]], busses + inputs - 1);
  EXPECT_TRUE(mc->QueryMonitorDimState());
  // Switched off again before the copy goes back, so that the route checked below is the plain
  // source's and not the override's.
  copy.SetSourceOverride(false);
  *mc = copy;  // assigned back: configures once, dim kept
  EXPECT_EQ(remotes.Count("volume"), 1u);
  EXPECT_TRUE(mc->QueryMonitorDimState());
  // The copy was unmuted, so after the assignment the port returns from the last input to input 2.
  EXPECT_EQ(State().patchbay.routes[ports[0]], busses + 2);
}

namespace {

// The monitor section as the record writer packs it from a JSON description.
std::vector<UInt8> PackedSection(const std::string& json) {
  // Falls back to the current directory when VXO_SOURCE_ROOT is not set, so the test then has to
  // run from the source root.
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  const std::string dir = std::string(root ? root : ".") + "/src/model/tests";
  const std::string in = modeltest::TempPath("monitor.json"), out = modeltest::TempPath("monitor.bin");
  {
    // The inner scope closes the file, so its contents are on disk before Python opens it.
    std::ofstream f(in);
    f << json;
  }
  // The JSON goes through a file and not the command line, where its quotes would clash with the
  // shell's.
  const std::string command = "/usr/bin/python3 -c \"import sys, json; sys.path.insert(0, '" + dir +
                              "'); import box_record_writer as w; open('" + out +
                              "', 'wb').write(w.monitor_section(json.load(open('" + in + "'))))\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<UInt8> bytes = modeltest::ReadBytes(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return bytes;
}

}  // namespace

// A section packed apart from the controller's writer: read, routed on the
// box, written back byte for byte.
TEST_F(MonitorBoxTest, AnIndependentlyPackedSectionRoutesAndComesBackWhole) {
  ASSERT_NO_FATAL_FAILURE(Build("TRV-8:1"));
  const std::vector<long> outs = LineOutputs();
  ASSERT_EQ(outs.size(), 2u);
  const SInt32 busses = SInt32(State().mixBusTuples.size());
  char json[2048];
  std::snprintf(json, sizeof json,
                R"({"volume": -6.0, "sources": [{"name": "Mon", "type": 1, "uuid": "0123456789abcdef0123456789abcdef",
                    "channels": [{"type": 0, "map": %d}, {"type": 2, "map": %d}]}],
                  "paths": [{"name": "Mains", "type": 1, "monitorType": 1,
                    "channels": [{"type": 0, "map": %ld}, {"type": 2, "map": %ld}]}],
                  "override": {"name": "Override", "type": 6, "uuid": "fedcba9876543210fedcba9876543210",
                    "channels": [{"type": 0}, {"type": 2}, {"type": 1}, {"type": 3}, {"type": 4}, {"type": 7}]}})",
                2 + busses, 3 + busses, 2 + outs[0], 2 + outs[1]);
  // The two sources' maps in the text are 2 + busses and 3 + busses, which are box inputs 0 and 1.
  std::vector<UInt8> section = PackedSection(json);
  // More than the head and the one stereo source, since the path, the override, the flags and the
  // order follow them.
  ASSERT_GT(section.size(), 28u + 112u);
  QVMemoryStream in(section.data(), long(section.size()));
  mc->Unserialize(in);
  EXPECT_EQ(in.BytesLeft(), 0);
  mc->SyncInputsWithMixerModel(model->QueryMixerModel());
  // Reading a record does not route by itself; the checks on patchbay and gains need this call.
  mc->ConfigureMonitor();
  EXPECT_EQ(State().patchbay.routes[outs[0]], busses + 0);
  EXPECT_EQ(State().patchbay.routes[outs[1]], busses + 1);
  EXPECT_NEAR(StoredGain(outs[0]), std::pow(10.0, -6.0 / 20.0), 1e-12);
  EXPECT_TRUE(State().outputTuples[size_t(outs[1])]->QueryUnderMonitorControl());
  // Writes after the sync and the routing, so neither of them may change what the record holds.
  EXPECT_EQ(Write(*mc), section);
}

TEST_F(MonitorBoxTest, BusSourcesComeBackInTheirStoredPlace) {
  ASSERT_NO_FATAL_FAILURE(Build("TRV-8:1"));
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  ASSERT_NE(mixer, nullptr);
  mc->AddNewInputPath(KDXString("First"), kVXOPathStereo);
  mc->AddNewInputPath(KDXString("Last"), kVXOPathStereo);
  VXOMixerBus* bus = mixer->NewBus(KDXString("Stems"), kVXOPath51, 0, 0);
  ASSERT_NE(bus, nullptr);
  // A mixer bus becomes a source only while it is assigned to the monitor controller.
  bus->SetAssignedToMonitorController(true);
  mc->SyncInputsWithMixerModel(mixer);
  // A bus without a stored place is put at the end, behind the two sources made by hand.
  ASSERT_EQ(mc->QueryNumberOfInputPaths(), 3);
  EXPECT_EQ(mc->QueryNthInputPathObject(2)->QuerySourceBus(), bus);
  EXPECT_STREQ(mc->QueryNthInputPathObject(2)->QueryName().GetStorage(), "Stems");
  EXPECT_EQ(mc->QueryNthInputPathObject(2)->QueryChannelsInBus(), 6);
  // Moves the bus between the other two. At the end it would prove nothing, because a new bus
  // lands there anyway.
  mc->MoveNthInputPathUp(2);
  const std::vector<UInt8> record = Write(*mc);

  // Read back: the bus source is dropped, then put back in its place.
  QVMemoryStream in(const_cast<UInt8*>(record.data()), long(record.size()));
  // The record holds the UUIDs of all three sources in order, which gives the bus its place back
  // although the source itself is made again from the mixer.
  mc->Unserialize(in);
  ASSERT_EQ(mc->QueryNumberOfInputPaths(), 2);
  EXPECT_TRUE(mc->SyncInputsWithMixerModel(mixer));
  ASSERT_EQ(mc->QueryNumberOfInputPaths(), 3);
  EXPECT_STREQ(mc->QueryNthInputPathObject(0)->QueryName().GetStorage(), "First");
  EXPECT_EQ(mc->QueryNthInputPathObject(1)->QuerySourceBus(), bus);
  EXPECT_STREQ(mc->QueryNthInputPathObject(2)->QueryName().GetStorage(), "Last");
  EXPECT_FALSE(mc->SyncInputsWithMixerModel(mixer));  // nothing more to do
  // No longer assigned: it goes at the next sync.
  bus->SetAssignedToMonitorController(false);
  mc->SyncInputsWithMixerModel(mixer);
  // The bus source is removed from the middle, and "Last" moves up to index 1.
  EXPECT_EQ(mc->QueryNumberOfInputPaths(), 2);
  EXPECT_EQ(mc->QueryNthInputPathObject(1)->QuerySourceBus(), nullptr);
}

// ---- with the card: the card graph

namespace {

// Every value the environment reports for parameter 1 ("Glide") of one plug-in.
class Glides : public VXOParameterHandler {
 public:
  // Registers itself with the environment and takes itself off in the destructor, so the
  // environment has to outlive it.
  Glides(VXOPlugInEnvironment* env, VXOPlugIn* plugin) : VXOParameterHandler(plugin), fEnv(env) {
    fEnv->AddParameterHandler(this);
  }
  ~Glides() override { fEnv->RemoveParameterHandler(this); }
  void UpdateParameter(int32_t index, double value) override {
    if (index == 1) values.push_back(value);
  }
  // Single and grouped reports end in the same list, in the order they arrive.
  void UpdateParameters(int32_t count, const int32_t* indexes, const double* v) override {
    for (int32_t i = 0; i < count; ++i) UpdateParameter(indexes[i], v[i]);
  }
  std::vector<double> values;

 private:
  VXOPlugInEnvironment* fEnv;
};

// Adds a box with the card, and with it the graph in which gain nodes carry the volume. The volume
// plug-in type belongs to the fixture, while the environment is given a plain pointer to it.
class MonitorCardTest : public MonitorBoxTest {
 protected:
  void SetUp() override {
    MonitorBoxTest::SetUp();
    volume.reset(VXOVolumeFactory(model->QueryPlugInEnvironment()));
    // Registered before the box arrives, so that the type is known once the controller needs its
    // gain nodes.
    model->QueryPlugInEnvironment()->RegisterPlugInTypeGroup(volume.get());
    ASSERT_NO_FATAL_FAILURE(Build("TRV-8:1:card=1"));
    ASSERT_NE(unit->QueryUbergraphHost(), nullptr);
    graph = unit->QueryUbergraphHost()->QueryGraph();
    ASSERT_NE(graph, nullptr);
  }
  void TearDown() override {
    // The order matters: first the controller's plug-ins go, then the model with its environment,
    // and the type group last, because the others may still refer to it.
    mc->CleanPlugins();
    MonitorBoxTest::TearDown();
    volume.reset();
  }
  double Volume(long path, long c) {
    VXOPlugInNode* n = mc->QueryNthMonitorPathObject(path)->QueryNthGainControlNode(c, mc);
    // Parameter 0 is the volume in decibels. A missing node gives NAN, which equals no expected
    // value, so the comparison fails without a null pointer being used.
    return n ? n->QueryPlugin()->QueryNthParameterValue(0) : NAN;
  }
  // What feeds a destination: (node, channel) of its source, node null when nothing does.
  VXOPlugInGraphBase::NodeSourceTuple Feed(VXOPlugInNode* node, int32_t input) {
    for (int32_t i = 0; i < graph->QueryNumberOfConnections(); ++i) {
      const auto* c = graph->QueryNthConnection(i);
      // The first connection that ends at this input is the answer.
      if (c->dst == node && c->in == input) return {c->src, c->out};
    }
    return {};
  }
  std::string OutputName(int32_t d) {
    KDXString name;
    VXOGraphSourceNameRef* ref = graph->QueryStaticOutputSourceNameRef(d);
    return ref ? ref->QueryBaseName(name).GetStorage() : "";
  }
  // The first box output of the card's output list that has a valid type.
  long BoxOutput(long from = 0) {
    for (long o = from; o < long(State().outputTuples.size()); ++o) {
      const KDXPortPathTuple* t = State().outputTuples[size_t(o)].get();
      if (t && t->fControlIndex >= 0 && t->fControlIndex < State().numberOfOutputControls &&
          unit->QueryNthOutputPathTypeName(t->fMonitorPathType) != nullptr)
        return o;
    }
    return -1;
  }

  std::unique_ptr<VXOPlugInTypeGroup> volume;
  VXOPlugInGraphBase* graph = nullptr;
};

}  // namespace

TEST_F(MonitorCardTest, NodesCarryVolumeDimAndMuteAndGlideWhenTheyFall) {
  // DAW returns 0 and 1 to the first two sends, +6 dB, channel 0 at +3 dB.
  mc->AddNewInputPath(KDXString("DAW"), kVXOPathStereo);
  // Map 2 is DAW return 0 here: taking off the two leading entries gives the graph's input number.
  mc->SetSourcePathMapForIndex(0, 0, 2);
  mc->SetSourcePathMapForIndex(0, 1, 3);
  mc->AddNewOutputPath(KDXString("Sends"), kVXOPathStereo, 1);
  // Output map 2 is send 0 in the same way, so the two channels go to destinations 0 and 1.
  mc->SetMonitorPathMapForIndex(0, 0, 2);
  mc->SetMonitorPathMapForIndex(0, 1, 3);
  mc->QueryNthMonitorPathObject(0)->SetGainOffsetForIndex(0, 3.0);
  mc->SetGlobalVolume(6.0);
  EXPECT_FALSE(mc->QueryNeedsFullConfiguration());
  // Channel 0 would need 6 + 3 = 9 dB and channel 1 needs 6 dB, but a node does not go above 0.
  EXPECT_EQ(Volume(0, 0), 0.0);  // capped
  EXPECT_EQ(Volume(0, 1), 0.0);
  VXOPlugInNode* left = mc->QueryNthMonitorPathObject(0)->QueryNthGainControlNode(0, mc);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->QueryPlugin()->QueryNthParameterValue(1), 0.1);
  // Static input 0 -> node -> static output 0, named for the channel.
  EXPECT_EQ(Feed(left, 0).node, kVXOPlugInNodeInputPseudoNode);
  EXPECT_EQ(Feed(left, 0).chan, 0);
  EXPECT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, 0).node, left);
  EXPECT_EQ(OutputName(0), "MC L");
  EXPECT_EQ(OutputName(1), "MC R");
  EXPECT_TRUE(mc->QueryCurrentOutputPathSupportsGainControl());
  EXPECT_FALSE(mc->QueryCurrentOutputPathDrivesBoxOutputs());
  EXPECT_EQ(mc->QueryCurrentOutputPathMaxGain(), 0.0);

  mc->SetMonitorDimState(true);  // gains only now
  // 6 + 3 - 20 = -11. The limit of 0 applies to the finished sum; limiting first would have given
  // -20.
  EXPECT_EQ(Volume(0, 0), -11.0);
  EXPECT_EQ(Feed(left, 0).node, kVXOPlugInNodeInputPseudoNode);
  mc->SetMonitorDimState(false);

  // Falling through a configuration: glide 1000 ms, then back to 0.1.
  Glides glides(model->QueryPlugInEnvironment(), left->QueryPlugin());
  mc->SetMonitorMute(true);
  // Mute counts as -180 dB on top of the other gains: 6 + 3 - 180 = -171.
  EXPECT_EQ(Volume(0, 0), -171.0);
  ASSERT_GE(glides.values.size(), 2u);
  EXPECT_EQ(glides.values.front(), 1000.0);
  EXPECT_EQ(glides.values.back(), 0.1);
  EXPECT_EQ(left->QueryPlugin()->QueryNthParameterValue(1), 0.1);
  // Muted: nothing connected, every destination silent and named so.
  EXPECT_EQ(Feed(left, 0).node, nullptr);
  EXPECT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, 0).node, nullptr);
  EXPECT_EQ(OutputName(0), "Assigned to MC");
  EXPECT_EQ(OutputName(1), "Assigned to MC");
  // Rising: no slow glide.
  glides.values.clear();
  mc->SetMonitorMute(false);
  EXPECT_EQ(Volume(0, 0), 0.0);
  // The short glide may be set again, but the slow one must not appear when the level rises.
  for (double v : glides.values) EXPECT_NE(v, 1000.0);

  // Path gain: -4 dB of headroom on nodes only.
  mc->QueryNthMonitorPathObject(0)->SetPathGain(4.0);
  // Brings the changed path gain into the routing before the maximum is asked for.
  mc->ConfigureMonitor();
  // The nodes end at 0 dB, so with a path gain of 4 dB the volume may go up to -4.
  EXPECT_EQ(mc->QueryCurrentOutputPathMaxGain(), -4.0);
  // 10 is above that maximum and is cut to it, not refused.
  mc->SetGlobalVolume(10.0);
  EXPECT_EQ(mc->QueryGlobalVolume(), -4.0);
}

// The configuration sheet's accepted copy gives the left channel, wired
// straight to a box output, another one: the output it had stops playing
// the monitor.
TEST_F(MonitorCardTest, AnAcceptedEditLetsGoOfTheOutputAChannelLeft) {
  const long first = BoxOutput(), second = first >= 0 ? BoxOutput(first + 1) : -1;
  // If the first search fails, second is -1 as well, so this one check covers both.
  ASSERT_GE(second, 0);
  mc->AddNewInputPath(KDXString("DAW"), kVXOPathStereo);
  mc->SetSourcePathMapForIndex(0, 0, 2);
  mc->SetSourcePathMapForIndex(0, 1, 3);
  mc->AddNewOutputPath(KDXString("Speakers"), kVXOPathStereo, 1);
  // Box outputs come after the two leading entries and the 18 sends, so output number o has map
  // value 20 + o.
  mc->SetMonitorPathMapForIndex(0, 0, SInt32(20 + first));
  mc->SetMonitorPathMapForIndex(0, 1, 3);
  mc->ConfigureMonitor();
  // The graph numbers its outputs without the two leading entries, which makes it 18 + o.
  const int32_t before = int32_t(18 + first), after = int32_t(18 + second);
  // The graph's own input feeds the box output directly; no gain node stands between them.
  ASSERT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, before).node, kVXOPlugInNodeInputPseudoNode);
  VXOMonitorController copy(*mc);
  copy.SetMonitorPathMapForIndex(0, 0, SInt32(20 + second));
  // Has to come before the assignment, because the assignment already routes. By then the map
  // names the new output only, and the former one would keep its connection.
  mc->ReleaseOutputsAtNextRouting();
  *mc = copy;
  EXPECT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, after).node, kVXOPlugInNodeInputPseudoNode);
  EXPECT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, before).node, nullptr) << "the former output still plays the left channel";
  // The right channel was not edited, so letting go of the left one's output must not cut it off.
  EXPECT_NE(Feed(kVXOPlugInNodeOutputPseudoNode, 1).node, nullptr) << "the right channel's send";
}

TEST_F(MonitorCardTest, AMonoSourceFeedsStereoBothSidesAndSurroundTheCentre) {
  mc->AddNewInputPath(KDXString("Voice"), kVXOPathMono);
  mc->SetSourcePathMapForIndex(0, 0, 5);  // DAW return 3
  mc->AddNewOutputPath(KDXString("Stereo"), kVXOPathStereo, 1);
  mc->AddNewOutputPath(KDXString("Surround"), kVXOPath51, 1);
  // The stereo path takes sends 0 and 1 and the surround path sends 2 to 7, so no destination
  // belongs to both.
  for (long c = 0; c < 2; ++c) mc->SetMonitorPathMapForIndex(0, c, SInt32(2 + c));
  for (long c = 0; c < 6; ++c) mc->SetMonitorPathMapForIndex(1, c, SInt32(4 + c));
  mc->ConfigureMonitor();
  VXOMonitorPath* stereo = mc->QueryNthMonitorPathObject(0);
  for (long c = 0; c < 2; ++c) {
    VXOPlugInNode* n = stereo->QueryNthGainControlNode(c, mc);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Feed(n, 0).node, kVXOPlugInNodeInputPseudoNode) << c;
    // Both sides play channel 3, the DAW return behind map value 5.
    EXPECT_EQ(Feed(n, 0).chan, 3) << c;
  }
  // The other path's destinations are silenced meanwhile.
  EXPECT_EQ(OutputName(4), "Assigned to MC");
  mc->FocusNthOutputPath(1);
  VXOMonitorPath* surround = mc->QueryNthMonitorPathObject(1);
  for (long c = 0; c < 6; ++c) {
    VXOPlugInNode* n = surround->QueryNthGainControlNode(c, mc);
    ASSERT_NE(n, nullptr);
    // In 5.1 the centre is channel 2. The other nodes exist but nothing is connected to them.
    EXPECT_EQ(Feed(n, 0).node, c == 2 ? kVXOPlugInNodeInputPseudoNode : nullptr) << c;
  }
  EXPECT_EQ(OutputName(4), "MC C");  // channel 2's send
  // The left surround node reaches destination 2, which is its map value 4 less 2.
  EXPECT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, 2).node, surround->QueryNthGainControlNode(0, mc));
  EXPECT_EQ(OutputName(0), "Assigned to MC");  // the stereo path's sends
  EXPECT_EQ(OutputName(1), "Assigned to MC");
  // The old path's nodes were muted before the change.
  EXPECT_EQ(stereo->QueryNthGainControlNode(0, mc)->QueryPlugin()->QueryNthParameterValue(0), -180.0);
}

TEST_F(MonitorCardTest, BoxOutputsGetTheirGainAndNoNode) {
  const long o = BoxOutput();
  ASSERT_GE(o, 0);
  const KDXPortPathTuple* t = State().outputTuples[size_t(o)].get();
  VXOKnobLimitsTuple limits{};
  unit->QueryNthOutputPathTypeKnobLimits(t->fMonitorPathType, &limits);
  mc->AddNewInputPath(KDXString("DAW"), kVXOPathStereo);
  mc->SetSourcePathMapForIndex(0, 0, 2);
  mc->SetSourcePathMapForIndex(0, 1, 3);
  mc->AddNewOutputPath(KDXString("Speakers"), kVXOPathStereo, 1);
  mc->SetMonitorPathMapForIndex(0, 0, SInt32(20 + o));
  mc->SetMonitorPathMapForIndex(0, 1, 2);  // a send, through a node
  mc->QueryNthMonitorPathObject(0)->SetGainOffsetForIndex(0, -2.0);
  // Path gain and offset are in place before the volume is set, so the gains checked below contain
  // all three.
  mc->QueryNthMonitorPathObject(0)->SetPathGain(4.0);
  mc->SetGlobalVolume(-10.0);
  // -2 + 4 - 10 = -8 dB, a factor of about 0.398.
  const double l = std::pow(10.0, (-2.0 + 4.0 - 10.0) / 20.0);
  EXPECT_NEAR(State().outputBlocks[t->fControlIndex].gain, l, 1e-12);
  EXPECT_TRUE(t->QueryUnderMonitorControl());
  EXPECT_TRUE(mc->QueryCurrentOutputPathDrivesBoxOutputs());
  // The top is 30 less the path gain of 4. The limit of 0 does not apply here, although the right
  // channel still runs through a node.
  EXPECT_EQ(mc->QueryCurrentOutputPathMaxGain(), 26.0);
  // The box output channel is fed straight from the source.
  EXPECT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, int32_t(18 + o)).node, kVXOPlugInNodeInputPseudoNode);
  EXPECT_EQ(Feed(kVXOPlugInNodeOutputPseudoNode, int32_t(18 + o)).chan, 0);
  // The logarithm below needs a scale above zero.
  EXPECT_GT(limits.factor3, 0.0f);
  // The panel: the output's link bit and its offset, the scale in dB plus the calibration.
  const UInt32 n = UInt32(t->fControlIndex);
  // The links word holds one bit for each output, at the position of its control index.
  EXPECT_NE(box->PanelWord(vxo::boxaccess::fp::kMonitorLinks) & (1u << n), 0u);
  const UInt32 bits = box->PanelWord(vxo::boxaccess::fp::kMonitorOffsets + n);
  float panelOffset;
  // The panel word holds the bits of a float, so they are copied over and not converted as a
  // number.
  std::memcpy(&panelOffset, &bits, 4);
  // The calibration enters with its sign turned: an offset of -2 dB adds 2 to the panel's value.
  EXPECT_NEAR(panelOffset, 20.0 * std::log10(limits.factor3) + 2.0, 1e-4);
  // Dim through the gains: a tenth.
  mc->SetMonitorDimState(true);
  // 20 dB less is a factor of 0.1 in amplitude.
  EXPECT_NEAR(State().outputBlocks[t->fControlIndex].gain, l * 0.1, 1e-12);
  mc->SetMonitorMute(true);
  EXPECT_EQ(State().outputBlocks[t->fControlIndex].gain, 0.0);
}

// ---- the thread switcher

namespace {

// A monitor window as the switcher finds it: a window of its kind that
// records each call.
class StandIn : public TWind, public VXOMonitorControllerWindow {
 public:
  explicit StandIn(UInt32 kind) : fKind(kind) {
    // Top, left, bottom, right: a window 200 wide and 100 high.
    Rect bounds = {40, 40, 140, 240};
    // A Pascal string, so the first byte is the length.
    Str255 title = {1, 'M'};
    NewWindow(bounds, 0, 1, 1, title, zoomDocProc, kKDXInFront);
  }
  // The window is found by its kind, so the same class can stand for the full or the mini window.
  UInt32 GetWindowType() override { return fKind; }
  bool IsWindowType(UInt32 type) override { return type == fKind; }
  void SetLevelControlValue(double value, int notify) override { Add("level", value, notify); }
  void ConfigurationUpdated() override { Add("updated", 0, 0); }
  void SetDim(bool on) override { Add("dim", on, 0); }
  void SelectNthInput(long n) override { Add("input", double(n), 0); }
  void SelectNthMonitorOutput(long n) override { Add("output", double(n), 0); }
  std::vector<std::string> calls;

 private:
  // The line has the same form for all calls; where a call has no value or flag, a 0 fills the
  // place, as in "updated 0 0".
  void Add(const char* what, double v, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %g %d", what, v, n);
    calls.push_back(text);
  }
  UInt32 fKind;
};

class SwitcherTest : public testing::Test {
 protected:
  // Set once before the first window is made, so that the tests run without a display.
  static void SetUpTestSuite() { setenv("VXO_DISPLAY", "headless", 1); }
  void SetUp() override { vxo::clock::UseVirtualClock(true); }
  void TearDown() override {
    // The controller was a local of the test and is gone by now. The target is cleared before the
    // leftover events are served, so that none of them reaches it.
    gCurrentTargetMC = nullptr;
    // Events still waiting would otherwise be served in the next test; the loop ends when a round
    // finds nothing to dispatch.
    while (vxo::carbon::DispatchPostedEvents(100) > 0) {
    }
    vxo::clock::UseVirtualClock(false);
  }
  // Takes the place of the main loop: it serves posted events until a round dispatches none.
  void Serve() {
    while (vxo::carbon::DispatchPostedEvents(100) > 0) {
    }
  }
};

}  // namespace

TEST_F(SwitcherTest, MessagesReachTheTargetAndTheWindowsOnTheMainThread) {
  auto full = std::make_unique<StandIn>(kVXOMonitorControllerWindowKind);
  auto mini = std::make_unique<StandIn>(kVXOMiniMonitorControllerWindowKind);
  VXOMonitorController mc(nullptr);
  mc.AddNewOutputPath(KDXString("Main"), kVXOPathStereo, 1);
  VXOMonitorControllerThreadSwitcher sw;
  EXPECT_STREQ(sw.QueryName().GetStorage(), "MonitorControllerTS");

  // No target: the knob, mute and dim do nothing, windows included;
  // sources and destinations still go to the windows.
  sw.SetControlRoomKnob(1.0);
  sw.SetMute(true);
  sw.SetDim(true);
  // The windows have to stay untouched as well, or they would show a level that no controller
  // holds.
  EXPECT_TRUE(full->calls.empty());
  EXPECT_TRUE(mini->calls.empty());
  sw.SetSource(2);
  sw.SetDest(1);
  EXPECT_EQ(full->calls, (std::vector<std::string>{"input 2 0", "output 1 0"}));
  EXPECT_EQ(mini->calls, full->calls);
  // Cleared after each stage, so that the next comparison can name the complete list of calls.
  full->calls.clear();
  mini->calls.clear();

  // From here the controller is the target, and the same calls that did nothing above take effect.
  gCurrentTargetMC = &mc;
  sw.SetControlRoomKnob(1.0);  // on the main thread: at once
  EXPECT_EQ(mc.QueryGlobalVolume(), 30.0);
  // The windows get the volume the controller now has, 30 dB, and not the knob position 1.0.
  EXPECT_EQ(full->calls, (std::vector<std::string>{"level 30 1"}));
  EXPECT_EQ(mini->calls, (std::vector<std::string>{"level 30 1"}));
  sw.SetControlRoomKnob_dB(-12.5);
  EXPECT_EQ(mc.QueryGlobalVolume(), -12.5);
  sw.SetControlRoomKnob_dB(NAN);  // refused: the windows show what stands
  EXPECT_EQ(mc.QueryGlobalVolume(), -12.5);
  EXPECT_EQ(full->calls.back(), "level -12.5 1");
  full->calls.clear();
  mini->calls.clear();
  // Dim goes through the full window, which applies it by its own rules.
  sw.SetDim(true);
  EXPECT_FALSE(mc.QueryMonitorDimState());
  EXPECT_EQ(full->calls, (std::vector<std::string>{"dim 1 0"}));
  // The mini window is told to refresh and does not get the dim call, or dim would be applied
  // twice.
  EXPECT_EQ(mini->calls, (std::vector<std::string>{"updated 0 0"}));
  full->calls.clear();
  mini->calls.clear();

  // Other numbers and short messages are dropped.
  const double x = 0.25;
  sw.SendMessage(6, sizeof x, &x);
  sw.SendMessage(0, 4, &x);
  sw.SendMessage(1, 0, nullptr);
  const UInt16 two = 1;
  sw.SendMessage(3, 2, &two);
  EXPECT_TRUE(full->calls.empty());
  EXPECT_EQ(mc.QueryGlobalVolume(), -12.5);
  EXPECT_FALSE(mc.QueryMonitorMute());

  // From another thread: nothing until the main loop serves the event.
  std::thread remote([&] {
    sw.SetMute(true);
    sw.SetControlRoomKnob(0.25);
  });
  // After the join both messages have certainly been sent, so finding no change shows that they
  // are waiting, not late.
  remote.join();
  EXPECT_FALSE(mc.QueryMonitorMute());
  EXPECT_EQ(mc.QueryGlobalVolume(), -12.5);
  Serve();
  EXPECT_TRUE(mc.QueryMonitorMute());
  // Knob position 0.25 is -96 + 126 * 0.5 = -33 dB.
  EXPECT_EQ(mc.QueryGlobalVolume(), -33.0);
  // The order of sending is kept: first the refresh for mute, then the new level.
  EXPECT_EQ(full->calls, (std::vector<std::string>{"updated 0 0", "level -33 1"}));
  EXPECT_EQ(mini->calls, full->calls);
}
