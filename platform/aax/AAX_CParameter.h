// Host parameters: the parameter interface the host and the plug-in share,
// the typed parameter class, and the standard taper (real value <->
// normalized 0..1) and display (value <-> text) delegates.
// A parameter tells whoever hosts it (the JUCE processor) of a value set
// from the plug-in's side and of touch and release, through two hooks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/AAX.h"

// Neither this type nor the step count affects how AAX_CParameter maps a value; the taper alone
// decides that.
enum AAX_EParameterType { AAX_eParameterType_Discrete = 0, AAX_eParameterType_Continuous = 1 };
enum AAX_EParameterValueKind { AAX_eValueFloat, AAX_eValueInt32, AAX_eValueBool };

// Maps a parameter's real value to and from the 0..1 scale. AAX_CParameter stores the real value
// and asks the taper for the normalized one, so the two directions must agree.
template <typename T>
class AAX_ITaperDelegate {
 public:
  virtual ~AAX_ITaperDelegate() = default;
  // The caller owns the returned object. AAX_CParameter clones the taper it is given, so a
  // temporary may be passed.
  virtual AAX_ITaperDelegate* Clone() const = 0;
  virtual T GetMinimumValue() const = 0;
  virtual T GetMaximumValue() const = 0;
  virtual T ConstrainRealValue(T value) const = 0;
  virtual T NormalizedToReal(double normalized) const = 0;
  virtual double RealToNormalized(T real) const = 0;
};

// Turns a real value into text and back. The decorators below hold another display delegate and
// add to its text.
template <typename T>
class AAX_IDisplayDelegate {
 public:
  virtual ~AAX_IDisplayDelegate() = default;
  virtual AAX_IDisplayDelegate* Clone() const = 0;
  virtual bool ValueToString(T value, AAX_CString* text) const = 0;
  // Cuts the finished text, so a unit is lost before the number: "-12.50 dB" with maxChars 5
  // becomes "-12.5". A negative maxChars means no limit. A class overriding the two-argument form
  // hides this one, hence the using declarations in the derived classes.
  virtual bool ValueToString(T value, int32_t maxChars, AAX_CString* text) const {
    if (!ValueToString(value, text)) return false;
    if (maxChars >= 0 && text->Length() > uint32_t(maxChars)) text->Set(text->StdString().substr(0, size_t(maxChars)).c_str());
    return true;
  }
  virtual bool StringToValue(const AAX_CString& text, T* value) const = 0;
};

template <typename T>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
 public:
  AAX_CLinearTaperDelegate(T minimum = 0, T maximum = 1) : fMin(minimum), fMax(maximum) {}
  AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
  T GetMinimumValue() const override { return fMin; }
  T GetMaximumValue() const override { return fMax; }
  // std::clamp needs its lower bound first, so the ends are sorted here for a reversed range.
  T ConstrainRealValue(T v) const override { return std::clamp(v, std::min(fMin, fMax), std::max(fMin, fMax)); }
  T NormalizedToReal(double n) const override {
    // Computed in double, then converted to T. An integral T drops the fraction, while the state
    // taper rounds to the nearest step.
    return ConstrainRealValue(T(double(fMin) + (double(fMax) - double(fMin)) * n));
  }
  double RealToNormalized(T v) const override {
    // Equal ends would divide by zero below; the only possible value then counts as 0.
    if (fMax == fMin) return 0;
    return (double(ConstrainRealValue(v)) - double(fMin)) / (double(fMax) - double(fMin));
  }

 private:
  T fMin, fMax;
};

// Equal normalized steps multiply the value by equal ratios, which suits frequencies: from 20 to
// 20000, normalized 0.5 gives about 632, the geometric middle.
template <typename T>
class AAX_CLogTaperDelegate : public AAX_ITaperDelegate<T> {
 public:
  AAX_CLogTaperDelegate(T minimum, T maximum) : fMin(minimum), fMax(maximum) {}
  AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CLogTaperDelegate(*this); }
  T GetMinimumValue() const override { return fMin; }
  T GetMaximumValue() const override { return fMax; }
  T ConstrainRealValue(T v) const override { return std::clamp(v, fMin, fMax); }
  T NormalizedToReal(double n) const override {
    // A logarithmic range needs 0 < minimum < maximum. Otherwise the taper is constant: this gives
    // the minimum, and RealToNormalized gives 0.
    if (!(fMin > 0) || !(fMax > fMin)) return fMin;
    // Interpolates between the logarithms of the ends. The constraint catches results that
    // rounding in exp and log pushes just past an end.
    return ConstrainRealValue(T(std::exp(std::log(double(fMin)) + n * (std::log(double(fMax)) - std::log(double(fMin))))));
  }
  double RealToNormalized(T v) const override {
    if (!(fMin > 0) || !(fMax > fMin)) return 0;
    // Must come before the logarithm: it lifts zero and negative values to the positive minimum.
    v = ConstrainRealValue(v);
    return (std::log(double(v)) - std::log(double(fMin))) / (std::log(double(fMax)) - std::log(double(fMin)));
  }

 private:
  T fMin, fMax;
};

// Whole steps from minimum to maximum.
template <typename T>
class AAX_CStateTaperDelegate : public AAX_ITaperDelegate<T> {
 public:
  AAX_CStateTaperDelegate(T minimum, T maximum) : fMin(minimum), fMax(maximum) {}
  AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CStateTaperDelegate(*this); }
  T GetMinimumValue() const override { return fMin; }
  T GetMaximumValue() const override { return fMax; }
  T ConstrainRealValue(T v) const override { return std::clamp(v, fMin, fMax); }
  T NormalizedToReal(double n) const override {
    // Rounds to the nearest step: from 0 to 3, normalized 0.5 gives floor(1.5 + 0.5) = 2. The
    // floor keeps this right below zero: from -3 to 0, normalized 0.1 gives floor(-2.7 + 0.5) =
    // -3, where a plain cast would give -2.
    return ConstrainRealValue(T(std::floor(double(fMin) + (double(fMax) - double(fMin)) * n + 0.5)));
  }
  double RealToNormalized(T v) const override {
    if (fMax == fMin) return 0;
    // Gives the exact position of the step, not the number it was set from: 2 in 0 to 3 reads back
    // as 0.667 even if 0.5 selected it.
    return (double(ConstrainRealValue(v)) - double(fMin)) / (double(fMax) - double(fMin));
  }

 private:
  T fMin, fMax;
};

class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<bool> {
 public:
  AAX_ITaperDelegate<bool>* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
  bool GetMinimumValue() const override { return false; }
  bool GetMaximumValue() const override { return true; }
  bool ConstrainRealValue(bool v) const override { return v; }
  // The halfway point itself counts as true.
  bool NormalizedToReal(double n) const override { return n >= 0.5; }
  double RealToNormalized(bool v) const override { return v ? 1.0 : 0.0; }
};

// Plain fixed-point text, also used as the inner delegate of the decorators, whose parsing relies
// on its tolerance of trailing text.
template <typename T>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
 public:
  explicit AAX_CNumberDisplayDelegate(int precision = 2) : fPrecision(precision) {}
  AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
  bool ValueToString(T v, AAX_CString* text) const override {
    char buf[64];
    // The precision is the number of digits after the point, so -12.5 with precision 2 shows
    // "-12.50". snprintf limits the text to the buffer.
    std::snprintf(buf, sizeof buf, "%.*f", fPrecision, double(v));
    text->Set(buf);
    return true;
  }
  using AAX_IDisplayDelegate<T>::ValueToString;
  bool StringToValue(const AAX_CString& text, T* value) const override {
    char* end;
    // strtod stops at the first character that can't belong to the number, so "440 Hz" gives 440.
    double d = std::strtod(text.Get(), &end);
    // No number at the start of the text: fail and leave the value untouched.
    if (end == text.Get()) return false;
    *value = T(d);
    return true;
  }

 private:
  int fPrecision;
};

// The inner delegate's text followed by a unit.
template <typename T>
class AAX_CUnitDisplayDelegateDecorator : public AAX_IDisplayDelegate<T> {
 public:
  // Clones the inner delegate, so the caller's may be a temporary. The unit is appended as it
  // stands, so any space before it must be part of the string.
  AAX_CUnitDisplayDelegateDecorator(const AAX_IDisplayDelegate<T>& inner, const char* unit)
      : fInner(inner.Clone()), fUnit(unit) {}
  // Clone needs this: the unique_ptr member rules out the default copy, and each copy must own its
  // own inner delegate.
  AAX_CUnitDisplayDelegateDecorator(const AAX_CUnitDisplayDelegateDecorator& o)
      : fInner(o.fInner->Clone()), fUnit(o.fUnit) {}
  AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CUnitDisplayDelegateDecorator(*this); }
  bool ValueToString(T v, AAX_CString* text) const override {
    if (!fInner->ValueToString(v, text)) return false;
    text->Set((text->StdString() + fUnit).c_str());
    return true;
  }
  using AAX_IDisplayDelegate<T>::ValueToString;
  // The unit is not removed first, so the inner delegate has to accept text after the number, as
  // the number delegate does.
  bool StringToValue(const AAX_CString& text, T* value) const override { return fInner->StringToValue(text, value); }

 private:
  std::unique_ptr<AAX_IDisplayDelegate<T>> fInner;
  std::string fUnit;
};

// A linear gain shown in decibels.
template <typename T>
class AAX_CDecibelDisplayDelegateDecorator : public AAX_IDisplayDelegate<T> {
 public:
  explicit AAX_CDecibelDisplayDelegateDecorator(const AAX_IDisplayDelegate<T>& inner) : fInner(inner.Clone()) {}
  AAX_CDecibelDisplayDelegateDecorator(const AAX_CDecibelDisplayDelegateDecorator& o) : fInner(o.fInner->Clone()) {}
  AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CDecibelDisplayDelegateDecorator(*this); }
  bool ValueToString(T v, AAX_CString* text) const override {
    // Zero and negative gains have no logarithm. The negated test also sends NaN here.
    if (!(double(v) > 0)) {
      text->Set("-INF dB");
      return true;
    }
    // The inner delegate formats the decibel figure, not the gain: 0.5 becomes -6.02, shown as
    // "-6.02 dB" with two digits.
    if (!fInner->ValueToString(T(20.0 * std::log10(double(v))), text)) return false;
    text->Set((text->StdString() + " dB").c_str());
    return true;
  }
  using AAX_IDisplayDelegate<T>::ValueToString;
  bool StringToValue(const AAX_CString& text, T* value) const override {
    T db;
    // With a floating-point T and the number delegate inside, "-INF dB" also parses: strtod reads
    // minus infinity, and the power below turns it into gain 0.
    if (!fInner->StringToValue(text, &db)) return false;
    *value = T(std::pow(10.0, double(db) / 20.0));
    return true;
  }

 private:
  std::unique_ptr<AAX_IDisplayDelegate<T>> fInner;
};

// One name per whole value from the minimum up.
template <typename T>
class AAX_CStateDisplayDelegate : public AAX_IDisplayDelegate<T> {
 public:
  // Copies the names, so the caller's table need not outlive the delegate.
  AAX_CStateDisplayDelegate(const char* const* names, int count, T minimum = 0)
      : fNames(names, names + count), fMin(minimum) {}
  AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CStateDisplayDelegate(*this); }
  bool ValueToString(T v, AAX_CString* text) const override {
    // With minimum 1, value 1 shows the first name. Values outside the list fail and leave the
    // text alone.
    long i = long(v) - long(fMin);
    if (i < 0 || i >= long(fNames.size())) return false;
    text->Set(fNames[size_t(i)].c_str());
    return true;
  }
  using AAX_IDisplayDelegate<T>::ValueToString;
  bool StringToValue(const AAX_CString& text, T* value) const override {
    // Needs an exact match, including case; if a name occurs twice, the first one wins.
    for (size_t i = 0; i < fNames.size(); ++i)
      if (fNames[i] == text.StdString()) {
        *value = T(long(fMin) + long(i));
        return true;
      }
    return false;
  }

 private:
  std::vector<std::string> fNames;
  T fMin;
};

class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<bool> {
 public:
  AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : fFalse(falseText), fTrue(trueText) {}
  AAX_IDisplayDelegate<bool>* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
  bool ValueToString(bool v, AAX_CString* text) const override {
    text->Set(v ? fTrue.c_str() : fFalse.c_str());
    return true;
  }
  using AAX_IDisplayDelegate<bool>::ValueToString;
  bool StringToValue(const AAX_CString& text, bool* value) const override {
    // Exact match only. Other text returns false and leaves the value unchanged.
    if (text.StdString() == fTrue) *value = true;
    else if (text.StdString() == fFalse) *value = false;
    else return false;
    return true;
  }

 private:
  std::string fFalse, fTrue;
};

// The untyped face of a parameter, so code can handle them without knowing T. SetNormalizedValue
// is the host's way in; the SetValueWith functions are the plug-in's and report through fOnChange.
class AAX_IParameter {
 public:
  virtual ~AAX_IParameter() = default;
  virtual const AAX_CString& Identifier() const = 0;
  virtual const AAX_CString& Name() const = 0;
  virtual AAX_EParameterValueKind ValueKind() const = 0;
  virtual double GetNormalizedValue() const = 0;
  virtual void SetNormalizedValue(double normalized) = 0;
  virtual double GetNormalizedDefaultValue() const = 0;
  virtual bool GetValueAsFloat(float* v) const = 0;
  virtual bool GetValueAsInt32(int32_t* v) const = 0;
  virtual bool GetValueAsBool(bool* v) const = 0;
  virtual bool GetValueAsDouble(double* v) const = 0;
  virtual bool SetValueWithFloat(float v) = 0;
  virtual bool SetValueWithInt32(int32_t v) = 0;
  virtual bool SetValueWithBool(bool v) = 0;
  // The text of a normalized value, at most maxChars characters (-1: any).
  virtual bool GetNormalizedValueString(double normalized, int32_t maxChars, AAX_CString* text) const = 0;
  virtual bool GetNormalizedValueFromString(const AAX_CString& text, double* normalized) const = 0;

  uint32_t GetNumberOfSteps() const { return fSteps; }
  void SetNumberOfSteps(uint32_t steps) { fSteps = steps; }
  AAX_EParameterType GetType() const { return fType; }
  void SetType(AAX_EParameterType type) { fType = type; }
  bool Automatable() const { return fAutomatable; }

  // The plug-in's automation gestures; the host's side hears of them.
  void Touch() { if (fGesture) fGesture(true); }
  void Release() { if (fGesture) fGesture(false); }
  // The current value goes through its normalized form and back through the taper before it is
  // shown.
  bool GetValueString(int32_t maxChars, AAX_CString* text) const {
    return GetNormalizedValueString(GetNormalizedValue(), maxChars, text);
  }

  // Set by the host side: a value set by the plug-in (normalized), and
  // touch (true) and release (false).
  std::function<void(double)> fOnChange;
  std::function<void(bool)> fGesture;

 protected:
  uint32_t fSteps = 128;
  AAX_EParameterType fType = AAX_eParameterType_Continuous;
  bool fAutomatable = true;
};

// Holds the value in real units and derives the normalized one on demand, with its own copies of
// the taper and display delegates.
template <typename T>
class AAX_CParameter : public AAX_IParameter {
 public:
  AAX_CParameter(const char* identifier, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                 const AAX_IDisplayDelegate<T>& display, bool automatable)
      : fID(identifier), fName(name), fTaper(taper.Clone()), fDisplay(display.Clone()) {
    fAutomatable = automatable;
    // A default outside the range is moved to the nearest end, so the parameter starts with a
    // legal value.
    fDefault = fTaper->ConstrainRealValue(defaultValue);
    fValue = fDefault;
  }
  const AAX_CString& Identifier() const override { return fID; }
  const AAX_CString& Name() const override { return fName; }
  AAX_EParameterValueKind ValueKind() const override {
    // bool has to be tested first, because it is an integral type too.
    if constexpr (std::is_same_v<T, bool>) return AAX_eValueBool;
    else if constexpr (std::is_integral_v<T>) return AAX_eValueInt32;
    else return AAX_eValueFloat;
  }
  double GetNormalizedValue() const override { return fTaper->RealToNormalized(fValue); }
  // A value from the host: the hooks are not told.
  void SetNormalizedValue(double n) override { fValue = fTaper->NormalizedToReal(std::clamp(n, 0.0, 1.0)); }
  double GetNormalizedDefaultValue() const override { return fTaper->RealToNormalized(fDefault); }
  T GetValue() const { return fValue; }
  bool GetValueAsFloat(float* v) const override { *v = float(fValue); return true; }
  bool GetValueAsInt32(int32_t* v) const override { *v = int32_t(fValue); return true; }
  // Any non-zero value is true, so 0.3 reads as true here but as 0 through GetValueAsInt32.
  bool GetValueAsBool(bool* v) const override { *v = fValue != T(0); return true; }
  bool GetValueAsDouble(double* v) const override { *v = double(fValue); return true; }
  bool SetValueWithFloat(float v) override { return SetValue(T(v)); }
  bool SetValueWithInt32(int32_t v) override { return SetValue(T(v)); }
  bool SetValueWithBool(bool v) override { return SetValue(T(v)); }
  // Formats any normalized value without changing the parameter. Unlike SetNormalizedValue it
  // doesn't clamp n first; the tapers above constrain their results.
  bool GetNormalizedValueString(double n, int32_t maxChars, AAX_CString* text) const override {
    return fDisplay->ValueToString(fTaper->NormalizedToReal(n), maxChars, text);
  }
  bool GetNormalizedValueFromString(const AAX_CString& text, double* n) const override {
    T v;
    // A number beyond the range is accepted: the tapers above constrain it, so it yields the
    // normalized value of the nearer end.
    if (!fDisplay->StringToValue(text, &v)) return false;
    *n = fTaper->RealToNormalized(v);
    return true;
  }
  const AAX_ITaperDelegate<T>& TaperDelegate() const { return *fTaper; }
  const AAX_IDisplayDelegate<T>& DisplayDelegate() const { return *fDisplay; }

 private:
  // A value from the plug-in's side, which the host hears of.
  bool SetValue(T v) {
    // Stored before the hook runs, so a hook that reads the parameter sees the new value. The hook
    // gets the constrained value, and is called even when nothing changed. A hook that writes back
    // must use SetNormalizedValue, since the SetValueWith functions would call it again.
    fValue = fTaper->ConstrainRealValue(v);
    if (fOnChange) fOnChange(GetNormalizedValue());
    return true;
  }
  AAX_CString fID, fName;
  std::unique_ptr<AAX_ITaperDelegate<T>> fTaper;
  std::unique_ptr<AAX_IDisplayDelegate<T>> fDisplay;
  T fDefault{}, fValue{};
};
