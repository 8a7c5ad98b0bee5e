// Seam of the preset popup of the plug-in and graph editing UI: the popup
// over a preset folder and a block magic, with the handler that fetches,
// applies and compares the settings it stores, and the selection it shows.
// Until the preset library's popup comes under the same names, opening it
// hands it to the installed opener (a test's plays the user's choice); with
// none installed it opens nothing. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "console/KDXConsolePresetBlocks.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "hosting/KDXHierarchicalParamPopupSelection.h"

class KDXWidgetHost;
class TWind;

class KDXHierarchicalParamPopup {
 public:
  // What a popup knows of the settings it stores. Blocks come with the
  // length of their buffer; a handler reads no further.
  class ParameterBlockHandler {
   public:
    virtual ~ParameterBlockHandler() = default;
    // A new block of the current settings, and the factory block.
    virtual KDXParamBlock GetBlock() = 0;
    virtual KDXParamBlock GetFactoryBlock() = 0;
    // Applies a block; one of another kind, or malformed, changes nothing.
    virtual void SetBlock(const UInt8* block, size_t length) = 0;
    virtual void SetCurrentSelection(const KDXHierarchicalParamPopupSelection&) {}
    virtual void GetCurrentSelection(KDXHierarchicalParamPopupSelection&) {}
    // Whether the block holds the current settings.
    virtual bool CompareBlock(const UInt8* block, size_t length) = 0;
    virtual bool CompareWithFactoryBlock() = 0;
  };

  KDXHierarchicalParamPopup(const char* folder, UInt32 magic);
  virtual ~KDXHierarchicalParamPopup();  // deletes the handler
  KDXHierarchicalParamPopup(const KDXHierarchicalParamPopup&) = delete;
  KDXHierarchicalParamPopup& operator=(const KDXHierarchicalParamPopup&) = delete;

  // Takes the handler over; a previous one is deleted.
  void SetHandler(ParameterBlockHandler* handler);
  ParameterBlockHandler* QueryHandler() const { return fHandler; }
  const KDXHierarchicalParamPopupSelection& QueryCurrentSelection() const { return fSelection; }
  void SetCurrentSelection(const KDXHierarchicalParamPopupSelection& s) { fSelection = s; }
  // The settings changed: they no longer equal the chosen preset.
  void UnderlyingDataTouched() { fTouched = true; }
  bool QueryDataTouched() const { return fTouched; }
  const std::string& QueryFolder() const { return fFolder; }
  UInt32 QueryMagic() const { return fMagic; }
  // A block the user chose or pasted: refused (false) when its magic is
  // not the popup's, else handed to the handler's SetBlock.
  bool ApplyBlock(const UInt8* block, size_t length);

 private:
  std::string fFolder;
  UInt32 fMagic;
  ParameterBlockHandler* fHandler = nullptr;
  KDXHierarchicalParamPopupSelection fSelection{};
  bool fTouched = false;
};

// An invisible preset popup that its owner opens at a point.
class KDXTransparentHierarchicalParamPopup : public KDXHierarchicalParamPopup {
 public:
  KDXTransparentHierarchicalParamPopup(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                       const char* folder, UInt32 magic);
  // Opens the popup at the point (the host's coordinates); whether a
  // choice was made.
  bool DelegatedHitTest(TWind* window, const KDXPoint& where);
  const KDXString& QueryName() const { return fName; }

 private:
  KDXRect fBounds;
  KDXString fName;
  KDXWidgetHost* fHost;
};

// The opener: plays the popup at the point; answers whether a choice was
// made. Installed by the preset library, or by a test.
using KDXParamPopupOpener = bool (*)(KDXHierarchicalParamPopup& popup, const KDXPoint& where, void* data);
void KDXSetParamPopupOpener(KDXParamPopupOpener opener, void* data);
