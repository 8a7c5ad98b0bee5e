// Seam of the console window ('vxDT'): the calls the shell makes on it
// before the console window is built. There is no console window here:
// the front window of kind 'vxDT' is none (unless a test answers one), so
// opening a console file or the automatic load at launch does nothing.
// The calls are virtual so that a test's window can record them. The
// console window's work replaces this file. Main thread only.
#pragma once

#include "platform/carbon/Files.h"

class KDXVXOBackingData;

class KDXVXOConsoleWindow {
 public:
  explicit KDXVXOConsoleWindow(int variant);
  virtual ~KDXVXOConsoleWindow();
  virtual void DrawAndShow() {}
  virtual void Show() {}
  virtual void SetUtilityWindowState(bool) {}
  // Reads a console state file; 0 done.
  virtual SInt16 ReadFrom(const FSSpec&) { return 0; }
  virtual bool HasDocument() const { return false; }
  virtual SInt16 DocumentReadFrom(const FSSpec&, bool /*keepAsOwnFile*/) { return 0; }
  // The selected box: its index in the model's units, its box-library
  // number (0xFFFFFFFF when none) and its backing data (null when none).
  // Defaults: the first unit.
  virtual SInt32 QueryCurrentBox() { return 0; }
  virtual UInt32 QueryCurrentBoxID();
  virtual KDXVXOBackingData* QueryCurrentBoxConfig();
};

// The front window of kind 'vxDT'; null when there is none.
KDXVXOConsoleWindow* VXOFindConsoleWindow();
// Tests: the window VXOFindConsoleWindow answers (null: none again).
void VXOSetConsoleWindowForTesting(KDXVXOConsoleWindow* window);
// "VXO Console State" in the application's preferences folder.
FSSpec BuildSavedStateSpec();
// Shows the template chooser; whether it was shown.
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
