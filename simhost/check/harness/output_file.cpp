#include "simhost/check/harness/output_file.h"

#include <algorithm>
#include <utility>

#include "simhost/cp932.h"
#include "simhost/files.h"

namespace simhost::check {

Result<OutputFile> OutputFile::Create(const std::string& path)
{
    bool valid = false;
    const std::wstring wide = Utf8ToUtf16(path, valid);
    if (!valid || wide.empty()) {
        return Result<OutputFile>::Failure("no such path");
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Result<OutputFile>::Failure(SystemMessage(GetLastError()));
    }
    return OutputFile(file);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : file_(std::exchange(other.file_, INVALID_HANDLE_VALUE)) {}

OutputFile::~OutputFile()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
    }
}

std::optional<std::string> OutputFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
        if (WriteFile(file_, bytes.data(), chunk, &written, nullptr) == FALSE || written == 0) {
            return SystemMessage(GetLastError());
        }
        bytes.remove_prefix(written);
    }
    return std::nullopt;
}

Result<Outputs> OpenOutputs(std::initializer_list<const std::optional<std::string>*> names)
{
    Outputs outputs;
    for (const std::optional<std::string>* named : names) {
        if (named->has_value()) {
            Result<OutputFile> output = OutputFile::Create(**named);
            if (!output.Ok()) {
                return Result<Outputs>::Failure("cannot write \"" + **named + "\": " + output.Problem());
            }
            outputs.emplace_back(named, std::move(output.Value()));
        }
    }
    return outputs;
}

}  // namespace simhost::check
