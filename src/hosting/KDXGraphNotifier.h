// KDXGraphNotifier, an observer of one plug-in graph: it registers with the
// graph's notification center and turns the graph's message ids into three
// hooks (0 graph changed, 1 a macro output connection changed, 2 a macro
// input connection changed; other ids are ignored). The hooks do nothing
// here; observers derive from it. Main thread only.
#pragma once

#include <cstdint>

#include "framework/KDXNotificationCenter.h"

class VXOPlugInGraphBase;

class KDXGraphNotifier : public KDXNotifier {
 public:
  explicit KDXGraphNotifier(VXOPlugInGraphBase* graph);
  ~KDXGraphNotifier() override;

  void Notify(int32_t id) override;
  virtual void GraphChanged();
  virtual void InputConnectionChanged();
  virtual void OutputConnectionChanged();

  VXOPlugInGraphBase* QueryGraph() const { return fGraph; }

 private:
  VXOPlugInGraphBase* fGraph;
};
