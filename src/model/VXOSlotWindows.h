// The windows of the slot references as the references drive them: a
// graph macro's window (the library form or the editable form) and a
// hardware insert's editor. The plug-in UI subsystem installs its windows
// at start-up; until then a slot opens no window. The model's recorder is
// for tests: each of its windows keeps its title, the reference it was
// told, whether it is shown, and how often its bypass control was brought
// in step. A reference owns the window it was given. Main thread only.
#pragma once

#include <string>

#include "framework/KDXString.h"

class KDXNotificationCenter;
class VXOGraphMacroRef;
class VXOIORef;
class VXOPlugInGraphMacro;

class VXOSlotWindow {
 public:
  virtual ~VXOSlotWindow() = default;
  virtual void SetWindowTitle(const KDXString& title) = 0;
  virtual void Show() = 0;
  virtual bool IsVisible() = 0;
  virtual void RefreshBypass() = 0;
  virtual KDXNotificationCenter* QueryNotificationCenter() = 0;
  // The macro window is told its reference; other windows ignore it.
  virtual void SetMacroRef(VXOGraphMacroRef* /*reference*/) {}
};

class VXOSlotWindowServices {
 public:
  virtual ~VXOSlotWindowServices() = default;
  // A library macro, shown as the library shows it, under its title.
  virtual VXOSlotWindow* NewLibraryMacroWindow(VXOPlugInGraphMacro* macro, const KDXString& title) = 0;
  // A macro the user edits.
  virtual VXOSlotWindow* NewMacroWindow(VXOPlugInGraphMacro* macro) = 0;
  virtual VXOSlotWindow* NewIOWindow(VXOIORef* reference) = 0;
};

// The model's recording windows (tests install them).
class VXORecordedSlotWindow : public VXOSlotWindow {
 public:
  enum Kind { kLibraryMacro, kMacro, kIO };
  VXORecordedSlotWindow(Kind kind, const void* subject) : fKind(kind), fSubject(subject) {}
  void SetWindowTitle(const KDXString& title) override { fTitle = title.GetStorage() ? title.GetStorage() : ""; }
  void Show() override { fShown = true; }
  bool IsVisible() override { return fShown; }
  void RefreshBypass() override { fBypassRefreshes++; }
  KDXNotificationCenter* QueryNotificationCenter() override { return nullptr; }
  void SetMacroRef(VXOGraphMacroRef* reference) override { fMacroRef = reference; }

  Kind fKind;
  const void* fSubject;  // the macro graph or the hardware insert
  std::string fTitle;
  bool fShown = false;
  int fBypassRefreshes = 0;
  VXOGraphMacroRef* fMacroRef = nullptr;
};

class VXOSlotWindowRecorder : public VXOSlotWindowServices {
 public:
  VXOSlotWindow* NewLibraryMacroWindow(VXOPlugInGraphMacro* macro, const KDXString& title) override;
  VXOSlotWindow* NewMacroWindow(VXOPlugInGraphMacro* macro) override;
  VXOSlotWindow* NewIOWindow(VXOIORef* reference) override;
};

// Not owned; null: no windows.
void VXOSetSlotWindowServices(VXOSlotWindowServices* services);
VXOSlotWindowServices* VXOQuerySlotWindowServices();
