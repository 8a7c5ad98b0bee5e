/*
 * Records commands in groups on an undo and a redo stack and plays them back newest first. A
 * command joins the open group, or gets a group of its own when none is open; the outermost
 * EndUndoGroup then pushes the group. Undo and Redo open a group around the playback, so what the
 * performed commands record becomes the opposite step. The manager owns each command it is given,
 * and BeginUndoGroup and EndUndoGroup calls have to balance.
 */
#include "framework/KDXUndoManager.h"

#include <cstdio>

#include "framework/KDXString.h"

KDXUndoManager* KDXUndoManager::mCurrentUndoTarget = nullptr;

void KDXCommand::Perform(KDXUndoManager*) {}

void KDXCommand::Retarget(void* old, void* replacement) {
  if (fDirectObject == old) fDirectObject = replacement;
}

void KDXCommand::InvalidateObjects(KDXUndoManager*) {}

void KDXCommand::QueryMenuDescription(KDXString& description) { description = ""; }

void KDXCommand::QueryRedoMenuDescription(KDXString& description) { QueryMenuDescription(description); }

void KDXCommand::Print() {
  std::fprintf(stderr, "Base KDXCommand with Direct Object %x\n", unsigned(uintptr_t(fDirectObject)));
}

KDXUndoNotifier::KDXUndoNotifier(KDXUndoManager* manager) : fManager(manager) {
  if (fManager != nullptr) fManager->fNotifiers.insert(this);
}

KDXUndoNotifier::~KDXUndoNotifier() {
  if (fManager != nullptr) fManager->fNotifiers.erase(this);
}

KDXUndoManager::KDXUndoManager() = default;

KDXUndoManager::~KDXUndoManager() {
  ClearStacks();
  DeleteGroup(fOpenGroup);
  fOpenGroup = nullptr;
  // Notifiers that outlive us must not reach back into a freed manager.
  for (KDXUndoNotifier* n : fNotifiers) n->fManager = nullptr;
  // The static target would otherwise point to a destroyed manager.
  if (mCurrentUndoTarget == this) mCurrentUndoTarget = nullptr;
}

void KDXUndoManager::DeleteGroup(Group* group) {
  if (group == nullptr) return;
  while (!group->empty()) {
    delete group->back();
    group->pop_back();
  }
  delete group;
}

void KDXUndoManager::ClearStack(std::vector<Group*>& stack) {
  while (!stack.empty()) {
    DeleteGroup(stack.back());
    stack.pop_back();
  }
}

void KDXUndoManager::ClearUndoStack() { ClearStack(fUndoStack); }
void KDXUndoManager::ClearRedoStack() { ClearStack(fRedoStack); }
void KDXUndoManager::ClearStacks() {
  ClearUndoStack();
  ClearRedoStack();
}

void KDXUndoManager::BeginUndoGroup() {
  // fLevel is -1 while no group is open, so only the outermost call creates one; nested calls just
  // count.
  if (++fLevel == 0) fOpenGroup = new Group;
}

void KDXUndoManager::EndUndoGroup() {
  if (--fLevel == -1) PushCurrentGroup();
}

void KDXUndoManager::PushCurrentGroup() {
  Group* group = fOpenGroup;
  fOpenGroup = nullptr;
  if (group == nullptr) return;
  // Empty groups are dropped, so a stack never gains a step that does nothing.
  if (group->empty()) {
    delete group;
  } else if (fUndoing) {
    // Commands recorded during an undo are its reverse and go to the redo stack. During a redo
    // fUndoing is false, so they go back to the undo stack.
    fRedoStack.push_back(group);
  } else {
    fUndoStack.push_back(group);
  }
}

void KDXUndoManager::AddUndoCommand(KDXCommand* command) {
  if (command == nullptr) return;
  if (fDisableCount != 0) {
    // The manager owns what it is given, recorded or not.
    delete command;
    return;
  }
  command->InvalidateObjects(this);
  // A new action makes the undone steps obsolete. Commands recorded during a redo must not clear
  // the stack, or the remaining redo steps would be lost.
  if (!fUndoing && !fRedoing && !fRedoStack.empty()) ClearRedoStack();
  if (fOpenGroup != nullptr) {
    fOpenGroup->push_back(command);
    return;
  }
  BeginUndoGroup();
  if (fLevel < 0 || fOpenGroup == nullptr) {
    // Unbalanced EndUndoGroup calls left the level below -1.
    std::fprintf(stderr, "....Dropping command\n");
    delete command;
    // Takes back the level that BeginUndoGroup added, so the drop leaves the count as it was.
    EndUndoGroup();
    return;
  }
  fOpenGroup->push_back(command);
  EndUndoGroup();
}

template <typename Call>
void KDXUndoManager::NotifyAll(Call call) {
  // A notifier may remove itself while told; walk a copy.
  const std::vector<KDXUndoNotifier*> notifiers(fNotifiers.begin(), fNotifiers.end());
  for (KDXUndoNotifier* n : notifiers) {
    // An earlier notifier may have removed this one, so the copy's pointer is used only while it
    // is still registered.
    if (fNotifiers.count(n) != 0) call(n);
  }
}

void KDXUndoManager::ExecuteGroup(Group* group) {
  // The group is off both stacks by now; this pointer lets Retarget still reach the commands that
  // have yet to run.
  fGroupBeingExecuted = group;
  while (!group->empty()) {
    KDXCommand* command = group->back();
    group->pop_back();
    command->Perform(this);
    delete command;
  }
  fGroupBeingExecuted = nullptr;
  delete group;
}

void KDXUndoManager::Undo() {
  if (fOpenGroup != nullptr) {
    if (fOpenGroup->empty()) return;
    NotifyAll([](KDXUndoNotifier* n) { n->WillUndo(); });
    // With a group open, only its newest command is undone. The group is set aside and the level
    // reset to -1, so that the Begin and End below make a separate redo group. From level 1, the
    // count goes to -1, 0 and -1, and is then restored to 1.
    Group* setAside = fOpenGroup;
    const int32_t savedLevel = fLevel;
    // Keeps the commands set aside within reach of Retarget while one of them is performed.
    fGroupBeingUndone = setAside;
    fOpenGroup = nullptr;
    fLevel = -1;
    fUndoing = true;
    BeginUndoGroup();
    KDXCommand* command = setAside->back();
    setAside->pop_back();
    command->Perform(this);
    delete command;
    EndUndoGroup();
    fUndoing = false;
    fLevel = savedLevel;
    fOpenGroup = setAside;
    fGroupBeingUndone = nullptr;
    NotifyAll([](KDXUndoNotifier* n) { n->DidUndo(); });
    return;
  }
  if (fUndoStack.empty()) return;
  NotifyAll([](KDXUndoNotifier* n) { n->WillUndo(); });
  Group* group = fUndoStack.back();
  fUndoStack.pop_back();
  fUndoing = true;
  BeginUndoGroup();
  ExecuteGroup(group);
  EndUndoGroup();
  fUndoing = false;
  NotifyAll([](KDXUndoNotifier* n) { n->DidUndo(); });
}

void KDXUndoManager::Redo() {
  if (fRedoStack.empty()) return;
  NotifyAll([](KDXUndoNotifier* n) { n->WillRedo(); });
  Group* group = fRedoStack.back();
  fRedoStack.pop_back();
  // Keeps AddUndoCommand from clearing the redo stack while the group is played back.
  fRedoing = true;
  BeginUndoGroup();
  ExecuteGroup(group);
  EndUndoGroup();
  fRedoing = false;
  NotifyAll([](KDXUndoNotifier* n) { n->DidRedo(); });
}

bool KDXUndoManager::CanUndo() const {
  return (fOpenGroup != nullptr && !fOpenGroup->empty()) || !fUndoStack.empty();
}

void KDXUndoManager::QueryUndoDescription(KDXString& description) const {
  // The newest command names the whole step. With nothing to undo, description keeps its old text.
  if (fOpenGroup != nullptr) {
    if (!fOpenGroup->empty()) fOpenGroup->back()->QueryMenuDescription(description);
    return;
  }
  if (!fUndoStack.empty() && !fUndoStack.back()->empty()) fUndoStack.back()->back()->QueryMenuDescription(description);
}

void KDXUndoManager::QueryRedoDescription(KDXString& description) const {
  if (!fRedoStack.empty() && !fRedoStack.back()->empty()) fRedoStack.back()->back()->QueryRedoMenuDescription(description);
}

int32_t KDXUndoManager::CreateTag() {
  // Successive tags differ by two and so share the same parity.
  fTagCounter += 2;
  return fTagCounter;
}

void KDXUndoManager::Retarget(void* old, void* replacement) {
  // Covers the open group, both stacks and the groups detached during playback, so no waiting
  // command keeps the old pointer. A command already being performed has left its group and is not
  // visited.
  auto walk = [&](Group* group) {
    if (group == nullptr) return;
    for (KDXCommand* c : *group) c->Retarget(old, replacement);
  };
  walk(fOpenGroup);
  walk(fGroupBeingUndone);
  walk(fGroupBeingExecuted);
  for (Group* g : fUndoStack) walk(g);
  for (Group* g : fRedoStack) walk(g);
}
