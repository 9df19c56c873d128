// An author's own replies (--reply TEXT, --replies FILE), made the code
// page 932 texts InputLine gives after the reply set; and the options a
// check's process gets again, so that it answers and sequences as asked.
#pragma once

#include <string>
#include <vector>

#include <cstdint>
#include <optional>

#include "simhost/result.h"

namespace simhost::check {

// Each --reply, then each line of the file: UTF-8, or else code page 932.
// A reply over the host's 255 bytes, a control character or bytes that are
// neither are refused by name, as is a file that cannot be read.
[[nodiscard]] Result<std::vector<std::string>> AuthorsReplies(const std::vector<std::string>& given,
                                                             const std::optional<std::string>& file);

// "--seed 27 --reply \"yes\" --replies \"C:\\r.txt\"": what changes a run.
[[nodiscard]] std::wstring OptionsForTheProcess(std::optional<std::uint32_t> seed, const std::vector<std::string>& given,
                                               const std::optional<std::string>& file);

}  // namespace simhost::check
