// Seam of the console window ('vxDT'): the calls the shell makes on it
// before the console window is built. main's window is the front window
// of kind 'vxDT' (a test may answer its own): it reads console state files
// into the system model, and at quit writes "VXO Console State" and the
// per-box state files. The calls are virtual so that a test's window can
// record them. The console window's work replaces this file. Main thread
// only.
#pragma once

#include <string>

#include "framework/KDXDocument.h"
#include "framework/KDXString.h"
#include "platform/carbon/Files.h"

class KDXVXOBackingData;

class KDXVXOConsoleWindow {
 public:
  explicit KDXVXOConsoleWindow(int variant);
  virtual ~KDXVXOConsoleWindow();
  virtual void DrawAndShow() {}
  virtual void Show() {}
  virtual void SetUtilityWindowState(bool) {}
  // Reads a console state file into the system model (the boxes brought
  // in line); 0 done, nonzero when it could not be read (nothing changed).
  virtual SInt16 ReadFrom(const FSSpec& file);
  // At quit: "VXO Console State" (the records, then a text archive), then
  // the per-box state files. Never refuses the quit.
  virtual SInt16 QuitHook();
  // The window's document (the console document; not owned): reads
  // through it when there is one, through ReadFrom otherwise.
  void SetDocument(KDXDocument* document) { fDocument = document; }
  KDXDocument* QueryDocument() const { return fDocument; }
  virtual bool HasDocument() const { return fDocument != nullptr; }
  // 0 done, nonzero when nothing was read.
  virtual SInt16 DocumentReadFrom(const FSSpec& file, bool keepAsOwnFile);
  // What the document tells its windows: the modified mark, the title
  // from the file's name, the file reference (null: none), a redraw.
  virtual void DocumentIsDirty() { fShowsModified = true; }
  virtual void DocumentIsClean() { fShowsModified = false; }
  virtual void SetWindowNameFromFileName(const KDXString& name);
  virtual void SetWindowFileRef(const FSRef* file);
  virtual void RefreshCurrentUI() {}
  const std::string& QueryWindowName() const { return fWindowName; }
  const std::string& QueryWindowFilePath() const { return fWindowFilePath; }
  bool QueryShowsModified() const { return fShowsModified; }
  // The selected box: its index in the model's units, its box-library
  // number (0xFFFFFFFF when none) and its backing data (null when none).
  // Defaults: the first unit.
  virtual SInt32 QueryCurrentBox() { return 0; }
  virtual UInt32 QueryCurrentBoxID();
  virtual KDXVXOBackingData* QueryCurrentBoxConfig();

 private:
  KDXDocument* fDocument = nullptr;
  std::string fWindowName;
  std::string fWindowFilePath;
  bool fShowsModified = false;
};

// The front window of kind 'vxDT'; null when there is none.
KDXVXOConsoleWindow* VXOFindConsoleWindow();
// The window VXOFindConsoleWindow answers (null: none again): main's
// window, or a test's.
void VXOSetConsoleWindow(KDXVXOConsoleWindow* window);
inline void VXOSetConsoleWindowForTesting(KDXVXOConsoleWindow* window) { VXOSetConsoleWindow(window); }
// The application's quit hook: the front console window's QuitHook.
SInt16 VXOConsoleWindowQuitHook(UInt32 reference);
// "VXO Console State" in the application's preferences folder.
FSSpec BuildSavedStateSpec();
// Shows the templates window (KDXTemplateWindowController.h); false when
// one is open already or the window cannot be loaded.
bool KDXDisplayTemplateWindow();

// The per-box-type tables of the console window.
class KDXVXOBackingData;
class VXOConsoleWindowServices;
// The path lists, enabled-inputs vectors and default patchbay of a box
// type (-1 to 9); records the type in the unit.
void InitializeConfigMatrixData(long boxType, bool fixedProcessBusses, KDXVXOBackingData& unit);
// The factory control configuration (types 0 to 8), once per unit.
void InitBoxConfig(long boxType, KDXVXOBackingData& unit);
// The console window's services to the system model, for the program to install.
VXOConsoleWindowServices* KDXVXOConsoleWindowServices();
