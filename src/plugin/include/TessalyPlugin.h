/*
 * Tessaly's plug-in protocol: everything an adapter needs to load tessaly-core.so and drive it.
 *
 * The module exports four C functions. All requests go through `PluginCoreCallback`; the module answers
 * through the adapter's host callback, which has the same shape. Both carry the interface version
 * TESSALY_INTERFACE_VERSION with every call.
 *
 * Wire rules, for every record below: little-endian, natural alignment, pointers of 8 bytes. Booleans
 * travel as 32-bit words, non-zero meaning true. Texts are NUL-terminated UTF-8 in fixed fields; a text
 * that does not fit is cut to the field size minus one byte (cut in bytes: a UTF-8 sequence may be split).
 * Four-character codes are uint32 values whose most significant byte is the first character.
 * Parameter values are plain values: a float as it is, a switch as 0.0 or 1.0, a choice as its index.
 *
 * Contexts. Index 0 is the processing context (the audio thread), index 1 the UI context (the thread that
 * created the first instance, which also owns the module's run loop). Each instance holds one recursive
 * lock per context; a request takes the lock of its context, so requests of one context serialise and a
 * host callback may re-enter the module on the same thread and context. Operations 0, 1, 7, 37 and 38 take
 * no lock. Operation 7 must not overlap any other request on the same instance.
 *
 * Life of an instance: describe (0) -> create (1) -> sample rate and channel layout (17) -> initialise (5)
 * -> activate (20, active 1) -> events (23) and blocks (22) on context 0, with parameter, state and editor
 * requests in between -> uninitialise (6) -> destroy (7). Operations 17, 19 and 20 take both locks,
 * processing first, whatever the context given: a block in progress on another thread finishes before
 * they run, and the next one waits for them. After 17 the latency may differ (operation 18, or the host
 * callback TESSALY_HOST_LATENCY). Operation 7 may come from any thread, once no other request on the
 * instance is running or will follow; it frees the instance and closes its editor, so while the editor is
 * open send it on the thread that owns the run loop, where the editor's windows live.
 *
 * Ownership. Blocks, buffers and texts passed to the module remain the caller's: the module uses them
 * during the call only, except the last TessalyTimeInfo (operation 22) and the hooks and observers that
 * operation 37 installs. The instance pointer belongs to the module from create to destroy. What the
 * module passes to the host callback is valid only during that callback.
 *
 * Run loop. The module has no thread of its own for timers: deferred work (impulse loads, preset loads,
 * element refreshes) runs only while the adapter pumps the loop on the thread that created the first
 * instance. Wait until TessalyRunLoopDescriptor() is readable and call TessalyRunLoopPump(0); an offline
 * renderer calls TessalyRunLoopPump(ms) with the audio time it has rendered since the last pump, so that
 * timers follow audio time rather than wall time.
 *
 * Checks. Every refusal is a status code and changes nothing. The checks of an operation are made in a
 * fixed order and the first that fails decides: the version (1), the operation code (3), then, per
 * operation, the instance (4), the argument block (5) and the context (2). Bad indices, counts and
 * sub-commands give 6, an editor that cannot open gives 7. No C++ exception leaves PluginCoreCallback:
 * a request that the instance cannot finish (memory ran short) gives 8 and leaves it as it was.
 */
#ifndef TESSALY_PLUGIN_H
#define TESSALY_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define TESSALY_STATIC_ASSERT static_assert
#else
#define TESSALY_STATIC_ASSERT _Static_assert
#endif

#define TESSALY_INTERFACE_VERSION 1075
#define TESSALY_MAX_SIDE_BUSES 16
#define TESSALY_MAX_BUS_CHANNELS 24
#define TESSALY_MAX_SUB_BLOCK_FRAMES 8192

/* ---- Status codes: the result of PluginCoreCallback ------------------------------------------------ */
enum {
    TESSALY_OK = 0,
    TESSALY_WRONG_VERSION = 1, /* the version is not TESSALY_INTERFACE_VERSION */
    TESSALY_BAD_CONTEXT = 2, /* the context index is not allowed for this operation */
    TESSALY_BAD_OPERATION = 3, /* the operation code, taken as unsigned, is above 39 */
    TESSALY_NO_INSTANCE = 4, /* the instance pointer is null */
    TESSALY_NO_ARGUMENT = 5, /* the argument block, or a pointer it must hold, is null */
    TESSALY_BAD_REQUEST = 6, /* an index, count or sub-command the instance does not accept */
    TESSALY_EDITOR_FAILED = 7, /* the editor could not be opened */
    TESSALY_FAILED = 8 /* the instance could not carry the request out (memory ran short);
                          it is as it was before the request */
};

/* ---- Operation codes of PluginCoreCallback ---------------------------------------------------------- */
/* Context column: any = the lock of the index given (1: UI, else processing); 0|1 = the index must be 0
 * or 1; 0 or 1 alone = exactly that index; none = no lock. */
enum {
    TESSALY_OP_DESCRIBE = 0, /* none  TessalyDescribeBlock, no instance */
    TESSALY_OP_CREATE = 1, /* none  TessalyCreateBlock, no instance */
    TESSALY_OP_TAKE_RECORD_LIST = 2, /* 0|1   TessalyRecordListBlock */
    TESSALY_OP_RESERVED_3 = 3, /* 0|1   no block; does nothing */
    TESSALY_OP_RESERVED_4 = 4, /* 0|1   no block; does nothing */
    TESSALY_OP_INITIALIZE = 5, /* 0|1   no block */
    TESSALY_OP_UNINITIALIZE = 6, /* 0|1   no block */
    TESSALY_OP_DESTROY = 7, /* none  no block */
    TESSALY_OP_PARAM_COUNT = 8, /* 0|1   TessalyCountBlock: automatable parameters */
    TESSALY_OP_PARAM_INFO = 9, /* 0|1   TessalyParamInfoBlock of TessalyParamInfo */
    TESSALY_OP_GET_PARAM = 10, /* 0|1   TessalyParamValueBlock */
    TESSALY_OP_SET_PARAM = 11, /* 0|1   TessalyParamValueBlock */
    TESSALY_OP_ELEMENT_PARAM_COUNT = 12, /* 0|1   TessalyCountBlock: every element parameter */
    TESSALY_OP_ELEMENT_PARAM_INFO = 13, /* 0|1   TessalyParamInfoBlock of TessalyElementParamInfo */
    TESSALY_OP_GET_ELEMENT_PARAM = 14, /* 0|1   TessalyParamValueBlock */
    TESSALY_OP_SET_ELEMENT_PARAM = 15, /* 0|1   TessalyParamValueBlock */
    TESSALY_OP_EDITOR_WINDOWS = 16, /* 0|1   TessalyEditorWindowsBlock */
    TESSALY_OP_CONFIGURE = 17, /* 0|1   TessalyConfigureBlock; rebuilds the processing */
    TESSALY_OP_LATENCY = 18, /* 0|1   TessalyLatencyBlock */
    TESSALY_OP_RESET = 19, /* 0|1   TessalyLatencyBlock: clears the processing, gives latency */
    TESSALY_OP_ACTIVATE = 20, /* 0|1   TessalyActivateBlock */
    TESSALY_OP_SETTLE = 21, /* 0     no block */
    TESSALY_OP_PROCESS = 22, /* 0     TessalyProcessBlock */
    TESSALY_OP_EVENTS = 23, /* 0     TessalyEventsBlock */
    /* 24 to 27 go to the transform as they come; the protocol gives them no meaning, and the product's
     * transform answers 0 to 24 and 27 and ignores 25 and 26. */
    TESSALY_OP_TRANSFORM_1 = 24, /* any   TessalyWordBlock, in and out */
    TESSALY_OP_TRANSFORM_2 = 25, /* any   TessalyFloatBlock */
    TESSALY_OP_TRANSFORM_3 = 26, /* any   no block */
    TESSALY_OP_TRANSFORM_4 = 27, /* any   TessalyTransform4Block */
    TESSALY_OP_EDITOR = 28, /* 1     TessalyEditorBlock */
    TESSALY_OP_KEY = 29, /* 1     TessalyKeyBlock */
    TESSALY_OP_MOUSE = 30, /* 1     TessalyMouseBlock */
    TESSALY_OP_STATE = 31, /* 1     TessalyStateBlock */
    TESSALY_OP_TRANSFORM_CHUNK = 32, /* 1     TessalyTransformChunkBlock */
    TESSALY_OP_DEFINITION_QUERY = 33, /* 0|1   TessalyDefinitionQueryBlock */
    /* 34 to 36 carry no meaning in the protocol: 34 answers a word of 0, 35 and 36 status 6. */
    TESSALY_OP_REQUEST_34 = 34, /* 0|1   TessalyWordBlock, out */
    TESSALY_OP_REQUEST_35 = 35, /* 0|1   any non-null block; answers 6 */
    TESSALY_OP_REQUEST_36 = 36, /* 0|1   any non-null block; answers 6 */
    TESSALY_OP_ELEMENT_QUERY = 37, /* 0|1, none  TessalyElementQueryBlock */
    TESSALY_OP_STORE_HOST_VALUE = 38, /* 0|1, none  TessalyWordBlock */
    TESSALY_OP_CUSTOM_MESSAGE = 39, /* 0|1   TessalyMessageBlock */
    TESSALY_OP_LAST = 39
};

/* ---- Plug-in format kinds (the adapter's own kind, given at describe and create) -------------------- */
/* A standalone adapter uses TESSALY_FORMAT_STANDALONE: the kinds 4 and 9 change the module's thread rules. */
enum { TESSALY_FORMAT_STANDALONE = 0, TESSALY_FORMAT_KIND_COUNT = 12 };

/* ---- Channel layout codes (TessalyCreateBlock, TessalyConfigureBlock) ---------------------------------- */
/* 0 mono, 1 stereo; 11 to 32 are discrete layouts of (code - 8) channels; 33 has no channels. */
enum { TESSALY_CHANNELS_MONO = 0, TESSALY_CHANNELS_STEREO = 1 };

/* ---- Host callback ---------------------------------------------------------------------------------- */
/* int32 host(version, host operation, context index, host handle, argument) -> status, 0 meaning handled.
 * It may be called from inside any request, before operation 1 has returned included, on the thread of
 * that request and with that request's lock held (except 4 and 5, see below). It may call
 * PluginCoreCallback again on the same thread. Any non-zero answer means "not handled": the module then
 * goes on without the answer (no host text, zero values, no configuration words). A call on context 0
 * comes from the audio thread, usually inside a block: answer at once, without allocating or waiting for
 * a lock that the UI side may hold. */
typedef int32_t (*TessalyHostCallback)(
    int32_t version, int32_t operation, int32_t context, void* hostHandle, void* argument);

enum {
    TESSALY_HOST_PARAM = 1, /* TessalyHostParamRecord: a gesture on an automatable parameter */
    TESSALY_HOST_LATENCY = 2, /* uint32_t*: the latency of the context, in frames, has changed */
    TESSALY_HOST_OP_3 = 3, /* null; never sent */
    TESSALY_HOST_UI_END = 4, /* null; UI code has released the UI lock (sent after releasing it) */
    TESSALY_HOST_UI_BEGIN = 5, /* null; UI code is about to take the UI lock (sent before taking it) */
    TESSALY_HOST_INFO = 13, /* TessalyHostInfoRecord, filled by the host */
    TESSALY_HOST_FLAG = 15, /* uint8_t*; never sent */
    TESSALY_HOST_CONFIG = 16, /* TessalyHostConfigRecord, filled by the host at initialise */
    TESSALY_HOST_DSP_SECONDS = 17, /* float*, filled by the host */
    TESSALY_HOST_UI_SECONDS = 18, /* float*, filled by the host */
    TESSALY_HOST_MESSAGE = 19 /* TessalyHostMessageRecord */
};

/* The message of TESSALY_HOST_MESSAGE that asks the host to destroy and re-create the instance. */
#define TESSALY_HOST_MESSAGE_REINSTANTIATE 0x800523BBu

enum { TESSALY_PARAM_BEGIN = 0, TESSALY_PARAM_CHANGE = 1, TESSALY_PARAM_END = 2 };

typedef struct TessalyHostParamRecord {
    int32_t kind; /* TESSALY_PARAM_BEGIN, _CHANGE or _END */
    int32_t index; /* automatable parameter index */
    float value; /* the parameter's current plain value */
} TessalyHostParamRecord;
TESSALY_STATIC_ASSERT(sizeof(TessalyHostParamRecord) == 12, "host record 1");

typedef struct TessalyHostInfoRecord {
    uint32_t textLength; /* capacity of `text`, set by the host */
    uint32_t padding;
    const char* text; /* the host's own text; read up to textLength bytes or a NUL */
    float value; /* 0 means "no value" */
    uint32_t padding2;
} TessalyHostInfoRecord;
TESSALY_STATIC_ASSERT(sizeof(TessalyHostInfoRecord) == 24, "host record 13");

typedef struct TessalyHostConfigRecord {
    uint32_t words[3]; /* zeroed by the module before the call */
} TessalyHostConfigRecord;
TESSALY_STATIC_ASSERT(sizeof(TessalyHostConfigRecord) == 12, "host record 16");

typedef struct TessalyHostMessageRecord {
    uint32_t message;
    uint32_t value;
    void* pointer;
} TessalyHostMessageRecord;
TESSALY_STATIC_ASSERT(sizeof(TessalyHostMessageRecord) == 16, "host record 19");

/* ---- Operation 0: describe -------------------------------------------------------------------------- */
typedef struct TessalyDescription TessalyDescription;

typedef struct TessalyDescribeBlock {
    char location[1024]; /* the adapter's location text; the module writes a NUL into byte 1023 */
    uint32_t formatKind;
    uint32_t padding;
    TessalyDescription* description; /* filled by the module; status 5 when null */
} TessalyDescribeBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyDescribeBlock) == 1040, "describe block");

/* The description record (7744 bytes). Fields marked "untouched" keep what the adapter put there, and so
 * do the bytes after each text's NUL. */
struct TessalyDescription {
    char makerName[64]; /* 0    "Halvorn" */
    char makerFullName[256]; /* 64 */
    char bundleIdPrefix[256]; /* 320 */
    char productName[64]; /* 576  "Tessaly" */
    char productDisplayName[64]; /* 640 */
    char fullProductName[256]; /* 704 */
    char versionText[64]; /* 960  "1.00" */
    uint32_t versionNumber; /* 1024 1000; the state version of operation 31 sub-type 3 */
    uint32_t buildNumber; /* 1028 */
    uint32_t numericId; /* 1032 */
    uint32_t stateFormatVersion; /* 1036 */
    uint32_t adapterFlag1; /* 1040 */
    uint32_t adapterFlag2;
    uint32_t adapterFlag3;
    uint32_t adapterFlag4;
    uint32_t adapterValue1; /* 1056 */
    uint32_t adapterValue3; /* 1060 */
    uint32_t adapterValue2; /* 1064 */
    uint32_t adapterFlags5To17[13]; /* 1068 */
    uint32_t adapterFlag18; /* 1120 */
    uint32_t hostFlag; /* 1124 1 when the host process is one the product knows to flag */
    uint32_t reserved1128; /* 1128 untouched */
    uint32_t adapterFlag28; /* 1132 */
    uint32_t editorWidth; /* 1136 pixels */
    uint32_t editorHeight; /* 1140 */
    char helpFileOverride[1024]; /* 1144 */
    int32_t adapterValue4; /* 2168 */
    char shortProductName[64]; /* 2172 */
    uint8_t untouched2236[52]; /* 2236 untouched */
    uint32_t productCode; /* 2288 four-character code */
    uint32_t adapterValue5; /* 2292 */
    char makerAliases[1024]; /* 2296 line-feed separated */
    uint32_t makerCode; /* 3320 */
    char productAliases[1024]; /* 3324 line-feed separated */
    char adapterText1[1024]; /* 4348 */
    uint8_t untouched5372[1024]; /* 5372 untouched */
    uint32_t secondProductCode; /* 6396 */
    uint32_t adapterValue6; /* 6400 */
    uint32_t adapterFlag22; /* 6404 */
    uint32_t adapterFlag29; /* 6408 */
    uint32_t adapterFlag21; /* 6412 */
    uint32_t adapterFlag23; /* 6416 */
    uint32_t adapterFlag24; /* 6420 */
    uint32_t adapterFlag20; /* 6424 */
    uint32_t adapterFlag25; /* 6428 */
    uint32_t adapterFlag26; /* 6432 */
    uint32_t adapterFlag27; /* 6436 */
    uint32_t adapterValues7To21[15]; /* 6440 */
    uint32_t adapterFlag19; /* 6500 */
    char adapterText2[64]; /* 6504 */
    char adapterText3[64]; /* 6568 */
    uint32_t audioUnitType; /* 6632 four-character codes */
    uint32_t audioUnitMakerCode; /* 6636 */
    uint32_t audioUnitProductCode; /* 6640 */
    char adapterText4[64]; /* 6644 */
    uint32_t thirdMakerCode; /* 6708 */
    uint32_t thirdProductCode; /* 6712 */
    uint32_t adapterValue22; /* 6716 */
    char symbolMapPath[1024]; /* 6720 */
};
TESSALY_STATIC_ASSERT(sizeof(TessalyDescription) == 7744, "description record");

/* ---- Operation 1: create ---------------------------------------------------------------------------- */
typedef struct TessalyCreateBlock {
    TessalyHostCallback hostCallback; /* status 5 when null: the instance calls it while it is being built */
    void* hostHandle; /* given back with every host callback */
    char resourcePath[2048]; /* where the instance looks for its resources; may be empty */
    char location[1024];
    uint32_t formatKind;
    uint32_t padding;
    void** instance; /* receives the new instance; status 5 when null */
    float sampleRate;
    uint32_t channelConfig; /* TESSALY_CHANNELS_MONO or _STEREO for a standalone adapter */
    uint32_t ignored;
    uint32_t capture; /* non-zero: collect the record list of operation 2 while building */
} TessalyCreateBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyCreateBlock) == 3120, "create block");

/* ---- Operation 2: the diagnostic record list (8-byte entries) ------------------------------------------ */
typedef struct TessalyRecordListBlock {
    uint32_t* counter; /* receives the entry counter; none of these four may be null */
    uint32_t* capacityCode; /* receives 200 */
    uint32_t* entryCount;
    void* entries; /* null, or room for entryCount * 8 bytes; taking the entries empties the list */
    uint64_t creationStamp; /* out: the platform's clock stamp when capture began at creation; 0 here */
    uint64_t editorStamp; /* out: the same, taken when the editor opened with capture; 0 here */
} TessalyRecordListBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyRecordListBlock) == 48, "record list block");

/* ---- Operations 8 to 15: parameters ----------------------------------------------------------------- */
typedef struct TessalyCountBlock {
    uint32_t count; /* out */
} TessalyCountBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyCountBlock) == 4, "count block");

enum { TESSALY_PARAM_FLOAT = 0, TESSALY_PARAM_SWITCH = 1, TESSALY_PARAM_CHOICE = 2 };

/* Operation 9: one record per automatable parameter. Texts of at most their size minus one byte. */
typedef struct TessalyParamInfo {
    uint8_t reserved[256]; /* 0    untouched */
    char name[1024]; /* 256 */
    char units[1024]; /* 1280 */
    char labels[2048]; /* 2304 the labels of a choice, separated by tabs; empty otherwise */
    uint32_t kind; /* 4352 TESSALY_PARAM_FLOAT, _SWITCH or _CHOICE */
    uint32_t infoKind; /* 4356 0 ordinary, 1 configuration, 2 internal */
    uint32_t automatable; /* 4360 1 */
    uint32_t automatable2; /* 4364 1 */
    uint32_t zero; /* 4368 0 */
    float minimum; /* 4372 */
    float maximum; /* 4376 */
    float defaultValue; /* 4380 */
    uint32_t infoFlag; /* 4384 */
    uint32_t infoValue; /* 4388 at most 25 */
} TessalyParamInfo;
TESSALY_STATIC_ASSERT(sizeof(TessalyParamInfo) == 4392, "automatable parameter record");

/* Operation 13: one record per element parameter, in the element set's order. The name is "Element Param". */
typedef struct TessalyElementParamInfo {
    uint8_t reserved[256]; /* 0    untouched */
    char name[1024]; /* 256 */
    char units[1024]; /* 1280 */
    char labels[2048]; /* 2304 */
    uint32_t kind; /* 4352 */
    uint32_t infoKind; /* 4356 */
    uint32_t automatable; /* 4360 1 when it is also an automatable parameter */
    uint32_t automatable2; /* 4364 the same */
    uint32_t zero; /* 4368 */
    uint32_t automatableIndex; /* 4372 written only when automatable */
    float minimum; /* 4376 */
    float maximum; /* 4380 */
    float defaultValue; /* 4384 */
    uint32_t infoFlag; /* 4388 */
    uint32_t infoValue; /* 4392 */
} TessalyElementParamInfo;
TESSALY_STATIC_ASSERT(sizeof(TessalyElementParamInfo) == 4396, "element parameter record");

typedef struct TessalyParamInfoBlock {
    uint32_t count; /* must equal the count of operation 8 or 12, else status 6 */
    uint32_t padding;
    void* records; /* TessalyParamInfo[count] or TessalyElementParamInfo[count] */
} TessalyParamInfoBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyParamInfoBlock) == 16, "parameter info block");

typedef struct TessalyParamValueBlock {
    uint32_t index; /* status 6 when not below the count */
    float value; /* out for 10 and 14, in for 11 and 15; a NaN is ignored */
} TessalyParamValueBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyParamValueBlock) == 8, "parameter value block");

/* ---- Operation 16: the number of extra editor windows the host should know of (none, here) ----------- */
typedef struct TessalyEditorWindowsBlock {
    uint32_t unused[3];
    uint32_t count; /* out */
} TessalyEditorWindowsBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyEditorWindowsBlock) == 16, "editor windows block");

/* ---- Operations 17 to 20: configuration ------------------------------------------------------------- */
/* The usable sample rates, in Hz. Operation 17 refuses any other rate with status 6; a creation block with
 * one builds the instance at 44100 Hz until operation 17 gives a usable rate. */
#define TESSALY_LOWEST_SAMPLE_RATE 8000.0f
#define TESSALY_HIGHEST_SAMPLE_RATE 768000.0f

typedef struct TessalyConfigureBlock {
    float sampleRate; /* from TESSALY_LOWEST_SAMPLE_RATE to _HIGHEST_, else status 6 and nothing changes */
    uint32_t channelConfig; /* the same rate and layout as before change nothing */
} TessalyConfigureBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyConfigureBlock) == 8, "configure block");

typedef struct TessalyLatencyBlock {
    uint32_t latencyFrames; /* out */
} TessalyLatencyBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyLatencyBlock) == 4, "latency block");

typedef struct TessalyActivateBlock {
    uint32_t active;
    /* Non-zero: the change leaves the processing's running state alone, with no settle when it turns on
     * and no stop at once when it turns off. A standalone adapter sends 0. */
    uint32_t keepsRunning;
} TessalyActivateBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyActivateBlock) == 8, "activate block");

/* ---- Operation 22: process a block, in place ---------------------------------------------------------- */
/* The host time record. Every field has its own validity word; the module copies the record at the start
 * of each block and advances its copy's sample position sub-block by sub-block. Keep it readable between
 * blocks: the module reads the last one given when asked outside a block. */
typedef struct TessalyTimeInfo {
    double tempo; /* 0   beats per minute; valid when above 0 */
    uint32_t transportState; /* 8   0 unknown, 1 and 4 stopped, 2 and 3 playing; 5 and up read as 0 */
    uint32_t timeSigNumerator; /* 12  valid when both parts are non-zero */
    uint32_t timeSigDenominator; /* 16 */
    uint32_t reserved20;
    double samplePosition; /* 24  frames since the host's origin */
    uint32_t samplePositionValid; /* 32 */
    uint32_t reserved36;
    /* hostValue1 to 4 mean whatever the host means by them: the elements get them unchanged. */
    uint64_t hostValue1; /* 40 */
    uint32_t hostValue1Valid; /* 48 */
    uint32_t reserved52;
    uint64_t hostValue2; /* 56 */
    uint64_t hostValue3; /* 64 */
    double samplesToNextBeat; /* 72 */
    uint64_t hostValue4; /* 80 */
    uint32_t hostValue2Valid; /* 88 */
    uint32_t hostValue3Valid; /* 92 */
    uint32_t samplesToNextBeatValid; /* 96 */
    uint32_t hostValue4Valid; /* 100 */
    uint32_t looping; /* 104 */
    uint32_t loopingValid; /* 108 */
    double loopStart; /* 112 */
    double loopEnd; /* 120 */
    uint32_t loopStartValid; /* 128 */
    uint32_t loopEndValid; /* 132 */
} TessalyTimeInfo;
TESSALY_STATIC_ASSERT(sizeof(TessalyTimeInfo) == 136, "time record");

typedef struct TessalyProcessBlock {
    uint32_t frames; /* 0   0 processes nothing; any length, cut into sub-blocks inside */
    uint32_t padding;
    float** channels; /* 8   the main bus, processed in place; as many as the layout has,
                               none of them null (else status 5 and nothing is processed) */
    const TessalyTimeInfo* timeInfo; /* 16  may be null: then no time field is valid */
    uint32_t sideBusCount; /* 24  at most TESSALY_MAX_SIDE_BUSES are used */
    uint32_t preProcessWord; /* 28 */
    uint8_t preProcessArea[128]; /* 32 */
    float** sideBuses[16]; /* 160 channel pointers of each side bus (the side chain is bus 0) */
    uint32_t sideBusChannels[16]; /* 288 at most TESSALY_MAX_BUS_CHANNELS are used */
    /* The two block flags are the host's: the elements may read them for the block, nothing here does. */
    uint32_t blockFlag1; /* 352 */
    uint32_t blockFlag2; /* 356 */
} TessalyProcessBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyProcessBlock) == 360, "process block");

/* ---- Operation 23: events for the next block -------------------------------------------------------- */
/* Send it on context 0 right before each operation 22, also with a count of 0. Two parallel arrays of
 * `count` ints: the messages, packed as status << 24 | data1 << 16 | data2 << 8 (TESSALY_MIDI_MESSAGE),
 * and each message's offset in frames from the start of the block that follows, in rising order. Only
 * channel messages (status 0x80 to 0xEF) are meaningful. The module copies them before it returns. */
typedef struct TessalyEventsBlock {
    uint32_t count;
    uint32_t padding;
    const int32_t* messages;
    const int32_t* offsets;
} TessalyEventsBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyEventsBlock) == 24, "events block");

#define TESSALY_MIDI_MESSAGE(status, data1, data2)                                                                     \
    ((int32_t)(((uint32_t)(status) << 24) | ((uint32_t)(data1) << 16) | ((uint32_t)(data2) << 8)))

/* ---- Operations 24, 25, 27, 34, 38: small blocks ---------------------------------------------------- */
typedef struct TessalyWordBlock {
    uint32_t word;
} TessalyWordBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyWordBlock) == 4, "word block");

typedef struct TessalyFloatBlock {
    float value;
} TessalyFloatBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyFloatBlock) == 4, "float block");

typedef struct TessalyTransform4Block {
    uint32_t word1;
    uint32_t word2;
    uint32_t word3;
    uint32_t padding;
    void* pointer;
    /* The two areas are opaque: their addresses go to the transform, which leaves them alone. */
    uint32_t areaBeforeFlag;
    uint32_t flag; /* in and out, 0 or 1 */
    uint32_t result; /* out, 0 or 1 */
    uint32_t areaAfterResult;
} TessalyTransform4Block;
TESSALY_STATIC_ASSERT(sizeof(TessalyTransform4Block) == 40, "transform request 4 block");

/* ---- Operation 28: editor --------------------------------------------------------------------------- */
/* Open (parent view, offset, host flags, activate-on-click, capture) and close the editor; invalidate
 * repaints it whole; query is a yes/no question (true without an editor); get view returns its view;
 * set offset and set size move and size it; clamp size brings a requested size within the editor's limits
 * (the product's editor has one size, 821 by 641); platform gives the windowing layer's kind. All run on
 * context 1. Opening without a window system, or when no editor can be made, gives status 7.
 * On X11, `parentView` of open is the host window's id (an XID cast to a pointer) on the display that
 * DISPLAY names. The module draws into a child of that window through a display connection of its own,
 * served by the run loop, and reads the editor's keyboard and mouse there: an X11 host need not send
 * operations 29 and 30, but it must keep pumping the run loop while the editor is open. */
enum {
    TESSALY_EDITOR_OPEN = 0,
    TESSALY_EDITOR_CLOSE = 1,
    /* 2 and 3 reach an open editor, which does nothing with them; the protocol gives them no meaning. */
    TESSALY_EDITOR_COMMAND_2 = 2,
    TESSALY_EDITOR_COMMAND_3 = 3,
    TESSALY_EDITOR_INVALIDATE = 4,
    TESSALY_EDITOR_QUERY = 5,
    TESSALY_EDITOR_GET_VIEW = 6,
    TESSALY_EDITOR_CLEAR_WORD = 7,
    TESSALY_EDITOR_SET_OFFSET = 8,
    TESSALY_EDITOR_SET_SIZE = 9,
    TESSALY_EDITOR_CLAMP_SIZE = 10,
    TESSALY_EDITOR_PLATFORM = 11
};

typedef struct TessalyEditorBlock {
    uint32_t command; /* 0   TESSALY_EDITOR_...; above 11 gives 6 */
    uint32_t padding4;
    void* parentView; /* 8   open */
    int32_t x; /* 16  open, set offset */
    int32_t y; /* 20 */
    int32_t width; /* 24  set size; clamp size (in and out) */
    int32_t height; /* 28 */
    uint32_t platformKind; /* 32  out of platform */
    uint32_t hostFlags; /* 36  open */
    uint32_t activateOnClick; /* 40 open */
    uint32_t padding44[3];
    uint32_t clearedWord; /* 56  set to 0 by TESSALY_EDITOR_CLEAR_WORD; nothing else reads or writes it */
    uint32_t result; /* 60  out: query result; platform valid flag */
    void* view; /* 64  out: the editor's view */
    uint32_t capture; /* 72  open */
    uint32_t padding76;
} TessalyEditorBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyEditorBlock) == 80, "editor block");

typedef struct TessalyKeyBlock {
    uint32_t kind;
    uint32_t virtualKey;
    int8_t character;
    uint8_t padding9[3];
    uint32_t modifiers;
    uint32_t repeat;
    uint32_t handled; /* out */
} TessalyKeyBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyKeyBlock) == 24, "key block");

typedef struct TessalyMouseBlock {
    int32_t x;
    int32_t y;
    int32_t wheelDelta;
    uint32_t kind;
    uint32_t modifiers;
    uint32_t useCurrentPosition;
    uint32_t handled; /* out */
} TessalyMouseBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyMouseBlock) == 28, "mouse block");

/* ---- Operation 31: state ---------------------------------------------------------------------------- */
/* A chunk is a uint32 text length followed by the zlib stream of the state's JSON text. To save, ask the
 * size (sub-type 0), then write with exactly that size (2): the save gives the state as it was when its
 * size was asked, whatever changed since (once; a restore in between drops it). To restore, clear `failed`
 * and send sub-type 3 with the chunk and the description's version number; a refused chunk sets `failed`
 * and changes nothing. */
enum {
    TESSALY_STATE_SIZE = 0,
    TESSALY_STATE_DEFAULT_CHUNK = 1,
    TESSALY_STATE_SAVE = 2,
    TESSALY_STATE_RESTORE = 3,
    TESSALY_STATE_COMPARE_ELEMENTS = 4
};

typedef struct TessalyStateBlock {
    uint32_t subType; /* 0   above 4 gives 6 */
    uint8_t failed; /* 4   set to 1 by a failing sub-operation; never cleared by the module */
    uint8_t padding5[3];
    uint32_t size; /* 8   out for 0, in for the others */
    uint32_t padding12;
    void* chunk; /* 16 */
    float tolerance; /* 24  sub-type 4 */
    uint32_t stateVersion; /* 28  sub-type 3 */
    uint32_t complete; /* 32  out of sub-type 4 */
    uint32_t padding36;
} TessalyStateBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyStateBlock) == 40, "state block");

/* ---- Operation 32 ----------------------------------------------------------------------------------- */
typedef struct TessalyTransformChunkBlock {
    uint8_t failed; /* set to 1 when the chunk is refused */
    uint8_t padding1[3];
    uint32_t size;
    const void* chunk;
} TessalyTransformChunkBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyTransformChunkBlock) == 16, "transform chunk block");

/* ---- Operation 33: definition queries (the product answers 0 and empty texts) ---------------------- */
typedef struct TessalyDefinitionQueryBlock {
    uint32_t query; /* 0 to 5, else 6 */
    uint32_t padding4;
    uint32_t count; /* 8   out of 0 */
    uint32_t index; /* 12  in of 1, 2, 3 */
    uint32_t value; /* 16  out of 1, 2, 4 */
    uint32_t padding20;
    char* text; /* 24  queries 3 and 5; status 5 when null */
    uint8_t* data; /* 32  query 3; status 5 when null */
} TessalyDefinitionQueryBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyDefinitionQueryBlock) == 40, "definition query block");

/* ---- Operation 37: element queries ------------------------------------------------------------------ */
/* Type 0 gives the number of elements; type 1 (count as given by type 0, and an index below it) gives an
 * element's name and address; type 2 installs a hook called around each element's reset
 * (hook(data, element, 1) before, hook(data, element, 0) after); types 3 to 5 set process-wide drawing
 * diagnostics. Other types, and a stale count, give 6. It takes no lock: never send it while the instance
 * is being reconfigured on another thread. */
typedef struct TessalyElementQueryBlock {
    uint32_t type; /* 0 to 5 */
    uint32_t count; /* 4   out of 0, in of 1 */
    uint32_t index; /* 8   type 1 */
    char name[256]; /* 12  out of 1 */
    uint32_t padding268;
    void* element; /* 272 out of 1 */
    void* settleHook; /* 280 type 2 */
    void* settleHookData; /* 288 */
    uint32_t resetFlag; /* 296 type 2 */
    uint32_t hotDrawMode; /* 300 type 3 */
    uint32_t textOnly; /* 304 type 4 */
    uint32_t padding308;
    void* textObserver; /* 312 type 5 */
    void* observerContext; /* 320 */
} TessalyElementQueryBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyElementQueryBlock) == 328, "element query block");

/* ---- Operation 39 ----------------------------------------------------------------------------------- */
typedef struct TessalyMessageBlock {
    uint32_t message;
    uint32_t value;
    void* pointer;
} TessalyMessageBlock;
TESSALY_STATIC_ASSERT(sizeof(TessalyMessageBlock) == 16, "message block");

/* ---- Offsets of the wire records ---------------------------------------------------------------------- */
#define TESSALY_OFFSET(type, field, offset) TESSALY_STATIC_ASSERT(offsetof(type, field) == offset, #type "." #field)
TESSALY_OFFSET(TessalyHostInfoRecord, text, 8);
TESSALY_OFFSET(TessalyHostInfoRecord, value, 16);
TESSALY_OFFSET(TessalyHostMessageRecord, pointer, 8);
TESSALY_OFFSET(TessalyDescribeBlock, formatKind, 1024);
TESSALY_OFFSET(TessalyDescribeBlock, description, 1032);
TESSALY_OFFSET(TessalyDescription, makerFullName, 64);
TESSALY_OFFSET(TessalyDescription, bundleIdPrefix, 320);
TESSALY_OFFSET(TessalyDescription, productName, 576);
TESSALY_OFFSET(TessalyDescription, productDisplayName, 640);
TESSALY_OFFSET(TessalyDescription, fullProductName, 704);
TESSALY_OFFSET(TessalyDescription, versionText, 960);
TESSALY_OFFSET(TessalyDescription, versionNumber, 1024);
TESSALY_OFFSET(TessalyDescription, stateFormatVersion, 1036);
TESSALY_OFFSET(TessalyDescription, adapterFlag1, 1040);
TESSALY_OFFSET(TessalyDescription, adapterValue1, 1056);
TESSALY_OFFSET(TessalyDescription, adapterValue3, 1060);
TESSALY_OFFSET(TessalyDescription, adapterValue2, 1064);
TESSALY_OFFSET(TessalyDescription, adapterFlags5To17, 1068);
TESSALY_OFFSET(TessalyDescription, adapterFlag18, 1120);
TESSALY_OFFSET(TessalyDescription, hostFlag, 1124);
TESSALY_OFFSET(TessalyDescription, adapterFlag28, 1132);
TESSALY_OFFSET(TessalyDescription, editorWidth, 1136);
TESSALY_OFFSET(TessalyDescription, helpFileOverride, 1144);
TESSALY_OFFSET(TessalyDescription, adapterValue4, 2168);
TESSALY_OFFSET(TessalyDescription, shortProductName, 2172);
TESSALY_OFFSET(TessalyDescription, untouched2236, 2236);
TESSALY_OFFSET(TessalyDescription, productCode, 2288);
TESSALY_OFFSET(TessalyDescription, makerAliases, 2296);
TESSALY_OFFSET(TessalyDescription, makerCode, 3320);
TESSALY_OFFSET(TessalyDescription, productAliases, 3324);
TESSALY_OFFSET(TessalyDescription, adapterText1, 4348);
TESSALY_OFFSET(TessalyDescription, untouched5372, 5372);
TESSALY_OFFSET(TessalyDescription, secondProductCode, 6396);
TESSALY_OFFSET(TessalyDescription, adapterFlag22, 6404);
TESSALY_OFFSET(TessalyDescription, adapterFlag27, 6436);
TESSALY_OFFSET(TessalyDescription, adapterValues7To21, 6440);
TESSALY_OFFSET(TessalyDescription, adapterFlag19, 6500);
TESSALY_OFFSET(TessalyDescription, adapterText2, 6504);
TESSALY_OFFSET(TessalyDescription, adapterText3, 6568);
TESSALY_OFFSET(TessalyDescription, audioUnitType, 6632);
TESSALY_OFFSET(TessalyDescription, adapterText4, 6644);
TESSALY_OFFSET(TessalyDescription, thirdMakerCode, 6708);
TESSALY_OFFSET(TessalyDescription, adapterValue22, 6716);
TESSALY_OFFSET(TessalyDescription, symbolMapPath, 6720);
TESSALY_OFFSET(TessalyCreateBlock, hostHandle, 8);
TESSALY_OFFSET(TessalyCreateBlock, resourcePath, 16);
TESSALY_OFFSET(TessalyCreateBlock, location, 2064);
TESSALY_OFFSET(TessalyCreateBlock, formatKind, 3088);
TESSALY_OFFSET(TessalyCreateBlock, instance, 3096);
TESSALY_OFFSET(TessalyCreateBlock, sampleRate, 3104);
TESSALY_OFFSET(TessalyCreateBlock, channelConfig, 3108);
TESSALY_OFFSET(TessalyCreateBlock, ignored, 3112);
TESSALY_OFFSET(TessalyCreateBlock, capture, 3116);
TESSALY_OFFSET(TessalyRecordListBlock, capacityCode, 8);
TESSALY_OFFSET(TessalyRecordListBlock, entryCount, 16);
TESSALY_OFFSET(TessalyRecordListBlock, entries, 24);
TESSALY_OFFSET(TessalyRecordListBlock, creationStamp, 32);
TESSALY_OFFSET(TessalyRecordListBlock, editorStamp, 40);
TESSALY_OFFSET(TessalyParamInfo, name, 256);
TESSALY_OFFSET(TessalyParamInfo, units, 1280);
TESSALY_OFFSET(TessalyParamInfo, labels, 2304);
TESSALY_OFFSET(TessalyParamInfo, kind, 4352);
TESSALY_OFFSET(TessalyParamInfo, automatable, 4360);
TESSALY_OFFSET(TessalyParamInfo, minimum, 4372);
TESSALY_OFFSET(TessalyParamInfo, defaultValue, 4380);
TESSALY_OFFSET(TessalyParamInfo, infoValue, 4388);
TESSALY_OFFSET(TessalyElementParamInfo, kind, 4352);
TESSALY_OFFSET(TessalyElementParamInfo, automatableIndex, 4372);
TESSALY_OFFSET(TessalyElementParamInfo, minimum, 4376);
TESSALY_OFFSET(TessalyElementParamInfo, maximum, 4380);
TESSALY_OFFSET(TessalyElementParamInfo, defaultValue, 4384);
TESSALY_OFFSET(TessalyElementParamInfo, infoValue, 4392);
TESSALY_OFFSET(TessalyParamInfoBlock, records, 8);
TESSALY_OFFSET(TessalyParamValueBlock, value, 4);
TESSALY_OFFSET(TessalyEditorWindowsBlock, count, 12);
TESSALY_OFFSET(TessalyConfigureBlock, channelConfig, 4);
TESSALY_OFFSET(TessalyActivateBlock, keepsRunning, 4);
TESSALY_OFFSET(TessalyTimeInfo, transportState, 8);
TESSALY_OFFSET(TessalyTimeInfo, timeSigNumerator, 12);
TESSALY_OFFSET(TessalyTimeInfo, timeSigDenominator, 16);
TESSALY_OFFSET(TessalyTimeInfo, samplePosition, 24);
TESSALY_OFFSET(TessalyTimeInfo, samplePositionValid, 32);
TESSALY_OFFSET(TessalyTimeInfo, hostValue1, 40);
TESSALY_OFFSET(TessalyTimeInfo, hostValue1Valid, 48);
TESSALY_OFFSET(TessalyTimeInfo, hostValue2, 56);
TESSALY_OFFSET(TessalyTimeInfo, hostValue3, 64);
TESSALY_OFFSET(TessalyTimeInfo, samplesToNextBeat, 72);
TESSALY_OFFSET(TessalyTimeInfo, hostValue4, 80);
TESSALY_OFFSET(TessalyTimeInfo, hostValue2Valid, 88);
TESSALY_OFFSET(TessalyTimeInfo, samplesToNextBeatValid, 96);
TESSALY_OFFSET(TessalyTimeInfo, looping, 104);
TESSALY_OFFSET(TessalyTimeInfo, loopingValid, 108);
TESSALY_OFFSET(TessalyTimeInfo, loopStart, 112);
TESSALY_OFFSET(TessalyTimeInfo, loopEnd, 120);
TESSALY_OFFSET(TessalyTimeInfo, loopStartValid, 128);
TESSALY_OFFSET(TessalyTimeInfo, loopEndValid, 132);
TESSALY_OFFSET(TessalyProcessBlock, channels, 8);
TESSALY_OFFSET(TessalyProcessBlock, timeInfo, 16);
TESSALY_OFFSET(TessalyProcessBlock, sideBusCount, 24);
TESSALY_OFFSET(TessalyProcessBlock, preProcessWord, 28);
TESSALY_OFFSET(TessalyProcessBlock, preProcessArea, 32);
TESSALY_OFFSET(TessalyProcessBlock, sideBuses, 160);
TESSALY_OFFSET(TessalyProcessBlock, sideBusChannels, 288);
TESSALY_OFFSET(TessalyProcessBlock, blockFlag1, 352);
TESSALY_OFFSET(TessalyProcessBlock, blockFlag2, 356);
TESSALY_OFFSET(TessalyEventsBlock, messages, 8);
TESSALY_OFFSET(TessalyEventsBlock, offsets, 16);
TESSALY_OFFSET(TessalyTransform4Block, pointer, 16);
TESSALY_OFFSET(TessalyTransform4Block, areaBeforeFlag, 24);
TESSALY_OFFSET(TessalyTransform4Block, flag, 28);
TESSALY_OFFSET(TessalyTransform4Block, result, 32);
TESSALY_OFFSET(TessalyTransform4Block, areaAfterResult, 36);
TESSALY_OFFSET(TessalyEditorBlock, parentView, 8);
TESSALY_OFFSET(TessalyEditorBlock, x, 16);
TESSALY_OFFSET(TessalyEditorBlock, width, 24);
TESSALY_OFFSET(TessalyEditorBlock, platformKind, 32);
TESSALY_OFFSET(TessalyEditorBlock, hostFlags, 36);
TESSALY_OFFSET(TessalyEditorBlock, activateOnClick, 40);
TESSALY_OFFSET(TessalyEditorBlock, clearedWord, 56);
TESSALY_OFFSET(TessalyEditorBlock, result, 60);
TESSALY_OFFSET(TessalyEditorBlock, view, 64);
TESSALY_OFFSET(TessalyEditorBlock, capture, 72);
TESSALY_OFFSET(TessalyKeyBlock, virtualKey, 4);
TESSALY_OFFSET(TessalyKeyBlock, character, 8);
TESSALY_OFFSET(TessalyKeyBlock, modifiers, 12);
TESSALY_OFFSET(TessalyKeyBlock, repeat, 16);
TESSALY_OFFSET(TessalyKeyBlock, handled, 20);
TESSALY_OFFSET(TessalyMouseBlock, wheelDelta, 8);
TESSALY_OFFSET(TessalyMouseBlock, kind, 12);
TESSALY_OFFSET(TessalyMouseBlock, modifiers, 16);
TESSALY_OFFSET(TessalyMouseBlock, useCurrentPosition, 20);
TESSALY_OFFSET(TessalyMouseBlock, handled, 24);
TESSALY_OFFSET(TessalyStateBlock, failed, 4);
TESSALY_OFFSET(TessalyStateBlock, size, 8);
TESSALY_OFFSET(TessalyStateBlock, chunk, 16);
TESSALY_OFFSET(TessalyStateBlock, tolerance, 24);
TESSALY_OFFSET(TessalyStateBlock, stateVersion, 28);
TESSALY_OFFSET(TessalyStateBlock, complete, 32);
TESSALY_OFFSET(TessalyTransformChunkBlock, size, 4);
TESSALY_OFFSET(TessalyTransformChunkBlock, chunk, 8);
TESSALY_OFFSET(TessalyDefinitionQueryBlock, count, 8);
TESSALY_OFFSET(TessalyDefinitionQueryBlock, index, 12);
TESSALY_OFFSET(TessalyDefinitionQueryBlock, value, 16);
TESSALY_OFFSET(TessalyDefinitionQueryBlock, text, 24);
TESSALY_OFFSET(TessalyDefinitionQueryBlock, data, 32);
TESSALY_OFFSET(TessalyElementQueryBlock, count, 4);
TESSALY_OFFSET(TessalyElementQueryBlock, index, 8);
TESSALY_OFFSET(TessalyElementQueryBlock, name, 12);
TESSALY_OFFSET(TessalyElementQueryBlock, element, 272);
TESSALY_OFFSET(TessalyElementQueryBlock, settleHook, 280);
TESSALY_OFFSET(TessalyElementQueryBlock, settleHookData, 288);
TESSALY_OFFSET(TessalyElementQueryBlock, resetFlag, 296);
TESSALY_OFFSET(TessalyElementQueryBlock, hotDrawMode, 300);
TESSALY_OFFSET(TessalyElementQueryBlock, textOnly, 304);
TESSALY_OFFSET(TessalyElementQueryBlock, textObserver, 312);
TESSALY_OFFSET(TessalyElementQueryBlock, observerContext, 320);
TESSALY_OFFSET(TessalyMessageBlock, pointer, 8);
#undef TESSALY_OFFSET

/* ---- The module's exports --------------------------------------------------------------------------- */
/* `instance` is the pointer operation 1 gave back, null for 0 and 1. */
int32_t PluginCoreCallback(int32_t version, int32_t operation, uint32_t context, void* instance, void* argument);
/* Readable whenever the module's run loop has something due. */
int TessalyRunLoopDescriptor(void);
/* Runs what is due after moving the loop's clock `skipMilliseconds` ahead; never blocks. Call it on the
 * thread that created the first instance. */
void TessalyRunLoopPump(uint32_t skipMilliseconds);
/* A pump may stay inside a nested loop (a message box, a menu, a file panel, a field being typed into, a
 * drag) until the user ends it. This asks every such loop, and any that opens before the pump under way returns,
 * to end as though cancelled, so that the pump returns: for a host that is closing down. It only counts and
 * wakes the loop, so once the first instance exists any thread may call it, and so may a signal handler. */
void TessalyRunLoopEndNestedLoops(void);

typedef int32_t (*TessalyEntryFunction)(int32_t, int32_t, uint32_t, void*, void*);
typedef int (*TessalyRunLoopDescriptorFunction)(void);
typedef void (*TessalyRunLoopPumpFunction)(uint32_t);
typedef void (*TessalyRunLoopEndNestedLoopsFunction)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#undef TESSALY_STATIC_ASSERT
#endif /* TESSALY_PLUGIN_H */
