/*
 * Keeps one process-wide opener and hands a popup to it, with the point and the installed data,
 * when the popup's owner asks to open it.
 */
#include "console/KDXHierarchicalParamPopupSeam.h"

namespace {
KDXParamPopupOpener gOpener = nullptr;
void* gOpenerData = nullptr;
}  // namespace

void KDXSetParamPopupOpener(KDXParamPopupOpener opener, void* data) {
  gOpener = opener;
  gOpenerData = data;
}

KDXHierarchicalParamPopup::KDXHierarchicalParamPopup(const char* folder, UInt32 magic)
    : fFolder(folder ? folder : ""), fMagic(magic) {}

KDXHierarchicalParamPopup::~KDXHierarchicalParamPopup() { delete fHandler; }

void KDXHierarchicalParamPopup::SetHandler(ParameterBlockHandler* handler) {
  // Setting the same handler again must stop here, since the delete below would leave fHandler
  // pointing at freed memory.
  if (handler == fHandler) return;
  delete fHandler;
  fHandler = handler;
}

bool KDXHierarchicalParamPopup::ApplyBlock(const UInt8* block, size_t length) {
  if (fHandler == nullptr || KDXQueryBlockMagic(block, length) != fMagic) return false;
  fHandler->SetBlock(block, length);
  // Cleared after SetBlock, so that a handler which calls UnderlyingDataTouched while applying
  // does not leave the freshly applied settings marked as changed.
  fTouched = false;
  return true;
}

KDXTransparentHierarchicalParamPopup::KDXTransparentHierarchicalParamPopup(const KDXRect& bounds, const KDXString& name,
                                                                           KDXWidgetHost* host, const char* folder,
                                                                           UInt32 magic)
    : KDXHierarchicalParamPopup(folder, magic), fBounds(bounds), fName(name), fHost(host) {}

bool KDXTransparentHierarchicalParamPopup::DelegatedHitTest(TWind*, const KDXPoint& where) {
  return gOpener != nullptr && gOpener(*this, where, gOpenerData);
}
