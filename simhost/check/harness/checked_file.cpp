#include "simhost/check/harness/checked_file.h"

#include <optional>
#include <utility>

#include "simhost/files.h"
#include "simhost/messages.h"

namespace simhost::check {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Result<PeFacts> ReadCheckedFile(const std::string& path, const std::string& shown, std::string& bytes)
{
    const auto refused = [&](const std::string& problem) {
        return Result<PeFacts>::Failure(Say(Text::CannotCheck, {shown, problem}));
    };
    Result<FileStart> file = ReadFileStart(path);
    if (!file.Ok()) {
        return refused(file.Problem());
    }
    if (const std::optional<std::string> problem = WhyNotA32BitDll(file.Value().Bytes, file.Value().Size)) {
        return refused(*problem);
    }
    Result<PeFacts> facts = ReadPeFacts(file.Value().Bytes);
    if (!facts.Ok()) {
        return refused(facts.Problem());
    }
    bytes = std::move(file.Value().Bytes);
    return facts;
}

}  // namespace simhost::check
