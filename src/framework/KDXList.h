// An intrusive ring list: members carry their own links and belong to at
// most one list, which owns them (deleting the list deletes its members; a
// member deleted alone unlinks itself). One cursor serves Reset/Next
// iteration and follows removals. Main thread only.
#pragma once

class KDXList;

class KDXListable {
 public:
  KDXListable();
  KDXListable(const KDXListable&) = delete;
  KDXListable& operator=(const KDXListable&) = delete;
  virtual ~KDXListable();

  // Moves every member of other behind this member; other is left empty.
  // Nothing happens when this member is in no list or other is empty.
  virtual void SpliceAfter(KDXList& other);
  // Puts replacement in this member's place; this member leaves the list.
  virtual void ReplaceWith(KDXListable* replacement);

  // Takes this member out of its list and links it directly behind anchor.
  void InsertAfter(KDXListable* anchor);

  KDXListable* QueryNext() const { return fNext; }
  KDXListable* QueryPrevious() const { return fPrevious; }
  KDXList* QueryList() const { return fList; }

 private:
  friend class KDXList;
  void Unlink();

  KDXListable* fNext;
  KDXListable* fPrevious;
  KDXList* fList;
};

class KDXList {
 public:
  KDXList();
  KDXList(const KDXList&) = delete;
  KDXList& operator=(const KDXList&) = delete;
  virtual ~KDXList();

  KDXListable* First() const { return fFirst; }
  // For an empty list: the member becomes the first member and the cursor.
  void MakeFirst(KDXListable* member);

  void Reset() { fCursor = fFirst; }
  // The cursor's member, then the cursor moves on; none after the last
  // member, and the call after that starts over.
  KDXListable* Next();

 private:
  friend class KDXListable;
  KDXListable* fFirst;
  KDXListable* fCursor;
};
