#include "framework/KDXList.h"

KDXListable::KDXListable() : fNext(this), fPrevious(this), fList(nullptr) {}

KDXListable::~KDXListable() { Unlink(); }

void KDXListable::Unlink() {
  KDXList* list = fList;
  if (list == nullptr) return;
  bool alone = fNext == this;
  // The cursor wraps to none only when it would step past the last member;
  // a cursor on a removed first member moves to the new first member.
  bool wraps = fNext == list->fFirst;
  if (list->fFirst == this) {
    if (alone) {
      list->fFirst = nullptr;
      list->fCursor = nullptr;
    } else {
      list->fFirst = fNext;
    }
  }
  fNext->fPrevious = fPrevious;
  fPrevious->fNext = fNext;
  if (list->fCursor == this) list->fCursor = wraps ? nullptr : fNext;
  fList = nullptr;
  fNext = this;
  fPrevious = this;
}

void KDXListable::InsertAfter(KDXListable* anchor) {
  if (anchor == nullptr || anchor == this) return;
  Unlink();
  KDXListable* after = anchor->fNext;
  fPrevious = anchor;
  fNext = after;
  after->fPrevious = this;
  anchor->fNext = this;
  fList = anchor->fList;
}

void KDXListable::SpliceAfter(KDXList& other) {
  if (fList == nullptr || other.fFirst == nullptr || &other == fList) return;
  KDXListable* first = other.fFirst;
  KDXListable* last = first->fPrevious;
  KDXListable* m = first;
  do {
    m->fList = fList;
    m = m->fNext;
  } while (m != first);
  KDXListable* oldNext = fNext;
  fNext = first;
  first->fPrevious = this;
  last->fNext = oldNext;
  oldNext->fPrevious = last;
  other.fFirst = nullptr;
  other.fCursor = nullptr;
}

void KDXListable::ReplaceWith(KDXListable* replacement) {
  if (replacement == nullptr || replacement == this || fList == nullptr) return;
  // A replacement still in a ring would leave that ring broken.
  replacement->Unlink();
  KDXList* list = fList;
  if (fNext == this) {
    replacement->fNext = replacement;
    replacement->fPrevious = replacement;
  } else {
    replacement->fNext = fNext;
    replacement->fPrevious = fPrevious;
    fNext->fPrevious = replacement;
    fPrevious->fNext = replacement;
  }
  replacement->fList = list;
  if (list->fFirst == this) {
    list->fFirst = replacement;
    list->fCursor = replacement;
  } else if (list->fCursor == this) {
    list->fCursor = replacement;  // the cursor must not stay on a member that left
  }
  fList = nullptr;
  fNext = this;
  fPrevious = this;
}

KDXList::KDXList() : fFirst(nullptr), fCursor(nullptr) {}

KDXList::~KDXList() {
  if (fFirst == nullptr) return;
  KDXListable* m = fFirst;
  fFirst->fPrevious->fNext = nullptr;  // break the ring behind the last member
  fFirst = nullptr;
  fCursor = nullptr;
  while (m != nullptr) {
    KDXListable* next = m->fNext;
    m->fList = nullptr;
    m->fNext = m;
    m->fPrevious = m;
    delete m;
    m = next;
  }
}

void KDXList::MakeFirst(KDXListable* member) {
  fFirst = member;
  fCursor = member;
  member->fList = this;
}

KDXListable* KDXList::Next() {
  if (fCursor == nullptr) {
    fCursor = fFirst;
    return nullptr;
  }
  KDXListable* m = fCursor;
  fCursor = m->fNext == fFirst ? nullptr : m->fNext;
  return m;
}
