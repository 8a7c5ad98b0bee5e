/*
 * Tasks enter a dense array as they are constructed and leave it as they are destroyed, so each
 * task's stored index must stay equal to its element.
 */
#include "framework/KDXIdleTask.h"

KDXIdler gIdler;

KDXIdleTask::KDXIdleTask() : fIndex(0) { gIdler.AddTask(this); }

KDXIdleTask::~KDXIdleTask() { gIdler.RemoveTask(this); }

KDXIdler::KDXIdler() : KDXHandleBasedArray<KDXIdleTask*>(0) {}

KDXIdler::~KDXIdler() {
  // Each deletion removes its task and shifts the rest down.
  while (fTaskCount > 0) {
    KDXIdleTask* task = nullptr;
    GetElement(0, task);
    delete task;
  }
}

void KDXIdler::AddTask(KDXIdleTask* task) {
  task->fIndex = fTaskCount;
  (*this)[UInt32(fTaskCount)] = task;
  ++fTaskCount;
}

void KDXIdler::RemoveTask(KDXIdleTask* task) {
  const SInt32 k = task->fIndex;
  if (k < 0 || k >= fTaskCount) return;
  --fTaskCount;
  // Closes the gap in order: removing element 1 of 4 moves tasks 2 and 3 to 1 and 2.
  for (SInt32 i = k; i < fTaskCount; ++i) {
    KDXIdleTask* next = nullptr;
    GetElement(UInt32(i + 1), next);
    SetElement(UInt32(i), next);
    next->fIndex = i;
  }
}

void KDXIdler::RunTasks() {
  for (SInt32 i = 0; i < fTaskCount; ++i) {
    KDXIdleTask* task = nullptr;
    GetElement(UInt32(i), task);
    task->Idle();
  }
}
