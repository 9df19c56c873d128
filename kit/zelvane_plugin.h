/* zelvane_plugin.h: what a Zelvane plug-in and its host exchange, for C
 * (C89 on) and C++. The host is a closed 32-bit Windows program: every size,
 * offset and argument position here is checked when this header compiles.
 * Copy it as it is. The rule that governs each thing stands beside it. */
#ifndef ZELVANE_PLUGIN_H
#define ZELVANE_PLUGIN_H

#include <stddef.h> /* offsetof: freestanding, in every compiler */

/* The Windows standard calling convention (stdcall): arguments pushed last
 * to first, removed by the called function. Every host entry and export. */
#if defined(_MSC_VER) || defined(__BORLANDC__) || defined(__WATCOMC__)
#define ZV_STDCALL __stdcall
#elif defined(__GNUC__) /* GCC and clang, MinGW's included */
#define ZV_STDCALL __attribute__((stdcall))
#else
#error "zelvane_plugin.h: say how this compiler spells stdcall"
#endif

/* A compile-time check, in C89 as in C11 and C++11. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define ZV_CHECK(name, condition) static_assert(condition, #name)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZV_CHECK(name, condition) _Static_assert(condition, #name)
#else
#define ZV_CHECK(name, condition) typedef char zv_check_##name[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char ZvByte;  /* a one-byte result is this, never a bool or int */
typedef int ZvInt32;           /* a channel: the host numbers its lines from 0 */
typedef unsigned int ZvUInt32; /* a context: the host's own value, passed back untouched */
ZV_CHECK(byte_is_1, sizeof(ZvByte) == 1);
ZV_CHECK(int32_is_4, sizeof(ZvInt32) == 4);
ZV_CHECK(uint32_is_4, sizeof(ZvUInt32) == 4);
ZV_CHECK(pointer_is_4, sizeof(void *) == 4); /* the host is a 32-bit program */

/* A counted string of capacity N, N+1 bytes: a count byte (0..N), then that
 * many bytes of code page 932 (Shift-JIS); no NUL, the bytes after the count
 * are undefined. Never trust the count beyond N. C++ may put a type of the
 * same layout in their place by defining ZV_COUNTED_STRING(N) first. */
#ifndef ZV_COUNTED_STRING
typedef struct TString8 { ZvByte Length; char Text[8]; } TString8;
typedef struct TString15 { ZvByte Length; char Text[15]; } TString15;
typedef struct TString16 { ZvByte Length; char Text[16]; } TString16;
#define ZV_COUNTED_STRING(capacity) TString##capacity
#endif

#pragma pack(push, 1) /* the host's records have no gaps */

/* Any host function: cast it to its entry's own type below before calling. */
typedef void(ZV_STDCALL *THostProc)(void);

/* One host entry: its function, and the context to pass as its first
 * argument (for GetUserData, its second). */
typedef struct THostCallback {
    THostProc Proc;
    ZvUInt32 Context;
} THostCallback;

#define ZV_HOST_CALLBACK_COUNT 24

/* What Create receives, by value on the stack: Create removes 4+800 = 804
 * bytes on return. Copy the entries you need; the record is gone after. */
typedef struct THostInterface {
    THostCallback Callbacks[ZV_HOST_CALLBACK_COUNT]; /* entry k at offset 8*k */
    ZvByte Unused[608];                              /* the host's; never read */
} THostInterface;

/* What GetUserData writes for one channel, 63 bytes. */
typedef struct TUserData {
    ZV_COUNTED_STRING(8) Id;       /* the user's id */
    ZV_COUNTED_STRING(15) Handle;  /* the display name; used whole as a telegram's sender */
    ZvByte Unused[29];             /* the host's; never read */
    ZV_COUNTED_STRING(8) Activity; /* exactly "Chat" (count 4) while the user is in the chat */
} TUserData;

/* The host's install record: twelve strings; the host may keep more after
 * them, so write within these 204 bytes and only what you mean to. */
typedef struct TInstallInformation {
    ZV_COUNTED_STRING(16) Strings[12];
} TInstallInformation;

#pragma pack(pop)

ZV_CHECK(host_callback_size, sizeof(THostCallback) == 8);
ZV_CHECK(host_callback_proc, offsetof(THostCallback, Proc) == 0);
ZV_CHECK(host_callback_context, offsetof(THostCallback, Context) == 4);
ZV_CHECK(host_interface_size, sizeof(THostInterface) == 800);
ZV_CHECK(host_interface_callbacks, offsetof(THostInterface, Callbacks) == 0);
ZV_CHECK(host_interface_unused, offsetof(THostInterface, Unused) == 192);
ZV_CHECK(string8_size, sizeof(ZV_COUNTED_STRING(8)) == 9);
ZV_CHECK(string15_size, sizeof(ZV_COUNTED_STRING(15)) == 16);
ZV_CHECK(string16_size, sizeof(ZV_COUNTED_STRING(16)) == 17);
ZV_CHECK(user_data_size, sizeof(TUserData) == 63);
ZV_CHECK(user_data_id, offsetof(TUserData, Id) == 0);
ZV_CHECK(user_data_handle, offsetof(TUserData, Handle) == 9);
ZV_CHECK(user_data_unused, offsetof(TUserData, Unused) == 25);
ZV_CHECK(user_data_activity, offsetof(TUserData, Activity) == 54);
ZV_CHECK(install_information_size, sizeof(TInstallInformation) == 204);
ZV_CHECK(install_information_second, offsetof(TInstallInformation, Strings[1]) == 17);
ZV_CHECK(install_information_last, offsetof(TInstallInformation, Strings[11]) == 187);

/* Channels. Create, Call and Free come for 0..99: keep one slot for each.
 * IsOnline and GetUserData may be asked for 0..100; the host answers "not
 * online" for the lines it lacks. */
#define ZV_CHANNEL_COUNT 100
#define ZV_LAST_ASKED_CHANNEL 100

/* The five entries a plug-in calls, by number in Callbacks; the other
 * nineteen are not for plug-ins. Every entry may be called only from inside
 * an export the host called, with that instance's own context values. Texts
 * are NUL-ended code page 932; those a plug-in hands over live in its own
 * storage and need to last only for the call. */
#define ZV_ENTRY_SEND_LINE 3
#define ZV_ENTRY_INPUT_LINE 7
#define ZV_ENTRY_IS_ONLINE 12
#define ZV_ENTRY_GET_USER_DATA 13
#define ZV_ENTRY_SEND_TELEGRAM 17

/* Shows one line to the user of the instance's channel; "" is an empty line. */
typedef void(ZV_STDCALL *TSendLineProc)(ZvUInt32 context, const char *text);
/* Shows the prompt and returns the line typed, or null. The reply is the
 * host's until the next host call: copy it at once, never write or free it,
 * and read at most 255 bytes of it: it may fill 255 with no NUL after. */
typedef const char *(ZV_STDCALL *TInputLineProc)(ZvUInt32 context, const char *prompt);
/* Only a result byte of exactly 1 means a user is there; 2, 255 or any other
 * byte means nobody. Read the low byte only: the rest of EAX is undefined. */
typedef ZvByte(ZV_STDCALL *TIsOnlineProc)(ZvUInt32 context, ZvInt32 channel);
/* Fills *result with the user on the channel. The buffer comes first, before
 * the context: a Delphi function returning the record, seen from C. */
typedef void(ZV_STDCALL *TGetUserDataProc)(TUserData *result, ZvUInt32 context, ZvInt32 channel);
/* Delivers the message, with the sender name, to the user on the channel. */
typedef void(ZV_STDCALL *TSendTelegramProc)(ZvUInt32 context, ZvInt32 channel, const char *sender,
                                            const char *message);

/* The eight exports, stdcall, exported undecorated ("Create", never
 * "_Create@804") with these ordinals: the host may look them up by name or
 * by ordinal. Every one returns as the host called it: EBX, ESI, EDI and EBP
 * kept, the direction flag clear, the x87 control word and MXCSR as found (a
 * Delphi host's, 0x1332 and 0x1900, leave invalid operation, division by
 * zero and overflow unmasked: raise none of them). The host's stack is
 * aligned to 4 bytes, no more: code that wants 16 (SSE) must realign it.
 * Importing only what Windows 95 has, with base relocations and no
 * thread-local storage, a plug-in loads on every 32-bit Windows from 95 on,
 * as the kit's C template does (Free Pascal's runtime imports more). */
#define ZV_ORDINAL_IS_CALLED 1
#define ZV_ORDINAL_CALL 2
#define ZV_ORDINAL_FREE 3
#define ZV_ORDINAL_CREATE 4
#define ZV_ORDINAL_SETUP 5
#define ZV_ORDINAL_INFORMATION 6
#define ZV_ORDINAL_INSTALL_INFORMATION 7
#define ZV_ORDINAL_NAME 8

/* A host-side program defines ZV_NO_EXPORT_PROTOTYPES; a plug-in lets these
 * check its definitions. */
#ifndef ZV_NO_EXPORT_PROTOTYPES
/* 1 while any channel has an instance, else 0: one byte. */
ZvByte ZV_STDCALL IsCalled(void);
/* Runs the command for the channel's instance; returns when it is done. */
void ZV_STDCALL Call(ZvInt32 channel);
/* Destroys the channel's instance. Without one, say so in a message box and
 * change nothing: the host has made a mistake. */
void ZV_STDCALL Free(ZvInt32 channel);
/* Makes the channel's instance from the record, which comes by value (never
 * const or by reference: 804 bytes are removed), and returns its address or
 * null. A second Create for a channel replaces the first instance. */
void *ZV_STDCALL Create(ZvInt32 channel, THostInterface host);
/* May come at any time; with nothing to set up, return at once. */
void ZV_STDCALL Setup(void);
/* A NUL-ended code page 932 text in static storage: lines joined by CR LF. */
const char *ZV_STDCALL Information(void);
/* Writes the install record's strings, counts within 16. */
void ZV_STDCALL InstallInformation(TInstallInformation *record);
/* The plug-in's name: a NUL-ended text in static storage. */
const char *ZV_STDCALL Name(void);
#endif

/* The kit's entry point (kit/runtime/dll_entry.c) calls this once, when the
 * host loads the DLL and before any export: a plug-in built with it defines
 * it. It must not fail, and must not load or wait for anything. */
void ZvAttach(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZELVANE_PLUGIN_H */
