// Descriptor type codes, keywords and the result codes shared by Carbon
// event parameters and Apple-event descriptors. Pure declarations; any
// thread.
#pragma once

#include "platform/core/CoreTypes.h"

// Follows the width of long, so on a 64-bit Mac it is 8 bytes while UInt32 is 4; a pointer to one
// can't stand in for a pointer to the other.
typedef unsigned long ItemCount;
// Plain aliases of one integer type: the compiler won't notice a keyword passed where a type code
// belongs.
typedef FourCharCode DescType;
typedef FourCharCode AEKeyword;

enum : DescType {
  typeWildCard = '****',
  typeNull = 'null',
  typeBoolean = 'bool',
  typeTrue = 'true',
  typeFalse = 'fals',
  typeSInt16 = 'shor',
  // The same value as typeLongInteger, so a switch can't have a case for both.
  typeSInt32 = 'long',
  typeLongInteger = 'long',
  typeUInt16 = 'ushr',
  typeUInt32 = 'magn',
  typeSInt64 = 'comp',
  typeUInt64 = 'ucom',
  typeIEEE32BitFloatingPoint = 'sing',
  typeIEEE64BitFloatingPoint = 'doub',
  typeChar = 'TEXT',
  typeUTF8Text = 'utf8',
  typeType = 'type',
  typeEnumerated = 'enum',
  typeKeyword = 'keyw',
  typeData = 'tdta',
  typeAEList = 'list',
  typeAERecord = 'reco',
  typeAppleEvent = 'aevt',
  typeFSRef = 'fsrf',
  // The trailing blank is part of the code, as in 'psn ': each code fills four bytes.
  typeFSS = 'fss ',
  typeFileURL = 'furl',
  typeApplSignature = 'sign',
  typeProcessSerialNumber = 'psn ',
  typeKernelProcessID = 'kpid',
  typeEventRef = 'evrf',
  typeCFTypeRef = 'cfty',
};

// Held as OSErr, so a new code must fit in 16 signed bits.
enum : OSErr {
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
  errAECorruptData = -1702,
  errAEWrongDataType = -1703,
  errAENotAEDesc = -1704,
  errAEBadListItem = -1705,
  errAENewerVersion = -1706,
  errAENotAppleEvent = -1707,
  errAEEventNotHandled = -1708,
  errAEReplyNotValid = -1709,
  errAEUnknownSendMode = -1710,
  errAEWaitCanceled = -1711,
  errAETimeout = -1712,
  errAENoUserInteraction = -1713,
  errAENotASpecialFunction = -1714,
  errAEParamMissed = -1715,
  errAEUnknownAddressType = -1716,
  errAEHandlerNotFound = -1717,
  errAEReplyNotArrived = -1718,
  errAEIllegalIndex = -1719,
  procNotFound = -600,
  connectionInvalid = -609,
};
