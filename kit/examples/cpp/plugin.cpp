// Memo: a complete Zelvane plug-in in C++. Its command greets the caller by
// handle, asks for a note and sends it to the caller as a telegram. Like the
// C template it links no C runtime, so here nothing before DllMain runs:
// no global constructors (globals stay plain data, zeroed by the loader),
// no exceptions, no operator new or delete. Memory comes from the Windows
// heap and objects are built in it by placement new.
#include <new>

#include "zelvane_plugin.h"

// The few Windows functions used, declared here, so that no SDK is needed.
extern "C" {
__declspec(dllimport) void* ZV_STDCALL GetProcessHeap(void);
__declspec(dllimport) void* ZV_STDCALL HeapAlloc(void* heap, unsigned long flags, size_t bytes);
__declspec(dllimport) int ZV_STDCALL HeapFree(void* heap, unsigned long flags, void* memory);
__declspec(dllimport) int ZV_STDCALL MessageBoxA(void* owner, const char* text, const char* caption,
                                                 unsigned int type);
}

namespace {

constexpr unsigned int StopBox = 0x10U;  // MB_OK | MB_ICONSTOP
constexpr size_t ReplyLimit = 255;       // what may be read of a reply
constexpr size_t NoteLimit = 100;        // a telegram's length, as Quobrell's

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A code page 932 text being made, with room for any reply; always NUL-ended.
class Text {
public:
    // At most `limit` bytes of a text, never past its NUL, this text's room,
    // nor through a double-byte character that would not fit.
    void Add(const char* text, size_t limit)
    {
        const size_t room = sizeof bytes_ - 1 - length_;
        limit = limit < room ? limit : room;
        size_t i = 0;
        while (i < limit && text[i] != '\0') {
            size_t width = IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
            if (width == 2 && (i + 1 >= limit || text[i + 1] == '\0')) {
                break;
            }
            for (; width > 0; --width) {
                bytes_[length_++] = text[i++];
            }
        }
        bytes_[length_] = '\0';
    }

    // A counted string's bytes, its count never trusted beyond its capacity.
    template <size_t Capacity>
    void AddCounted(ZvByte count, const char (&text)[Capacity])
    {
        const size_t taken = count < Capacity ? count : Capacity;
        for (size_t i = 0; i < taken && length_ + 1 < sizeof bytes_; ++i) {
            bytes_[length_++] = text[i];
        }
        bytes_[length_] = '\0';
    }

    [[nodiscard]] const char* Bytes() const { return bytes_; }
    [[nodiscard]] size_t Length() const { return length_; }

private:
    char bytes_[ReplyLimit + 1] = {};
    size_t length_ = 0;
};

// One channel's instance: the host's entries, copied from Create's record,
// which is gone once Create returns.
class Instance {
public:
    Instance(ZvInt32 channel, const THostInterface& host) : channel_(channel)
    {
        for (size_t k = 0; k < ZV_HOST_CALLBACK_COUNT; ++k) {
            host_[k] = host.Callbacks[k];
        }
    }

    void Run() const
    {
        TUserData user;
        GetUserData(channel_, &user);
        Text handle;
        handle.AddCounted(user.Handle.Length, user.Handle.Text);
        Text line;
        line.Add("Hello, ", 7);
        line.Add(handle.Bytes(), ReplyLimit);
        line.Add(".", 1);
        SendLine(line.Bytes());
        // The reply is the host's until the next host call: copied at once.
        const char* answer = InputLine("A note to send yourself: ");
        Text note;
        note.Add(answer != nullptr ? answer : "", NoteLimit);
        if (note.Length() == 0) {
            SendLine("Nothing sent.");
            return;
        }
        // A telegram goes only to a channel the host has just said is online.
        if (!IsOnline(channel_)) {
            SendLine("You are not online; nothing sent.");
            return;
        }
        SendTelegram(channel_, handle.Bytes(), note.Bytes());
        SendLine("Sent.");
    }

private:
    // The host gives each entry as a function of no type: cast to its own.
    template <typename Entry>
    [[nodiscard]] Entry Proc(int entry) const
    {
        return reinterpret_cast<Entry>(host_[entry].Proc);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    }
    [[nodiscard]] ZvUInt32 Context(int entry) const { return host_[entry].Context; }

    void SendLine(const char* text) const
    {
        Proc<TSendLineProc>(ZV_ENTRY_SEND_LINE)(Context(ZV_ENTRY_SEND_LINE), text);
    }
    [[nodiscard]] const char* InputLine(const char* prompt) const
    {
        return Proc<TInputLineProc>(ZV_ENTRY_INPUT_LINE)(Context(ZV_ENTRY_INPUT_LINE), prompt);
    }
    // Only a result of exactly 1 means online.
    [[nodiscard]] bool IsOnline(ZvInt32 channel) const
    {
        return Proc<TIsOnlineProc>(ZV_ENTRY_IS_ONLINE)(Context(ZV_ENTRY_IS_ONLINE), channel) == 1;
    }
    void GetUserData(ZvInt32 channel, TUserData* user) const
    {
        Proc<TGetUserDataProc>(ZV_ENTRY_GET_USER_DATA)(user, Context(ZV_ENTRY_GET_USER_DATA), channel);
    }
    void SendTelegram(ZvInt32 channel, const char* sender, const char* message) const
    {
        Proc<TSendTelegramProc>(ZV_ENTRY_SEND_TELEGRAM)(Context(ZV_ENTRY_SEND_TELEGRAM), channel, sender, message);
    }

    THostCallback host_[ZV_HOST_CALLBACK_COUNT] = {};
    ZvInt32 channel_;
};

// Each slot is the sole owner of its instance: the one state the exports
// share. Plain data: no constructor of a global ever runs here.
Instance* Instances[ZV_CHANNEL_COUNT];  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

Instance** SlotOf(ZvInt32 channel)
{
    return channel >= 0 && channel < ZV_CHANNEL_COUNT ? &Instances[channel] : nullptr;
}

void Destroy(Instance* instance)
{
    instance->~Instance();
    HeapFree(GetProcessHeap(), 0, instance);
}

}  // namespace

// Loops, not <algorithm>: the template keeps to the freestanding headers.
extern "C" void ZvAttach(void)
{
    for (Instance*& slot : Instances) {
        // cppcheck-suppress useStlAlgorithm
        slot = nullptr;
    }
}

ZvByte ZV_STDCALL IsCalled(void)
{
    for (const Instance* slot : Instances) {
        // cppcheck-suppress useStlAlgorithm
        if (slot != nullptr) {
            return 1;
        }
    }
    return 0;
}

void ZV_STDCALL Call(ZvInt32 channel)
{
    Instance** slot = SlotOf(channel);
    if (slot != nullptr && *slot != nullptr) {
        (*slot)->Run();
    }
}

void ZV_STDCALL Free(ZvInt32 channel)
{
    Instance** slot = SlotOf(channel);
    if (slot == nullptr || *slot == nullptr) {
        MessageBoxA(nullptr, "Free came for a channel that has no instance.", "Error", StopBox);
        return;
    }
    Destroy(*slot);
    *slot = nullptr;
}

void* ZV_STDCALL Create(ZvInt32 channel, THostInterface host)
{
    Instance** slot = SlotOf(channel);
    if (slot == nullptr) {
        return nullptr;
    }
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(Instance));
    if (memory == nullptr) {
        return nullptr;  // out of memory: the slot keeps what it had
    }
    // Its slot owns it from here; Destroy ends it. No gsl::owner without a library.
    Instance* made = new (memory) Instance(channel, host);  // NOLINT(cppcoreguidelines-owning-memory)
    // A second Create for a channel replaces the first instance.
    if (*slot != nullptr) {
        Destroy(*slot);
    }
    *slot = made;
    return made;
}

void ZV_STDCALL Setup(void)
{
}

const char* ZV_STDCALL Information(void)
{
    return "Memo 1.00\r\nA note to yourself, as a telegram";
}

void ZV_STDCALL InstallInformation(TInstallInformation* record)
{
    // Only the count bytes and the first string's letters are written; the
    // host decides what the strings mean.
    record->Strings[0].Length = 2;
    record->Strings[0].Text[0] = 'M';
    record->Strings[0].Text[1] = 'E';
    for (size_t k = 1; k < 12; ++k) {
        record->Strings[k].Length = 0;
    }
}

const char* ZV_STDCALL Name(void)
{
    return "Memo";
}
