#include "dll_path.h"

#include <windows.h>

#include <vector>

#include "cp932.h"
#include "files.h"
#include "messages.h"

namespace simhost {

namespace {

// The first character of the path the code page has no exact form for.
char32_t FirstForeign(std::wstring_view path, unsigned codePage)
{
    for (std::size_t at = 0; at < path.size();) {
        const bool pair = path[at] >= 0xD800 && path[at] < 0xDC00 && at + 1 < path.size();
        const std::wstring_view character = path.substr(at, pair ? 2 : 1);
        if (!ToCodePage(character, codePage).has_value()) {
            return pair ? 0x10000 + ((static_cast<char32_t>(character[0]) - 0xD800) << 10U) +
                              (static_cast<char32_t>(character[1]) - 0xDC00)
                        : static_cast<char32_t>(character[0]);
        }
        at += character.size();
    }
    return 0;
}

}  // namespace

Result<std::string> HostLoadablePath(const std::string& given)
{
    bool valid = false;
    const std::wstring wide = Utf8ToUtf16(given, valid);
    if (!valid || wide.empty()) {
        return Result<std::string>::Failure(Say(wide.empty() && valid ? Text::PathEmpty : Text::PathNoText));
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::vector<wchar_t> buffer(needed + 1U);
    const DWORD length = needed == 0 ? 0
                                     : GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                                        nullptr);
    if (length == 0 || length >= buffer.size()) {
        return Result<std::string>::Failure(Say(Text::FullPathNotFound, {SystemMessage(GetLastError())}));
    }
    const std::wstring_view full(buffer.data(), length);
    const unsigned codePage = GetACP();
    const std::optional<std::string> ansi = ToCodePage(full, codePage);
    if (!ansi.has_value()) {
        return Result<std::string>::Failure(
            Say(Text::PathForeign, {NameCharacter(FirstForeign(full, codePage)), std::to_string(codePage)}) +
            Say(Text::PathForeignSo));
    }
    if (ansi->size() >= MAX_PATH) {
        return Result<std::string>::Failure(
            Say(Text::PathTooLong, {std::to_string(ansi->size()), std::to_string(MAX_PATH - 1)}));
    }
    return Utf16ToUtf8(full, valid);
}

}  // namespace simhost
