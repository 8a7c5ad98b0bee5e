#include "platform/cf/CFPropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cf/CFArray.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"

namespace {

// Deep lists are refused rather than walked without end.
constexpr int kMaxDepth = 64;

struct Converter {
  std::string error;

  CFTypeRef Convert(plist_t node, int depth) {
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
          if (value == nullptr) {
            std::free(key);
            break;
          }
          CFTypeRef v = Convert(value, depth + 1);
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
    if (error.empty()) error = what;
    return nullptr;
  }
};

}  // namespace

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef* errorString) {
  if (errorString != nullptr) *errorString = nullptr;
  auto fail = [errorString](const std::string& what) -> CFPropertyListRef {
    if (errorString != nullptr)
      *errorString = CFStringCreateWithCString(nullptr, ("Property list: " + what).c_str(), kCFStringEncodingUTF8);
    return nullptr;
  };
  if (xmlData == nullptr) return fail("no data");
  const CFIndex length = CFDataGetLength(xmlData);
  if (length <= 0) return fail("empty");
  if (uint64_t(length) > UINT32_MAX) return fail("too large");
  const char* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(xmlData));
  // XML holds no NUL character; libplist would keep one inside a string and
  // then stop on it.
  if (std::memchr(bytes, 0, size_t(length)) != nullptr) return fail("malformed (a NUL byte)");
  plist_t root = nullptr;
  plist_from_xml(bytes, uint32_t(length), &root);
  if (root == nullptr) return fail("malformed");
  Converter converter;
  CFTypeRef result = converter.Convert(root, 0);
  plist_free(root);
  if (result == nullptr) return fail(converter.error);
  return result;
}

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
