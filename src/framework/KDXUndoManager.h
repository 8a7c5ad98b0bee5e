// Undo and redo for the whole console. A KDXCommand records one change; its
// Perform carries the change out through the model's ordinary setter, which
// records the opposite command, so undo and redo each collect the inverse
// of what they perform into one group. KDXUndoManager keeps the undo and
// redo stacks of groups; KDXUndoNotifier observers hear each undo and redo.
// The manager owns every command given to it. Main thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

class KDXString;
class KDXUndoManager;

class KDXCommand {
 public:
  explicit KDXCommand(void* directObject = nullptr) : fDirectObject(directObject) {}
  KDXCommand(const KDXCommand&) = delete;
  KDXCommand& operator=(const KDXCommand&) = delete;
  virtual ~KDXCommand() {}
  // Carries the change out through the model's setters (which record the
  // inverse command); the base does nothing.
  virtual void Perform(KDXUndoManager* manager);
  // Replaces the direct object when it is old.
  virtual void Retarget(void* old, void* replacement);
  // Called when the command is recorded: a command whose performing
  // destroys or recreates its object swaps it for a tag here.
  virtual void InvalidateObjects(KDXUndoManager* manager);
  // The action's name for the Edit menu; empty in the base.
  virtual void QueryMenuDescription(KDXString& description);
  virtual void QueryRedoMenuDescription(KDXString& description);
  // "Base KDXCommand with Direct Object %x" on the standard error.
  virtual void Print();

  void* QueryDirectObject() const { return fDirectObject; }

 protected:
  void* fDirectObject;
};

class KDXUndoNotifier {
 public:
  // Joins the manager's set of notifiers; leaves it when deleted.
  explicit KDXUndoNotifier(KDXUndoManager* manager);
  KDXUndoNotifier(const KDXUndoNotifier&) = delete;
  KDXUndoNotifier& operator=(const KDXUndoNotifier&) = delete;
  virtual ~KDXUndoNotifier();
  virtual void WillUndo() {}
  virtual void DidUndo() {}
  virtual void WillRedo() {}
  virtual void DidRedo() {}

  KDXUndoManager* QueryUndoManager() const { return fManager; }

 private:
  friend class KDXUndoManager;  // clears fManager when the manager goes first
  KDXUndoManager* fManager;
};

class KDXUndoManager {
 public:
  KDXUndoManager();
  KDXUndoManager(const KDXUndoManager&) = delete;
  KDXUndoManager& operator=(const KDXUndoManager&) = delete;
  // Clears both stacks and discards the open group.
  virtual ~KDXUndoManager();

  // Everything recorded between the outermost Begin and its End is one step.
  void BeginUndoGroup();
  void EndUndoGroup();
  // Takes ownership. Recorded only while adding is enabled; a command
  // given while it is disabled is deleted.
  void AddUndoCommand(KDXCommand* command);
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const { return !fRedoStack.empty(); }
  bool QueryHasPendingGroup() const { return fOpenGroup != nullptr && !fOpenGroup->empty(); }
  // The newest command's description; unchanged when there is none.
  void QueryUndoDescription(KDXString& description) const;
  void QueryRedoDescription(KDXString& description) const;
  // Nestable; while disabled nothing is recorded and no redo history is cleared.
  void DisableAddingCommands() { fDisableCount++; }
  void EnableAddingCommands() { fDisableCount--; }
  // Odd numbers from 3 on, so that a tag never equals an object's address.
  int32_t CreateTag();
  // Every recorded command that names old names replacement instead.
  void Retarget(void* old, void* replacement);
  void ClearUndoStack();
  void ClearRedoStack();
  void ClearStacks();
  void MakeCurrentUndoTarget() { mCurrentUndoTarget = this; }
  static KDXUndoManager* QueryCurrentUndoTarget() { return mCurrentUndoTarget; }

  bool QueryIsUndoing() const { return fUndoing; }
  bool QueryIsRedoing() const { return fRedoing; }
  int32_t QueryNestingLevel() const { return fLevel; }
  size_t QueryUndoDepth() const { return fUndoStack.size(); }
  size_t QueryRedoDepth() const { return fRedoStack.size(); }

 private:
  friend class KDXUndoNotifier;
  using Group = std::deque<KDXCommand*>;  // oldest first

  void PushCurrentGroup();
  void ExecuteGroup(Group* group);
  static void ClearStack(std::vector<Group*>& stack);
  static void DeleteGroup(Group* group);
  template <typename Call>
  void NotifyAll(Call call);

  std::vector<Group*> fUndoStack;  // newest at the back
  std::vector<Group*> fRedoStack;
  bool fUndoing = false;
  bool fRedoing = false;
  int32_t fLevel = -1;
  Group* fOpenGroup = nullptr;
  Group* fGroupBeingUndone = nullptr;
  Group* fGroupBeingExecuted = nullptr;
  int32_t fTagCounter = 1;
  int32_t fDisableCount = 0;
  std::set<KDXUndoNotifier*> fNotifiers;  // ascending address, the order they are told in

  static KDXUndoManager* mCurrentUndoTarget;
};
