#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "simhost/files.h"

namespace simhost::testing {
namespace {

void PutLe(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t width)
{
    for (std::size_t k = 0; k < width; ++k) {
        bytes.at(at + k) = static_cast<char>((value >> (8 * k)) & 0xFFU);
    }
}

// The headers of a PE file with one section whose bytes end at 0x400:
// an MS-DOS header pointing to "PE\0\0" at 0x40, the COFF header, an
// optional header of the usual 0xE0 bytes, the section table.
std::string PeHeaders(std::uint16_t machine, std::uint16_t characteristics)
{
    std::string bytes(0x200, '\0');
    bytes.replace(0, 2, "MZ");
    PutLe(bytes, 0x3C, 0x40, 4);
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    PutLe(bytes, 0x44, machine, 2);
    PutLe(bytes, 0x46, 1, 2);     // sections
    PutLe(bytes, 0x54, 0xE0, 2);  // optional header size
    PutLe(bytes, 0x56, characteristics, 2);
    PutLe(bytes, 0x58, machine == 0x8664 ? 0x20B : 0x10B, 2);
    const std::size_t section = 0x40 + 24 + 0xE0;
    bytes.replace(section, 5, ".text");
    PutLe(bytes, section + 16, 0x200, 4);  // raw size
    PutLe(bytes, section + 20, 0x200, 4);  // raw offset
    return bytes;
}

constexpr std::uint16_t Dll32 = 0x2102;  // DLL, executable, 32-bit
constexpr std::uint16_t Exe32 = 0x0102;

TEST(SimhostFiles, NamesWhatAFileGivenAsThePlugInIs)
{
    struct Case {
        std::uint64_t Size;
        const char* Name;
        std::string Start;
        std::optional<std::string> Problem;
    };
    const std::string dosOnly = std::string("MZ") + std::string(0x3A, '\0') + std::string("\x40\0\0\0", 4) +
                                "This program cannot be run in DOS mode.";
    const Case cases[] = {
        {0x400, "a 32-bit DLL", PeHeaders(0x14C, Dll32), std::nullopt},
        {0x300, "its headers only", PeHeaders(0x14C, Dll32),
         "it is cut short: 768 bytes, where a whole DLL has at least 1024"},
        {2, "two bytes of it", "MZ", "it is cut short: 2 bytes, where a whole DLL has at least 64"},
        {0x400, "a 64-bit DLL", PeHeaders(0x8664, 0x2022),
         "it is a 64-bit Windows DLL (x86-64); the host is a 32-bit program and loads only 32-bit x86 DLLs"},
        {0x400, "an ARM DLL", PeHeaders(0x01C4, Dll32),
         "it is a Windows DLL for machine type 0x01c4, not for 32-bit x86"},
        {0x400, "a 32-bit program", PeHeaders(0x14C, Exe32), "it is a Windows program, not a DLL"},
        {dosOnly.size(), "an MS-DOS program", dosOnly,
         "it is not a PE file (an MS-DOS header without a Windows one), so not a Windows DLL"},
        {15000, "a Linux library", std::string("\x7F" "ELF\x01\x01\x01\0", 8),
         "it is an ELF file (a Linux or Unix program or library), not a Windows DLL"},
        {100, "a text file", "# notes\r\nこんにちは\tworld\n", "it is a text file, not a Windows DLL"},
        {5000, "text cut inside a character", "abc\xE3\x81", "it is a text file, not a Windows DLL"},
        {4, "other bytes", std::string("\0\x01\x02\xFF", 4), "it is not a PE file, so not a Windows DLL"},
        {0, "an empty file", "", "the file is empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhyNotA32BitDll(c.Start, c.Size), c.Problem) << c.Name;
    }
}

TEST(SimhostFiles, SaysInPlainWordsWhyAFileCannotBeRead)
{
    const Result<FileStart> folder = ReadFileStart(".");
    ASSERT_FALSE(folder.Ok());
    EXPECT_EQ(folder.Problem(), "it is a folder, not a file");
    const Result<FileStart> missing = ReadFileStart("no such folder/board.txt");
    ASSERT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Problem(), "there is no such file");
}

TEST(SimhostFiles, LeavesOutASystemTextMeantToNameSomething)
{
    // Windows' text for error 193, a bad executable format, reads "%1 is
    // not a valid Win32 application".
    constexpr DWORD badFormat = 193;
    EXPECT_EQ(SystemMessage(badFormat).find('%'), std::string::npos);
    EXPECT_EQ(SystemMessage(badFormat).substr(0, 9), "error 193");
}

}  // namespace
}  // namespace simhost::testing
