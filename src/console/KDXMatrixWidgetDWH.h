// KDXMatrixWidgetDWH: the crosspoint editor of a box's hardware routing
// matrix on the legacy routing pane. Rows are the matrix outputs (the
// box's mix busses), columns the matrix inputs; a filled tile says the
// input feeds the output. Clicks paint crosspoints (with auto-scroll and
// Shift lines), toggle stereo links in the link bands, scroll by a
// Command-drag, and open the channel naming dialog from a label. Every
// change goes into the current box's backing data and, through the mixer
// section of the legacy I/O pane, to the box. It also names the mixer
// tabs after the outputs and carries the 'mtrx' preset payload.
// Geometry: 24 x 24 pixel cells; an 8-pixel link band at the top and the
// left; column labels from top + 8 to grid top (bottom - 384), row labels
// from left + 8 to grid left (the horizontal scroll bar's left edge).
// Main thread only.
#pragma once

#include <cstddef>

#include "framework/KDXString.h"
#include "widgets/KDXWidget.h"

class KDXBitVector;
class KDXFastOffscreen;
class KDXPortPathTuple;
class KDXScrollBarWidget;
class KDXVXOBackingData;
class KDXVXOMixerSection;

// What the matrix asks of the pane that hosts it (the routing pane).
class KDXMatrixWidgetOwner {
 public:
  virtual ~KDXMatrixWidgetOwner() = default;
  // The current box's backing data (never null once a pane exists).
  virtual KDXVXOBackingData* QueryCurrentBoxConfig() = 0;
  // The driver box number of the current box; -1 when none.
  virtual SInt32 QueryCurrentBoxID() = 0;
  // The mixer section of the console window's legacy I/O pane, or null.
  virtual KDXVXOMixerSection* QueryMixerSection() = 0;
  // After the mixer tabs were rebuilt: the console window's channel names
  // and the routing pane's patchbay follow.
  virtual void MixerTabsChanged() {}
};

class KDXMatrixWidgetDWH : public KDXWidget {
 public:
  static constexpr SInt32 kCell = 24;
  static constexpr SInt32 kLinkBand = 8;
  static constexpr SInt32 kGridHeight = 16 * kCell;  // 384
  static constexpr SInt16 kCommandDragCursor = 2000;

  // Plain construction: nothing is usable before Init.
  KDXMatrixWidgetDWH(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXMatrixWidgetDWH() override;

  void SetOwner(KDXMatrixWidgetOwner* owner) { fOwner2 = owner; }
  KDXMatrixWidgetOwner* QueryOwner() const { return fOwner2; }

  // Fills the current box's matrix data from its box type's tables, then
  // takes N and M and the grid's place.
  void Init();
  // Re-reads N and M of the current box (after another box was chosen).
  void TakeCounts();
  bool QueryInitialised() const { return fInitialised; }
  void SetVScrollbar(KDXScrollBarWidget* bar);
  void SetHScrollbar(KDXScrollBarWidget* bar);
  KDXScrollBarWidget* QueryHScrollbar() const { return fHScroll; }
  KDXScrollBarWidget* QueryVScrollbar() const { return fVScroll; }
  static void VScrollbarCallback(void* matrix, double value);
  static void HScrollbarCallback(void* matrix, double value);
  void ScrollUpHelper();
  void ScrollDownHelper();
  void ScrollLeftHelper();
  void ScrollRightHelper();

  // ---- the widget
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;
  // Command held inside the bounds: cursor 2000, true.
  bool SetCursor(KDXPoint& p) override;
  // Redraw and flush.
  void UpdateParent() override;

  // ---- the matrix data of the current box
  long CountMixers();
  KDXPortPathTuple* QueryNthOutputPath(long n);
  KDXPortPathTuple* QueryNthInputPath(long n);
  KDXBitVector* QueryNthMixerBitmap(long n);
  KDXPortPathTuple* QueryNthProcessingPath(long n);
  long QueryNthBoxOutputPathBase(long box) const { return box * fOutputs; }
  long QueryNthBoxInputPathBase(long box) const { return box * fInputs; }
  long QueryOutputsPerBox() const { return fOutputs; }
  long QueryInputsPerBox() const { return fInputs; }
  KDXVXOBackingData* QueryCurrentBoxConfig();
  SInt32 QueryCurrentBoxID();
  // Whether path n forms a stereo pair with its neighbour: the link flag
  // of the pair's even path.
  bool IsOutputLinked(long n);
  bool IsInputLinked(long n);

  // Sets a crosspoint (with the pair rules); false without the output's
  // vector or outside the matrix. With redraw, redraws and flushes.
  bool SetCrossPointState(long output, long input, int state, int redraw);
  // Sends the crosspoint through the legacy I/O pane's mixer section.
  void SetMixChannelEnable(long output, long input, int state);
  void InformChannelLink(long input, int linked);
  void InformBusLink(long output, int linked);
  // Names the mixer tabs after the outputs, then refreshes the views.
  void RefreshMixerTabs();
  // With partial only the last changed cells, else every visible cell.
  void DrawMatrix(long row, long column, int partial);
  // Opens the channel naming dialog on output or input index.
  void HandleMixBusTileClick(long index);
  void HandleInputBusTileClick(long index);

  // ---- the 'mtrx' preset payload
  long ComputeMatrixConfigBlockLength();
  UInt8* WriteMatrixConfigBlockToMemory(UInt8* p);
  long ComputeMatrixFactoryConfigBlockLength();
  UInt8* WriteMatrixFactoryConfigBlockToMemory(UInt8* p);
  // Null when the payload of length bytes is malformed (nothing changed).
  const UInt8* ReadMatrixConfigBlockFromMemory(const UInt8* p, size_t length);

  // The tab name of a linked pair from its two user names.
  static void JoinPairNames(const KDXString& first, const KDXString& second, KDXString& joined);

  // Geometry, for the pane and tests.
  SInt32 QueryGridTop() const { return fGridTop; }
  SInt32 QueryGridLeft() const { return fGridLeft; }
  long VisibleColumns() const;
  long VisibleRows() const;
  long FirstColumn() const;
  long FirstRow() const;

 private:
  void DrawColumnLabels();
  void DrawRowLabels();
  void DrawCrossPoints();
  void DrawLabelInto(const KDXRect& cell, KDXPortPathTuple* path, bool turned);
  void DrawCell(long output, long input);
  static SInt32 StringWidthOf(const char* s);
  KDXRect CellRect(long row, long column) const;
  void DrawAssignTile(const KDXRect& r);
  void DrawPopFrame(const KDXRect& r, bool pressed);
  void DrawInputLinkMark(const KDXRect& r, bool linked);
  void DrawOutputLinkMark(const KDXRect& r, bool linked);
  KDXRect InputLinkMarkRect(long pair) const;
  KDXRect OutputLinkMarkRect(long pair) const;
  void TrackLinkBand(bool inputs, long pair);
  void TrackLabel(bool inputs, long position);
  void TrackPaint(const KDXPoint& p);
  void ShiftLine(long output, long input, int state);
  void CommandDrag(const KDXPoint& p);
  void SetScroll(KDXScrollBarWidget* bar, double value, int notify);
  void Remember(long o, long po, long i, long pi);
  bool QueryBit(long output, long input);

  KDXMatrixWidgetOwner* fOwner2 = nullptr;  // not owned
  KDXScrollBarWidget* fVScroll = nullptr;   // not owned
  KDXScrollBarWidget* fHScroll = nullptr;   // not owned
  KDXFastOffscreen* fLabelBuffer = nullptr; // owned: column labels before they are turned
  KDXRect fLabelBufferBounds;
  int fSkipColumnLabels = 0;
  int fSkipRowLabels = 0;
  long fOutputs = 0;
  long fInputs = 0;
  bool fInitialised = false;
  SInt32 fGridTop = 0;
  SInt32 fGridLeft = 0;
  long fLastRow = -1, fLastColumn = -1;
  long fChangedOutput = -1, fChangedPartnerOutput = -1, fChangedInput = -1, fChangedPartnerInput = -1;
  KDXRect fLastPartial;
  KDXFont* fLabelFont = nullptr;  // owned
};
