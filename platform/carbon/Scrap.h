// Scrap Manager stand-in: the one current scrap of this process, holding
// data by flavor (four-character types). Not shared with other programs.
// Main thread only. Results: noErr, noScrapErr (no scrap), noTypeErr (the
// flavor is not on the scrap), paramErr.
#pragma once

#include "platform/core/CoreTypes.h"

typedef struct OpaqueScrapRef* ScrapRef;
typedef OSType ScrapFlavorType;
typedef UInt32 ScrapFlavorFlags;
enum : ScrapFlavorFlags { kScrapFlavorMaskNone = 0 };
enum : OSStatus { noScrapErr = -100, noTypeErr = -102 };

OSStatus GetCurrentScrap(ScrapRef* scrap);
OSStatus ClearCurrentScrap();
OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavor, Size* byteCount);
// Copies at most *byteCount bytes; *byteCount becomes the bytes copied.
OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavor, Size* byteCount, void* destination);
OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavor, ScrapFlavorFlags flags, Size byteCount,
                        const void* source);
