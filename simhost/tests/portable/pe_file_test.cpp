#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simhost/check/file/pe_file.h"
#include "simhost/messages.h"

namespace simhost::check::testing {
namespace {

void PutLe(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t width)
{
    if (bytes.size() < at + width) {
        bytes.resize(at + width, '\0');
    }
    for (std::size_t k = 0; k < width; ++k) {
        bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFFU);
    }
}

// A 32-bit DLL of one section at RVA 0x1000 (file offset 0x200) whose
// bytes are put in one after another; each Put gives the RVA.
class PeImage {
public:
    static constexpr std::uint32_t SectionRva = 0x1000;
    static constexpr std::uint32_t HeadersSize = 0x200;

    std::uint32_t Put(const std::string& bytes)
    {
        const auto rva = static_cast<std::uint32_t>(SectionRva + data_.size());
        data_ += bytes;
        return rva;
    }
    [[nodiscard]] std::uint32_t Next() const { return static_cast<std::uint32_t>(SectionRva + data_.size()); }
    std::uint32_t Text(const std::string& text) { return Put(text + std::string(1, '\0')); }
    std::uint32_t Words(const std::vector<std::uint32_t>& words)
    {
        std::string bytes;
        for (const std::uint32_t w : words) {
            PutLe(bytes, bytes.size(), w, 4);
        }
        return Put(bytes);
    }
    std::uint32_t Halves(const std::vector<std::uint16_t>& halves)
    {
        std::string bytes;
        for (const std::uint16_t h : halves) {
            PutLe(bytes, bytes.size(), h, 2);
        }
        return Put(bytes);
    }
    // An import descriptor per DLL: its name and its function list.
    std::uint32_t ImportTable(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& dlls)
    {
        std::vector<std::uint32_t> words;
        for (const auto& [name, list] : dlls) {
            words.insert(words.end(), {list, 0, 0, name, list});
        }
        words.insert(words.end(), {0, 0, 0, 0, 0});
        return Words(words);
    }
    std::uint32_t FunctionList(const std::vector<std::string>& names)
    {
        std::vector<std::uint32_t> entries(names.size() + 1, 0);
        std::transform(names.begin(), names.end(), entries.begin(), [&](const std::string& name) {
            return name.starts_with("#") ? 0x80000000U | static_cast<std::uint32_t>(std::stoul(name.substr(1)))
                                         : Text(std::string(2, '\0') + name);
        });
        return Words(entries);
    }
    void Directory(std::uint32_t index, std::uint32_t rva, std::uint32_t size = 40)
    {
        directories_.at(index) = {rva, size};
    }
    [[nodiscard]] std::string File() const
    {
        std::string bytes(HeadersSize, '\0');
        bytes.replace(0, 2, "MZ");
        PutLe(bytes, 0x3C, 0x40, 4);
        bytes.replace(0x40, 4, std::string("PE\0\0", 4));
        PutLe(bytes, 0x44, 0x14C, 2);
        PutLe(bytes, 0x46, 1, 2);     // sections
        PutLe(bytes, 0x54, 0xE0, 2);  // optional header size
        PutLe(bytes, 0x56, 0x2102, 2);
        constexpr std::size_t optional = 0x58;
        PutLe(bytes, optional, 0x10B, 2);
        PutLe(bytes, optional + 60, HeadersSize, 4);
        PutLe(bytes, optional + 92, 16, 4);
        for (std::size_t k = 0; k < directories_.size(); ++k) {
            PutLe(bytes, optional + 96 + 8 * k, directories_.at(k).first, 4);
            PutLe(bytes, optional + 100 + 8 * k, directories_.at(k).second, 4);
        }
        const std::size_t section = optional + 0xE0;
        bytes.replace(section, 6, ".idata");
        const auto size = static_cast<std::uint32_t>(data_.size());
        PutLe(bytes, section + 8, size, 4);
        PutLe(bytes, section + 12, SectionRva, 4);
        PutLe(bytes, section + 16, size, 4);
        PutLe(bytes, section + 20, HeadersSize, 4);
        return bytes + data_;
    }

private:
    std::string data_;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 16> directories_{};
};

constexpr std::uint32_t Exports = 0;
constexpr std::uint32_t Imports = 1;
constexpr std::uint32_t Relocations = 5;
constexpr std::uint32_t Tls = 9;

// An export directory of names and ordinals, numbered from `base`.
std::uint32_t ExportDirectory(PeImage& image, const std::vector<std::pair<std::string, std::uint16_t>>& exports,
                              std::uint32_t base = 1)
{
    std::vector<std::uint32_t> names;
    std::vector<std::uint16_t> indexes;
    for (const auto& [name, index] : exports) {
        names.push_back(image.Text(name));
        indexes.push_back(index);
    }
    const std::uint32_t nameTable = image.Words(names);
    const std::uint32_t ordinalTable = image.Halves(indexes);
    const auto count = static_cast<std::uint32_t>(exports.size());
    return image.Words({0, 0, 0, 0, base, count, count, 0, nameTable, ordinalTable});
}

TEST(PeFacts, ReadsImportsExportsAndDirectories)
{
    PeImage image;
    const std::uint32_t kernel = image.Text("KERNEL32.dll");
    const std::uint32_t kernelList = image.FunctionList({"CloseHandle", "#12"});
    const std::uint32_t user = image.Text("user32.dll");
    const std::uint32_t userList = image.FunctionList({"MessageBoxA"});
    image.Directory(Imports, image.ImportTable({{kernel, kernelList}, {user, userList}}));
    image.Directory(Exports, ExportDirectory(image, {{"Call", 1}, {"Name", 7}}));
    image.Directory(Tls, 0x1000, 24);
    image.Directory(Relocations, 0x1000, 8);

    const Result<PeFacts> facts = ReadPeFacts(image.File());
    ASSERT_TRUE(facts.Ok()) << facts.Problem();
    ASSERT_EQ(facts.Value().Imports.size(), 2U);
    EXPECT_EQ(facts.Value().Imports[0].Name, "KERNEL32.dll");
    EXPECT_EQ(facts.Value().Imports[0].Functions, (std::vector<std::string>{"CloseHandle", "#12"}));
    EXPECT_EQ(facts.Value().Imports[1].Name, "user32.dll");
    EXPECT_EQ(facts.Value().Imports[1].Functions, (std::vector<std::string>{"MessageBoxA"}));
    ASSERT_EQ(facts.Value().Exports.size(), 2U);
    EXPECT_EQ(facts.Value().Exports[0].Name, "Call");
    EXPECT_EQ(facts.Value().Exports[0].Ordinal, 2U);
    EXPECT_EQ(facts.Value().Exports[1].Name, "Name");
    EXPECT_EQ(facts.Value().Exports[1].Ordinal, 8U);
    EXPECT_TRUE(facts.Value().HasTlsDirectory);
    EXPECT_TRUE(facts.Value().HasRelocations);
}

// Each file broken or crafted one way, and the problem it must give: a
// refusal in a line of bounded length, never a run through memory.
struct Broken {
    const char* Name;
    std::string (*Make)();
    const char* Problem;
};

std::string ManyDescriptors()
{
    // 4,096 descriptors naming the same DLL and the same list of 16,
    // which unbounded would be 65,536 names.
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    std::vector<std::string> functions;
    functions.reserve(16);
    for (int k = 0; k < 16; ++k) {
        functions.push_back("Function" + std::to_string(k));
    }
    const std::uint32_t list = image.FunctionList(functions);
    image.Directory(Imports, image.ImportTable(std::vector<std::pair<std::uint32_t, std::uint32_t>>(4096, {name, list})));
    return image.File();
}

std::string ManyFunctions()
{
    // 17 DLLs of the same list of 256: more functions than the limit,
    // though fewer DLLs.
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    const std::uint32_t list = image.FunctionList(std::vector<std::string>(256, "Sleep"));
    image.Directory(Imports, image.ImportTable(std::vector<std::pair<std::uint32_t, std::uint32_t>>(17, {name, list})));
    return image.File();
}

std::string ListIsTheTable()
{
    // The function list is the import table itself: its first word, the
    // table's own address, is taken for a name's, two bytes before zeros.
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    const std::uint32_t table = image.Next();
    image.Directory(Imports, image.ImportTable({{name, table}}));
    return image.File();
}

std::string ListWithoutEnd()
{
    // A function list whose last entry is not zero, at the end of the file.
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    const std::uint32_t table = image.ImportTable({{name, image.Next() + 40}});
    image.Words({0x80000001U, 0x80000002U});
    image.Directory(Imports, table);
    return image.File();
}

std::string TableOutside()
{
    PeImage image;
    image.Text("kernel32.dll");
    image.Directory(Imports, 0x7000);
    return image.File();
}

std::string DllNameOutside()
{
    PeImage image;
    const std::uint32_t list = image.FunctionList({"Sleep"});
    image.Directory(Imports, image.ImportTable({{0x7FFFFFF0U, list}}));
    return image.File();
}

std::string ListOutside()
{
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    image.Directory(Imports, image.ImportTable({{name, 0x9000}}));
    return image.File();
}

std::string FunctionNameOutside()
{
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    const std::uint32_t list = image.Words({0x00FF0000U, 0});
    image.Directory(Imports, image.ImportTable({{name, list}}));
    return image.File();
}

std::string TableCut()
{
    // The file ends in the middle of the second descriptor.
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    const std::uint32_t list = image.FunctionList({"Sleep"});
    image.Directory(Imports, image.ImportTable({{name, list}, {name, list}}));
    std::string file = image.File();
    file.resize(file.size() - 40);
    return file;
}

std::string NameUnended()
{
    // The DLL's name runs to the end of the file without its NUL.
    PeImage image;
    const std::uint32_t list = image.FunctionList({"Sleep"});
    const std::uint32_t table = image.ImportTable({{image.Next() + 40, list}});
    image.Put("kernel32.dll");
    image.Directory(Imports, table);
    return image.File();
}

std::string NameTooLong()
{
    PeImage image;
    const std::uint32_t list = image.FunctionList({std::string(1025, 'x')});
    const std::uint32_t name = image.Text("kernel32.dll");
    image.Directory(Imports, image.ImportTable({{name, list}}));
    return image.File();
}

std::string ManyExports()
{
    PeImage image;
    image.Directory(Exports, image.Words({0, 0, 0, 0, 1, 5000, 5000, 0, 0x1000, 0x1000}));
    return image.File();
}

std::string ExportsOutside()
{
    PeImage image;
    image.Directory(Exports, image.Words({0, 0, 0, 0, 1, 2, 2, 0, 0x5000, 0x5000}));
    return image.File();
}

std::string ExportNameOutside()
{
    PeImage image;
    const std::uint32_t names = image.Words({0x00400000U});
    const std::uint32_t ordinals = image.Halves({0});
    image.Directory(Exports, image.Words({0, 0, 0, 0, 1, 1, 1, 0, names, ordinals}));
    return image.File();
}

std::string ExportDirectoryCut()
{
    // The directory's 40 bytes begin 8 bytes before the end of the file.
    PeImage image;
    image.Text("padding");
    image.Directory(Exports, image.Words({0, 0}));
    return image.File();
}

std::string NotPe32()
{
    std::string file = PeImage().File();
    file[0x58] = 0x0B;
    file[0x59] = 0x02;  // PE32+
    return file;
}

void ExpectEachRefused(const std::vector<Broken>& cases)
{
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.Name);
        const Result<PeFacts> facts = ReadPeFacts(c.Make());
        EXPECT_EQ(facts.Ok() ? std::string("(read)") : facts.Problem(), c.Problem);
    }
}

TEST(PeFacts, RefusesBrokenAndCraftedFiles)
{
    const std::vector<Broken> cases{
        {"4,096 descriptors", ManyDescriptors,
         "it imports from more than 256 DLLs, far more than any plug-in: its import table is broken"},
        {"functions over the limit", ManyFunctions,
         "it imports more than 4096 functions, far more than any plug-in: its import table is broken"},
        {"list in the table", ListIsTheTable, "the name of function 1 imported from imported DLL 1 is empty"},
        {"list without end", ListWithoutEnd, "the function list of imported DLL 1 runs past the end of its section"},
        {"table outside", TableOutside, "its import table lies outside the file"},
        {"DLL name outside", DllNameOutside, "the name of imported DLL 1 lies outside the file"},
        {"list outside", ListOutside, "the function list of imported DLL 1 lies outside the file"},
        {"function name outside", FunctionNameOutside,
         "the name of function 1 imported from imported DLL 1 lies outside the file"},
        {"table cut short", TableCut, "its import table runs past the end of its section"},
        {"name unended", NameUnended, "the name of imported DLL 1 runs past the end of its section"},
        {"name too long", NameTooLong,
         "the name of function 1 imported from imported DLL 1 is longer than 1024 bytes, far longer than any real name"},
        {"5,000 exports", ManyExports, "it exports 5000 names, more than 4096: its export directory is broken"},
        {"export tables outside", ExportsOutside, "its table of export names lies outside the file"},
        {"export name outside", ExportNameOutside, "the name of export 1 lies outside the file"},
        {"export directory cut", ExportDirectoryCut, "its export directory lies outside the file"},
        {"PE32+", NotPe32, "its optional header is not that of a 32-bit PE file"},
    };
    ExpectEachRefused(cases);
}

// The same reasons in the sysop's language, as a refusal prints them.
TEST(PeFacts, RefusesBrokenFilesInJapaneseToo)
{
    const std::vector<Broken> cases{
        {"functions over the limit", ManyFunctions,
         "4096 個を超える関数をインポートしていて、どのプラグインよりもはるかに多いです。インポート テーブルが壊れています"},
        {"function name outside", FunctionNameOutside,
         "インポートする 1 番目の DLL からインポートする 1 番目の関数の名前がファイルの外にあります"},
        {"list without end", ListWithoutEnd, "インポートする 1 番目の DLL の関数の一覧がセクションの終わりを越えています"},
        {"export name outside", ExportNameOutside, "1 番目のエクスポートの名前がファイルの外にあります"},
        {"5,000 exports", ManyExports,
         "5000 個の名前をエクスポートしていて、4096 個を超えます。エクスポート ディレクトリが壊れています"},
    };
    SetLanguage(Language::Japanese);
    ExpectEachRefused(cases);
    SetLanguage(Language::English);
}

TEST(PeFacts, ReadsAsManyAsTheLimits)
{
    // At the limits exactly, nothing is refused: 256 DLLs of 16 functions.
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    const std::uint32_t list = image.FunctionList(std::vector<std::string>(16, std::string(MostNameBytes, 'n')));
    image.Directory(Imports,
                    image.ImportTable(std::vector<std::pair<std::uint32_t, std::uint32_t>>(MostImportedDlls, {name, list})));
    const Result<PeFacts> facts = ReadPeFacts(image.File());
    ASSERT_TRUE(facts.Ok()) << facts.Problem();
    EXPECT_EQ(facts.Value().Imports.size(), MostImportedDlls);
    EXPECT_EQ(facts.Value().Imports.back().Functions.size(), 16U);
}

TEST(PeFacts, StopsWhereTheLoaderStops)
{
    // A descriptor without a name, or without its address table, ends the
    // table, whatever follows it.
    PeImage image;
    const std::uint32_t name = image.Text("kernel32.dll");
    const std::uint32_t list = image.FunctionList({"Sleep"});
    const std::uint32_t table = image.Words({list, 0, 0, name, list, list, 0, 0, 0, list, list, 0, 0, name, list});
    image.Words({0, 0, 0, 0, 0});
    image.Directory(Imports, table);
    const Result<PeFacts> facts = ReadPeFacts(image.File());
    ASSERT_TRUE(facts.Ok()) << facts.Problem();
    EXPECT_EQ(facts.Value().Imports.size(), 1U);
}

}  // namespace
}  // namespace simhost::check::testing
