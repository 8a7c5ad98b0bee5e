// Seam of the main mixer window: what main does with it before the mixer
// window is built (create, show or hide, bounds). It keeps its visibility
// and bounds only. The mixer window's work replaces this file. Main thread.
#pragma once

#include <string>

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/Files.h"

class KDXDocument;

class KDXMixerPaneWindow {
 public:
  KDXMixerPaneWindow(void*, bool) {}  // for no bus, not the send window
  bool IsVisible() const { return fVisible; }
  void Show() { fVisible = true; }
  KDXRect GetPhysicalBounds() const { return fBounds; }
  void SetWindowBounds(const KDXRect& bounds, int) { fBounds = bounds; }
  // The window's document (not owned) and what the document tells it:
  // the modified mark, the title from the file's name, the file
  // reference (null: none).
  void SetDocument(KDXDocument* document) { fDocument = document; }
  KDXDocument* QueryDocument() const { return fDocument; }
  void DocumentIsDirty() { fShowsModified = true; }
  void DocumentIsClean() { fShowsModified = false; }
  void SetWindowNameFromFileName(const KDXString& name) { fWindowName = name.GetStorage() ? name.GetStorage() : ""; }
  void SetWindowFileRef(const FSRef* file) {
    fWindowFilePath = file != nullptr ? reinterpret_cast<const char*>(file->hidden) : "";
  }
  const std::string& QueryWindowName() const { return fWindowName; }
  const std::string& QueryWindowFilePath() const { return fWindowFilePath; }
  bool QueryShowsModified() const { return fShowsModified; }

 private:
  KDXDocument* fDocument = nullptr;
  std::string fWindowName;
  std::string fWindowFilePath;
  bool fShowsModified = false;
  bool fVisible = false;
  KDXRect fBounds{44, 40, 1000, 644};  // built-in bounds: top, left, right, bottom
};
