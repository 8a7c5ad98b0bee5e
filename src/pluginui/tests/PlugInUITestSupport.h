// What the plug-in UI tests share: a plug-in type over a parameter table
// of the test's own, a UI host drawing into an offscreen that counts its
// flushes, and resource text opened as a resource file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInUI.h"
#include "tests/support/VXOTestSupport.h"

namespace uitest {

// A parameter of the table: a linear knob 0 ... 10 unless told otherwise.
VXOParameterDescriptor Param(const char* name, OSType nickname, int32_t type = 0, double minimum = 0,
                             double maximum = 10, double initial = 1, double step = 0.5);

class TableType : public VXOPlugInType {
 public:
  TableType(VXOPlugInEnvironment* environment, std::vector<VXOParameterDescriptor> parameters,
            std::vector<VXOMeterDescriptor> meters = {}, int32_t columns = 0);
  VXOPlugIn* CreateNewPlugIn() override;
  std::vector<VXOParameterDescriptor> fTable;
  std::vector<VXOMeterDescriptor> fMeterTable;
  int32_t fColumns;
};

// A UI host over a 600 x 400 offscreen.
class OffscreenHost : public VXOPlugInUIHost {
 public:
  OffscreenHost();
  void FocusBacking() override { fBacking.Focus(); }
  void UnfocusBacking() override { fBacking.Unfocus(); }
  void AccumulateGraphicUpdates() override { ++fAccumulates; }
  void FlushGraphicUpdates() override { ++fFlushes; }
  KDXFastOffscreen fBacking;
  int fAccumulates = 0;
  int fFlushes = 0;
};

// Opens the text as a resource file in a folder of its own; false when it does not open.
bool OpenResources(const std::string& text);

}  // namespace uitest
