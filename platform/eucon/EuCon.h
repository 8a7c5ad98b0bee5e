// The EuCon client library as the console calls it: thin classes over the
// library's C interface (EuConLibrary.h). The library is loaded on the
// first call of any operation, only from the application bundle's
// Frameworks folder by absolute path, and each entry is looked up by name;
// a missing library or entry makes the operation answer kEuLibNotLoaded
// (or null). Objects are built and changed on the main thread; a
// processor's callbacks arrive on the library's thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/eucon/EuConLibrary.h"

// The library's text: 32-bit characters.
class tEuString {
 public:
  tEuString() = default;
  tEuString(const wchar_t* text);  // NOLINT: built from wide literals
  static tEuString FromUTF8(const char* text);
  const EuLibChar* Wide() const { return fText.c_str(); }
  size_t Length() const { return fText.size(); }
  bool Empty() const { return fText.empty(); }
  std::string UTF8() const;
  bool operator==(const tEuString& other) const { return fText == other.fText; }

 private:
  std::basic_string<EuLibChar> fText;
};

using EuPrimitiveValueRecord = EuLibValueRecord;
// Copies the text (cut to the record's label length) into all three labels.
void EuSetRecordLabels(EuPrimitiveValueRecord& record, const tEuString& text);

// One object of the library's tree; deleting it deletes the library's.
class EuCommon {
 public:
  virtual ~EuCommon();
  EuCommon(const EuCommon&) = delete;
  EuCommon& operator=(const EuCommon&) = delete;
  int32_t SetAttribute(int32_t number, int32_t value, uint32_t flags = 0);
  int32_t SetAttribute(int32_t number, double value, uint32_t flags = 0);
  int32_t SetAttribute(int32_t number, const tEuString& text, uint32_t flags = 0);
  int32_t SetPersistenceId(const tEuString& id);
  EuLibRef QueryReference() const { return fRef; }

 protected:
  EuCommon(int32_t kind, void* owner);
  // Deletes the library's object now, waiting for a callback to it under
  // way on the library's thread: a processor's destructor calls it before
  // its controls go.
  void Release();

  EuLibRef fRef = 0;
};

// A value table: a primitive's own, or a named table of the table manager.
class EuPrimitiveValues {
 public:
  virtual ~EuPrimitiveValues() = default;
  // type 0 integers, 1 floats, 2 text; count 0 to 65535.
  int32_t Initialize(int32_t type, int32_t count);
  int32_t Reset();
  int32_t LoadValueTableInterpolated(double first, double last, int32_t precision = 2);
  int32_t LoadValueAt(int32_t index, double value, int32_t precision);
  // A text value: the same text as all three labels.
  int32_t LoadValueAt(int32_t index, const tEuString& text);
  int32_t LoadValueAt(int32_t index, const tEuString& shortLabel, const tEuString& mediumLabel,
                      const tEuString& longLabel);
  // kEuLibBadArgument for an index outside the values.
  int32_t GetValueAt(int32_t index, double& value) const;
  int32_t GetValueCount() const;
  EuLibRef QueryReference() const { return fRef; }

 protected:
  explicit EuPrimitiveValues(EuLibRef ref) : fRef(ref) {}

  EuLibRef fRef = 0;
};

class EuPrimitiveTable : public EuPrimitiveValues {
 public:
  EuPrimitiveTable();
  ~EuPrimitiveTable() override;
};

// A numbered primitive of a control; the control owns it. Also made as a
// passing view of the primitive a callback names.
class EuPrimitiveControl : public EuPrimitiveValues {
 public:
  explicit EuPrimitiveControl(EuLibRef ref) : EuPrimitiveValues(ref) {}
  int32_t SetValue(double value);
  int32_t SetIndex(int32_t index);
  double GetValue() const;
  int32_t GetIndex() const;
  int32_t SetSwitchMode(int32_t mode);
  int32_t SetPositionRingMode(int32_t mode);
  int32_t SetAlternateTable(EuPrimitiveTable* table);
  // Text value `index` becomes the text.
  int32_t ChangeText(int32_t index, const tEuString& text) { return LoadValueAt(index, text); }
  int32_t Refresh() { return 0; }
  // 0 with the value, else non-zero.
  int32_t GetAttribute(int32_t number, double& value) const;
};
using EuPrimitiveSwitch = EuPrimitiveControl;
using EuPrimitiveKnob = EuPrimitiveControl;

class EuControl : public EuCommon {
 public:
  int32_t SetId(int32_t id);
  int32_t GetId() const { return fId; }
  // Primitive `index`, made on first use; null without the library.
  EuPrimitiveControl* GetPrimitive(int32_t index);
  int32_t Freeze();
  int32_t Thaw();
  int32_t Refresh();
  // The id its container gave it; all bits while in none.
  int32_t GetMemberControlId() const { return fMemberId; }

 protected:
  explicit EuControl(int32_t kind) : EuCommon(kind, nullptr) {}

 private:
  friend class EuControlContainer;
  int32_t fId = -1;
  int32_t fMemberId = -1;
  std::map<int32_t, std::unique_ptr<EuPrimitiveControl>> fPrimitives;
};

class EuControlFader : public EuControl {
 public:
  EuControlFader() : EuControl(kEuLibFader) {}
};
class EuControlKnob : public EuControl {
 public:
  EuControlKnob() : EuControl(kEuLibKnob) {}
};
class EuControlKnobCell : public EuControl {
 public:
  EuControlKnobCell() : EuControl(kEuLibKnobCell) {}
};
class EuControlSwitch : public EuControl {
 public:
  EuControlSwitch() : EuControl(kEuLibSwitch) {}
};
class EuControlTextDisplay : public EuControl {
 public:
  EuControlTextDisplay() : EuControl(kEuLibTextDisplay) {}
};
class EuControlMultiMeter : public EuControl {
 public:
  EuControlMultiMeter() : EuControl(kEuLibMultiMeter) {}
};

// A control holding others; its members are not owned.
class EuControlContainer : public EuControl {
 public:
  // The member's member control id; all bits when it could not be added.
  int32_t PushBack(EuControl* member);
  int32_t Remove(int32_t memberId);
  void GetContainedControls(std::vector<EuControl*>& members) const { members = fMembers; }

 protected:
  explicit EuControlContainer(int32_t kind) : EuControl(kind) {}

 private:
  std::vector<EuControl*> fMembers;
};
class EuControlKnobCellArray : public EuControlContainer {
 public:
  EuControlKnobCellArray() : EuControlContainer(kEuLibKnobCellArray) {}
};
class EuControlSwitchArray : public EuControlContainer {
 public:
  EuControlSwitchArray() : EuControlContainer(kEuLibSwitchArray) {}
};

class EuProcessor : public EuCommon {
 public:
  EuProcessor();
  int32_t AddControl(EuControl* control);
  // The library's thread. Event 43: the surface set the primitive to the
  // value at the value index; event 44: it asks for the value and labels
  // there, which the processor writes into the record.
  virtual void OnPrimitiveCallback(int32_t event, int32_t identifier, int32_t controlId, int32_t memberId,
                                   int32_t primitiveIndex, EuPrimitiveControl& primitive, int32_t valueIndex,
                                   EuPrimitiveValueRecord* record) = 0;
  virtual void OnConfirmValueCallback() {}
  virtual void OnControlCallback() {}
  virtual void OnProcessorCallback() {}
};

class EuNode : public EuCommon {
 public:
  EuNode();
  int32_t Freeze();
  int32_t Thaw();
  int32_t SyncNode();
  int32_t RegisterProcessor(EuProcessor* processor);
  int32_t UnregisterProcessor(EuProcessor* processor);
  virtual void OnCallback() {}
};

class EuCon {
 public:
  static EuCon& GetInstance();
  int32_t RegisterNode(EuNode* node, const tEuString& text);
  int32_t UnregisterNode(EuNode* node);
};

class EuTableManager {
 public:
  static EuTableManager& GetInstance();
  int32_t AddTable(const tEuString& name, EuPrimitiveTable* table);
  // The table added under the name, else null.
  EuPrimitiveTable* GetTable(const tEuString& name);

 private:
  std::vector<std::pair<tEuString, EuPrimitiveTable*>> fTables;
};

class EuConManager {
 public:
  // 0 once the library runs; non-zero when it is missing or refuses.
  static int32_t Initialize(int32_t priority, int32_t band);
  static int32_t Destroy();
};

namespace vxo::eucon {
// The library's one place: the Frameworks folder of the bundle beside the
// program's own folder, made absolute from /proc/self/exe.
std::string BundledLibraryPath();
// 0 when the file may be loaded: a regular file of this user's or of
// root's, that neither group nor others may write; else non-zero, and the
// reason is logged.
int32_t CheckLibraryFile(const std::string& path);
// Whether the library has been loaded in this process.
bool IsLoaded();
// Tests load another file from now on (empty: the bundle's); entries
// already found are forgotten.
void SetLibraryPathForTesting(const std::string& path);
// A surface command served on the library's thread (EuLibCommand).
std::string SurfaceCommand(const std::string& line);
}  // namespace vxo::eucon
