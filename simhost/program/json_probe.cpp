// The JSON library as the checker's output will use it, built by the
// program's own compiler and flags: a test runs it and holds its imports to
// the Windows 2000 list, as it does simhost.exe's.
#include <cstdio>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

namespace {

int Probe()
{
    nlohmann::json document = nlohmann::json::parse(R"({"file": "Hello.dll", "checks": [{"name": "file.imports"}]})");
    document["sha256"] = std::string(64, '0');
    document["reason"] = std::string("\x82\xa0 \x01", 4);  // not UTF-8: written escaped, never thrown
    const std::string text = document.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    (void)std::fputs((text + "\n").c_str(), stdout);
    return nlohmann::json::parse(text)["checks"][0]["name"] == "file.imports" ? 0 : 1;
}

}  // namespace

int main()
{
    try {
        return Probe();
    } catch (const std::exception& e) {
        (void)std::fputs(e.what(), stderr);
        return 2;
    }
}
