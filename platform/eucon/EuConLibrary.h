/* The C interface between the console's EuCon wrapper classes (EuCon.h)
   and the client library libEuCon2.so, which the wrapper loads at run time
   and looks up entry by entry. Objects are named by references (0 none)
   that the library hands out and never reuses; a stale reference is
   refused, never followed. Text is NUL-terminated 32-bit characters.
   Every entry answers 0 or a negative status. Any thread; callbacks arrive
   on the library's own thread. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t EuLibChar;
typedef uint64_t EuLibRef;

enum {
  kEuLibOK = 0,
  kEuLibNotLoaded = -1,     /* the library or one of its entries is missing */
  kEuLibBadReference = -2,  /* no such object, or not of the kind asked for */
  kEuLibBadArgument = -3,   /* an index or count out of range */
  kEuLibNotStarted = -4,    /* before EuLibInitialize or after EuLibDestroy */
  kEuLibNoSpace = -5        /* an answer does not fit the caller's buffer */
};

/* What EuLibCreate makes. */
enum {
  kEuLibNode = 1,
  kEuLibProcessor,
  kEuLibFader,
  kEuLibKnob,
  kEuLibKnobCell,
  kEuLibSwitch,
  kEuLibTextDisplay,
  kEuLibMultiMeter,
  kEuLibKnobCellArray,
  kEuLibSwitchArray,
  kEuLibTable
};

/* Primitive value types. */
enum { kEuLibIntegers = 0, kEuLibFloats = 1, kEuLibTexts = 2 };

/* Batch operations. */
enum { kEuLibFreeze = 0, kEuLibThaw = 1, kEuLibRefresh = 2, kEuLibSync = 3 };

/* Modes a primitive keeps. */
enum { kEuLibSwitchMode = 0, kEuLibRingMode = 1 };

/* Events of EuLibCallback. */
enum { kEuLibEventSet = 43, kEuLibEventLabel = 44 };

enum { kEuLibLabelLength = 32 };

/* The value and labels the surface asks for at a value index (event 44). */
typedef struct EuLibValueRecord {
  int32_t valueIndex;
  float value;
  EuLibChar labels[3][kEuLibLabelLength];
  int32_t answered;
} EuLibValueRecord;

/* owner: the pointer the processor was created with; memberId all bits
   for a control outside a container. */
typedef void (*EuLibCallback)(void* owner, int32_t event, int32_t controlId, int32_t memberId,
                              int32_t primitiveIndex, EuLibRef primitive, int32_t valueIndex,
                              EuLibValueRecord* record);

int32_t EuLibInitialize(int32_t priority, int32_t band, EuLibCallback callback);
int32_t EuLibDestroy(void);

EuLibRef EuLibCreate(int32_t kind, void* owner);
/* Takes the object out of its parent first; waits for a callback to it that
   runs on another thread. */
int32_t EuLibDelete(EuLibRef object);

/* type: kEuLibIntegers or kEuLibFloats (number), kEuLibTexts (text). */
int32_t EuLibSetAttribute(EuLibRef object, int32_t number, int32_t type, double value, const EuLibChar* text,
                          uint32_t flags);
/* 0 with *value, or kEuLibBadArgument when the attribute was never set. */
int32_t EuLibGetAttribute(EuLibRef object, int32_t number, double* value);
int32_t EuLibSetId(EuLibRef object, int32_t id);
int32_t EuLibSetPersistenceId(EuLibRef object, const EuLibChar* text);

/* A processor into a node, a control into a processor, a member into a
   container (its member id into *memberId when not null). */
int32_t EuLibAddChild(EuLibRef parent, EuLibRef child, int32_t* memberId);
int32_t EuLibRemoveChild(EuLibRef parent, EuLibRef child);
int32_t EuLibBatch(EuLibRef object, int32_t operation);

int32_t EuLibRegisterNode(EuLibRef node, const EuLibChar* text);
int32_t EuLibUnregisterNode(EuLibRef node);

/* Primitive `index` of a control, made on first use. */
EuLibRef EuLibPrimitive(EuLibRef control, int32_t index);
/* The rest take a primitive or a table. Counts 0 to 65535. */
int32_t EuLibValuesInitialize(EuLibRef values, int32_t type, int32_t count);
int32_t EuLibValuesReset(EuLibRef values);
int32_t EuLibValuesInterpolate(EuLibRef values, double first, double last, int32_t precision);
int32_t EuLibValuesSetAt(EuLibRef values, int32_t index, double value, int32_t precision);
int32_t EuLibValuesSetLabelsAt(EuLibRef values, int32_t index, const EuLibChar* shortLabel,
                               const EuLibChar* mediumLabel, const EuLibChar* longLabel);
/* kEuLibBadArgument for an index outside the values. */
int32_t EuLibValuesGetAt(EuLibRef values, int32_t index, double* value);
int32_t EuLibValuesCount(EuLibRef values, int32_t* count);

/* A primitive's current value: by value (the nearest index follows) or by
   index. */
int32_t EuLibPrimitiveSetValue(EuLibRef primitive, double value);
int32_t EuLibPrimitiveSetIndex(EuLibRef primitive, int32_t index);
int32_t EuLibPrimitiveGetState(EuLibRef primitive, double* value, int32_t* index);
int32_t EuLibPrimitiveSetMode(EuLibRef primitive, int32_t which, int32_t mode);
int32_t EuLibPrimitiveSetTable(EuLibRef primitive, EuLibRef table);

int32_t EuLibTableAdd(const EuLibChar* name, EuLibRef table);
EuLibRef EuLibTableFind(const EuLibChar* name);

/* One surface command line, served on the library's thread as a line of the
   surface socket is; the answer (lines, the last "ok ..." or "error ...")
   into answer, NUL-terminated, *needed its length. */
int32_t EuLibCommand(const char* line, size_t length, char* answer, size_t size, size_t* needed);

#ifdef __cplusplus
}
#endif
