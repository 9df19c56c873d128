// The version a sysop sees: in the information text the host shows, and in
// the files' properties, read through version.dll as Windows tools read it.
// Both must be the build's version, QUOBRELL_VERSION.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dll_fixture.h"
#include "fake_host.h"

namespace quobrell::testing {
namespace {

constexpr std::string_view BuildVersion = QUOBRELL_VERSION;

// The values of winver.h, whose macros carry a lower-case long suffix.
constexpr DWORD FileForWindows32 = 0x4;  // VOS__WINDOWS32
constexpr DWORD FileIsProgram = 0x1;     // VFT_APP
constexpr DWORD FileIsDll = 0x2;         // VFT_DLL

// The resource as the ANSI functions give it.
class VersionResource {
public:
    explicit VersionResource(const std::string& path)
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size != 0) {
            data_.resize(size);
            if (GetFileVersionInfoA(path.c_str(), 0, size, data_.data()) == FALSE) {
                data_.clear();
            }
        }
    }

    [[nodiscard]] bool Found() const { return !data_.empty(); }

    [[nodiscard]] const VS_FIXEDFILEINFO* Fixed() const
    {
        return static_cast<const VS_FIXEDFILEINFO*>(Query("\\", sizeof(VS_FIXEDFILEINFO)));
    }

    // Each language and code page pair as "0411/932".
    [[nodiscard]] std::vector<std::string> Translations() const
    {
        UINT bytes = 0;
        void* value = nullptr;
        std::vector<std::string> pairs;
        if (VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation", &value, &bytes) == FALSE) {
            return pairs;
        }
        const auto* words = static_cast<const WORD*>(value);
        for (UINT k = 0; k + 1 < bytes / sizeof(WORD); k += 2) {
            constexpr std::string_view digits = "0123456789abcdef";
            std::string language = "0000";
            unsigned rest = words[k];
            for (std::size_t digit = language.size(); digit-- > 0; rest >>= 4U) {
                language[digit] = digits[rest & 0xFU];
            }
            pairs.push_back(language + "/" + std::to_string(words[k + 1]));
        }
        return pairs;
    }

    // A string of the Japanese block; "(none)" when it is missing.
    [[nodiscard]] std::string String(const std::string& name) const
    {
        UINT characters = 0;
        void* value = nullptr;
        const std::string key = "\\StringFileInfo\\041103A4\\" + name;
        if (VerQueryValueA(data_.data(), key.c_str(), &value, &characters) == FALSE || value == nullptr) {
            return "(none)";
        }
        return static_cast<const char*>(value);
    }

private:
    [[nodiscard]] const void* Query(const char* key, UINT wanted) const
    {
        UINT bytes = 0;
        void* value = nullptr;
        if (VerQueryValueA(data_.data(), key, &value, &bytes) == FALSE || bytes < wanted) {
            return nullptr;
        }
        return value;
    }

    // VerQueryValueA converts into the buffer, so it cannot be const.
    mutable std::vector<unsigned char> data_;
};

// A string of the Japanese block in code page 932, as Properties shows it on
// a Japanese Windows; "(none)" when it is missing or has a character that
// code page 932 cannot hold.
std::string JapaneseString(const std::string& path, const std::wstring& name)
{
    std::wstring widePath(path.size(), L'\0');
    widePath.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_ACP, 0, path.data(), static_cast<int>(path.size()), widePath.data(), static_cast<int>(widePath.size()))));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(widePath.c_str(), &ignored);
    std::vector<unsigned char> data(size);
    UINT characters = 0;
    void* value = nullptr;
    const std::wstring key = L"\\StringFileInfo\\041103A4\\" + name;
    if (size == 0 || GetFileVersionInfoW(widePath.c_str(), 0, size, data.data()) == FALSE ||
        VerQueryValueW(data.data(), key.c_str(), &value, &characters) == FALSE || characters == 0) {
        return "(none)";
    }
    const auto* text = static_cast<const wchar_t*>(value);
    const int length = static_cast<int>(characters) - 1;  // the count holds the NUL
    std::string bytes(static_cast<std::size_t>(length) * 2, '\0');
    BOOL lost = FALSE;
    const int written =
        WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text, length, bytes.data(), static_cast<int>(bytes.size()),
                            nullptr, &lost);
    if (written <= 0 || lost != FALSE) {
        return "(none)";
    }
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

// "1.00" gives 1.0.0.0 in the resource's numbers.
DWORD VersionHigh()
{
    const std::string version(BuildVersion);
    const std::size_t dot = version.find('.');
    const auto major = std::strtoul(version.c_str(), nullptr, 10);
    const auto minor = dot == std::string::npos ? 0UL : std::strtoul(version.c_str() + dot + 1, nullptr, 10);
    return static_cast<DWORD>((major << 16U) | minor);
}

std::string FileOf(const char* variable)
{
    const char* path = std::getenv(variable);
    return path != nullptr ? path : "";
}

TEST(VersionResource, NamesTheBuildVersionInJapanese)
{
    const struct {
        const char* variable;
        DWORD fileType;
        const char* originalName;
        const char* internalName;
        std::string description;
    } files[] = {
        // チャットの参加者全員に電報を送る Zelvane のプラグイン
        {"QUOBRELL_DLL", FileIsDll, "Quobrell.dll", "Quobrell",
         Hex("8360 8383 8362 8367 82cc 8e51 89c1 8ed2 9153 88f5 82c9 9364 95f1 82f0 9197 82e9 20") + "Zelvane" +
             Hex("20 82cc 8376 8389 834f 8343 8393")},
        // Quobrell を試すための Zelvane ホストのシミュレーター
        {"QUOBRELL_SIMHOST", FileIsProgram, "simhost.exe", "simhost",
         "Quobrell" + Hex("20 82f0 8e8e 82b7 82bd 82df 82cc 20") + "Zelvane" +
             Hex("20 837a 8358 8367 82cc 8356 837e 8385 838c 815b 835e 815b")},
    };
    for (const auto& file : files) {
        const std::string path = FileOf(file.variable);
        ASSERT_NE(path, "") << file.variable << " is not set; it names the file to read";
        const VersionResource resource(path);
        ASSERT_TRUE(resource.Found()) << path << " has no version resource";

        const VS_FIXEDFILEINFO* fixed = resource.Fixed();
        ASSERT_NE(fixed, nullptr) << path;
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU) << path;
        EXPECT_EQ(fixed->dwFileVersionMS, VersionHigh()) << path;
        EXPECT_EQ(fixed->dwFileVersionLS, 0U) << path;
        EXPECT_EQ(fixed->dwProductVersionMS, VersionHigh()) << path;
        EXPECT_EQ(fixed->dwProductVersionLS, 0U) << path;
        EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0U) << path << ": no debug or pre-release flag";
        EXPECT_EQ(fixed->dwFileOS, FileForWindows32) << path;
        EXPECT_EQ(fixed->dwFileType, file.fileType) << path;

        EXPECT_EQ(resource.Translations(), std::vector<std::string>{"0411/932"}) << path;
        const struct {
            const char* name;
            std::string value;
        } strings[] = {
            {"FileVersion", std::string(BuildVersion)},
            {"ProductVersion", std::string(BuildVersion)},
            {"ProductName", "Quobrell"},
            {"OriginalFilename", file.originalName},
            {"InternalName", file.internalName},
            {"LegalCopyright", "Copyright (c) 2026 the Quobrell authors, MIT License"},
        };
        for (const auto& string : strings) {
            EXPECT_EQ(resource.String(string.name), string.value) << path << ": " << string.name;
        }
        EXPECT_EQ(Quote(JapaneseString(path, L"FileDescription")), Quote(file.description)) << path;
    }
}

using DllVersion = DllTest;

TEST_F(DllVersion, InformationTextNamesTheVersionOfTheResource)
{
    const std::string_view information = Dll().Information();
    const std::string_view name = "Quobrell Ver ";
    const std::size_t start = information.find(name);
    ASSERT_NE(start, std::string_view::npos) << Quote(information);
    const std::size_t end = information.find("\r\n", start);
    const std::string_view shown = information.substr(start + name.size(), end - start - name.size());
    EXPECT_EQ(shown, BuildVersion);
    EXPECT_EQ(VersionResource(FileOf("QUOBRELL_DLL")).String("FileVersion"), shown);
}

}  // namespace
}  // namespace quobrell::testing
