// Seam of the console document: the dirty mark the system model keeps in
// step with its own. The document holds the mixer and console windows
// (not owned). The console document's work replaces this file.
// Main thread only.
#pragma once

class VXOSystemDocument {
 public:
  VXOSystemDocument(void* mixerWindow, void* consoleWindow) : fMixerWindow(mixerWindow), fConsoleWindow(consoleWindow) {}
  virtual ~VXOSystemDocument() = default;

  // Marks the document dirty and the model with it. The document is marked
  // before the model is told, so the model's call back here ends the round.
  virtual void MarkDocumentDirty();
  virtual void MarkDocumentClean() { fDirty = false; }
  bool QueryIsDirty() const { return fDirty; }

 private:
  void* fMixerWindow;
  void* fConsoleWindow;
  bool fDirty = false;
};
