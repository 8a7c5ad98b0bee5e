// The plug-in UI contract: VXOPlugInUI, the user interface of one plug-in
// instance; VXOPlugInUIHost, what the window, pane or widget holding a UI
// offers it (drawing focus, flushes, background, size, the parameter
// changes of its plug-in); VXOPlugInUIParameterHandler, through which a UI
// hears every change its plug-in reports, whoever made it. A UI changes
// parameters only through its plug-in and shows a change only when the
// plug-in's environment reports it back. Each class has its C function
// table, whose entries call the operation of the same name. Not the
// widgets or windows of UIs (those come with the plug-in UI library).
//
// Lifetime: the UI's owner deletes it (Delete); a host hosts at most one
// UI and deletes it when it goes; a plug-in that goes deletes its UIs.
// Whoever keeps a pointer to a UI checks it with IsValidObject before use.
// Main thread only.
#pragma once

#include <cstdint>

#include "hosting/KDXHierarchicalParamPopupSelection.h"
#include "hosting/VXOParameterHandler.h"
#include "hosting/VXOPlugInAPI.h"

struct RGBColor;
typedef struct OpaqueWindowPtr* WindowRef;

// The geometry of the contract, member for member KDXRect and KDXPoint.
struct VXORect {
  int32_t top, left, right, bottom;
};
struct VXOPoint {
  int32_t h, v;
};

class VXOPlugInUIHost;
class VXOPlugInUIParameterHandler;

#define VXO_PLUGIN_UI_SERVER_ENTRIES(D, N)                                                                    \
  N(sQueryPlugIn, QueryPlugIn, VXOPlugIn*, (VXOPlugInUI * o), ())                                              \
  D(sInitialize, Initialize, int32_t, (VXOPlugInUI * o), ())                                                   \
  D(sQueryIsInitialized, QueryIsInitialized, int32_t, (VXOPlugInUI * o), ())                                   \
  D(sSetSampleRate, SetSampleRate, void, (VXOPlugInUI * o, const double& r), (r))                              \
  D(sSetUIOrigin, SetUIOrigin, void, (VXOPlugInUI * o, int32_t h, int32_t v), (h, v))                          \
  D(sQueryBounds, QueryBounds, void, (VXOPlugInUI * o, VXORect & r), (r))                                      \
  D(sHandleMouseDown, HandleMouseDown, int32_t, (VXOPlugInUI * o, const VXOPoint& p), (p))                    \
  D(sHandleKeyDown, HandleKeyDown, int32_t, (VXOPlugInUI * o, int32_t k, int16_t m), (k, m))                   \
  D(sIdle, Idle, void, (VXOPlugInUI * o), ())                                                                  \
  D(sUpdateMouseCursor, UpdateMouseCursor, int32_t, (VXOPlugInUI * o, const VXOPoint& p), (p))                \
  D(sDraw, Draw, void, (VXOPlugInUI * o, const VXORect& r), (r))                                               \
  D(sUpdateParameterUI, UpdateParameterUI, void, (VXOPlugInUI * o, int32_t i, double v), (i, v))               \
  D(sUpdateParametersUI, UpdateParametersUI, void, (VXOPlugInUI * o, int32_t n, const int32_t* i, const double* v), \
    (n, i, v))                                                                                                 \
  D(sQueryParameterSnapshot, QueryParameterSnapshot, VXOPlugInSnapshot*, (VXOPlugInUI * o), ())                \
  D(sSetParametersFromSnapshot, SetParametersFromSnapshot, void, (VXOPlugInUI * o, VXOPlugInSnapshot * s), (s)) \
  D(sQueryFactorySnapshot, QueryFactorySnapshot, VXOPlugInSnapshot*, (VXOPlugInUI * o), ())                    \
  D(sCompareSnapshots, CompareSnapshots, int32_t, (VXOPlugInUI * o, VXOPlugInSnapshot * a, VXOPlugInSnapshot * b), \
    (a, b))                                                                                                    \
  D(sCompareSnapshot, CompareSnapshot, int32_t, (VXOPlugInUI * o, VXOPlugInSnapshot * s), (s))                 \
  D(sSetUIBounds, SetUIBounds, int32_t, (VXOPlugInUI * o, const VXORect& r), (r))                              \
  D(sFocusDrawing, FocusDrawing, void, (VXOPlugInUI * o), ())                                                  \
  D(sUnfocusDrawing, UnfocusDrawing, void, (VXOPlugInUI * o), ())                                              \
  D(sFlushDrawingCache, FlushDrawingCache, void, (VXOPlugInUI * o, const VXORect& r), (r))                     \
  D(sQueryNeutralColor, QueryNeutralColor, void, (VXOPlugInUI * o, RGBColor & c), (c))                         \
  D(sNeutralizeBackground, NeutralizeBackground, void, (VXOPlugInUI * o, const VXORect& r), (r))               \
  D(sAccumulateGraphicUpdates, AccumulateGraphicUpdates, void, (VXOPlugInUI * o), ())                          \
  D(sFlushGraphicUpdates, FlushGraphicUpdates, void, (VXOPlugInUI * o), ())                                    \
  D(sBeginMultiparameterUpdate, BeginMultiparameterUpdate, void, (VXOPlugInUI * o), ())                        \
  D(sEndMultiparameterUpdate, EndMultiparameterUpdate, void, (VXOPlugInUI * o), ())                            \
  D(sQueryUIOrigin, QueryUIOrigin, VXOPoint, (VXOPlugInUI * o), ())                                            \
  D(sQueryIsHostCached, QueryIsHostCached, int32_t, (VXOPlugInUI * o), ())                                     \
  D(sSetUIHost, SetUIHost, void, (VXOPlugInUI * o, VXOPlugInUIHost * h), (h))                                  \
  D(sTouch, Touch, void, (VXOPlugInUI * o, int32_t i), (i))                                                    \
  D(sRelease, Release, void, (VXOPlugInUI * o, int32_t i), (i))                                                \
  D(sSetParameter, SetParameter, void, (VXOPlugInUI * o, int32_t i, double v), (i, v))                         \
  D(sSetParameters, SetParameters, void, (VXOPlugInUI * o, int32_t n, const int32_t* i, const double* v), (n, i, v)) \
  D(sSetMasterBypass, SetMasterBypass, void, (VXOPlugInUI * o, int32_t on), (on != 0))                         \
  D(sQueryMasterBypass, QueryMasterBypass, int32_t, (VXOPlugInUI * o), ())                                     \
  N(sDelete, Delete, void, (VXOPlugInUI * o), ())                                                              \
  D(sHandleMouseWheel, HandleMouseWheel, int32_t,                                                              \
    (VXOPlugInUI * o, const VXOPoint& p, int32_t m, int32_t a, int32_t d, int32_t inv), (p, m, a, d, inv != 0)) \
  D(sRememberCurrentPresetSelection, RememberCurrentPresetSelection, void,                                     \
    (VXOPlugInUI * o, const KDXHierarchicalParamPopupSelection& s), (s))                                       \
  D(sGetCurrentPresetSelection, GetCurrentPresetSelection, KDXHierarchicalParamPopupSelection, (VXOPlugInUI * o), ())

struct VXOPlugInUIServerTable {
  VXO_PLUGIN_UI_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXOPlugInUI : public VXOPlugInAPIObject {
 public:
  static const VXOPlugInUIServerTable gServerTable;

  // Registers its parameter handler with the environment at once: the UI
  // follows the plug-in from here on, hosted or not. The origin is the
  // host's to set (SetUIOrigin) before it hosts the UI.
  VXOPlugInUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
  // Tells its host (RemoveHostedUI), then takes its handler out of the
  // environment and deletes it.
  ~VXOPlugInUI() override;

  VXOPlugIn* QueryPlugIn() const { return fPlugIn; }
  // Deletes the UI through its virtual destructor (the C table's entry
  // does nothing for a null UI).
  void Delete() { delete this; }
  // Whether ui is a UI that has not been deleted.
  static bool IsValidObject(const VXOPlugInUI* ui);

  // ---- virtual operations, in slot order, with the base behaviour
  // True, without setting the initialised flag (subclasses build and set it).
  virtual bool Initialize();
  virtual bool QueryIsInitialized();
  virtual void SetSampleRate(const double& rate);  // nothing
  virtual void SetUIOrigin(int32_t h, int32_t v);
  virtual void QueryBounds(VXORect& bounds);       // all 0
  virtual bool HandleMouseDown(const VXOPoint& where);  // false from here to UpdateMouseCursor
  virtual bool HandleMouseWheel(const VXOPoint& where, int32_t modifiers, int32_t axis, int32_t delta,
                                bool directionInverted);
  virtual bool HandleKeyDown(int32_t key, int16_t modifiers);
  virtual void Idle();
  virtual bool UpdateMouseCursor(const VXOPoint& where);
  virtual void Draw(const VXORect& area);  // nothing
  // With a host, its ParameterUpdated for the change, or for each pair in order.
  virtual void UpdateParameterUI(int32_t index, double value);
  virtual void UpdateParametersUI(int32_t count, const int32_t* indexes, const double* values);
  // The plug-in's snapshots (new ones, the caller's; null when short of memory).
  virtual VXOPlugInSnapshot* QueryParameterSnapshot();
  // The plug-in takes the snapshot between Begin- and EndMultiparameterUpdate,
  // with screen updates held.
  virtual void SetParametersFromSnapshot(VXOPlugInSnapshot* snapshot);
  virtual VXOPlugInSnapshot* QueryFactorySnapshot();
  virtual bool CompareSnapshots(VXOPlugInSnapshot* first, VXOPlugInSnapshot* second);
  virtual bool CompareSnapshot(VXOPlugInSnapshot* snapshot);
  // The host's; false, or nothing, without one.
  virtual bool SetUIBounds(const VXORect& bounds);
  virtual void FocusDrawing();
  virtual void UnfocusDrawing();
  virtual void FlushDrawingCache(const VXORect& area);
  virtual void QueryNeutralColor(RGBColor& colour);  // untouched without a host
  virtual void NeutralizeBackground(const VXORect& area);
  virtual void AccumulateGraphicUpdates();
  virtual void FlushGraphicUpdates();
  virtual void BeginMultiparameterUpdate();  // nothing: the hooks of custom UIs
  virtual void EndMultiparameterUpdate();
  virtual VXOPoint QueryUIOrigin();
  virtual bool QueryIsHostCached();
  virtual void SetUIHost(VXOPlugInUIHost* host);  // stores it (null allowed)
  // The plug-in's.
  virtual void Touch(int32_t index);
  virtual void Release(int32_t index);
  virtual void SetParameter(int32_t index, double value);
  virtual void SetParameters(int32_t count, const int32_t* indexes, const double* values);
  virtual void SetMasterBypass(bool on);
  virtual bool QueryMasterBypass();
  virtual void RememberCurrentPresetSelection(const KDXHierarchicalParamPopupSelection& selection);
  virtual KDXHierarchicalParamPopupSelection GetCurrentPresetSelection();

  VXOPlugInUIHost* QueryUIHost() const { return fHost; }
  VXOPlugInEnvironment* QueryEnvironment() const { return fEnvironment; }

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PLUGIN_UI_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 protected:
  VXOPlugIn* const fPlugIn;                      // not owned
  VXOPlugInUIParameterHandler* fParameterHandler;  // owned
  VXOPlugInEnvironment* const fEnvironment;        // not owned
  VXOPlugInUIHost* fHost = nullptr;                // not owned
  int32_t fOriginH = 0;
  int32_t fOriginV = 0;
  bool fInitialized = false;
};

#define VXO_PLUGIN_UI_HOST_SERVER_ENTRIES(D, N)                                                            \
  D(sSetHostedUI, SetHostedUI, void, (VXOPlugInUIHost * o, VXOPlugInUI * u), (u))                           \
  D(sRemoveHostedUI, RemoveHostedUI, void, (VXOPlugInUIHost * o), ())                                       \
  D(sQueryHostedUI, QueryHostedUI, VXOPlugInUI*, (VXOPlugInUIHost * o), ())                                 \
  D(sFocusBacking, FocusBacking, void, (VXOPlugInUIHost * o), ())                                           \
  D(sUnfocusBacking, UnfocusBacking, void, (VXOPlugInUIHost * o), ())                                       \
  D(sBoundedFlush, BoundedFlush, void, (VXOPlugInUIHost * o, const VXORect& r), (r))                        \
  D(sSetUIBounds, SetUIBounds, int32_t, (VXOPlugInUIHost * o, const VXORect& r), (r))                       \
  D(sQueryIsHostCached, QueryIsHostCached, int32_t, (VXOPlugInUIHost * o), ())                              \
  D(sQueryNeutralColor, QueryNeutralColor, void, (VXOPlugInUIHost * o, RGBColor & c), (c))                  \
  D(sNeutralizeBackground, NeutralizeBackground, void, (VXOPlugInUIHost * o, const VXORect& r), (r))        \
  D(sAccumulateGraphicUpdates, AccumulateGraphicUpdates, void, (VXOPlugInUIHost * o), ())                   \
  D(sFlushGraphicUpdates, FlushGraphicUpdates, void, (VXOPlugInUIHost * o), ())                             \
  D(sParameterUpdated, ParameterUpdated, void, (VXOPlugInUIHost * o, int32_t i, double v), (i, v))          \
  D(sQueryHostWindow, QueryHostWindow, WindowRef, (VXOPlugInUIHost * o), ())

struct VXOPlugInUIHostServerTable {
  VXO_PLUGIN_UI_HOST_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

// The size a host takes while it hosts no UI: top 14, left 0, right 300,
// bottom 15.
constexpr VXORect kVXOEmptyHostRect{14, 0, 300, 15};

class VXOPlugInUIHost : public VXOPlugInAPIObject {
 public:
  static const VXOPlugInUIHostServerTable gServerTable;

  // The window is kept, not owned.
  explicit VXOPlugInUIHost(WindowRef window);
  // Deletes the UI it still hosts.
  ~VXOPlugInUIHost() override;

  // ---- virtual operations, in slot order, with the base behaviour
  // The same UI again: nothing. Another UI hosted before is let go (its
  // host becomes null), not deleted. Null: the empty-host size. Otherwise
  // the UI learns its host, is initialised with the host's drawing target
  // current when it is not yet, and the host takes the UI's bounds.
  virtual void SetHostedUI(VXOPlugInUI* ui);
  // Forgets the UI without telling it and takes the empty-host size.
  virtual void RemoveHostedUI();
  virtual VXOPlugInUI* QueryHostedUI();
  virtual void FocusBacking();                        // nothing from here to FlushGraphicUpdates
  virtual void UnfocusBacking();
  virtual void BoundedFlush(const VXORect& area);
  virtual bool SetUIBounds(const VXORect& bounds);    // false
  virtual bool QueryIsHostCached();                   // false
  virtual void QueryNeutralColor(RGBColor& colour);   // untouched
  virtual void NeutralizeBackground(const VXORect& area);
  virtual void AccumulateGraphicUpdates();
  virtual void FlushGraphicUpdates();
  virtual void ParameterUpdated(int32_t index, double value);  // nothing
  virtual WindowRef QueryHostWindow();

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PLUGIN_UI_HOST_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 protected:
  VXOPlugInUI* fHostedUI = nullptr;
  WindowRef fHostWindow;
};

// The UI's ear on its plug-in: rate changes, parameter changes and the
// plug-in's going away (which deletes the UI) reach the UI through it.
class VXOPlugInUIParameterHandler : public VXOParameterHandler {
 public:
  VXOPlugInUIParameterHandler(VXOPlugIn* plugin, VXOPlugInUI* ui) : VXOParameterHandler(plugin), fUI(ui) {}
  void SetPlugInSampleRate(double rate) override;
  // Deletes the UI, which deletes this handler: nothing may follow.
  void PlugInGoingAway() override;
  void UpdateParameter(int32_t index, double value) override;
  void UpdateParameters(int32_t count, const int32_t* indexes, const double* values) override;

 private:
  VXOPlugInUI* fUI;  // not owned
};
