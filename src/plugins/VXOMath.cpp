/*
 * Publishes a family of small arithmetic blocks from one table and sends the DSP the words that
 * two of them need. A row number ties the parts together: the group makes a type for a row, the
 * type hands the row to its instance, and the instance hands it to its proxy, which picks the
 * packet by it. A parameter change goes through a static handler to the proxy, which stores the
 * value and reports the change; FlushParameters later turns the stored values into packet words.
 */
#include "plugins/VXOMath.h"

namespace {

// The third number of each record agrees with the starting value of the matching proxy field (0,
// 1, 0, 1, 0). Change both together, or the first packet will not fit what the records show.
const VXOParameterDescriptor sMapRangeParams[] = {
    {"In Low", "", VXOLinParamToString, VXOLinParamToDescription, -1, 1, 0, 0, 0.1, 1, 'inlw', 0, 0,
     &VXOMath::HandleInLow, 0},
    {"In Hi", "", VXOLinParamToString, VXOLinParamToDescription, -1, 1, 1, 0, 0.1, 1, 'inhi', 0, 0,
     &VXOMath::HandleInHigh, 0},
    {"Out Low", "", VXOLinParamToString, VXOLinParamToDescription, -1, 1, 0, 0, 0.1, 1, 'oulw', 0, 0,
     &VXOMath::HandleOutLow, 0},
    {"Out Hi", "", VXOLinParamToString, VXOLinParamToDescription, -1, 1, 1, 0, 0.1, 1, 'ouhi', 0, 0,
     &VXOMath::HandleOutHigh, 0},
    {"Clip Out", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, 'cena', 0, 0,
     &VXOMath::HandleClipOutToRange, 0},
};

const VXOParameterDescriptor sConstantParams[] = {
    {"Constant", "", VXOLinParamToString, VXOLinParamToDescription, -100, 100, 0, 0, 0.1, 1, 'cnst', 0, 0,
     &VXOMath::HandleConst, 0},
};

// Indexed by the row constants of the header, so a new block needs the same position here, in the
// enumeration and in the label list. The seventh value is the length of the parameter table next
// to it and must be kept in step by hand: 5 for the map range, 1 for the constant.
const VXOBlockPluginDescription sPluginDescriptions[kVXOMathRows] = {
    {'mabs', 1, 1, "Abs.vxoobj", "Abs", "Abs", 0, nullptr},
    {'mmax', 2, 1, "Max.vxoobj", "Max", "Max", 0, nullptr},
    {'mmin', 2, 1, "Min.vxoobj", "Min", "Min", 0, nullptr},
    {'msel', 3, 1, "Select.vxoobj", "Select", "Select", 0, nullptr},
    {'mmap', 1, 1, "Map.vxoobj", "Map Range", "Map Range", 5, sMapRangeParams},
    {'cnst', 0, 1, "Const.vxoobj", "Constant", "Constant", 1, sConstantParams},
    {'mdiv', 2, 1, "Div.vxoobj", "Divide", "Divide", 0, nullptr},
    {'msrt', 1, 1, "Sqrt.vxoobj", "Square Root", "Square Root", 0, nullptr},
    {'rsrt', 1, 1, "RSqrt.vxoobj", "Reciprocal Square Root", "Reciprocal Square Root", 0, nullptr},
};

// Three input labels, then three output labels, per row.
const char* const kIOList[kVXOMathRows * 6] = {
    "x",       nullptr, nullptr, "|x|",         nullptr, nullptr,  // mabs
    "x",       "y",     nullptr, "max(x,y)",    nullptr, nullptr,  // mmax
    "x",       "y",     nullptr, "min(x,y)",    nullptr, nullptr,  // mmin
    "x",       "y",     "Cntl",  "out",         nullptr, nullptr,  // msel
    "x",       nullptr, nullptr, "out",         nullptr, nullptr,  // mmap
    nullptr,   nullptr, nullptr, "const",       nullptr, nullptr,  // cnst
    "x",       "y",     nullptr, "x/y",         nullptr, nullptr,  // mdiv
    "x",       nullptr, nullptr, "\u221Ax",     nullptr, nullptr,  // msrt
    "x",       nullptr, nullptr, "1/\u221Ax",   nullptr, nullptr,  // rsrt
};


}  // namespace

// --- Proxies --------------------------------------------------------------

#define VXO_STORE(Name, field)                              \
  void VXOMathImplementationProxy::Name(double value) {    \
    field = value;                                          \
    Changed();                                              \
  }
// The value is stored before Changed() runs, so a send started from there already sees it. The
// clip switch is kept as a double like the others and becomes an integer only when sent.
VXO_STORE(HandleConst, fConstant)
VXO_STORE(HandleInLow, fInLow)
VXO_STORE(HandleInHigh, fInHigh)
VXO_STORE(HandleOutLow, fOutLow)
VXO_STORE(HandleOutHigh, fOutHigh)
VXO_STORE(HandleClipOutToRange, fClip)
#undef VXO_STORE

void VXOMath065Proxy::FlushParameters() {
  if (fRow == kVXOMathConstant) {
    const uint32_t words[2] = {0, VXOSingleWord(fConstant)};
    VXOSendPlugInPacket(fPlugIn, words, 2);
  } else if (fRow == kVXOMathMapRange) {
    // An empty input range maps everything to the low output.
    const double span = fInHigh - fInLow;
    // The high input limit is not sent itself; it reaches the DSP through the slope. Input -1 to 1
    // with output 0 to 1 gives a span of 2 and a slope of 0.5; with the input limits swapped they
    // are -2 and -0.5, so a reversed range is allowed.
    const double slope = span != 0.0 ? (fOutHigh - fOutLow) / span : 0.0;
    // The limits and the slope travel as single-precision bit patterns, but the clip switch
    // travels as an integer word, 0 or 1.
    const uint32_t words[6] = {0,
                               VXOSingleWord(fInLow),
                               VXOSingleWord(slope),
                               VXOSingleWord(fOutLow),
                               VXOSingleWord(fOutHigh),
                               uint32_t(VXOTruncate(fClip))};
    VXOSendPlugInPacket(fPlugIn, words, 6);
  }
}

// --- Instance -------------------------------------------------------------

VXOMath::VXOMath(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t row)
    : VXOTableDrivenPlugIn(type, host, environment, 0, row, 2) {}

// These are the static handlers whose addresses the parameter records hold. Each is paired with
// the proxy method of the same name, so a new parameter needs a record, a store and a line here.
VXO_TABLE_HANDLER(VXOMath, VXOMathImplementationProxy, HandleConst, 1.0)
VXO_TABLE_HANDLER(VXOMath, VXOMathImplementationProxy, HandleInLow, 1.0)
VXO_TABLE_HANDLER(VXOMath, VXOMathImplementationProxy, HandleInHigh, 1.0)
VXO_TABLE_HANDLER(VXOMath, VXOMathImplementationProxy, HandleOutLow, 1.0)
VXO_TABLE_HANDLER(VXOMath, VXOMathImplementationProxy, HandleOutHigh, 1.0)
VXO_TABLE_HANDLER(VXOMath, VXOMathImplementationProxy, HandleClipOutToRange, 1.0)

VXOTableImplementationProxy* VXOMath::MakeBoxDSPProxy() { return new VXOMath065Proxy(this, fRowIndex); }

// --- Type and group -------------------------------------------------------

VXOMathPlugInType::VXOMathPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t row)
    : VXOTableDrivenPlugInType(group, environment, sPluginDescriptions[row], row) {
  // The third input selects between the other two, so it is declared as a control pin instead of a
  // mono one.
  if (row == kVXOMathSelect) SetPins({kVXOIOMono, kVXOIOMono, kVXOIOControl}, {kVXOIOMono});
  // The constant has no inputs, which is why it alone is marked as a source.
  fIsSource = row == kVXOMathConstant;
  SetPlainGroupAndInputMeter();
  fCategories = kVXOCategoryMath | kVXOCategoryNotInStrip;
}

// The instance starts without a host. It gets the row of its type, so that its proxy builds the
// packet belonging to this block.
VXOPlugIn* VXOMathPlugInType::CreateNewPlugIn() {
  return new VXOMath(this, nullptr, QueryPlugInEnvironment(), fRowIndex);
}

// Each row owns six labels, inputs first. For the select block (row 3) input 2 is entry 3 * 6 + 2
// = 20, "Cntl". The test against 3 keeps n inside the row's input half, whatever the pin count.
const char* VXOMathPlugInType::GetNthInputLabel(int32_t n) {
  return n >= 0 && n < 3 && n < GetNumberOfInputs() ? kIOList[fRowIndex * 6 + n] : nullptr;
}

// Output labels start three entries into the row: output 0 of the divide block (row 6) is entry
// 39, "x/y".
const char* VXOMathPlugInType::GetNthOutputLabel(int32_t n) {
  return n >= 0 && n < 3 && n < GetNumberOfOutputs() ? kIOList[fRowIndex * 6 + 3 + n] : nullptr;
}

VXOMathPlugInTypeGroup::VXOMathPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOTableDrivenTypeGroup(environment, BlockRows(sPluginDescriptions, kVXOMathRows)) {}

// n is used directly as the row, and the type's constructor indexes the description table with it,
// so it must lie between 0 and kVXOMathRows - 1.
VXOPlugInType* VXOMathPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  return new VXOMathPlugInType(this, fEnvironment, n);
}

VXOPlugInTypeGroup* VXOMathFactory(VXOPlugInEnvironment* environment) { return new VXOMathPlugInTypeGroup(environment); }
