/*
 * Stores a number as either a 64-bit integer or a double, next to the type it was created with,
 * and converts only when a value is read. Creation widens the caller's bytes, comparison works
 * across both forms without rounding, and reading clamps or truncates to the requested type and
 * reports whether anything was lost. Info is the shared table that decides which types are known
 * and how wide they are. The two boolean constants are separate objects with a type id of their
 * own.
 */
#include "platform/cf/CFNumber.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using vxo::cf::Object;

CFTypeID NumberTypeID() {
  // Registered on the first call, so the id is ready whatever the order of static initialisation,
  // and only once even if threads race here.
  static const CFTypeID id = vxo::cf::RegisterType("CFNumber");
  return id;
}
CFTypeID BooleanTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFBoolean");
  return id;
}

// 2^63 as a double: integers from -2^63 to just below this are exact in SInt64.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Only the member named by fIsFloat carries the value; the other is left at 0. The type is kept
// for reporting and plays no part in equality or hashing.
class Number : public Object {
 public:
  Number(CFNumberType type, SInt64 value) : fType(type), fIsFloat(false), fInteger(value), fFloat(0) {}
  Number(CFNumberType type, double value) : fType(type), fIsFloat(true), fInteger(0), fFloat(value) {}

  CFTypeID TypeID() const override { return NumberTypeID(); }
  // Casts without a check, so the other object must already be known to be a number.
  bool Equals(const Object& other) const override {
    return Compare(static_cast<const Number&>(other)) == kCFCompareEqualTo;
  }
  CFHashCode Hash() const override {
    // Integral doubles hash as the integer they equal.
    if (!fIsFloat) return CFHashCode(fInteger);
    // The range test comes before the cast, which is undefined for a double outside SInt64. Thus
    // 1.0 hashes as 1, and -0.0 hashes as 0 just like the 0.0 it equals. Fractions, infinities and
    // huge values hash by their bits.
    if (std::isfinite(fFloat) && std::trunc(fFloat) == fFloat && fFloat >= -kTwoTo63 && fFloat < kTwoTo63)
      return CFHashCode(SInt64(fFloat));
    UInt64 bits;
    std::memcpy(&bits, &fFloat, sizeof bits);
    return CFHashCode(bits);
  }

  CFComparisonResult Compare(const Number& other) const {
    if (!fIsFloat && !other.fIsFloat) return Order(fInteger, other.fInteger);
    if (fIsFloat && other.fIsFloat) {
      bool an = std::isnan(fFloat), bn = std::isnan(other.fFloat);
      // NaN equals NaN here and sorts above every other double, which gives sorting a consistent
      // order that plain floating comparison would not.
      if (an || bn) return an == bn ? kCFCompareEqualTo : (an ? kCFCompareGreaterThan : kCFCompareLessThan);
      return Order(fFloat, other.fFloat);
    }
    // An integer against a double: compare exactly, without rounding the integer.
    SInt64 i = fIsFloat ? other.fInteger : fInteger;
    // Turning the integer into a double would lose low bits: 2^53 + 1 would seem equal to 2^53.
    // The double is therefore cut to an integer, and its fraction only breaks a tie. For 3 against
    // 3.5, both give 3 and 3.5 > 3, so the integer is less; for -3 against -3.5 it is greater.
    double d = fIsFloat ? fFloat : other.fFloat;
    CFComparisonResult r;
    if (std::isnan(d)) r = kCFCompareLessThan;  // NaN sorts above every integer
    else if (d >= kTwoTo63) r = kCFCompareLessThan;
    else if (d < -kTwoTo63) r = kCFCompareGreaterThan;
    else {
      double t = std::trunc(d);
      SInt64 di = SInt64(t);
      if (i != di) r = Order(i, di);
      else r = t == d ? kCFCompareEqualTo : (d > t ? kCFCompareLessThan : kCFCompareGreaterThan);
    }
    // r was worked out with the integer on the left, so it is turned round when this object is the
    // double.
    return fIsFloat ? -r : r;
  }

  CFNumberType fType;
  bool fIsFloat;
  SInt64 fInteger;
  double fFloat;

 private:
  template <class V>
  static CFComparisonResult Order(V a, V b) {
    return a < b ? kCFCompareLessThan : (a > b ? kCFCompareGreaterThan : kCFCompareEqualTo);
  }
};

class Bool : public Object {
 public:
  explicit Bool(bool value) : fValue(value) { retainCount = CFIndex(1) << 40; }  // constants never go
  CFTypeID TypeID() const override { return BooleanTypeID(); }
  CFHashCode Hash() const override { return fValue ? 1 : 0; }
  bool fValue;
};

// The refs handed out are addresses of the Object base, so the way back goes through ObjectOf
// before the downcast. The kind of object is not checked.
const Number* NumberOf(CFNumberRef ref) { return static_cast<const Number*>(vxo::cf::ObjectOf(ref)); }

// The byte size and the integer range of each integer type; 0 bytes for the float types.
struct TypeInfo {
  int bytes;
  bool isFloat;
  SInt64 min;
  SInt64 max;
};

// False means an unknown type and leaves info unset. Float types give their real width, 4 or 8,
// and no usable range, so callers must look at isFloat before min and max.
bool Info(CFNumberType type, TypeInfo& info) {
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: info = {1, false, INT8_MIN, INT8_MAX}; return true;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: info = {2, false, INT16_MIN, INT16_MAX}; return true;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: info = {4, false, INT32_MIN, INT32_MAX}; return true;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType: info = {8, false, INT64_MIN, INT64_MAX}; return true;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: info = {4, true, 0, 0}; return true;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: info = {8, true, 0, 0}; return true;
    default: return false;
  }
}

// Expects v to be clamped to the width already. Copying bytes means the target needs no particular
// alignment.
void StoreInteger(int bytes, SInt64 v, void* out) {
  switch (bytes) {
    case 1: { SInt8 x = SInt8(v); std::memcpy(out, &x, 1); break; }
    case 2: { SInt16 x = SInt16(v); std::memcpy(out, &x, 2); break; }
    case 4: { SInt32 x = SInt32(v); std::memcpy(out, &x, 4); break; }
    default: std::memcpy(out, &v, 8); break;
  }
}

}  // namespace

const CFBooleanRef kCFBooleanTrue =
    reinterpret_cast<CFBooleanRef>(static_cast<const Object*>(new Bool(true)));
const CFBooleanRef kCFBooleanFalse =
    reinterpret_cast<CFBooleanRef>(static_cast<const Object*>(new Bool(false)));

CFTypeID CFNumberGetTypeID() { return NumberTypeID(); }
CFTypeID CFBooleanGetTypeID() { return BooleanTypeID(); }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
  TypeInfo info;
  if (valuePtr == nullptr || !Info(type, info)) return nullptr;
  Object* n = nullptr;
  if (info.isFloat) {
    double d;
    if (info.bytes == 4) {
      float f;
      std::memcpy(&f, valuePtr, 4);
      d = f;
    } else {
      std::memcpy(&d, valuePtr, 8);
    }
    n = new Number(type, d);
  } else {
    // Small integers are read at their own width and then sign-extended: the single byte 0xFF
    // becomes -1, not 255.
    SInt64 v = 0;
    switch (info.bytes) {
      case 1: { SInt8 x; std::memcpy(&x, valuePtr, 1); v = x; break; }
      case 2: { SInt16 x; std::memcpy(&x, valuePtr, 2); v = x; break; }
      case 4: { SInt32 x; std::memcpy(&x, valuePtr, 4); v = x; break; }
      default: std::memcpy(&v, valuePtr, 8); break;
    }
    n = new Number(type, v);
  }
  return reinterpret_cast<CFNumberRef>(static_cast<const Object*>(n));
}

CFNumberType CFNumberGetType(CFNumberRef number) { return NumberOf(number)->fType; }

CFIndex CFNumberGetByteSize(CFNumberRef number) {
  TypeInfo info;
  return Info(NumberOf(number)->fType, info) ? info.bytes : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) { return NumberOf(number)->fIsFloat; }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
  TypeInfo info;
  if (number == nullptr || valuePtr == nullptr || !Info(type, info)) return false;
  const Number* n = NumberOf(number);
  if (info.isFloat) {
    double d = n->fIsFloat ? n->fFloat : double(n->fInteger);
    // The round trip shows whether the integer survived: 2^53 + 1 comes back as 2^53, so the
    // result is false though the nearest double is still stored. The bound guards the cast, since
    // INT64_MAX rounds up to 2^63, which SInt64 cannot hold.
    bool exact = n->fIsFloat || (std::fabs(d) < kTwoTo63 && SInt64(d) == n->fInteger);
    if (info.bytes == 4) {
      float f = float(d);
      std::memcpy(valuePtr, &f, 4);
      // NaN never equals itself, so it is let through by name. A double such as 0.1 changes when
      // narrowed to float and reports false.
      return exact && (std::isnan(d) || double(f) == d);
    }
    std::memcpy(valuePtr, &d, 8);
    return exact;
  }
  SInt64 v;
  bool exact;
  if (n->fIsFloat) {
    double d = n->fFloat;
    if (std::isnan(d)) {
      v = 0;
      exact = false;
    } else if (d >= kTwoTo63) {
      v = INT64_MAX;
      exact = false;
    } else if (d < -kTwoTo63) {
      v = INT64_MIN;
      exact = false;
    } else {
      v = SInt64(d);  // toward zero
      exact = double(v) == d;
    }
  } else {
    v = n->fInteger;
    exact = true;
  }
  // Narrows to the requested type after the 64-bit step. Asking for SInt8, 300 is stored as 127
  // and -1e30 passes through INT64_MIN to -128, both with false.
  if (v < info.min) {
    v = info.min;
    exact = false;
  } else if (v > info.max) {
    v = info.max;
    exact = false;
  }
  StoreInteger(info.bytes, v, valuePtr);
  return exact;
}

CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*) {
  return NumberOf(a)->Compare(*NumberOf(b));
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  return static_cast<const Bool*>(vxo::cf::ObjectOf(boolean))->fValue;
}
