// Idle tasks: objects that register themselves with the one idler, gIdler,
// and whose Idle() runs on every tick of the application idle timer (30 a
// second), in registration order. Deleting a task removes it. Not a timer:
// the idle timer (VXOConsoleMain) calls RunTasks. Main thread only.
#pragma once

#include "framework/KDXHandleBasedArray.h"

class KDXIdleTask {
 public:
  KDXIdleTask();           // registers with gIdler
  virtual ~KDXIdleTask();  // removes itself from gIdler
  virtual void Idle() {}

  SInt32 fIndex;  // this task's element in the idler
};

// Element i holds the task whose fIndex is i, for i below the task count;
// elements past the count are left over and not tasks.
class KDXIdler : public KDXHandleBasedArray<KDXIdleTask*> {
 public:
  KDXIdler();
  ~KDXIdler() override;  // deletes every task still registered

  void AddTask(KDXIdleTask* task);
  // A task whose index is not below the task count is ignored.
  void RemoveTask(KDXIdleTask* task);
  // Idle() of each task in index order; a task registered during the pass
  // runs in it, and the task after one that removes itself waits a tick.
  void RunTasks();
  SInt32 QueryTaskCount() const { return fTaskCount; }

 private:
  SInt32 fTaskCount = 0;
};

extern KDXIdler gIdler;
