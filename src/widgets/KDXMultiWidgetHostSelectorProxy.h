// KDXMultiWidgetHostSelectorProxy: what a multi-pane window tells of every
// pane activation, so that a pane-selector control can follow. The window
// does not own or delete it. Main thread only.
#pragma once

class KDXMultiWidgetHostSelectorProxy {
 public:
  // Implemented by the selector: pane n became active.
  virtual void ActivateNthHost(long n) = 0;
  // Calls ActivateNthHost(n).
  virtual void ActivateNthProxy(long n) { ActivateNthHost(n); }

 protected:
  ~KDXMultiWidgetHostSelectorProxy() = default;
};
