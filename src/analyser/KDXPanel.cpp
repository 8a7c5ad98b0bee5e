#include "analyser/KDXPanel.h"

#include <cstdio>

KDXPanel::KDXPanel(KDXRack* rack, long preferenceOffset) : fRack(rack), fPreferenceOffset(preferenceOffset) {}

KDXPanel::~KDXPanel() = default;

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
