// The eight exports the host calls, once: each with the bytes of arguments
// its stdcall return removes and the names of the two checks that judge it,
// so that the file, the calls and the calling convention agree.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "simhost/contract.h"

namespace simhost::check {

struct PluginExport {
    std::string_view Name;        // as the host asks GetProcAddress for it
    std::uint32_t ArgumentBytes;  // removed by its return
    std::string_view ExportCheck; // "exports." and the name
    std::string_view BytesCheck;  // "conv.", the name in snake case, "_removes_N_bytes"
};

enum class Export : std::size_t { IsCalled, Call, Free, Create, Setup, Information, InstallInformation, Name };

inline constexpr std::array<PluginExport, 8> PluginExports{{
    {"IsCalled", 0, "exports.IsCalled", "conv.is_called_removes_0_bytes"},
    {"Call", 4, "exports.Call", "conv.call_removes_4_bytes"},
    {"Free", 4, "exports.Free", "conv.free_removes_4_bytes"},
    {"Create", 4 + sizeof(zelvane::THostInterface), "exports.Create", "conv.create_removes_804_bytes"},
    {"Setup", 0, "exports.Setup", "conv.setup_removes_0_bytes"},
    {"Information", 0, "exports.Information", "conv.information_removes_0_bytes"},
    {"InstallInformation", 4, "exports.InstallInformation", "conv.install_information_removes_4_bytes"},
    {"Name", 0, "exports.Name", "conv.name_removes_0_bytes"},
}};

[[nodiscard]] constexpr const PluginExport& Exported(Export which)
{
    return PluginExports.at(static_cast<std::size_t>(which));
}

namespace names {

// The check names as the export's own name makes them; a row that says
// otherwise does not build.
constexpr bool SnakeOf(std::string_view name, std::string_view snake)
{
    std::size_t at = 0;
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        const bool upper = c >= 'A' && c <= 'Z';
        if (upper && k > 0) {
            if (at >= snake.size() || snake[at++] != '_') {
                return false;
            }
        }
        if (at >= snake.size() || snake[at++] != (upper ? static_cast<char>(c - 'A' + 'a') : c)) {
            return false;
        }
    }
    return at == snake.size();
}

constexpr bool Decimal(std::uint32_t value, std::string_view digits)
{
    std::uint32_t read = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        read = read * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return !digits.empty() && read == value && (digits.size() == 1 || digits[0] != '0');
}

constexpr bool Agree(const PluginExport& e)
{
    constexpr std::string_view exports = "exports.";
    constexpr std::string_view conv = "conv.";
    constexpr std::string_view removes = "_removes_";
    constexpr std::string_view bytes = "_bytes";
    if (!e.ExportCheck.starts_with(exports) || e.ExportCheck.substr(exports.size()) != e.Name) {
        return false;
    }
    const std::string_view check = e.BytesCheck;
    const std::size_t at = check.find(removes);
    if (!check.starts_with(conv) || at == std::string_view::npos || !check.ends_with(bytes)) {
        return false;
    }
    const std::size_t number = at + removes.size();
    return SnakeOf(e.Name, check.substr(conv.size(), at - conv.size())) &&
           Decimal(e.ArgumentBytes, check.substr(number, check.size() - bytes.size() - number));
}

static_assert(std::all_of(PluginExports.begin(), PluginExports.end(), &Agree));
static_assert(Exported(Export::Create).ArgumentBytes == 804);
static_assert(Exported(Export::Name).Name == "Name" && Exported(Export::IsCalled).Name == "IsCalled");

}  // namespace names

}  // namespace simhost::check
