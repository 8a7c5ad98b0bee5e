/*
 * Makes the given port current for one wait and the coordinate conversion, then puts the caller's
 * port back.
 */
#include "widgets/KDXTrackMouseLocation.h"

OSStatus KDXTrackMouseLocation(GrafPtr port, KDXPoint& point, unsigned short& result) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  if (port != nullptr) SetPort(port);
  Point where{0, 0};
  MouseTrackingResult tracked = 0;
  const OSStatus status = TrackMouseLocationWithOptions(port, 0, 0.033, &where, nullptr, &tracked);
  // GlobalToLocal converts for the current port, so the saved port may return only afterwards.
  GlobalToLocal(&where);
  point = KDXPoint(where) - gTrackingOriginOffset;
  if (saved != nullptr) SetPort(saved);
  result = tracked;
  return status;
}
