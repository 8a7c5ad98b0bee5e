// The hardware-mixer section of the legacy I/O pane on emulated boxes: the
// row for a bus (scrolling, linked strips, names and meters), what its
// faders, mutes and solos send, with the modifier keys, the re-send of a
// bus, the store of the strips when the bus changes, and the 7k notice.
#include <cmath>
#include <cstdio>

#include "LegacyUnitsFixture.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/KDXKeyModifiers.h"

using legacytest::LegacyUnitsTest;
using legacytest::MixerFrames;
using legacytest::Tuples;
using legacytest::Wide;

namespace {

constexpr UInt32 W4774 = 74, WTRV2 = 26;

std::string Name(const KDXWidget* w) { return w->fName.GetStorage() != nullptr ? w->fName.GetStorage() : ""; }

KDXPoint Centre(const KDXWidget* w) {
  KDXRect r;
  w->QueryWidgetBounds(r);
  return KDXPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool HasAddress(const std::vector<Tuples>& frames, UInt32 address) {
  for (const Tuples& t : frames)
    for (size_t i = 0; i + 1 < t.size(); i += 2)
      if (t[i] == address) return true;
  return false;
}

}  // namespace

TEST_F(LegacyUnitsTest, TwentyFourInputsScrollOnAMonoBus) {
  Build("4774:1");
  UnlinkBusses();
  KDXBitVector& bus4 = *State().mixBitmaps[4];
  for (UInt32 p = 0; p < 36; ++p) bus4.SetBitState(p, p < 24);
  ShowBus(4);
  KDXScrollBarWidget* bar = section->fMixerScrollBar;
  EXPECT_EQ(bar->fVisible, 1);
  EXPECT_EQ(bar->QueryMaximum(), 24.0);
  EXPECT_EQ(bar->QuerySpan(), 18.0);
  EXPECT_EQ(section->fMixChannelRefs[0].path, 0);
  bar->SetValue(6, 1);
  EXPECT_EQ(section->fMixerScroll, 6);
  for (long k = 0; k < 18; ++k) {
    EXPECT_EQ(section->fMixChannelRefs[k].path, 6 + k) << k;
    EXPECT_EQ(section->fMixFaders[k]->fVisible, 1) << k;
    EXPECT_EQ(section->fMixPans[k]->fVisible, 0) << "no pan on a mono bus";
  }
  EXPECT_EQ(Name(section->fMixFaders[0]), "Analog 7");
  EXPECT_EQ(Name(section->fMixFaders[17]), "DAW 6");
  // A bus of ten inputs needs no bar and starts at its first input.
  ShowBus(0);
  EXPECT_EQ(bar->fVisible, 0);
  EXPECT_EQ(section->fMixerScroll, 0);
  EXPECT_EQ(section->fMixChannelRefs[10].path, -1);
  EXPECT_EQ(section->fMixFaders[10]->fVisible, 0);
}

TEST_F(LegacyUnitsTest, LinkedInputsMakeOneStripOnAStereoBus) {
  Build("4774:1");
  KDXVXOBackingDataState& s = State();
  *s.inputTuples[8]->fUserName = KDXString("Mic L");
  *s.inputTuples[9]->fUserName = KDXString("Mic R");
  *s.inputTuples[10]->fUserName = KDXString("Guitar");
  *s.inputTuples[11]->fUserName = KDXString("Guitar 2");
  s.inputTuples[10]->fLink = s.inputTuples[11]->fLink = 1;
  for (UInt32 p : {8u, 9u, 10u, 11u}) s.mixBitmaps[0]->SetBit(p);
  ShowBus(0);  // Mix 1/2, a stereo pair
  // Analog 1 to 8 with pans, then the two pairs, then DAW 1/2.
  EXPECT_EQ(section->fMixPans[0]->fVisible, 1);
  EXPECT_EQ(section->fMixFaders[0]->QueryNumberOfMeters(), 1);
  EXPECT_EQ(section->fMixChannelRefs[8].path, 8);
  EXPECT_EQ(Name(section->fMixFaders[8]), "Mic L/R");
  EXPECT_EQ(section->fMixFaders[8]->QueryNumberOfMeters(), 2);
  EXPECT_EQ(section->fMixPans[8]->fVisible, 0);
  EXPECT_EQ(section->fMixChannelRefs[9].path, 10);
  EXPECT_EQ(Name(section->fMixFaders[9]), "Guitar");
  EXPECT_EQ(Name(section->fMixFaders[10]), "DAW 1/2");
  EXPECT_EQ(section->fMixChannelRefs[11].path, -1);
  EXPECT_EQ(section->fMixMasterFader->QueryNumberOfMeters(), 2);
  EXPECT_EQ(Name(section->fMixMasterFader), "Mix 1/2");

  // On a mono bus the pair is two strips of one meter each.
  UnlinkBusses();
  ShowBus(0);
  EXPECT_EQ(Name(section->fMixFaders[8]), "Mic L");
  EXPECT_EQ(Name(section->fMixFaders[9]), "Mic R");
  EXPECT_EQ(section->fMixFaders[9]->QueryNumberOfMeters(), 1);
  EXPECT_EQ(section->fMixPans[8]->fVisible, 0);
  EXPECT_EQ(section->fMixMasterFader->QueryNumberOfMeters(), 1);
}

TEST_F(LegacyUnitsTest, MonoInputOnAStereoBusFollowsTheSineCosineLaw) {
  Build("4774:1");
  KDXVXOBackingDataState& s = State();
  s.mixPan[0][0] = s.mixPan[1][0] = 0.3;
  ShowBus(0);
  section->MuteMixChannel(0, 0);
  const double pan = section->fMixPans[0]->QueryValue();
  EXPECT_NEAR(pan, 0.3, 0.011);
  const size_t before = FrameCount();
  section->fMixFaders[0]->SetValue(0.8, 1);
  auto frames = MixerFrames(trace, before);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].size(), 4u);
  EXPECT_EQ(frames[0][0], 0 * W4774 + 1);
  EXPECT_EQ(frames[0][2], 1 * W4774 + 1);
  EXPECT_EQ(s.mixGain[0][0], 0.8);
  EXPECT_EQ(s.mixGain[1][0], 0.8);
  char args[4][32];
  std::snprintf(args[0], sizeof args[0], "%.17g", section->fMixFaders[0]->QueryValue());
  std::snprintf(args[1], sizeof args[1], "%.17g", pan);
  std::snprintf(args[2], sizeof args[2], "%u", unsigned(frames[0][1]));
  std::snprintf(args[3], sizeof args[3], "%u", unsigned(frames[0][3]));
  std::string output;
  EXPECT_EQ(bench->RunCheck("src/console/tests/mixer_law.py", {args[0], args[1], args[2], args[3]}, &output), 0)
      << output;
  // The fader echoes to the surfaces at its position.
  ASSERT_FALSE(echoes.empty());
  EXPECT_EQ(echoes.back().rfind("fader 0 0 0 0.8", 0), 0u) << echoes.back();
}

TEST_F(LegacyUnitsTest, CallsAddressTheInputsPortOnATRV2) {
  Build("TRV2:1");
  UnlinkBusses();
  // Bus 0 takes Analog 1 and 2 and DAW 1 and 2 (paths 4 and 5, ports 6 and 7).
  ShowBus(0);
  ASSERT_EQ(section->fMixChannelRefs[2].path, 4);
  EXPECT_EQ(section->fMixChannelRefs[2].channel, 6);
  section->MuteMixChannel(4, 0);
  const size_t before = FrameCount();
  section->fMixFaders[2]->SetValue(0.5, 1);
  auto frames = MixerFrames(trace, before);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Tuples{0 * WTRV2 + 2 * 6 + 1, Wide(0.5)}));
  EXPECT_EQ(State().mixGain[0][4], 0.5) << "the state stays by path";

  // The bus re-sent: every input at its port; nothing at ports 4 and 5,
  // which carry no input.
  const size_t resend = FrameCount();
  section->UpdateMixBusFromState(0);
  frames = MixerFrames(trace, resend);
  EXPECT_TRUE(HasAddress(frames, 0 * WTRV2 + 2 * 6 + 1));
  EXPECT_TRUE(HasAddress(frames, 0 * WTRV2 + 2 * 11 + 1));
  EXPECT_FALSE(HasAddress(frames, 0 * WTRV2 + 2 * 4 + 1));
  EXPECT_FALSE(HasAddress(frames, 0 * WTRV2 + 2 * 5 + 1));
  EXPECT_EQ(machine.boxes[0]->Control().crosspoints.at(2 * 6 + 1), Wide(0.5));
}

TEST_F(LegacyUnitsTest, OptionMutesAllAndCommandSolosOne) {
  Build("4774:1");
  UnlinkBusses();
  ShowBus(2);
  KDXVXOBackingDataState& s = State();
  const long paths = Unit()->QueryNumberOfInputPaths();  // 36; the paths past them have no input
  ASSERT_EQ(section->fMixMutes[0]->QueryState(), 1);
  // Option-click: every channel of the bus takes the clicked state.
  bench->Click(Centre(section->fMixMutes[0]), optionKey);
  ASSERT_EQ(bench->LastHit(), section->fMixMutes[0]->QueryWidgetNumber());
  ASSERT_EQ(section->fMixMutes[0]->QueryState(), 0);
  for (long p = 0; p < paths; ++p) EXPECT_EQ(s.mixMute[2][p], 0) << p;
  for (long k = 0; k < 10; ++k) EXPECT_EQ(section->fMixMutes[k]->QueryState(), 0) << k;
  EXPECT_EQ(s.mixMute[3][0], 1) << "other busses keep theirs";
  // Option-solo sets every channel too.
  bench->Click(Centre(section->fMixSolos[1]), optionKey);
  for (long p = 0; p < paths; ++p) EXPECT_EQ(s.mixSolo[2][p], 1) << p;
  // Command-solo leaves one soloed.
  bench->Click(Centre(section->fMixSolos[3]));  // off
  bench->Click(Centre(section->fMixSolos[3]), cmdKey);
  const long chosen = section->fMixChannelRefs[3].path;
  for (long p = 0; p < paths; ++p) EXPECT_EQ(s.mixSolo[2][p], p == chosen ? 1 : 0) << p;
  for (long k = 0; k < 10; ++k) EXPECT_EQ(section->fMixSolos[k]->QueryState(), k == 3 ? 1 : 0) << k;
}

TEST_F(LegacyUnitsTest, AnInputOutsideTheBusStaysMutedAtTheBox) {
  Build("4774:1");
  UnlinkBusses();
  ShowBus(0);
  // DAW 2 (path and port 19) is bus 0's own return, heard by the box; take
  // it out of the bus, then unmute it.
  KDXVXOBackingDataState& s = State();
  s.mixBitmaps[0]->ResetBit(19);
  const size_t before = FrameCount();
  section->MuteMixChannel(19, 0);
  EXPECT_EQ(s.mixMute[0][19], 0);
  auto frames = MixerFrames(trace, before);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Tuples{0 * W4774 + 2 * 19 + 1, 0}));
}

TEST_F(LegacyUnitsTest, ChangingBusStoresTheStripsOfTheBusLeft) {
  Build("4774:1");
  UnlinkBusses();
  ShowBus(2);
  KDXVXOBackingDataState& s = State();
  const long p0 = section->fMixChannelRefs[0].path, p1 = section->fMixChannelRefs[1].path;
  // Shown values only, as a preset recall or a surface leaves them.
  section->fMixFaders[0]->SetValue(0.25, 0);
  section->fMixMutes[1]->SetState(0, 0);
  section->fMixMasterFader->SetValue(0.5, 0);
  ASSERT_NE(s.mixGain[2][p0], 0.25);
  ShowBus(5, 0);
  EXPECT_EQ(s.mixGain[2][p0], 0.25);
  EXPECT_EQ(s.mixMute[2][p1], 0);
  EXPECT_EQ(s.mixMasterGain[2], 0.5);
  // Bus 5 shows its own values.
  EXPECT_EQ(section->QueryCurrentMixBus(), 5);
  EXPECT_EQ(section->fMixFaders[0]->QueryValue(), s.mixGain[5][section->fMixChannelRefs[0].path]);
}

TEST_F(LegacyUnitsTest, A7kCardShowsOnlyTheNotice) {
  Build("4774:2:card=1");
  ASSERT_NE(Unit()->QueryUbergraphHost(), nullptr);
  ShowBus(0);
  ASSERT_NE(section->m7kBoxLabel, nullptr);
  EXPECT_EQ(section->m7kBoxLabel->fVisible, 1);
  EXPECT_EQ(Name(section->m7kBoxLabel), "Use Mixer Window For Mixing on Unit with 7k Card");
  EXPECT_EQ(section->fMixTabs->fVisible, 0);
  EXPECT_EQ(section->fMixMasterFader->fVisible, 0);
  for (long k = 0; k < 18; ++k) EXPECT_EQ(section->fMixFaders[k]->fVisible, 0) << k;
}

TEST_F(LegacyUnitsTest, AMixPresetIsStoredSentAndShown) {
  Build("4774:1");
  UnlinkBusses();
  ShowBus(2);
  KDXMixConfigBlock block = section->GetMixConfigBlock(2);
  EXPECT_EQ(block.mute[0], 1);
  EXPECT_EQ(block.gain[0], 1.0);
  block.mute[0] = 0;
  block.gain[0] = 0.5;
  block.masterGain = 0.25;
  const size_t before = FrameCount();
  section->SetMixConfigBlock(2, block);
  EXPECT_EQ(State().mixGain[2][0], 0.5);
  EXPECT_EQ(machine.boxes[0]->Control().crosspoints.at(2 * W4774 + 1), Wide(0.5));
  EXPECT_EQ(machine.boxes[0]->Control().crosspoints.at(3 * W4774 - 1), Wide(0.25)) << "the bus master";
  EXPECT_FALSE(MixerFrames(trace, before).empty());
  // The bus shown follows.
  EXPECT_EQ(section->fMixFaders[0]->QueryValue(), 0.5);
  EXPECT_EQ(section->fMixMutes[0]->QueryState(), 0);
  EXPECT_EQ(section->fMixMasterFader->QueryValue(), 0.25);

  // The second bus of a stereo pair is stored and sent with its first.
  for (auto& t : State().mixBusTuples) t->fLink = 1;
  const size_t paired = FrameCount();
  section->SetMixConfigBlock(5, block);
  EXPECT_EQ(State().mixGain[5][0], 0.5);
  EXPECT_TRUE(MixerFrames(trace, paired).empty());
  // A mix the box does not have takes nothing.
  section->SetMixConfigBlock(16, block);
  section->SetMixConfigBlock(-1, block);
}

// The legacy I/O pane's item list gives the section its 18 strips, the
// master, the scroll bar and the mix tabs.
TEST_F(LegacyUnitsTest, TheLegacyItemListMakesTheMixerSection) {
  Build("4774:1");
  KDXWidgetDescriptor table[] = {
      {'cpan', KDXKnobCreator, "", &gVxoPan},
      {'hscl', KDXScrollbarCreator, "Horizontal Scrollbar", nullptr},
      {'solo', KDXGlossyButtonCreator, "S", const_cast<RGBColor*>(&gRed)},
      {'mute', KDXGlossyButtonCreator, "M", &gWht},
      {'mmut', KDXGlossyButtonCreator, "Mute", &gWht},
      {'fade', KDXFaderCreator, "MixLvl", &gVxoFader},
      {'smst', KDXFaderCreator, "Mstr", &gVxoStereoMasterFader},
      {'div3', KDXDividerCreator, "Div", nullptr},
      {'mtab', KDXTabbedBevelCreator, "", static_cast<void*>(gMixTabNames)},
      {0, nullptr, nullptr, nullptr},
  };
  auto pane = std::make_unique<KDXDITLWidgetHost>(4203, table);
  KDXVXOMixerSection legacy(this);
  legacy.Attach(pane.get());
  for (long k = 0; k < 18; ++k) {
    EXPECT_NE(legacy.fMixFaders[k], nullptr) << k;
    EXPECT_NE(legacy.fMixPans[k], nullptr) << k;
    EXPECT_NE(legacy.fMixMutes[k], nullptr) << k;
    EXPECT_NE(legacy.fMixSolos[k], nullptr) << k;
  }
  EXPECT_EQ(legacy.fMixFaders[18], nullptr);
  EXPECT_NE(legacy.fMixMasterFader, nullptr);
  EXPECT_NE(legacy.fMixMasterMute, nullptr);
  EXPECT_NE(legacy.fMixerScrollBar, nullptr);
  ASSERT_NE(legacy.fMixTabs, nullptr);
  EXPECT_GE(legacy.fDividers.size(), 2u);
  ASSERT_NE(legacy.m7kBoxLabel, nullptr);
  EXPECT_EQ(legacy.m7kBoxLabel->fVisible, 0);
}

// The control-surface entries address a fader position; on a TRV2 the
// calls take the input's port there too.
TEST_F(LegacyUnitsTest, SurfaceEntriesReachThePositionsInput) {
  Build("TRV2:1");
  UnlinkBusses();
  ShowBus(0);
  KDXVXOBackingData& bd = *Unit();
  KDXVXOBackingDataState& s = State();
  ASSERT_EQ(section->fMixChannelRefs[2].path, 4);  // DAW 1, port 6
  section->ToggleMixChannelMute(bd, 0, 2);
  EXPECT_EQ(s.mixMute[0][4], 0);
  EXPECT_EQ(section->fMixMutes[2]->QueryState(), 0);
  EXPECT_FALSE(section->QueryMute(bd, 0, 2));
  const size_t before = FrameCount();
  section->SetMixFader(0, bd, 0, 2, 0.5);
  auto frames = MixerFrames(trace, before);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Tuples{2 * 6 + 1, Wide(0.5)}));
  EXPECT_EQ(section->fMixFaders[2]->QueryValue(), 0.5);
  EXPECT_EQ(section->QueryMixFader(bd, 0, 2), 0.5);
  EXPECT_EQ(echoes.back().rfind("fader 0 0 2 0.5", 0), 0u) << echoes.back();
  KDXString name("unchanged");
  section->QueryChannelName(bd, 0, 2, name);
  EXPECT_STREQ(name.GetStorage(), "DAW 1");
  // A mono bus takes no pan; a position without an input does nothing.
  section->BumpMixPan(0, bd, 0, 2, 0.75);
  EXPECT_EQ(s.mixPan[0][4], 0.5);
  const size_t idle = FrameCount();
  section->SetMixFader(0, bd, 0, 10, 0.25);
  section->SetMixChannelSolo(bd, 0, 10, true);
  EXPECT_EQ(FrameCount(), idle);
  EXPECT_EQ(section->QueryMixFader(bd, 0, 10), 0.0);
  section->QueryChannelName(bd, 0, 10, name);
  EXPECT_STREQ(name.GetStorage(), "DAW 1");
  // On a stereo pair of busses a pan bump stays within 0 .. 1.
  for (auto& t : s.mixBusTuples) t->fLink = 1;
  ShowBus(0);
  const long pos = 0;  // Analog 1, mono
  ASSERT_EQ(section->fMixChannelRefs[pos].path, 0);
  section->BumpMixPan(0, bd, 0, pos, 0.75);
  EXPECT_EQ(s.mixPan[0][0], 1.0);
  EXPECT_EQ(s.mixPan[1][0], 1.0);
  EXPECT_EQ(section->fMixPans[pos]->QueryValue(), 1.0);
  section->SetMixMasterFader(0, bd, 0, 0.5);
  EXPECT_EQ(s.mixMasterGain[0], 0.5);
  EXPECT_EQ(s.mixMasterGain[1], 0.5);
  EXPECT_EQ(section->fMixMasterFader->QueryValue(), 0.5);
}
