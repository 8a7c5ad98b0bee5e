// The macro library: the ready-made graph macros of the application's
// "PluginMacros" resource folder, one bundle folder each ("macro.plist",
// the graph file, optionally a plaque picture), grouped by category and
// sorted by name. Read once, on the first QueryGlobalPluginMacroList, and
// kept for the run. The insert menus list the macros whose inputs and
// outputs fit a strip and rebuild a macro graph from an item's stream.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXString.h"
#include "platform/core/CoreTypes.h"

class QVMemoryStream;
class QVStream;
typedef struct CGImage* CGImageRef;

class KDXPluginMacroItem {
 public:
  // The graph file may carry a header of this many bytes before the graph;
  // a graph itself starts with a zero byte.
  static constexpr long kPrefixLength = 30;

  // Reads the bundle folder at the path (ReadFromDisk); see QueryIsValid.
  explicit KDXPluginMacroItem(const char* bundlePath);
  // An item of the given fields, valid (tests and callers with a graph in hand).
  KDXPluginMacroItem(const KDXString& name, const KDXString& description, long inputs, long outputs,
                     const unsigned char (&uuid)[16], std::vector<UInt8> data);
  ~KDXPluginMacroItem();
  KDXPluginMacroItem(const KDXPluginMacroItem&) = delete;
  KDXPluginMacroItem& operator=(const KDXPluginMacroItem&) = delete;

  void QueryName(KDXString& name) const { name = fName; }
  void QueryDescription(KDXString& description) const { description = fDescription; }
  void QueryCategory(KDXString& category) const { category = fCategory; }
  long QueryNumInputs() const { return fInputs; }
  long QueryNumOutputs() const { return fOutputs; }
  void QueryUUID(unsigned char (&uuid)[16]) const;
  // The plaque picture, or null; the item's.
  CGImageRef QueryPlaque() const { return fPlaque; }
  bool QueryIsValid() const { return fValid; }
  // The item's one stream over the graph file, at byte 0 when the file
  // starts with 0, else at byte 30. The item keeps it (do not delete).
  QVStream* QueryDataStream();

 private:
  void ReadFromDisk(const std::string& path);

  KDXString fName{""};
  KDXString fDescription{""};
  KDXString fCategory{""};
  SInt32 fInputs = 0, fOutputs = 0;
  unsigned char fUUID[16] = {};
  CGImageRef fPlaque = nullptr;      // owned
  std::vector<UInt8> fData;
  bool fValid = false;
  std::unique_ptr<QVMemoryStream> fStream;  // over fData, made on first use
};

class KDXPluginMacroList {
 public:
  long QueryNumCategories() const { return long(fCategories.size()); }
  void QueryNthCategoryName(long n, KDXString& name) const;
  long QueryNumItemsInCategory(long n) const;
  // Null outside the category or its items.
  KDXPluginMacroItem* QueryNthItemInCategory(long category, long n) const;
  // Appends the item to its category, made at the end when first met
  // (categories are told apart by their exact names).
  void AddItem(const KDXString& category, std::unique_ptr<KDXPluginMacroItem> item);
  // Categories by name, and the items of each by name.
  void Sort();
  void Clear() { fCategories.clear(); }
  // Every valid bundle in the folder, in the order listed, then sorted.
  void PopulateListFromFolder(const std::string& folder);
  // The same over the main bundle's "PluginMacros"; nothing without it.
  void PopulateListFromDisk();

 private:
  struct Category {
    KDXString name;
    std::vector<std::shared_ptr<KDXPluginMacroItem>> items;
  };
  std::vector<Category> fCategories;
};

// The one list, read from disk on the first call.
KDXPluginMacroList* QueryGlobalPluginMacroList();

// The first image of the file at the path (a PNG here), or null; the caller
// releases it with CGImageRelease.
CGImageRef CreateCGImageFromFile(const char* path);
