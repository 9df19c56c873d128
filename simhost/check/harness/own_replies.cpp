#include "simhost/check/harness/own_replies.h"

#include <windows.h>

#include <algorithm>

#include "simhost/check/harness/replies.h"
#include "simhost/cp932.h"
#include "simhost/files.h"

namespace simhost::check {

namespace {

constexpr std::size_t ReplyLimit = 255;

// A file's largest sensible size: many thousands of replies.
constexpr std::size_t FileLimit = std::size_t{1} << 20U;

std::optional<std::string> WhyNotAReply(const std::string& cp932)
{
    if (cp932.size() > ReplyLimit) {
        return "is " + std::to_string(cp932.size()) + " bytes in code page 932, over the " + std::to_string(ReplyLimit) +
               " of the host's reply";
    }
    if (std::any_of(cp932.begin(), cp932.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return std::string("holds a control character");
    }
    return std::nullopt;
}

// A line of the file: UTF-8 made code page 932, or code page 932 as it is.
Result<std::string> FileLine(const std::string& line)
{
    if (IsUtf8(line)) {
        return ToCp932(line);
    }
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, line.data(), static_cast<int>(line.size()), nullptr, 0) == 0) {
        return Result<std::string>::Failure("is neither UTF-8 nor code page 932");
    }
    return line;
}

std::wstring Quoted(const std::string& utf8)
{
    bool valid = false;
    std::wstring quoted = L"\"";
    for (const wchar_t c : Utf8ToUtf16(utf8, valid)) {
        if (c == L'"') {
            quoted += L'\\';  // CommandLineToArgvW's way
        }
        quoted += c;
    }
    return quoted + L"\"";
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the command line's, then the file
Result<std::vector<std::string>> AuthorsReplies(const std::vector<std::string>& given,
                                                const std::optional<std::string>& file)
{
    using Replies = Result<std::vector<std::string>>;
    std::vector<std::string> replies;
    for (const std::string& reply : given) {
        const Result<std::string> cp932 = ToCp932(reply);
        if (!cp932.Ok()) {
            return Replies::Failure("--reply \"" + reply + "\": " + cp932.Problem());
        }
        if (const std::optional<std::string> why = WhyNotAReply(cp932.Value())) {
            return Replies::Failure("--reply \"" + reply + "\" " + *why);
        }
        replies.push_back(cp932.Value());
    }
    if (file.has_value()) {
        const std::string& name = *file;
        const Result<FileStart> read = ReadFileStart(name, FileLimit + 1);
        if (!read.Ok()) {
            return Replies::Failure("--replies \"" + name + "\": " + read.Problem());
        }
        if (read.Value().Size > FileLimit) {
            return Replies::Failure("--replies \"" + name + "\" is over " + std::to_string(FileLimit >> 20U) +
                                    " MiB, far more than any set of replies");
        }
        std::size_t number = 0;
        for (const std::string& line : ReplyLines(read.Value().Bytes)) {
            ++number;
            const Result<std::string> cp932 = FileLine(line);
            std::optional<std::string> why = cp932.Ok() ? WhyNotAReply(cp932.Value()) : cp932.Problem();
            if (why.has_value()) {
                return Replies::Failure("--replies \"" + name + "\": line " + std::to_string(number) + " " + *why);
            }
            replies.push_back(cp932.Value());
        }
    }
    return replies;
}

std::wstring OptionsForTheProcess(std::optional<std::uint32_t> seed, const std::vector<std::string>& given,
                                  const std::optional<std::string>& file)
{
    std::wstring options;
    if (seed.has_value()) {
        bool valid = false;
        options += L" --seed " + Utf8ToUtf16(std::to_string(*seed), valid);
    }
    for (const std::string& reply : given) {
        options += L" --reply " + Quoted(reply);
    }
    if (file.has_value()) {
        options += L" --replies " + Quoted(*file);
    }
    return options;
}

}  // namespace simhost::check
