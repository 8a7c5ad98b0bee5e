// The console document's view of its two windows: each adapter passes the
// document's calls on to the console window or the mixer window, so the
// model needs neither window's header. main makes one of each for the
// program's life. Main thread only.
#pragma once

#include "console/KDXVXOConsoleWindow.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/VXOSystemDocument.h"

template <class Window>
class VXODocumentWindowOf : public VXODocumentWindow {
 public:
  explicit VXODocumentWindowOf(Window* window) : fWindow(window) {}
  void SetDocument(KDXDocument* document) override { fWindow->SetDocument(document); }
  void DocumentIsDirty() override { fWindow->DocumentIsDirty(); }
  void DocumentIsClean() override { fWindow->DocumentIsClean(); }
  void SetWindowNameFromFileName(const KDXString& name) override { fWindow->SetWindowNameFromFileName(name); }
  void SetWindowFileRef(const FSRef* file) override { fWindow->SetWindowFileRef(file); }
  void RefreshCurrentUI() override {
    if constexpr (requires(Window* w) { w->RefreshCurrentUI(); }) fWindow->RefreshCurrentUI();
  }

 private:
  Window* fWindow;
};

using VXOConsoleDocumentWindow = VXODocumentWindowOf<KDXVXOConsoleWindow>;
using VXOMixerDocumentWindow = VXODocumentWindowOf<KDXMixerPaneWindow>;
