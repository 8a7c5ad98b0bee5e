/*
 * Builds parameter descriptors and plug-in types from a test's own tables, gives a UI host its
 * offscreen, and opens resource text through files in a temporary folder. A TableType owns its
 * tables as vectors and lends their storage to the base class, and a plug-in it creates takes the
 * column count from it.
 */
#include "PlugInUITestSupport.h"

#include <cstdlib>
#include <fstream>

#include "platform/carbon/Resources.h"

namespace uitest {

// Log lines reach standard error (where the tests read them) only when
// this is set before the first line is written.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

VXOParameterDescriptor Param(const char* name, OSType nickname, int32_t type, double minimum, double maximum,
                             double initial, double step) {
  return VXOParameterDescriptor{name,    "",   nullptr, nullptr, minimum, maximum, initial,
                                type,    step, 1,       nickname, 0,      0,       nullptr, 0};
}

TableType::TableType(VXOPlugInEnvironment* environment, std::vector<VXOParameterDescriptor> parameters,
                     std::vector<VXOMeterDescriptor> meters, int32_t columns)
    : VXOPlugInType(nullptr, environment, 'tTab'), fTable(std::move(parameters)), fMeterTable(std::move(meters)),
      fColumns(columns) {
  // The base class gets plain pointers into the two vectors, so neither may grow or be reassigned
  // after construction.
  fNumberOfParameters = int32_t(fTable.size());
  fParameters = fTable.data();
  fNumberOfMeters = int32_t(fMeterTable.size());
  fMeters = fMeterTable.data();
  fName = "TableType";
}

namespace {
class TablePlugIn : public VXOPlugIn {
 public:
  TablePlugIn(TableType* type) : VXOPlugIn(type, nullptr, type->QueryPlugInEnvironment()), fColumns(type->fColumns) {}
  int32_t QueryGenericParamColumns() override { return fColumns; }
  int32_t fColumns;
};
}  // namespace

VXOPlugIn* TableType::CreateNewPlugIn() { return new TablePlugIn(this); }

OffscreenHost::OffscreenHost()
    : VXOPlugInUIHost(nullptr), fBacking(KDXRect(0, 0, 600, 400), KDXRect(0, 0, 600, 400)) {}

bool OpenResources(const std::string& text) {
  // The folder and counter outlive the call, so each text gets a file name of its own.
  static vxo::test::TempFolder folder("pluginui");
  static int n = 0;
  const std::string path = folder / ("ui" + std::to_string(n++) + ".rsrc.txt");
  // The temporary stream closes at this statement's end, so the text is written out before the
  // file is opened.
  std::ofstream(path) << text;
  return vxo::OpenResourceFile(path.c_str()) != -1;
}

}  // namespace uitest
