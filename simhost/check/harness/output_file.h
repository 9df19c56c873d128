// A file the checker writes its results to for machines (--json, --junit):
// opened before any check runs, so that a path it cannot write is refused
// before the run, and written whole at its end.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simhost/result.h"

namespace simhost::check {

class OutputFile {
public:
    // `path` in UTF-8; the problem says why it cannot be written.
    [[nodiscard]] static Result<OutputFile> Create(const std::string& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    // The whole content; the problem when not all of it was written.
    [[nodiscard]] std::optional<std::string> Write(std::string_view bytes);

private:
    explicit OutputFile(HANDLE file) : file_(file) {}
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// The files named (a name left empty is not asked for), each created before
// any check runs, beside the name it was opened under.
using Outputs = std::vector<std::pair<const std::optional<std::string>*, OutputFile>>;

// The first that cannot be written is the problem, with its name.
[[nodiscard]] Result<Outputs> OpenOutputs(std::initializer_list<const std::optional<std::string>*> names);

}  // namespace simhost::check
