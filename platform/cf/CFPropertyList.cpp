/*
 * Translates between CF objects and libplist trees in both directions. Reading goes through Parse,
 * which picks the binary or XML parser, and then Converter, which copies the tree into CF objects;
 * writing goes through Builder and then libplist's own writers. Both walks are recursive and
 * limited in depth, and each returns null after noting a reason that Failed turns into the
 * caller's error string. The libplist tree is freed before either direction returns, so results
 * never point into it.
 */
#include "platform/cf/CFPropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cf/CFArray.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"

namespace {

// Deep lists are refused rather than walked without end.
constexpr int kMaxDepth = 64;

// Use one for each parse, since the error stays once set. Each successful Convert returns a
// reference the caller must release, and nodes stay owned by the tree.
struct Converter {
  std::string error;

  CFTypeRef Convert(plist_t node, int depth) {
    // The root is at depth 0, so 64 levels below it are accepted and the 65th is refused.
    if (depth > kMaxDepth) return Fail("nesting too deep");
    switch (plist_get_node_type(node)) {
      case PLIST_DICT: {
        CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
          char* key = nullptr;
          plist_t value = nullptr;
          plist_dict_next_item(node, it, &key, &value);
          // A null value is how the iterator reports its end. The key is a copy to be freed here
          // on every path, while the value is borrowed from the tree.
          if (value == nullptr) {
            std::free(key);
            break;
          }
          CFTypeRef v = Convert(value, depth + 1);
          // The reason was noted deeper down, so null is just passed up. Releasing the dictionary
          // also releases the entries already put in it.
          if (v == nullptr) {
            std::free(key);
            std::free(it);
            CFRelease(dict);
            return nullptr;
          }
          CFStringRef k = CFStringCreateWithCString(nullptr, key != nullptr ? key : "", kCFStringEncodingUTF8);
          std::free(key);
          if (k == nullptr) {
            CFRelease(v);
            std::free(it);
            CFRelease(dict);
            return Fail("a key is not UTF-8");
          }
          // The dictionary takes its own references through its callbacks, so the ones made here
          // are given up right after.
          CFDictionarySetValue(dict, k, v);
          CFRelease(k);
          CFRelease(v);
        }
        std::free(it);
        return dict;
      }
      case PLIST_ARRAY: {
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
          CFTypeRef v = Convert(plist_array_get_item(node, i), depth + 1);
          if (v == nullptr) {
            CFRelease(array);
            return nullptr;
          }
          CFArrayAppendValue(array, v);
          CFRelease(v);
        }
        return array;
      }
      case PLIST_STRING: {
        uint64_t length = 0;
        // This pointer leads into the node and must not be freed, unlike the buffer fetched for
        // data below. The length is passed along, so the text is not measured by its terminator.
        const char* s = plist_get_string_ptr(node, &length);
        CFStringRef str = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s != nullptr ? s : ""),
                                                  s != nullptr ? CFIndex(length) : 0, kCFStringEncodingUTF8, false);
        return str != nullptr ? str : Fail("a string is not UTF-8");
      }
      case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Negative integers come back in two's complement.
        SInt64 value = SInt64(u);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
      }
      case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
      }
      case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        // Retained although the constants are shared, because callers release whatever Convert
        // returns.
        return CFRetain(b ? kCFBooleanTrue : kCFBooleanFalse);
      }
      case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), CFIndex(length));
        std::free(bytes);
        return data;
      }
      default:
        return Fail("a value of a kind property lists here do not hold (date or uid)");
    }
  }

  CFTypeRef Fail(const char* what) {
    // The first reason wins, so the innermost cause is the one reported.
    if (error.empty()) error = what;
    return nullptr;
  }
};

}  // namespace

namespace {

// Returns null every time, so a caller can report and leave in one statement. The string belongs
// to whoever passed the pointer; a null pointer means the reason is not wanted.
CFPropertyListRef Failed(CFStringRef* errorString, const std::string& what) {
  if (errorString != nullptr)
    *errorString = CFStringCreateWithCString(nullptr, ("Property list: " + what).c_str(), kCFStringEncodingUTF8);
  return nullptr;
}

constexpr char kBinaryMark[] = "bplist00";
// The array is 9 bytes with its terminator; the mark to compare is the first 8.
constexpr size_t kBinaryMarkLength = sizeof kBinaryMark - 1;

CFPropertyListRef Parse(CFDataRef data, bool xmlOnly, CFPropertyListFormat* format, CFStringRef* errorString) {
  // Cleared before anything can fail, so after a success callers find null here and not a stale
  // pointer.
  if (errorString != nullptr) *errorString = nullptr;
  if (data == nullptr) return Failed(errorString, "no data");
  const CFIndex length = CFDataGetLength(data);
  if (length <= 0) return Failed(errorString, "empty");
  // libplist takes the length as 32 bits; a longer buffer would be cut silently by the casts
  // below.
  if (uint64_t(length) > UINT32_MAX) return Failed(errorString, "too large");
  const char* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(data));
  // The length test comes first so that memcmp does not read past a buffer shorter than the mark.
  const bool binary = size_t(length) >= kBinaryMarkLength && std::memcmp(bytes, kBinaryMark, kBinaryMarkLength) == 0;
  plist_t root = nullptr;
  // When only XML is wanted, data with the binary mark still goes to the XML branch and is judged
  // as XML.
  if (binary && !xmlOnly) {
    plist_from_bin(bytes, uint32_t(length), &root);
  } else {
    // XML holds no NUL character; libplist would keep one inside a string
    // and then stop on it.
    if (std::memchr(bytes, 0, size_t(length)) != nullptr) return Failed(errorString, "malformed (a NUL byte)");
    plist_from_xml(bytes, uint32_t(length), &root);
  }
  // A tree that is still null is the sign of failure for both parsers; their return codes are not
  // consulted.
  if (root == nullptr) return Failed(errorString, "malformed");
  Converter converter;
  CFTypeRef result = converter.Convert(root, 0);
  // Freed before the result is looked at, so success and failure share the one release.
  plist_free(root);
  if (result == nullptr) return Failed(errorString, converter.error);
  if (format != nullptr) *format = binary && !xmlOnly ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
  return result;
}

// CF objects to libplist nodes; null (with the reason) for what a list
// cannot hold.
struct Builder {
  std::string error;

  // The returned node belongs to the caller until it is put into a parent. The depth limit also
  // ends the walk for a container that holds itself.
  plist_t Build(CFTypeRef object, int depth) {
    if (object == nullptr) return Fail("a null value");
    if (depth > kMaxDepth) return Fail("nesting too deep");
    const CFTypeID id = CFGetTypeID(object);
    if (id == CFStringGetTypeID()) return plist_new_string(vxo::cf::UTF8Of(static_cast<CFStringRef>(object)).c_str());
    if (id == CFBooleanGetTypeID()) return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(object)) ? 1 : 0);
    if (id == CFNumberGetTypeID()) {
      auto number = static_cast<CFNumberRef>(object);
      // Integer types are all written from their 64-bit value, so the width a number was created
      // with is not kept. The results need no check: each branch asks for the form the number is
      // stored in.
      if (CFNumberIsFloatType(number)) {
        double d = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &d);
        return plist_new_real(d);
      }
      SInt64 v = 0;
      CFNumberGetValue(number, kCFNumberSInt64Type, &v);
      return plist_new_uint(uint64_t(v));
    }
    if (id == CFDataGetTypeID()) {
      auto data = static_cast<CFDataRef>(object);
      return plist_new_data(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), uint64_t(CFDataGetLength(data)));
    }
    if (id == CFArrayGetTypeID()) {
      auto array = static_cast<CFArrayRef>(object);
      plist_t node = plist_new_array();
      for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        plist_t item = Build(CFArrayGetValueAtIndex(array, i), depth + 1);
        if (item == nullptr) {
          // Items already appended belong to this node, so freeing it frees the whole part built
          // so far.
          plist_free(node);
          return nullptr;
        }
        plist_array_append_item(node, item);
      }
      return node;
    }
    if (id == CFDictionaryGetTypeID()) {
      auto dict = static_cast<CFDictionaryRef>(object);
      const CFIndex n = CFDictionaryGetCount(dict);
      // Filled in parallel: the value at an index belongs to the key at the same index.
      std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
      CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
      plist_t node = plist_new_dict();
      for (CFIndex i = 0; i < n; ++i) {
        const auto key = static_cast<CFTypeRef>(keys[size_t(i)]);
        // The key's type is settled before it is cast to a string below; a key of another type
        // fails the whole list and is not skipped.
        plist_t item = key != nullptr && CFGetTypeID(key) == CFStringGetTypeID() ? Build(values[size_t(i)], depth + 1)
                                                                                 : Fail("a key that is no string");
        if (item == nullptr) {
          plist_free(node);
          return nullptr;
        }
        plist_dict_set_item(node, vxo::cf::UTF8Of(static_cast<CFStringRef>(key)).c_str(), item);
      }
      return node;
    }
    return Fail("a value of a kind property lists do not hold");
  }

  plist_t Fail(const char* what) {
    if (error.empty()) error = what;
    return nullptr;
  }
};

}  // namespace

// The options are not read here or in the next function: containers come from the mutable creators
// whatever is asked for.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef* errorString) {
  return Parse(xmlData, true, nullptr, errorString);
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFStringRef* errorString) {
  return Parse(data, false, format, errorString);
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags, CFStringRef* errorString) {
  if (errorString != nullptr) *errorString = nullptr;
  // Checked before building, so an unsupported format costs no walk of the objects.
  if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) {
    Failed(errorString, "a format not written here");
    return nullptr;
  }
  Builder builder;
  plist_t root = builder.Build(propertyList, 0);
  if (root == nullptr) {
    Failed(errorString, builder.error);
    return nullptr;
  }
  char* bytes = nullptr;
  uint32_t length = 0;
  if (format == kCFPropertyListBinaryFormat_v1_0)
    plist_to_bin(root, &bytes, &length);
  else
    plist_to_xml(root, &bytes, &length);
  plist_free(root);
  // The buffer starts as null and is still null if the writer produced nothing. Otherwise it is
  // the caller's to free once CFDataCreate has copied it.
  if (bytes == nullptr) {
    Failed(errorString, "not written");
    return nullptr;
  }
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), CFIndex(length));
  std::free(bytes);
  return data;
}

// Strings print as their text; other objects print only their type name and address, so the
// contents of containers are not shown.
void CFShow(CFTypeRef object) {
  if (object == nullptr) {
    std::fprintf(stderr, "(null)\n");
    return;
  }
  if (CFGetTypeID(object) == CFStringGetTypeID()) {
    std::fprintf(stderr, "%s\n", vxo::cf::UTF8Of(static_cast<CFStringRef>(object)).c_str());
    return;
  }
  std::fprintf(stderr, "<%s %p>\n", vxo::cf::TypeName(CFGetTypeID(object)), object);
}
