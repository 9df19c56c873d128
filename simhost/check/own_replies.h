// An author's own replies (--reply TEXT, --replies FILE), made the code
// page 932 texts InputLine gives after the reply set; and the options a
// check's process gets again, so that it answers and sequences as asked.
#pragma once

#include <string>
#include <vector>

#include "checks.h"
#include "simhost/result.h"

namespace simhost::check {

// Each --reply, then each line of the file: UTF-8, or else code page 932.
// A reply over the host's 255 bytes, a control character or bytes that are
// neither are refused by name, as is a file that cannot be read.
[[nodiscard]] Result<std::vector<std::string>> AuthorsReplies(const CheckSettings& settings);

// "--seed 27 --reply \"yes\" --replies \"C:\\r.txt\"": what changes a run.
[[nodiscard]] std::wstring OptionsForTheProcess(const CheckSettings& settings);

}  // namespace simhost::check
