/* Sample: the smallest complete Zelvane plug-in, in C. Its command lists who
 * is online, asks for one of their channels and a line, and sends that line
 * to them as a telegram. It links no C runtime: the kit's runtime/ gives its
 * entry point and the memory functions the compiler may call. */
#include "zelvane_plugin.h"

/* The few Windows functions used, declared here, so that no SDK is needed. */
__declspec(dllimport) void *ZV_STDCALL GetProcessHeap(void);
__declspec(dllimport) void *ZV_STDCALL HeapAlloc(void *heap, unsigned long flags, size_t bytes);
__declspec(dllimport) int ZV_STDCALL HeapFree(void *heap, unsigned long flags, void *memory);
__declspec(dllimport) int ZV_STDCALL MessageBoxA(void *owner, const char *text, const char *caption,
                                                 unsigned int type);
#define STOP_BOX 0x10u /* MB_OK | MB_ICONSTOP */

#define REPLY_LIMIT 255   /* what may be read of a reply */
#define MESSAGE_LIMIT 100 /* a telegram's length, as Quobrell's */

/* One channel's instance: the host's entries, copied from Create's record,
 * which is gone once Create returns. */
typedef struct TInstance {
    THostCallback Host[ZV_HOST_CALLBACK_COUNT];
    ZvInt32 Channel;
} TInstance;

/* Each slot is the sole owner of its instance: the one state the exports
 * share. */
static TInstance *Instances[ZV_CHANNEL_COUNT]; /* NOLINT(cppcoreguidelines-avoid-non-const-global-variables) */

static TInstance **SlotOf(ZvInt32 channel)
{
    return channel >= 0 && channel < ZV_CHANNEL_COUNT ? &Instances[channel] : NULL;
}

/* The five host entries, each called with the instance's own context. */
static void SendLine(const TInstance *self, const char *text)
{
    const THostCallback *entry = &self->Host[ZV_ENTRY_SEND_LINE];
    ((TSendLineProc)entry->Proc)(entry->Context, text);
}

static const char *InputLine(const TInstance *self, const char *prompt)
{
    const THostCallback *entry = &self->Host[ZV_ENTRY_INPUT_LINE];
    return ((TInputLineProc)entry->Proc)(entry->Context, prompt);
}

static int IsOnline(const TInstance *self, ZvInt32 channel)
{
    const THostCallback *entry = &self->Host[ZV_ENTRY_IS_ONLINE];
    return ((TIsOnlineProc)entry->Proc)(entry->Context, channel) == 1;
}

static void GetUserData(const TInstance *self, ZvInt32 channel, TUserData *user)
{
    const THostCallback *entry = &self->Host[ZV_ENTRY_GET_USER_DATA];
    ((TGetUserDataProc)entry->Proc)(user, entry->Context, channel);
}

static void SendTelegram(const TInstance *self, ZvInt32 channel, const char *sender, const char *message)
{
    const THostCallback *entry = &self->Host[ZV_ENTRY_SEND_TELEGRAM];
    ((TSendTelegramProc)entry->Proc)(entry->Context, channel, sender, message);
}

static int IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

/* A text being made, with room for any line, reply or name here; a NUL
 * always follows its Length bytes. */
typedef struct TText {
    char Bytes[REPLY_LIMIT + 1];
    size_t Length;
} TText;

/* Adds at most `limit` bytes of a code page 932 text, never past its NUL,
 * the text's room, nor through a double-byte character that would not fit. */
static void Add(TText *to, const char *text, size_t limit)
{
    size_t room = sizeof to->Bytes - 1 - to->Length;
    size_t i = 0;
    if (limit > room) {
        limit = room;
    }
    while (i < limit && text[i] != '\0') {
        size_t width = IsLeadByte((unsigned char)text[i]) ? 2 : 1;
        if (width == 2 && (i + 1 >= limit || text[i + 1] == '\0')) {
            break;
        }
        while (width-- > 0) {
            to->Bytes[to->Length++] = text[i++];
        }
    }
    to->Bytes[to->Length] = '\0';
}

/* A counted string's bytes, its count never trusted beyond its capacity. */
static void AddCounted(TText *to, ZvByte length, const char *text, size_t capacity)
{
    size_t count = length < capacity ? length : capacity;
    size_t i = 0;
    for (; i < count && to->Length + 1 < sizeof to->Bytes; ++i) {
        to->Bytes[to->Length++] = text[i];
    }
    to->Bytes[to->Length] = '\0';
}

static void AddNumber(TText *to, ZvInt32 number)
{
    char digits[11];
    size_t count = 0;
    do {
        digits[count++] = (char)('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0 && to->Length + 1 < sizeof to->Bytes) {
        to->Bytes[to->Length++] = digits[--count];
    }
    to->Bytes[to->Length] = '\0';
}

/* The channel a reply names, or -1: digits only, 0..100. */
static ZvInt32 ChannelOf(const char *reply)
{
    ZvInt32 channel = 0;
    size_t i = 0;
    if (reply[0] == '\0') {
        return -1;
    }
    for (; reply[i] != '\0'; ++i) {
        if (reply[i] < '0' || reply[i] > '9') {
            return -1;
        }
        channel = channel * 10 + (reply[i] - '0');
        if (channel > ZV_LAST_ASKED_CHANNEL) {
            return -1;
        }
    }
    return channel;
}

static void Run(const TInstance *self)
{
    TUserData user;
    TText line;
    TText reply;
    TText message;
    TText sender;
    const char *answer = NULL;
    ZvInt32 channel = 0;
    int listed = 0;

    SendLine(self, "Who is online:");
    for (channel = 0; channel <= ZV_LAST_ASKED_CHANNEL; ++channel) {
        if (IsOnline(self, channel)) {
            GetUserData(self, channel, &user);
            line.Length = 0;
            Add(&line, channel < 10 ? "    " : channel < 100 ? "   " : "  ", 4);
            AddNumber(&line, channel);
            Add(&line, "  ", 2);
            AddCounted(&line, user.Handle.Length, user.Handle.Text, sizeof user.Handle.Text);
            SendLine(self, line.Bytes);
            ++listed;
        }
    }
    if (listed == 0) {
        SendLine(self, "Nobody.");
        return;
    }

    /* The reply is the host's until the next host call: copied at once. */
    answer = InputLine(self, "Channel to send a telegram to: ");
    reply.Length = 0;
    Add(&reply, answer != NULL ? answer : "", REPLY_LIMIT);
    channel = ChannelOf(reply.Bytes);
    if (channel < 0 || !IsOnline(self, channel)) {
        SendLine(self, "Nobody there; nothing sent.");
        return;
    }
    answer = InputLine(self, "Telegram: ");
    message.Length = 0;
    Add(&message, answer != NULL ? answer : "", MESSAGE_LIMIT);
    if (message.Length == 0) {
        SendLine(self, "Nothing sent.");
        return;
    }

    /* The sender is the caller's whole handle, in storage of our own. */
    GetUserData(self, self->Channel, &user);
    sender.Length = 0;
    AddCounted(&sender, user.Handle.Length, user.Handle.Text, sizeof user.Handle.Text);
    GetUserData(self, channel, &user);
    SendTelegram(self, channel, sender.Bytes, message.Bytes);
    line.Length = 0;
    Add(&line, "Sent to ", 8);
    AddCounted(&line, user.Handle.Length, user.Handle.Text, sizeof user.Handle.Text);
    Add(&line, ".", 1);
    SendLine(self, line.Bytes);
}

void ZvAttach(void)
{
    size_t k = 0;
    for (; k < ZV_CHANNEL_COUNT; ++k) {
        Instances[k] = NULL;
    }
}

ZvByte ZV_STDCALL IsCalled(void)
{
    size_t k = 0;
    for (; k < ZV_CHANNEL_COUNT; ++k) {
        if (Instances[k] != NULL) {
            return 1;
        }
    }
    return 0;
}

void ZV_STDCALL Call(ZvInt32 channel)
{
    TInstance **slot = SlotOf(channel);
    if (slot != NULL && *slot != NULL) {
        Run(*slot);
    }
}

void ZV_STDCALL Free(ZvInt32 channel)
{
    TInstance **slot = SlotOf(channel);
    if (slot == NULL || *slot == NULL) {
        MessageBoxA(NULL, "Free came for a channel that has no instance.", "Error", STOP_BOX);
        return;
    }
    HeapFree(GetProcessHeap(), 0, *slot);
    *slot = NULL;
}

void *ZV_STDCALL Create(ZvInt32 channel, THostInterface host)
{
    TInstance **slot = SlotOf(channel);
    TInstance *made = NULL;
    size_t k = 0;
    if (slot == NULL) {
        return NULL;
    }
    made = (TInstance *)HeapAlloc(GetProcessHeap(), 0, sizeof *made);
    if (made == NULL) {
        return NULL; /* out of memory: the slot keeps what it had */
    }
    for (; k < ZV_HOST_CALLBACK_COUNT; ++k) {
        made->Host[k] = host.Callbacks[k];
    }
    made->Channel = channel;
    /* A second Create for a channel replaces the first instance. */
    if (*slot != NULL) {
        HeapFree(GetProcessHeap(), 0, *slot);
    }
    *slot = made;
    return made;
}

void ZV_STDCALL Setup(void)
{
}

const char *ZV_STDCALL Information(void)
{
    return "Sample 1.00\r\nWho is online, and a telegram to one of them";
}

void ZV_STDCALL InstallInformation(TInstallInformation *record)
{
    /* Only the count bytes and the first string's letters are written; the
     * host decides what the strings mean. */
    size_t k = 1;
    record->Strings[0].Length = 2;
    record->Strings[0].Text[0] = 'S';
    record->Strings[0].Text[1] = 'A';
    for (; k < 12; ++k) {
        record->Strings[k].Length = 0;
    }
}

const char *ZV_STDCALL Name(void)
{
    return "Sample";
}
