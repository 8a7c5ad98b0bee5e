#include "console/KDXCommandPopupSeam.h"

namespace {
KDXCommandPopupOpener gOpener = nullptr;
void* gOpenerData = nullptr;
}  // namespace

void KDXSetCommandPopupOpener(KDXCommandPopupOpener opener, void* data) {
  gOpener = opener;
  gOpenerData = data;
}

bool KDXCommandPopupSeam::DelegatedHitTest(TWind*, const KDXPoint& where) {
  return gOpener != nullptr && gOpener(*this, where, gOpenerData);
}
