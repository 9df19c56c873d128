// A value, or the reason there is none, for the checks that stop a run
// before it starts.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace simhost {

template <typename T>
class Result {
public:
    // Implicit, so that a function returns its value as it is.
    // cppcheck-suppress noExplicitConstructor
    Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    static Result Failure(const std::string& problem)
    {
        Result result;
        result.problem_ = problem;
        return result;
    }

    [[nodiscard]] bool Ok() const noexcept { return value_.has_value(); }
    [[nodiscard]] const T& Value() const { return value_.value(); }
    [[nodiscard]] T& Value() { return value_.value(); }
    [[nodiscard]] const std::string& Problem() const noexcept { return problem_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string problem_;
};

}  // namespace simhost
