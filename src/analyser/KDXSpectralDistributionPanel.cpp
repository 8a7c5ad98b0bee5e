/*
 * Handles the two channel codes itself, leaves the other parameters to the base, and takes
 * snapshots with channel 2's own curve.
 */
#include "analyser/KDXSpectralDistributionPanel.h"

void KDXSpectralDistributionPanel::DoHandleParameterUpdate(const KDXParameterInfoTuple& t) {
  SInt16 channel = 0;
  switch (t.code) {
    case 'chn1':
      if (!ValueOf(t, &channel, 2) || channel == fChannel1) return;
      fChannel1 = channel;
      // Channel -1 is stored, but the data client keeps its previous mask.
      if (channel != -1) UpdateChannelMask();
      return;
    case 'chn2':
      if (ValueOf(t, &channel, 2)) SetSumChannel(channel);
      return;
    default:
      // Both references are doubles here.
      ApplyCommonParameter(t, false, fPowerReferenceFactor);
      return;
  }
}

void KDXSpectralDistributionPanel::TakeSnapshot() {
  KDXString first, label;
  if (BuildSnapshot(first, label)) {
    FillInstantaneous2(fZororida2);
    OfferSnapshot(first, label);
  }
  // Also runs after a failed build; it frees the curves nobody took during the offer.
  FreeSnapshot();
}

KDXString KDXSpectralDistributionPanel::QueryPanelTitle() {
  KDXString title("Spectral Distribution: ");
  title += GetChannelName(fChannel1);
  return title;
}
