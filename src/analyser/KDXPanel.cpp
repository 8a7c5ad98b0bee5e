/*
 * Keeps the links between a rack, its panels and its mini box window valid whichever goes first,
 * and supplies channel names. A panel enters its rack when constructed and leaves it when
 * destroyed. The rack passes changes and live drawing on to the mini box window, when one is set.
 */
#include "analyser/KDXPanel.h"

#include <cstdio>

#include "analyser/KDXMiniBoxWindow.h"

KDXRack::~KDXRack() {
  // Clears each panel's rack pointer, so that a panel destroyed later does not call PanelGone on a
  // rack that no longer exists.
  for (KDXPanel* p : fPanels) p->LeaveRack();
  if (fMiniBoxWindow != nullptr) fMiniBoxWindow->ForgetRack(this);
}

void KDXRack::PanelChanged(KDXPanel* panel) {
  if (fMiniBoxWindow != nullptr) fMiniBoxWindow->PanelChanged(panel);
}

void KDXRack::DrawPanelLive(KDXPanel* panel) {
  if (fMiniBoxWindow != nullptr && fMiniBoxWindow->QueryPanel() == panel) fMiniBoxWindow->RefreshPanel();
}

void KDXRack::PanelGone(KDXPanel* panel) {
  std::erase(fPanels, panel);
  if (fMiniBoxWindow != nullptr) fMiniBoxWindow->ForgetPanel(panel);
}

KDXPanel::KDXPanel(KDXRack* rack, long preferenceOffset) : fRack(rack), fPreferenceOffset(preferenceOffset) {
  if (fRack != nullptr) fRack->PanelMade(this);
}

KDXPanel::~KDXPanel() {
  if (fRack != nullptr) fRack->PanelGone(this);
}

const char* (*gAnalyzerChannelNameProc)(long n) = nullptr;

const char* KDXPanel::GetChannelName(long n) {
  static char chanNameBuf[256];
  const char* name = gAnalyzerChannelNameProc != nullptr ? gAnalyzerChannelNameProc(n) : nullptr;
  if (name != nullptr)
    std::snprintf(chanNameBuf, sizeof chanNameBuf, "%s", name);
  else
    std::snprintf(chanNameBuf, sizeof chanNameBuf, "Analyzer %ld", n);
  return chanNameBuf;
}

void KDXPanel::UpdatePanel(int) {}

void KDXPanel::DrawGraphicalView(TWind*, int live) { DrawGraphicalView(fFrame, live); }
