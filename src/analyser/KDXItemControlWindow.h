// The analyser's item control window ('itCW') at its least: the window
// from which the analyser's displays are shown; here only its transfer-
// function display, which it opens on demand and keeps. Main thread only.
#pragma once

#include "widgets/KDXWidgetWindow.h"

class KDXTransferFunctionWindow;

class KDXItemControlWindow : public KDXWidgetWindow {
 public:
  explicit KDXItemControlWindow(const KDXRect& bounds);
  // The transfer-function window goes too.
  ~KDXItemControlWindow() override;

  UInt32 GetWindowType() override { return 'itCW'; }
  bool IsWindowType(UInt32 type) override { return type == 'itCW' || KDXWidgetWindow::IsWindowType(type); }

  // 1: the transfer-function window, made on first use, shown and in
  // front; 0: hidden.
  void SetTransferFunctionVisibility(int visible);
  KDXTransferFunctionWindow* QueryTransferFunctionWindow() const { return fTransferFunction; }

 private:
  KDXTransferFunctionWindow* fTransferFunction = nullptr;  // owned
};
