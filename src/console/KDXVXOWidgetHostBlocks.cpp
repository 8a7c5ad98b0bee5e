// The I/O pane's input and output preset blocks: read from the selected
// box's backing data, applied through the channel's level popup, gain
// knob and phantom button as a user would set them. With the Option key
// held a block applies to all 8 channels. A block's level selector must
// be an item of the channel's level popup, and its gain is brought within
// the path type's knob limits. Main thread only.
#include <algorithm>

#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/KDXVXOWidgetHostControls.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXRoundedTrackedButton.h"

namespace {

bool OptionDown() { return (GetCurrentKeyModifiers() & optionKey) != 0; }

// The gain within the limits of the type at position sel of the list.
double ClampedGain(double gain, const VXOKnobLimitsTuple& limits) {
  const double lo = std::min<double>(limits.minGain, limits.maxGain);
  const double hi = std::max<double>(limits.minGain, limits.maxGain);
  if (!(gain == gain)) return lo;  // NaN
  return std::clamp(gain, lo, hi);
}

}  // namespace

KDXInputConfigBlock KDXVXOWidgetHost::GetInputConfigBlock(long channel) {
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  return channel >= 0 && channel < kKDXControlBlocks ? unit->QueryState().inputBlocks[channel] : KDXInputConfigBlock{};
}

KDXOutputConfigBlock KDXVXOWidgetHost::GetOutputConfigBlock(long channel) {
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  return channel >= 0 && channel < kKDXControlBlocks ? unit->QueryState().outputBlocks[channel]
                                                      : KDXOutputConfigBlock{};
}

void KDXVXOWidgetHost::SetInputConfigBlock(long channel, const KDXInputConfigBlock& block) {
  const KDXBoxReportScope oneReport;
  if (channel < 0 || channel >= kKDXControlBlocks) return;
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  KDXVXOBackingDataState& s = unit->QueryState();
  // The selection whose block this is, to be shown on every channel it reaches.
  KDXHierarchicalParamPopupSelection selection{};
  if (KDXHierarchicalParamPopup* popup = fInputPresetPopups[channel])
    selection = popup->QueryCurrentSelection();
  // Applies the block to c; false when its level selector is not an item of c's popup.
  auto usable = [&](long c) {
    return block.path >= 0 && block.path < unit->QueryNthNumInputPathIndicies(SInt32(c));
  };
  auto gainFor = [&](long c) {
    VXOKnobLimitsTuple limits = {};
    unit->QueryNthInputPathTypeKnobLimits(unit->QueryNthInputPathTypeForIndex(SInt32(c), block.path), &limits);
    return ClampedGain(block.gain, limits);
  };
  if (OptionDown()) {
    for (long c = 0; c < kKDXControlBlocks; ++c) {
      if (!usable(c)) continue;
      s.inputSelections[c] = selection;
      if (KDXHierarchicalParamPopup* popup = fInputPresetPopups[c]) popup->SetCurrentSelection(selection);
      s.inputBlocks[c] = block;
      s.inputBlocks[c].gain = gainFor(c);
      if (fInputLevelPopups[c] != nullptr) fInputLevelPopups[c]->SetState(block.path, 0);
      UpdateChannelInputStateFromPopup(c, gainFor(c));
      if (fPhantomButtons[c] != nullptr) fPhantomButtons[c]->SetState(block.phantom, 1);
    }
    return;
  }
  if (!usable(channel)) return;
  const long partner = channel ^ 1;
  const SInt32 pair = SInt32(channel / 2);
  const bool linked = unit->QueryInLink(pair) && usable(partner);
  s.inputSelections[channel] = selection;
  s.inputBlocks[channel] = block;
  s.inputBlocks[channel].gain = gainFor(channel);
  if (fInputLevelPopups[channel] != nullptr) fInputLevelPopups[channel]->SetState(block.path, 0);
  if (linked && fInputLevelPopups[partner] != nullptr) fInputLevelPopups[partner]->SetState(block.path, 0);
  UpdateChannelInputStateFromPopup(channel, gainFor(channel));
  if (linked) UpdateChannelInputStateFromPopup(partner, gainFor(partner));
  // The partner's phantom power stays as it is: the link's repeat is held
  // off while this channel's button reports its new state.
  if (fPhantomButtons[channel] != nullptr) {
    const SInt32 link = s.inputPairLinks[pair];
    s.inputPairLinks[pair] = 0;
    fPhantomButtons[channel]->SetState(block.phantom, 1);
    s.inputPairLinks[pair] = link;
  }
}

void KDXVXOWidgetHost::SetOutputConfigBlock(long channel, const KDXOutputConfigBlock& block) {
  const KDXBoxReportScope oneReport;
  if (channel < 0 || channel >= kKDXControlBlocks) return;
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  KDXVXOBackingDataState& s = unit->QueryState();
  KDXHierarchicalParamPopupSelection selection{};
  if (KDXHierarchicalParamPopup* popup = fOutputPresetPopups[channel])
    selection = popup->QueryCurrentSelection();
  auto usable = [&](long c) {
    return block.path >= 0 && block.path < unit->QueryNthNumOutputPathIndicies(SInt32(c));
  };
  auto gainFor = [&](long c) {
    VXOKnobLimitsTuple limits = {};
    unit->QueryNthOutputPathTypeKnobLimits(unit->QueryNthOutputPathTypeForIndex(SInt32(c), block.path), &limits);
    return ClampedGain(block.gain, limits);
  };
  if (OptionDown()) {
    for (long c = 0; c < kKDXControlBlocks; ++c) {
      if (!usable(c)) continue;
      s.outputSelections[c] = selection;
      if (KDXHierarchicalParamPopup* popup = fOutputPresetPopups[c])
        popup->SetCurrentSelection(selection);
      s.outputBlocks[c] = block;
      s.outputBlocks[c].gain = gainFor(c);
      if (fOutputLevelPopups[c] != nullptr) fOutputLevelPopups[c]->SetState(block.path, 0);
      UpdateChannelOutputStateFromPopup(c, gainFor(c));
    }
    return;
  }
  if (!usable(channel)) return;
  const long partner = channel ^ 1;
  const bool linked = unit->QueryOutLink(SInt32(channel / 2)) && usable(partner);
  s.outputSelections[channel] = selection;
  s.outputBlocks[channel] = block;
  s.outputBlocks[channel].gain = gainFor(channel);
  if (fOutputLevelPopups[channel] != nullptr) fOutputLevelPopups[channel]->SetState(block.path, 0);
  if (linked && fOutputLevelPopups[partner] != nullptr) fOutputLevelPopups[partner]->SetState(block.path, 0);
  UpdateChannelOutputStateFromPopup(channel, gainFor(channel));
  if (linked) UpdateChannelOutputStateFromPopup(partner, gainFor(partner));
}
