// Growable arrays of fixed-size elements in one relocatable Memory Manager
// block. operator[] grows the array to fit the index (new elements zero);
// GetElement/SetElement neither check bounds nor grow. The array frees
// only its block, never what pointer elements point to. Main thread only.
// Results: fLastErr / Read / Write give 0 or a Memory Manager or file code.
#pragma once

#include <cstdio>
#include <cstring>

#include "platform/core/CoreTypes.h"

class KDXAbstractArray {
 public:
  // File codes of Read and Write, besides the Memory Manager's.
  static constexpr OSErr kFileIOErr = -36;      // a write failed
  static constexpr OSErr kFileEndErr = -39;     // the file ends before the data it announces
  static constexpr OSErr kFileHeaderErr = -50;  // element size or count do not fit this array
  static constexpr OSErr kNoElementSizeErr = -1;

  KDXAbstractArray(UInt32 count, UInt32 elementSize);
  virtual ~KDXAbstractArray();

  // Header: element size and count, 4 bytes each in native order.
  virtual OSErr Write(FILE* file);
  virtual OSErr Read(FILE* file);
  virtual void LockArray();
  virtual void UnlockArray();
  virtual void Resize(UInt32 count);

  bool IsInBounds(UInt32 index) const { return index < fElementCount; }
  UInt32 QueryElementCount() const { return fElementCount; }
  UInt32 QueryElementSize() const { return fElementSize; }
  OSErr QueryLastError() const { return fLastErr; }

 protected:
  // Reads the header; an element size other than this array's is refused.
  OSErr ReadHeader(FILE* file, UInt32& count);

  UInt32 fElementSize;
  UInt32 fElementCount;
  SInt16 fLockLevel;
  SInt16 fLastErr;
};

class KDXAbstractHandleBasedArray : public KDXAbstractArray {
 public:
  KDXAbstractHandleBasedArray(UInt32 count, UInt32 elementSize);
  ~KDXAbstractHandleBasedArray() override;

  OSErr Write(FILE* file) override;
  OSErr Read(FILE* file) override;
  void LockArray() override;
  void UnlockArray() override;
  void Resize(UInt32 count) override;
  // Replaces the elements by count elements read from the file. On any
  // failure the array keeps its elements and count.
  virtual OSErr Read(FILE* file, UInt32 count);

  void _GetElement(UInt32 index, void* out) const;
  void _SetElement(UInt32 index, const void* in);

 protected:
  // Address of element index, growing the array to fit it.
  void* GrowToFit(UInt32 index);
  void AssertData() const;

  Handle fData;
};

template <class T>
class KDXHandleBasedArray : public KDXAbstractHandleBasedArray {
 public:
  explicit KDXHandleBasedArray(UInt32 count = 0) : KDXAbstractHandleBasedArray(count, sizeof(T)) {}

  // Inline with the element's own size: widget hosts read their arrays on
  // every idle pass.
  virtual void GetElement(UInt32 index, T& out) const {
    if (fData == nullptr || *fData == nullptr) AssertData();
    std::memcpy(&out, *fData + size_t(index) * sizeof(T), sizeof(T));
  }
  virtual void SetElement(UInt32 index, const T& in) { _SetElement(index, &in); }
  // Valid only until the block moves: any allocation may move an unlocked array.
  virtual T& operator[](UInt32 index) { return *static_cast<T*>(GrowToFit(index)); }
};
