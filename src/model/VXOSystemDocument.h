// Seam of the console document: the dirty mark the system model keeps in
// step with its own, and the file name the state stream carries. The
// document holds the mixer and console windows (not owned). The console
// document's work replaces this file. Main thread only.
#pragma once

#include <string>

#include "framework/KDXString.h"

class VXOSystemDocument {
 public:
  VXOSystemDocument(void* mixerWindow, void* consoleWindow) : fMixerWindow(mixerWindow), fConsoleWindow(consoleWindow) {}
  virtual ~VXOSystemDocument() = default;

  // Marks the document dirty and the model with it. The document is marked
  // before the model is told, so the model's call back here ends the round.
  virtual void MarkDocumentDirty();
  virtual void MarkDocumentClean() { fDirty = false; }
  bool QueryIsDirty() const { return fDirty; }

  // The document's file name (empty while it has none).
  virtual void QueryFileName(KDXString& name) { name = fFileName.c_str(); }
  void SetFileName(const char* name) { fFileName = name ? name : ""; }
  // The title the document's windows show.
  virtual void SetFilenameForWindows(const char* title) { fWindowTitle = title ? title : ""; }
  const std::string& QueryWindowTitle() const { return fWindowTitle; }

 private:
  void* fMixerWindow;
  void* fConsoleWindow;
  bool fDirty = false;
  std::string fFileName;
  std::string fWindowTitle;
};
