/*
 * The constructor reads three text attributes of the current port; the destructor writes them to
 * whichever port is current then.
 */
#include "widgets/KDXStackFont.h"

#include "platform/carbon/QDPorts.h"

KDXStackFont::KDXStackFont() {
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port == nullptr) return;
  fFont = GetPortTextFont(port);
  fSize = GetPortTextSize(port);
  fFace = GetPortTextFace(port);
  fSaved = true;
}

KDXStackFont::~KDXStackFont() {
  if (!fSaved) return;
  TextFont(fFont);
  TextSize(fSize);
  TextFace(fFace);
}
