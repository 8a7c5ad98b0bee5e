// SaveGrafPort: a scope that remembers the current graphics port and, when
// given one, makes that port current; the remembered port comes back when
// the scope ends. Used around modal work (the typed-value entry) that may
// leave another port current. Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"

class SaveGrafPort {
 public:
  explicit SaveGrafPort(GrafPtr port) {
    GetPort(&fSaved);
    if (port != nullptr) SetPort(port);
  }
  ~SaveGrafPort() { SetPort(fSaved); }
  SaveGrafPort(const SaveGrafPort&) = delete;
  SaveGrafPort& operator=(const SaveGrafPort&) = delete;
  GrafPtr QuerySavedPort() const { return fSaved; }

 private:
  GrafPtr fSaved = nullptr;
};
