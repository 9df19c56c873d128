#include "simhost/check/report/machine_report.h"

#include <nlohmann/json.hpp>

#include "simhost/check/words/report_text.h"
#include "simhost/check/file/sha256.h"
#include "simhost/check/file/windows_versions.h"

namespace simhost::check {

namespace {

// Whole, but with no control character left.
std::string Clean(std::string_view utf8)
{
    return Escaped(utf8, std::string::npos);
}

std::string Seconds(std::uint32_t milliseconds)
{
    std::string fraction = std::to_string(milliseconds % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string Xml(std::string_view utf8)
{
    std::string out;
    for (const char c : Clean(utf8)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string JsonReport(const MachineRecord& record)
{
    using nlohmann::ordered_json;
    // Each import with the oldest Windows documented to have it: null
    // where nothing documented says, and a floor where the documentation
    // names no older Windows though older ones may have it.
    const WindowsTable& known = KnownWindows();
    const auto since = [](const std::optional<WindowsSince>& first, ordered_json& item) {
        item["first_windows"] = first.has_value() ? ordered_json(WindowsName(first->First)) : ordered_json(nullptr);
        item["documented_floor"] = first.has_value() && first->Floor;
        if (first.has_value()) {
            item["source"] = first->Source;
            item["words"] = first->Words;
        }
    };
    ordered_json imports = ordered_json::array();
    for (const ImportedDll& dll : record.Imports) {
        ordered_json functions = ordered_json::array();
        for (const std::string& function : dll.Functions) {
            ordered_json item{{"name", Clean(function)}};
            since(FirstWindowsOf(known, dll.Name, function), item);
            functions.push_back(std::move(item));
        }
        ordered_json item{{"dll", Clean(dll.Name)}};
        since(FirstWindowsOfDll(known, dll.Name), item);
        item["functions"] = std::move(functions);
        imports.push_back(std::move(item));
    }
    ordered_json checks = ordered_json::array();
    for (const Reported& check : record.Checks) {
        const CheckRow& row = *check.Row;
        checks.push_back({{"name", row.Name},
                          {"status", StatusName(check.Seen.Kind)},
                          {"reason", Clean(check.Seen.Reason)},
                          {"rests_on", BasisName(row.RestsOn)},
                          {"rule", row.Rule},
                          {"mend", MendOf(check)},
                          {"milliseconds", check.Milliseconds}});
    }
    const Tally& counts = record.Counts;
    ordered_json document{
        {"format", "simhost-check 1"},
        {"file", Clean(record.File)},
        {"path", Clean(record.Path)},
        {"bytes", record.Bytes.size()},
        {"sha256", Sha256Hex(record.Bytes)},
        {"verdict", Clean(record.Verdict)},
        {"exit_status", record.ExitStatus},
        {"strict", record.Strict},
        {"seed", record.Seed},
        {"budget", record.Budget},
        {"milliseconds", record.Milliseconds},
        {"counts",
         {{"checks", counts.Total},
          {"broke", counts.Broke},
          {"warnings", counts.Warnings},
          {"notes", counts.Notes},
          {"skipped", counts.Skipped},
          {"not_run", counts.NotRun},
          {"not_chosen", counts.NotChosen}}},
        {"imports", std::move(imports)},
        {"checks", std::move(checks)},
    };
    if (!record.Coverage.empty()) {
        document["coverage"] = ordered_json::parse(record.Coverage, nullptr, false);
    }
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string JunitReport(const MachineRecord& record)
{
    const auto breaks = [&](Outcome kind) {
        return kind == Outcome::Fail || (record.Strict && kind == Outcome::Warn);
    };
    std::size_t failures = 0;
    std::size_t skipped = 0;
    std::string cases;
    for (const Reported& check : record.Checks) {
        const CheckRow& row = *check.Row;
        const Outcome kind = check.Seen.Kind;
        const std::string name(row.Name);
        cases += "    <testcase name=\"" + Xml(name) + "\" classname=\"" + Xml(record.File) + "." +
                 Xml(name.substr(0, name.find('.'))) + "\" time=\"" + Seconds(check.Milliseconds) + "\"";
        const std::string said = std::string(StatusWord(kind)) + (check.Seen.Reason.empty() ? "" : ": ") +
                                 check.Seen.Reason;
        if (breaks(kind)) {
            ++failures;
            cases += ">\n      <failure type=\"" + std::string(StatusWord(kind)) + "\" message=\"" +
                     Xml(check.Seen.Reason) + "\">" + Xml(std::string(BasisName(row.RestsOn)) + ": " +
                                                          std::string(row.Rule)) +
                     (row.Mend.empty() ? "" : "\nmend: " + Xml(MendOf(check))) + "</failure>\n    </testcase>\n";
        } else if (kind == Outcome::Skipped || kind == Outcome::NotRun) {
            ++skipped;
            cases += ">\n      <skipped message=\"" + Xml(check.Seen.Reason) + "\"/>\n    </testcase>\n";
        } else if (kind != Outcome::Pass || !check.Seen.Reason.empty()) {
            cases += ">\n      <system-out>" + Xml(said) + "</system-out>\n    </testcase>\n";
        } else {
            cases += "/>\n";
        }
    }
    const std::string counts = "tests=\"" + std::to_string(record.Checks.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" skipped=\"" + std::to_string(skipped) +
                               "\" time=\"" + Seconds(record.Milliseconds) + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"simhost --check\" " + counts +
           ">\n  <testsuite name=\"" + Xml(record.File) + "\" " + counts + ">\n    <properties>\n" +
           "      <property name=\"path\" value=\"" + Xml(record.Path) + "\"/>\n" +
           "      <property name=\"sha256\" value=\"" + Sha256Hex(record.Bytes) + "\"/>\n" +
           "      <property name=\"verdict\" value=\"" + Xml(record.Verdict) + "\"/>\n" +
           "      <property name=\"exit_status\" value=\"" + std::to_string(record.ExitStatus) + "\"/>\n" +
           "    </properties>\n" + cases + "  </testsuite>\n</testsuites>\n";
}

}  // namespace simhost::check
