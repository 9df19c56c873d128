#include "files.h"

#include <algorithm>
#include <array>

#include "cp932.h"
#include "messages.h"
#include "numbers.h"

namespace simhost {

namespace {

template <std::size_t Width>
std::uint32_t Field(std::string_view bytes, std::uint64_t at)
{
    return LittleEndianField(bytes, at, Width);
}

// Printable UTF-8 and the usual line ends and tabs: what an editor wrote.
bool LooksLikeText(std::string_view bytes)
{
    bool valid = false;
    // A character cut off at the end of what was read is still text.
    std::string_view whole = bytes;
    for (int k = 0; k < 3 && !whole.empty(); ++k) {
        (void)Utf8ToUtf16(whole, valid);
        if (valid) {
            break;
        }
        whole.remove_suffix(1);
    }
    if (!valid) {
        return false;
    }
    return std::none_of(whole.begin(), whole.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\n' && c != '\r' && c != '\t') || b == 0x7F;
    });
}

std::string CutShort(std::uint64_t size, std::uint64_t needed)
{
    return Say(Text::FileCutShort, {SayCount(Text::CountBytes, static_cast<std::size_t>(size)), std::to_string(needed)});
}

}  // namespace

std::optional<std::string> WhyNotA32BitDll(std::string_view start, std::uint64_t size)
{
    constexpr std::uint64_t dosHeader = 0x40;
    constexpr std::uint64_t peOffsetAt = 0x3C;
    constexpr std::uint64_t fileHeader = 24;  // "PE\0\0" and the COFF header
    constexpr std::uint32_t i386 = 0x014C;
    constexpr std::uint32_t amd64 = 0x8664;
    constexpr std::uint32_t arm64 = 0xAA64;
    constexpr std::uint32_t isDll = 0x2000;
    constexpr std::uint64_t sectionHeader = 40;

    if (size == 0) {
        return Say(Text::FileEmpty);
    }
    if (start.substr(0, 4) == "\x7F" "ELF") {
        return Say(Text::FileElf);
    }
    if (start.substr(0, 2) != "MZ") {
        return LooksLikeText(start) ? Say(Text::FileText) : Say(Text::FileNotPe) + Say(Text::FileSoNotDll);
    }
    if (size < dosHeader) {
        return CutShort(size, dosHeader);
    }
    const std::uint64_t pe = Field<4>(start, peOffsetAt);
    if (pe + fileHeader > start.size()) {
        // Headers this far in are unusual but allowed: the loader decides.
        return pe + fileHeader > size ? std::optional<std::string>(CutShort(size, pe + fileHeader)) : std::nullopt;
    }
    if (start.substr(static_cast<std::size_t>(pe), 4) != std::string_view("PE\0\0", 4)) {
        return Say(Text::FileDosOnly) + Say(Text::FileSoNotDll);
    }
    const std::uint32_t machine = Field<2>(start, pe + 4);
    const bool dll = (Field<2>(start, pe + 22) & isDll) != 0;
    const std::string kind = Say(dll ? Text::KindDll : Text::KindProgram);
    if (machine == amd64 || machine == arm64) {
        return Say(Text::File64Bit, {kind, machine == amd64 ? "x86-64" : "ARM64"}) + Say(Text::File64BitSo);
    }
    if (machine != i386) {
        return Say(Text::FileMachine, {kind, HexWord(machine).replace(2, 4, "")});
    }
    if (!dll) {
        return Say(Text::FileProgram);
    }
    const std::uint64_t sections = Field<2>(start, pe + 6);
    const std::uint64_t table = pe + fileHeader + Field<2>(start, pe + 20);
    const std::uint64_t tableEnd = table + sections * sectionHeader;
    if (tableEnd > start.size()) {
        return tableEnd > size ? std::optional<std::string>(CutShort(size, tableEnd)) : std::nullopt;
    }
    std::uint64_t end = tableEnd;
    for (std::uint64_t k = 0; k < sections; ++k) {
        const std::uint64_t header = table + k * sectionHeader;
        end = std::max<std::uint64_t>(end, std::uint64_t{Field<4>(start, header + 20)} + Field<4>(start, header + 16));
    }
    if (end > size) {
        return CutShort(size, end);
    }
    return std::nullopt;
}

Result<FileStart> ReadFileStart(const std::string& path, std::size_t limit)
{
    bool valid = false;
    const std::wstring widePath = Utf8ToUtf16(path, valid);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Result<FileStart>::Failure(Say(Text::FileIsFolder));
    }
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return Result<FileStart>::Failure(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                              ? Say(Text::FileNotFound)
                                              : SystemMessage(error));
    }
    FileStart start;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) != FALSE) {
        start.Size = static_cast<std::uint64_t>(size.QuadPart);
    }
    std::array<char, 4096> chunk{};
    while (start.Bytes.size() < limit) {
        DWORD read = 0;
        const auto wanted = static_cast<DWORD>(std::min(chunk.size(), limit - start.Bytes.size()));
        if (ReadFile(file, chunk.data(), wanted, &read, nullptr) == FALSE) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            return Result<FileStart>::Failure(SystemMessage(error));
        }
        if (read == 0) {
            break;
        }
        start.Bytes.append(chunk.data(), read);
    }
    CloseHandle(file);
    start.Size = std::max<std::uint64_t>(start.Size, start.Bytes.size());
    return start;
}

std::string SystemMessage(DWORD error)
{
    std::array<wchar_t, 512> text{};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::wstring_view message(text.data(), length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.')) {
        message.remove_suffix(1);
    }
    bool valid = false;
    const std::string shown = message.find(L'%') == std::wstring_view::npos ? Utf16ToUtf8(message, valid) : "";
    return "error " + std::to_string(error) + (shown.empty() ? "" : ": " + shown);
}

}  // namespace simhost
