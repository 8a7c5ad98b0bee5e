// The I/O and mixer pane: construction. Activation is in
// KDXVXOWidgetHostActivate.cpp, polling and refresh in
// KDXVXOWidgetHostIdle.cpp, the descriptor tables in
// KDXVXOConsoleDescriptors.cpp.
#include "console/KDXVXOWidgetHost.h"

#include <cstdio>
#include <new>

#include "boxaccess/VXOSampleRate.h"
#include "boxaccess/VXODriverReference.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXRoundedAlphaBevel.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXTRV2DiagramButton.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHostControls.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXMenu.h"
#include "framework/KDXResource.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXMeterWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/KDXMultiWidgetHostWindow.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"

namespace {

// Which block of the pane's metering data each meter shows.
const long gInputMeterMap[24] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 8, 9};
// Output meter j, counted from the first output meter, reads block gOutputMeterMap[j]. The first
// two meters read the last blocks, 18 and 19, and from j = 2 on the block is j - 2, so j = 2 reads
// block 0 and j = 19 reads block 17. The four entries not listed are zero.
const long gOutputMeterMap[24] = {18, 19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
// The lists a meter joins: input meters by k, output meters by k - 18.
const UInt8 gInputMeterHideMap[24] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// A 1 puts the meter at that position in the list. The output tables are indexed like
// gOutputMeterMap, so here positions 2 to 7, which read blocks 0 to 5, stay out of the list.
const UInt8 gOutputMeterHideMap[24] = {1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// With the card, input positions 8 to 15 stay out of the list, unlike in gInputMeterHideMap.
// Positions 4 to 7, 16 and 17 are in both.
const UInt8 gInputMeter7kHideMap[24] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
// Positions 10 to 17, which read blocks 8 to 15, stay out of this list; 8 and 9, which read blocks
// 6 and 7, go in.
const UInt8 gOutputMeter7kHideMap[24] = {1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
// Positions 8 and 9 are left out and 10 to 15 go in, so an optical input with two channels keeps
// its first two meters. The plaque loop in the constructor makes the same cut with number >= 3;
// change both together.
const UInt8 gToslinkHideMeterMap[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0};
// The output side of the same cut: positions 10 and 11 (blocks 8 and 9) stay, 12 to 17 (blocks 10
// to 15) go in.
const UInt8 gToslinkOutputHideMeterMap[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0};
// The AES layout keeps the first eight input meters.
const UInt8 gAESInputMeterHideMap[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Positions 2 to 9 stay out, which are output blocks 0 to 7.
const UInt8 gAESOutputMeterHideMap[24] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Only the last two input meters join the TRV-8 list.
const UInt8 gTRV8InputMeterHideMap[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
const UInt8 gTRV8OutputMeterHideMap[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

// Gives null both for a null widget and for one of another class, so one test by the caller covers
// a missing tag and an unexpected type. The channel loop relies on this to try one widget as two
// classes.
template <class W>
W* As(KDXWidget* w) {
  return dynamic_cast<W*>(w);
}

// Keeps null out of the lists, so code that walks them needs no test. It doesn't look for
// duplicates, and the list only borrows the pointer.
void Join(KDXVXOWidgetHost::WidgetList& list, KDXWidget* w) {
  if (w != nullptr) list.push_back(w);
}

// The reset callback is static, so the pane travels along as its argument; through it one meter
// can reset all of the pane's meters.
void SetupMeterLooks(KDXMeterWidget* m, KDXVXOWidgetHost* pane) {
  m->SetNoVU(1);
  m->SetDoAutoReset(0);
  m->SetNoPeakHold(0);
  m->SetNoRMSHold(1);
  m->SetUseInsetBoundary(1);
  m->SetPeakOnlyMeter(1);
  m->SetResetAllCallback(KDXVXOWidgetHost::sResetAllMeters, pane);
}

// The same settings as SetupMeterLooks, for the meters built into faders. Change both together, or
// faders and plain meters will behave differently.
void SetupFaderLooks(KDXMeteredFaderWidget* f, KDXVXOWidgetHost* pane) {
  f->SetNoVU(1);
  f->SetDoAutoReset(0);
  f->SetNoPeakHold(0);
  f->SetNoRMSHold(1);
  f->SetUseInsetBoundary(1);
  f->SetPeakOnlyMeter(1);
  f->SetResetAllCallback(KDXVXOWidgetHost::sResetAllMeters, pane);
}

}  // namespace

// One constructor wires both layouts, so a tag may be absent and most lookups are tested for null
// before use. The order of the steps matters: box queries need the hosting window, the plaques
// need the saved bevel bounds, and the master faders need the references that the strips fill in.
KDXVXOWidgetHost::KDXVXOWidgetHost(KDXMultiWidgetHostWindow* window, long ditlID, KDXWidgetDescriptor* table)
    : KDXDITLWidgetHost(ditlID, table) {
  // 1. The metering data and lists start empty (members); the offline
  // label state as if "Offline" were shown.
  fShowingOffline = 1;
  // 2. Hosted by the window; the whole construction's flushes collected.
  SetHostingWindow(window);
  // Paired with AccumulateFlush at the very end. A return added in between would leave the
  // collected flushes undelivered.
  if (fBacking != nullptr) fBacking->Accumulate();
  // The change of size happens between Freeze and Unfreeze, and the backing is resized before the
  // pane takes the new bounds.
  Freeze();
  KDXRect b;
  QueryBounds(b);
  // The pane becomes 4 wider and 5 taller than the bounds it reported, with its top left corner
  // unchanged.
  b.right += 4;
  b.bottom += 5;
  if (fBacking != nullptr) fBacking->ResizeBounds(b, b);
  SetBounds(b);
  Unfreeze();
  // 3. The background picture.
  fShownSerialNumber = -1;
  // The nothrow form returns null on failure, which lets the assertion below report it in place of
  // an exception.
  fBackgroundResource = new (std::nothrow) KDXPictureResource(4600, 1);
  KDXAssertText(fBackgroundResource != nullptr, "fBackgroundPict != NULL", "The pane's background");
  LoadBackgroundResource();
  // 4. Sample rate.
  fSampleRate = VXOGetCurrentSampleRate();
  fSampleRatePopup = As<KDXPopupReadout>(FindWidget('srat'));
  if (fSampleRatePopup != nullptr) {
    // SetMapper hands back the mapper the popup had before, and the caller must free it. Deleting
    // null does nothing, so a popup without an earlier mapper is fine.
    delete fSampleRatePopup->SetMapper(new VXOSampleRateMapper(this));
    // Comes after the new mapper is in place and fSampleRate has been read.
    UpdateSRPopup();
  }
  // 5. Clock source of the selected box.
  const SInt32 box = QueryCurrentBoxID();
  // The box number comes from the hosting window, so SetHostingWindow has to run before this step;
  // without a console window the number would be 0.
  fClockSource = long(VXOGetBoxClockSource(fConnection, UInt32(box)));
  fClockSourcePopup = As<KDXPopupReadout>(FindWidget('csrc'));
  if (fClockSourcePopup != nullptr) {
    // As with the rate popup, the mapper that is replaced is freed here.
    delete fClockSourcePopup->SetMapper(new VXOClockSourceMapper(this));
    fClockSourcePopup->SetState(fClockSource, 0);
  }
  // 6. The digital returns and optical output popups.
  fReturnsPopup = As<VXOLabelPopupMenu>(FindWidget('adtN'));
  // Both menus are made even if their popup is missing from the layout. The pane owns them and
  // frees them in its destructor.
  fReturnsMenu = new (std::nothrow) KDXMenu("VXOConsoleMenus", "Returns");
  fOptoMenu = new (std::nothrow) KDXMenu("VXOConsoleMenus", "OptoSel");
  if (fReturnsPopup != nullptr) {
    if (fReturnsPopup->QueryPopupMenu() != nullptr) fReturnsPopup->QueryPopupMenu()->SetMenu(fReturnsMenu);
    // The first state is set before the helper is installed, so it can't reach
    // sHandleFireWireReturnSwitch.
    fReturnsPopup->SetState(0, 0);
    fReturnsPopup->SetHelper(sHandleFireWireReturnSwitch);
    // The helper is a static function and finds its pane through this value.
    fReturnsPopup->SetRefCon(this);
  }
  fOptoOutPopup = As<VXOLabelPopupMenu>(FindWidget('adtO'));
  if (fOptoOutPopup != nullptr) {
    if (fOptoOutPopup->QueryPopupMenu() != nullptr) fOptoOutPopup->QueryPopupMenu()->SetMenu(fOptoMenu);
    fOptoOutPopup->SetState(0, 0);
    fOptoOutPopup->SetHelper(sHandleOptoOutSelSwitch);
    fOptoOutPopup->SetRefCon(this);
  }
  // 7. The type-dependent lists.
  const bool legacy = ditlID == 4203;
  {
    WidgetIterator it('divh', this);
    while (KDXWidget* w = it.Next()) {
      Join(fTRV2HiddenWidgets, w);
      Join(fTRV2CardHiddenWidgets, w);
      Join(fAESHiddenWidgets, w);
    }
  }
  {
    WidgetIterator it('bvlh', this);
    long k = 0;
    while (KDXWidget* w = it.Next()) {
      // Each of these widgets joins the lists without the card and of the AES layout, but only the
      // second one found (k = 1) joins the list with the card. The choice is by position, so
      // reordering these rows in the descriptor table changes what is hidden.
      Join(fTRV2HiddenWidgets, w);
      Join(fAESHiddenWidgets, w);
      if (k == 1) Join(fTRV2CardHiddenWidgets, w);
      ++k;
    }
  }
  {
    // These widgets join all four box-type lists, unlike the ones before them, which stay off the
    // TRV-8 list.
    WidgetIterator it('adtD', this);
    while (KDXWidget* w = it.Next()) {
      Join(fTRV2HiddenWidgets, w);
      Join(fTRV2CardHiddenWidgets, w);
      Join(fTRV8HiddenWidgets, w);
      Join(fAESHiddenWidgets, w);
    }
  }
  // Not joined to fTRV2CardHiddenWidgets, so the returns and optical output popups aren't hidden
  // by that list when the card is present.
  for (UInt32 tag : {UInt32('adtN'), UInt32('adtO')}) {
    WidgetIterator it(tag, this);
    while (KDXWidget* w = it.Next()) {
      Join(fTRV2HiddenWidgets, w);
      Join(fTRV8HiddenWidgets, w);
      Join(fAESHiddenWidgets, w);
    }
  }
  {
    // k is the position among the widgets with this tag. The two layouts need different rules for
    // the same positions, so a row added to or moved in either descriptor table means checking the
    // tests below.
    WidgetIterator it('mtch', this);
    long k = 0;
    while (KDXWidget* w = it.Next()) {
      Join(fTRV2HiddenWidgets, w);
      if (legacy) {
        // In the legacy layout the third widget (k = 2) is the one left out of both lists.
        if (k != 2) {
          Join(fAESHiddenWidgets, w);
          Join(fTRV2CardHiddenWidgets, w);
        }
      } else {
        // Positions 1, 2 and 6 stay out of the AES list, and the next line leaves 0 and 5 out of
        // the card list. For example k = 5 joins the AES list only, k = 6 the card list only, and
        // k = 3 both.
        if (k == 0 || (k > 2 && k != 6)) Join(fAESHiddenWidgets, w);
        if (k != 0 && k != 5) Join(fTRV2CardHiddenWidgets, w);
      }
      ++k;
    }
  }
  // Left out of the card list, like the numbered plaques of the second group of eight further
  // down.
  for (UInt32 tag : {UInt32('inpD'), UInt32('outD')}) {
    WidgetIterator it(tag, this);
    while (KDXWidget* w = it.Next()) {
      Join(fTRV2HiddenWidgets, w);
      Join(fAESHiddenWidgets, w);
    }
  }
  for (UInt32 tag : {UInt32('outH'), UInt32('hmut'), UInt32('hdim')}) {
    WidgetIterator it(tag, this);
    while (KDXWidget* w = it.Next()) {
      Join(fTRV2HiddenWidgets, w);
      Join(fTRV2CardHiddenWidgets, w);
      Join(fAESHiddenWidgets, w);
    }
  }
  // The widgets found first under 'disc' and 'dsrc' are also kept as members in the next step, so
  // they can be reached both singly and through this list.
  for (UInt32 tag : {UInt32('disL'), UInt32('disc'), UInt32('srcL'), UInt32('dsrc')}) {
    WidgetIterator it(tag, this);
    while (KDXWidget* w = it.Next()) Join(fDigitalSyncWidgets, w);
  }
  // 8. Members by tag.
  fInputBevel = As<KDXRoundedAlphaBevel>(FindWidget('bvl4'));
  fOutputBevel = As<KDXRoundedAlphaBevel>(FindWidget('bvl5'));
  // Saves the full-width bounds as laid out. The narrower analog bounds in step 16 are derived
  // from this copy, so it must be taken before the plaques are handled.
  if (fInputBevel != nullptr) fInputBevelBounds = fInputBevel->fBounds;
  if (fOutputBevel != nullptr) fOutputBevelBounds = fOutputBevel->fBounds;
  fInputSectionLabel = As<KDXCSLabelWidget>(FindWidget('inpN'));
  fOutputSectionLabel = As<KDXCSLabelWidget>(FindWidget('outN'));
  fSerialLabel = As<KDXCSLabelWidget>(FindWidget('s/n '));
  fModelLabel = As<KDXCSLabelWidget>(FindWidget('mdl '));
  fFirmwareLabel = As<KDXCSLabelWidget>(FindWidget('fwr '));
  fLoadLabel = As<KDXCSLabelWidget>(FindWidget('load'));
  fDriverLabel = As<KDXCSLabelWidget>(FindWidget('drvr'));
  fTRV2DiagramButton = As<KDXTRV2DiagramButton>(FindWidget('blkd'));
  fDigitalInSourcePopup = As<KDXPopupReadout>(FindWidget('disc'));
  fDigitalOutSourcePopup = As<KDXPopupReadout>(FindWidget('dosc'));
  fWordClockOutPopup = As<KDXPopupReadout>(FindWidget('wcot'));
  fSyncLockLight = As<KDXGlossyTrackedButton>(FindWidget('sylk'));
  fDigitalLockLight = As<KDXGlossyTrackedButton>(FindWidget('dilk'));
  const UInt32 lights[4] = {'diL1', 'diL2', 'diL3', 'diL4'};
  for (int i = 0; i < 4; ++i) fDigitalLockLights[i] = As<KDXGlossyTrackedButton>(FindWidget(lights[i]));
  fDigitalInSRCButton = As<KDXGlossyTrackedButton>(FindWidget('dsrc'));
  fDigitalInOverlayButton = As<KDXGlossyTrackedButton>(FindWidget('digi'));
  fDirectMonitorButton = As<KDXGlossyTrackedButton>(FindWidget('dmon'));
  fRadioButtonBar = As<KDXRadioButtonBar>(FindWidget('btnb'));
  // The view bar is required: of the lookups in this step it is the one that is asserted.
  KDXAssertText(fRadioButtonBar != nullptr, "fRadioButtonBar != NULL", "The pane's view bar");
  fCansMuteButton = As<KDXGlossyTrackedButton>(FindWidget('hmut'));
  fCansDimButton = As<KDXGlossyTrackedButton>(FindWidget('hdim'));
  // 9. Digital-input buttons.
  if (fDigitalInSRCButton != nullptr) {
    // Set before the helper goes in, so the starting state can't call sVXODISRCHelper.
    fDigitalInSRCButton->SetState(1, 1);
    fDigitalInSRCButton->SetHelper(sVXODISRCHelper);
    fDigitalInSRCButton->SetRefCon(this);
  }
  if (fDigitalInOverlayButton != nullptr) {
    fDigitalInOverlayButton->SetHelper(sVXODIOverlayHelper);
    fDigitalInOverlayButton->SetRefCon(this);
  }
  if (fDirectMonitorButton != nullptr) {
    fDirectMonitorButton->SetHelper(sVXODirectMonitorHelper);
    fDirectMonitorButton->SetRefCon(this);
  }
  // 10. Lock lights: indicators only.
  if (fSyncLockLight != nullptr) {
    fSyncLockLight->SetEnable(0);
    fSyncLockLight->SetIndicatorOnly(1);
    fSyncLockLight->SetState(1, 0);
  }
  if (fDigitalLockLight != nullptr) {
    fDigitalLockLight->SetEnable(0);
    fDigitalLockLight->SetIndicatorOnly(1);
    fDigitalLockLight->SetState(0, 0);
    // KDXLocalizeString replaces the text in place, so the string must be translated before it is
    // handed to the light.
    KDXString unlocked("Unlocked");
    KDXLocalizeString(unlocked);
    fDigitalLockLight->SetName(unlocked);
  }
  // The layout may have fewer than four of these lights; missing ones are skipped. Those found
  // start hidden.
  for (KDXGlossyTrackedButton* light : fDigitalLockLights) {
    if (light == nullptr) continue;
    light->ShowHide(0);
    light->SetEnable(0);
    light->SetIndicatorOnly(1);
  }
  // 11. Headphones.
  fHeadphoneKnob = As<KDXKnobWidget>(FindWidget('hdpn'));
  // Entry 8 follows the eight channels at 0 to 7. The knob keeps the address of this element, so
  // the array must stay where it is for as long as the knob can call its helper.
  fChannelRefs[8] = {this, 8};
  if (fHeadphoneKnob != nullptr) {
    fHeadphoneKnob->SetReference(&fChannelRefs[8]);
    fHeadphoneKnob->SetHelper(sVXOHeadphoneGainHelper);
    Join(fTRV2HiddenWidgets, fHeadphoneKnob);
    Join(fTRV2CardHiddenWidgets, fHeadphoneKnob);
    Join(fAESHiddenWidgets, fHeadphoneKnob);
  }
  // 12. The shown box gets its factory configuration when it has none.
  InitBoxConfig(long(VXOGetBoxType(nullptr, UInt32(QueryCurrentBoxID()))), *QueryCurrentBoxConfig());
  fMixerScroll = 0;
  // 13. Mixer scroll bar, headphone and power buttons.
  fMixerScrollBar = As<KDXScrollBarWidget>(FindWidget('hscl'));
  if (fMixerScrollBar != nullptr) {
    fMixerScrollBar->SetHelper(sMixerScrollHelper);
    fMixerScrollBar->SetReference(this);
  }
  if (fCansMuteButton != nullptr) {
    fCansMuteButton->SetHelper(sVXOCansMuteHelper);
    fCansMuteButton->SetRefCon(this);
  }
  if (fCansDimButton != nullptr) {
    fCansDimButton->SetHelper(sVXOCansDimHelper);
    fCansDimButton->SetRefCon(this);
  }
  fPowerModeButton = As<KDXGlossyTrackedButton>(FindWidget('pmod'));
  if (fPowerModeButton != nullptr) {
    fPowerModeButton->SetHelper(sVXOPowerModeHelper);
    fPowerModeButton->SetRefCon(this);
  }
  // 14. Link buttons (the pane's hit handling serves them).
  {
    // The k-th widget found under each tag becomes button k, so the order of the table rows sets
    // the numbering.
    WidgetIterator in('link', this), out('olnk', this);
    for (int k = 0; k < 4; ++k) {
      fInputLinkButtons[k] = As<KDXGlossyTrackedButton>(in.Next());
      fOutputLinkButtons[k] = As<KDXGlossyTrackedButton>(out.Next());
    }
  }
  // 15. Channel controls.
  {
    // The iterators step together, one widget of each tag for each channel. The k-th widget of a
    // tag is taken as channel k's, so a row missing in the middle would shift all later controls
    // of that tag by one channel.
    WidgetIterator ign('ign1', this), ogn('ogn1', this), pad('padd', this), olv('olvl', this), pht('pht1', this),
        phs('phs1', this), lcb('l/c1', this), dly('dly1', this);
    for (long k = 0; k < 8; ++k) {
      KDXKnobWidget* in = As<KDXKnobWidget>(ign.Next());
      KDXKnobWidget* out = As<KDXKnobWidget>(ogn.Next());
      // One tag serves two kinds of control, a pad button or an input level popup. The widget is
      // fetched once and tried as both, and the entry for the class it doesn't have becomes null.
      KDXWidget* padWidget = pad.Next();
      fPadButtons[k] = As<KDXGlossyTrackedButton>(padWidget);
      fInputLevelPopups[k] = As<KDXPopupReadout>(padWidget);
      // The channel number itself travels in the pointer argument: channel 3 is passed as the
      // value 3. The build helper must convert it back and never dereference it.
      if (fInputLevelPopups[k] != nullptr && fInputLevelPopups[k]->QueryPopupMenu() != nullptr)
        fInputLevelPopups[k]->QueryPopupMenu()->SetBuildHelper(sBuildInputLevelPopup, reinterpret_cast<void*>(k));
      fOutputLevelPopups[k] = As<KDXPopupReadout>(olv.Next());
      if (fOutputLevelPopups[k] != nullptr && fOutputLevelPopups[k]->QueryPopupMenu() != nullptr)
        fOutputLevelPopups[k]->QueryPopupMenu()->SetBuildHelper(sBuildOutputLevelPopup, reinterpret_cast<void*>(k));
      fPhantomButtons[k] = As<KDXGlossyTrackedButton>(pht.Next());
      if (fPhantomButtons[k] != nullptr) fPhantomButtons[k]->SetEnable(0);
      fPhaseButtons[k] = As<KDXGlossyTrackedButton>(phs.Next());
      fLowCutButtons[k] = As<KDXGlossyTrackedButton>(lcb.Next());
      fLowCutKnobs[k] = As<KDXKnobWidget>(dly.Next());
      // The input gain knob decides whether the channel exists. The lookups above have already
      // been stored for this k, but the references and helpers below are set only for channels
      // that have a knob.
      if (in == nullptr) break;
      fInputGainKnobs[k] = in;
      fOutputGainKnobs[k] = out;
      // Filled before any control gets its address. All controls of channel k share this one
      // entry, through which the static helpers find the pane and the channel.
      fChannelRefs[k] = {this, k};
      void* ref = &fChannelRefs[k];
      in->SetHelper(sVXOInGainHelper);
      in->SetReference(ref);
      if (out != nullptr) {
        // In the legacy layout the output knob gets its reference but no helper.
        if (!legacy) out->SetHelper(sVXOOutGainHelper);
        out->SetReference(ref);
      }
      if (fLowCutKnobs[k] != nullptr) {
        fLowCutKnobs[k]->SetHelper(sVXOLowCutFreqHelper);
        fLowCutKnobs[k]->SetReference(ref);
      }
      if (fPhantomButtons[k] != nullptr) {
        fPhantomButtons[k]->SetHelper(sVXOPPHelper);
        fPhantomButtons[k]->SetRefCon(ref);
      }
      if (fPhaseButtons[k] != nullptr) {
        fPhaseButtons[k]->SetHelper(sVXOPhaseHelper);
        fPhaseButtons[k]->SetRefCon(ref);
      }
      if (fLowCutButtons[k] != nullptr) {
        fLowCutButtons[k]->SetHelper(sVXOLowCutEnableHelper);
        fLowCutButtons[k]->SetRefCon(ref);
      }
    }
  }
  // 16. Name plaques.
  {
    WidgetIterator it('nam1', this);
    // The plaques come in a fixed order: 1 to 18 are inputs and 19 to 36 outputs, each side as
    // eight, another eight, then an L and R pair. The loop ends at the first missing plaque.
    for (long n = 1; n <= 36; ++n) {
      auto* plaque = As<KDXInsetNamePlaque>(it.Next());
      if (plaque == nullptr) break;
      long number, index;
      bool input;
      const char* fixed = nullptr;
      if (n <= 18) {
        input = true;
        // Both groups of eight are numbered from 1, while index runs on: n = 12 shows "4" and has
        // index 11. For 17 and 18 the number is 0 and the fixed letter is shown instead.
        number = n <= 8 ? n : n <= 16 ? n - 8 : 0;
        index = n - 1;
        if (n == 17) fixed = "L";
        if (n == 18) fixed = "R";
      } else {
        input = false;
        const long m = n - 18;
        number = m <= 8 ? m : m <= 16 ? m - 8 : 0;
        // Output indexes skip 8 and 9. With n = 26, m is 8 and the index 7; with n = 27, m is 9,
        // the plaque shows "1" and the index is 10; n = 35 gives index 18.
        index = m <= 8 ? m - 1 : m <= 16 ? m + 1 : m + 1;
        if (n == 35) fixed = "L";
        if (n == 36) fixed = "R";
      }
      char text[8];
      std::snprintf(text, sizeof text, "%ld", number);
      plaque->SetName(KDXString(fixed != nullptr ? fixed : text));
      plaque->SetEnable(0);
      plaque->SetIndicatorOnly(1);
      // Plaques 1 to 8 and 19 to 26 are passed to their handlers, the same ones that are kept in
      // fInputNamePlaques and fOutputNamePlaques. The other handlers get null and must cope with
      // it.
      const bool givePlaque = (n <= 8) || (n >= 19 && n <= 26);
      // The pane owns this handler; its destructor finds the plaques again by the same tag and
      // frees them.
      plaque->SetStringUpdateHandler(
          new KDXChannelNameUpdateHandler(this, input ? 1 : 0, index, givePlaque ? plaque : nullptr));
      if (n <= 8) {
        fInputNamePlaques[n - 1] = plaque;
        // The analog input area is the input bevel cut off 13 past the fourth plaque: if that
        // plaque's right edge is at 300, the area ends at 313. Plaques 5 to 8 lie beyond it and
        // join the TRV-2 lists below.
        if (n == 4) {
          fAnalogInputBounds = fInputBevelBounds;
          fAnalogInputBounds.right = plaque->fBounds.right + 13;
        }
        if (n >= 5) {
          Join(fTRV2HiddenWidgets, plaque);
          Join(fTRV2CardHiddenWidgets, plaque);
        }
      } else if (n <= 16) {
        Join(fTRV2HiddenWidgets, plaque);
        Join(fAESHiddenWidgets, plaque);
        // Inputs 1 and 2 of this group stay when the optical input has two channels; plaques 11 to
        // 16 join the list.
        if (number >= 3) Join(fOpticalInHiddenWidgets, plaque);
      } else if (n <= 18 || n >= 35) {
        Join(fTRV2HiddenWidgets, plaque);
        Join(fTRV2CardHiddenWidgets, plaque);
        Join(fTRV8HiddenWidgets, plaque);
        Join(fAESHiddenWidgets, plaque);
      } else if (n <= 26) {
        fOutputNamePlaques[n - 19] = plaque;
        // n = 24 is the sixth output. The narrowed output bevel ends after it, and outputs 7 and 8
        // join the TRV-2 lists.
        if (n == 24) {
          fAnalogOutputBounds = fOutputBevelBounds;
          fAnalogOutputBounds.right = plaque->fBounds.right + 13;
        }
        if (number >= 7) {
          Join(fTRV2HiddenWidgets, plaque);
          Join(fTRV2CardHiddenWidgets, plaque);
        }
      } else {
        Join(fTRV2HiddenWidgets, plaque);
        Join(fAESHiddenWidgets, plaque);
        if (number >= 3) Join(fOpticalOutHiddenWidgets, plaque);
      }
    }
  }
  // 17. Meters.
  {
    WidgetIterator it('mtr1', this);
    // Meters are told apart by position: 0 to 17 are inputs and 18 to 41 outputs. A later one
    // would be stored and styled but given no data here.
    for (long k = 0; k < 50; ++k) {
      auto* meter = As<KDXMeterWidget>(it.Next());
      if (meter == nullptr) break;
      fMeters[k] = meter;
      if (k < 18) {
        // The meter keeps a pointer into the pane's own array, so new levels are written to the
        // block and not handed to the meter.
        meter->SetMeteringDataPtr(&fInputMeteringData[gInputMeterMap[k]]);
        if (gInputMeterHideMap[k]) Join(fTRV2HiddenWidgets, meter);
        if (gInputMeter7kHideMap[k]) Join(fTRV2CardHiddenWidgets, meter);
        if (gToslinkHideMeterMap[k]) Join(fOpticalInHiddenWidgets, meter);
        if (gAESInputMeterHideMap[k]) Join(fAESHiddenWidgets, meter);
        if (gTRV8InputMeterHideMap[k]) Join(fTRV8HiddenWidgets, meter);
      } else if (k - 18 < 24) {
        const long j = k - 18;
        // Meter 20 has j = 2 and reads block 0. The test keeps the index inside the 20 output
        // blocks should the table ever hold a larger value.
        meter->SetMeteringDataPtr(&fOutputMeteringData[gOutputMeterMap[j] < 20 ? gOutputMeterMap[j] : 0]);
        if (gOutputMeterHideMap[j]) Join(fTRV2HiddenWidgets, meter);
        if (gOutputMeter7kHideMap[j]) Join(fTRV2CardHiddenWidgets, meter);
        if (gToslinkOutputHideMeterMap[j]) Join(fOpticalOutHiddenWidgets, meter);
        if (gAESOutputMeterHideMap[j]) Join(fAESHiddenWidgets, meter);
        if (gTRV8OutputMeterHideMap[j]) Join(fTRV8HiddenWidgets, meter);
      }
      SetupMeterLooks(meter, this);
    }
  }
  // 18. Faders and pans, mutes and solos, found as the mixer section finds them.
  static_assert(sizeof fMixFaders / sizeof fMixFaders[0] == KDXVXOMixerSection::kSlots);
  // Fills all four arrays, so slot k of each belongs to the same strip. The assertion above ties
  // their length to the section's slot count; the other three arrays must keep the same length as
  // fMixFaders.
  KDXVXOMixerSection::FindStrips(this, fMixFaders, fMixPans, fMixMutes, fMixSolos);
  {
    for (long k = 0; k < 50; ++k) {
      KDXMeteredFaderWidget* fader = fMixFaders[k];
      if (fader == nullptr) break;
      // Path and position both start as k, and channel as -1. The fader, pan, mute and solo of a
      // strip share this entry.
      fMixChannelRefs[k] = {this, k, -1, k};
      // Both meter slots of a strip show the same input block, unlike the masters, which show two
      // different bus blocks.
      fader->SetNthMeteringDataPtr(0, &fInputMeteringData[k < 52 ? k : 0]);
      fader->SetNthMeteringDataPtr(1, &fInputMeteringData[k < 52 ? k : 0]);
      SetupFaderLooks(fader, this);
      fader->SetHelper(sVXOMixFaderHelper);
      fader->SetReference(&fMixChannelRefs[k]);
      if (fMixPans[k] != nullptr) {
        fMixPans[k]->SetHelper(sVXOMixPanHelper);
        fMixPans[k]->SetReference(&fMixChannelRefs[k]);
      }
    }
  }
  // 19. Masters, master mutes, channel mutes and solos.
  {
    WidgetIterator master('smst', this), mmut('mmut', this);
    for (long k = 0; k < 50; ++k) {
      auto* m = As<KDXMeteredFaderWidget>(master.Next());
      if (m == nullptr) break;
      fMixMasterFaders[k] = m;
      // All masters read bus blocks 0 and 1, whichever bus they stand for.
      m->SetNthMeteringDataPtr(0, &fBusMeteringData[0]);
      m->SetNthMeteringDataPtr(1, &fBusMeteringData[1]);
      SetupFaderLooks(m, this);
      m->SetHelper(sVXOMixBusFaderHelper);
      // Master k borrows the reference of strip k, which step 18 fills only for faders it found.
      // There must be at least as many strips as masters, or the reference would have a null host.
      m->SetReference(&fMixChannelRefs[k]);
      fMixMasterMutes[k] = As<KDXGlossyTrackedButton>(mmut.Next());
      if (fMixMasterMutes[k] != nullptr) {
        fMixMasterMutes[k]->SetHelper(sVXOMuteBusHelper);
        fMixMasterMutes[k]->SetRefCon(&fMixChannelRefs[k]);
        fMixMasterMutes[k]->SetDoTrack(0);
      }
    }
    for (long k = 0; k < 50; ++k) {
      // The loop ends at the first strip without a mute button, so a solo button after that point
      // would get no helper.
      KDXGlossyTrackedButton* mu = fMixMutes[k];
      if (mu == nullptr) break;
      mu->SetHelper(sVXOMuteChannelHelper);
      mu->SetRefCon(&fMixChannelRefs[k]);
      mu->SetDoTrack(0);
      if (fMixSolos[k] != nullptr) {
        fMixSolos[k]->SetHelper(sVXOSoloChannelHelper);
        fMixSolos[k]->SetRefCon(&fMixChannelRefs[k]);
        fMixSolos[k]->SetDoTrack(0);
      }
    }
  }
  // 20. Tab strips; the box tabs carry the box menu.
  fMixTabs = As<KDXRoundedAlphaTabbedBevel>(FindWidget('mtab'));
  fBoxTabs = As<KDXRoundedAlphaTabbedBevel>(FindWidget('btab'));
  if (fBoxTabs != nullptr) fBoxTabs->CreateCommandPopup("VXOConsoleMenus", "BoxPopup");
  // Stays null in a layout without mix tabs, so users of the label must test it.
  m7kBoxLabel = nullptr;
  // 21. Only the legacy pane has mix tabs: their presets and the 7k label.
  if (fMixTabs != nullptr) {
    fMixTabs->CreateParamsPopup("Mixer", 'mxer');
    // Zero while the preset handler is being installed and 1 afterwards. Without mix tabs it is
    // never set here and keeps its initial 0.
    fMixPresetReady = 0;
    if (fMixTabs->QueryParamsPopup() != nullptr)
      fMixTabs->QueryParamsPopup()->SetHandler(new KDXMixConfigHandler(this));
    fMixPresetReady = 1;
    const KDXRect& t = fMixTabs->fBounds;
    const SInt32 middle = (t.top + t.bottom) / 2;
    KDXString text("Use Mixer Window For Mixing on Unit with 7k Card");
    KDXLocalizeString(text);
    m7kBoxLabel = new (std::nothrow) KDXCSLabelWidget(KDXRect(middle - 20, t.left, t.right, middle), text, this);
    KDXAssertText(m7kBoxLabel != nullptr, "m7kBoxLabel != NULL", "The 7k card label");
    m7kBoxLabel->SetDoScaleFont(1);
    m7kBoxLabel->SetBoldFont(1);
    m7kBoxLabel->SetJustification(1);
    m7kBoxLabel->ShowHide(0);
  }
  // 22. Channel presets.
  {
    WidgetIterator in('inPS', this), out('ouPS', this);
    for (long k = 0; k < 8; ++k) {
      fInputPresetPopups[k] = As<KDXHierarchicalParamPopup>(in.Next());
      // A missing popup is skipped and doesn't end the loop. Each handler is tied to its channel
      // by k, again in the order of the table rows.
      if (fInputPresetPopups[k] != nullptr) fInputPresetPopups[k]->SetHandler(new KDXInputConfigHandler(this, k));
      fOutputPresetPopups[k] = As<KDXHierarchicalParamPopup>(out.Next());
      if (fOutputPresetPopups[k] != nullptr) fOutputPresetPopups[k]->SetHandler(new KDXOutputConfigHandler(this, k));
    }
  }
  // 23. The construction's flushes, once.
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

// Frees what the pane holds by plain pointer. This body runs before the base class is torn down,
// which is why the plaques can still be looked up by tag.
KDXVXOWidgetHost::~KDXVXOWidgetHost() {
  delete fChannelRefNotifier;
  delete fReturnsMenu;
  delete fOptoMenu;
  // The plaques' handlers are the pane's.
  WidgetIterator it('nam1', this);
  while (auto* plaque = As<KDXInsetNamePlaque>(it.Next())) {
    delete plaque->QueryStringUpdateHandler();
    // Cleared so that the plaque, which outlives this loop, isn't left with a pointer to a freed
    // handler.
    plaque->SetStringUpdateHandler(nullptr);
  }
}

// ---- box queries

long KDXVXOWidgetHost::QueryCurrentBox() {
  // The cast is made on each call, so a pane without a window, or in a window of another class,
  // gives 0 and doesn't fail.
  auto* window = dynamic_cast<KDXVXOConsoleWindow*>(fHostingWindow);
  return window != nullptr ? window->QueryCurrentBox() : 0;
}

SInt32 KDXVXOWidgetHost::QueryCurrentBoxID() {
  auto* window = dynamic_cast<KDXVXOConsoleWindow*>(fHostingWindow);
  return window != nullptr ? window->QueryCurrentBoxID() : 0;
}

KDXVXOBackingData* KDXVXOWidgetHost::QueryCurrentBoxConfig() {
  // Needs no window of its own: outside the console window this asks for the data of box 0. The
  // constructor dereferences the result without a test and so depends on it not being null.
  return KDXVXOConsoleWindow::QueryBoxBackingData(QueryCurrentBox());
}

KDXMatrixWidgetDWH* KDXVXOWidgetHost::QueryMatrix() {
  // The routing pane is a pane of the console window, never a window of
  // its own: the window hands its matrix over when it makes that pane.
  return fMatrix;
}

// ---- drawing

void KDXVXOWidgetHost::QueryNeutralColor(RGBColor& c) { c = RGBColor{0x9000, 0x9000, 0x9000}; }

void KDXVXOWidgetHost::NeutralizeBackground(const KDXRect& r) {
  // While this flag is set the rectangle keeps whatever it already shows.
  if (fSkipBackground) return;
  KDXDITLWidgetHost::NeutralizeBackground(r);
}

// ---- presets

// The input and output blocks are in KDXVXOWidgetHostBlocks.cpp.

