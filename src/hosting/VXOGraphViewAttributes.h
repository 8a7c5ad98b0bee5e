// The graph editor's view state, kept inside the graph it edits so that it
// travels wherever the graph is archived: one 'grat' attribute on the graph
// (laid-out mark and the editor's origin) and one 'nrat' attribute on every
// node (tile geometry, selection, anchoring, orientation). The node's port
// geometry and highlight bits are recomputed at drawing and not stored; the
// window, inspector UI and parameter handler a node attribute refers to live
// only in memory. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXGeometry.h"
#include "hosting/QVAttributes.h"

class VXOParameterHandler;
class VXOPlugInUI;
class VXOPlugInWindow;

class VXOGraphViewAttribute : public QVAttribute {
 public:
  static constexpr UInt32 kKey = 'grat';
  static constexpr long kBodySize = 15;
  VXOGraphViewAttribute() = default;
  // Made by the editor: laid out false, second flag true, third false.
  VXOGraphViewAttribute(SInt32 v, SInt32 h);
  void WriteTo(QVStream* stream) override;
  void ReadFrom(QVStream* stream) override;
  const char* GetFactoryName() override { return "VXOGraphViewAttributeFactory"; }
  QVAttributeFactoryProc GetFactoryAddress() override;

  bool fLaidOut = false;
  bool fSecondFlag = false;
  bool fThirdFlag = false;
  KDXPoint fOrigin;
};

class VXONodeGraphViewAttribute : public QVAttribute {
 public:
  static constexpr UInt32 kKey = 'nrat';
  static constexpr SInt32 kVersion = 1;
  static constexpr long kBodySize = 39;
  // Port counts beyond this are not a node this console could have drawn.
  static constexpr SInt32 kMaxPorts = 1024;

  VXONodeGraphViewAttribute() = default;
  // Half width 50, half height 30, arrays sized to the counts.
  VXONodeGraphViewAttribute(const KDXPoint& centre, SInt32 inputs, SInt32 outputs);
  // Deletes the parameter handler, which unregisters itself.
  ~VXONodeGraphViewAttribute() override;
  void WriteTo(QVStream* stream) override;
  // A body whose port counts are negative or beyond kMaxPorts sizes
  // nothing and is dropped by the attribute reader (ReadValid false).
  void ReadFrom(QVStream* stream) override;
  bool ReadValid() override { return fReadValid; }
  const char* GetFactoryName() override { return "VXONodeGraphViewAttributeFactory"; }
  QVAttributeFactoryProc GetFactoryAddress() override;

  // {centre v - half height, centre h - half width, centre h + half width,
  // centre v + half height}.
  KDXRect QueryRect() const;
  operator KDXRect() const { return QueryRect(); }
  // Sizes the port arrays to the counts (kept entries stay, new ones are
  // zero and not highlighted); counts are clamped to 0 ... kMaxPorts.
  void SizePorts(SInt32 inputs, SInt32 outputs);
  void ClearHighlights();
  void SetParameterHandler(VXOParameterHandler* handler);
  VXOParameterHandler* QueryParameterHandler() const { return fParameterHandler; }

  SInt32 fHalfWidth = 0;
  SInt32 fHalfHeight = 0;
  KDXPoint fCentre;
  KDXPoint fAnchor;
  bool fDragging = false;
  bool fSelected = false;
  bool fAnchored = false;
  bool fFlipped = false;
  std::vector<KDXRect> fInputRects;
  std::vector<KDXRect> fOutputRects;
  VXOPlugInUI* fInspectorUI = nullptr;      // not owned
  VXOPlugInWindow* fPlugInWindow = nullptr;  // not owned; deletes itself
  std::vector<KDXPoint> fInputHotspots;
  std::vector<KDXPoint> fOutputHotspots;
  std::vector<bool> fInputHighlights;
  std::vector<bool> fOutputHighlights;

 private:
  VXOParameterHandler* fParameterHandler = nullptr;  // owned
  bool fReadValid = true;
};

extern "C" QVAttribute* VXOGraphViewAttributeFactory();
extern "C" QVAttribute* VXONodeGraphViewAttributeFactory();
