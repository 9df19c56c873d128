#include "simhost/check/file/pe_file.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "simhost/little_endian.h"
#include "simhost/messages.h"

namespace simhost::check {

namespace {

// Where a relative virtual address lies in the file, and how many of the
// bytes from there belong to the same piece (the headers or one section's
// data): a table must end within its piece, as it would in memory.
struct Place {
    std::uint64_t Offset = 0;
    std::uint64_t Bytes = 0;
};

struct Section {
    std::uint32_t Address = 0;
    std::uint32_t Size = 0;  // of its data in the file
    std::uint32_t Offset = 0;
};

class Image {
public:
    explicit Image(std::string_view file) : file_(file) {}

    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
    [[nodiscard]] std::uint32_t At(std::uint64_t offset, std::size_t width) const
    {
        return LittleEndianField(file_, offset, width);
    }

    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
    void Locate(std::uint64_t sectionTable, std::uint32_t sections, std::uint32_t headersSize)
    {
        constexpr std::uint64_t header = 40;
        headersSize_ = headersSize;
        // A table that runs past the file has no more sections than fit.
        const std::uint64_t fit = sectionTable < file_.size() ? (file_.size() - sectionTable) / header : 0;
        sections_.clear();
        for (std::uint64_t k = 0; k < std::min<std::uint64_t>(sections, fit); ++k) {
            const std::uint64_t at = sectionTable + header * k;
            const std::uint32_t virtualSize = At(at + 8, 4);
            const std::uint32_t rawSize = At(at + 16, 4);
            // Past its virtual size a section's file bytes are not mapped.
            sections_.push_back({At(at + 12, 4), virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize,
                                 At(at + 20, 4)});
        }
    }

    [[nodiscard]] std::optional<Place> Find(std::uint32_t rva) const
    {
        if (rva < headersSize_) {
            return Within(rva, headersSize_ - rva);
        }
        const auto section = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) {
            return rva >= s.Address && rva - s.Address < s.Size;
        });
        if (section == sections_.end()) {
            return std::nullopt;
        }
        const std::uint32_t into = rva - section->Address;
        return Within(std::uint64_t{section->Offset} + into, section->Size - into);
    }

    // A NUL-ended name of at most MostNameBytes, or the problem with it.
    [[nodiscard]] Result<std::string> Name(std::uint32_t rva, const std::string& what) const
    {
        const std::optional<Place> place = Find(rva);
        if (!place) {
            return Result<std::string>::Failure(Say(Text::PeLiesOutside, {what}));
        }
        const std::string_view bytes = file_.substr(static_cast<std::size_t>(place->Offset),
                                                    static_cast<std::size_t>(std::min<std::uint64_t>(
                                                        place->Bytes, MostNameBytes + 1)));
        const std::size_t end = bytes.find('\0');
        if (end == std::string_view::npos) {
            return Result<std::string>::Failure(bytes.size() > MostNameBytes
                                                    ? Say(Text::PeNameTooLong, {what, std::to_string(MostNameBytes)})
                                                    : Say(Text::PeRunsPast, {what}));
        }
        if (end == 0) {
            // No loader finds a function or a DLL of no name.
            return Result<std::string>::Failure(Say(Text::PeEmpty, {what}));
        }
        return std::string(bytes.substr(0, end));
    }

private:
    [[nodiscard]] std::optional<Place> Within(std::uint64_t offset, std::uint64_t bytes) const
    {
        if (offset >= file_.size()) {
            return std::nullopt;
        }
        return Place{offset, std::min<std::uint64_t>(bytes, file_.size() - offset)};
    }

    std::string_view file_;
    std::vector<Section> sections_;
    std::uint32_t headersSize_ = 0;
};

constexpr std::uint32_t ExportDirectory = 0;
constexpr std::uint32_t ImportDirectory = 1;
constexpr std::uint32_t RelocationDirectory = 5;
constexpr std::uint32_t TlsDirectory = 9;
constexpr std::uint32_t RelocsStripped = 0x0001;
constexpr std::uint32_t Pe32 = 0x10B;
constexpr std::uint32_t OrdinalFlag = 0x80000000U;
constexpr std::uint64_t DescriptorBytes = 20;
constexpr std::uint64_t ExportDirectoryBytes = 40;

std::string Nth(Text what, std::size_t index)
{
    return Say(what, {std::to_string(index + 1)});
}

template <typename T>
Result<T> Broken(const std::string& problem)
{
    return Result<T>::Failure(problem);
}

using ImportList = std::vector<ImportedDll>;

// One DLL's list of functions, added to `dll`; `total` counts those of every
// DLL so far.
std::optional<std::string> ReadFunctions(const Image& image, std::uint32_t rva, const std::string& which,
                                         ImportedDll& dll, std::size_t& total)
{
    const std::optional<Place> list = image.Find(rva);
    if (!list) {
        return Say(Text::PeLiesOutside, {Say(Text::PeFunctionList, {which})});
    }
    for (std::uint64_t t = 0;; ++t) {
        if (4 * (t + 1) > list->Bytes) {
            return Say(Text::PeRunsPast, {Say(Text::PeFunctionList, {which})});
        }
        const std::uint32_t entry = image.At(list->Offset + 4 * t, 4);
        if (entry == 0) {
            return std::nullopt;
        }
        if (++total > MostImportedFunctions) {
            return Say(Text::PeTooManyFunctions, {std::to_string(MostImportedFunctions)}) + Say(Text::PeImportsBroken);
        }
        if ((entry & OrdinalFlag) != 0) {
            dll.Functions.push_back("#" + std::to_string(entry & 0xFFFFU));
            continue;
        }
        Result<std::string> name = image.Name(
            entry + 2, Say(Text::PeNameOf, {Say(Text::PeNthFunction, {std::to_string(dll.Functions.size() + 1), which})}));
        if (!name.Ok()) {
            return name.Problem();
        }
        dll.Functions.push_back(std::move(name.Value()));
    }
}

Result<ImportList> Imports(const Image& image, std::uint32_t rva)
{
    ImportList imports;
    const std::optional<Place> table = image.Find(rva);
    if (!table) {
        return Broken<ImportList>(Say(Text::PeLiesOutside, {Say(Text::PeImportTable)}));
    }
    std::size_t total = 0;
    for (std::uint64_t k = 0;; ++k) {
        if (DescriptorBytes * (k + 1) > table->Bytes) {
            return Broken<ImportList>(Say(Text::PeRunsPast, {Say(Text::PeImportTable)}));
        }
        const std::uint64_t descriptor = table->Offset + DescriptorBytes * k;
        const std::uint32_t lookup = image.At(descriptor, 4);
        const std::uint32_t name = image.At(descriptor + 12, 4);
        const std::uint32_t bound = image.At(descriptor + 16, 4);
        // Where the loader stops.
        if (name == 0 || bound == 0) {
            return imports;
        }
        if (imports.size() == MostImportedDlls) {
            return Broken<ImportList>(Say(Text::PeTooManyDlls, {std::to_string(MostImportedDlls)}) +
                                      Say(Text::PeImportsBroken));
        }
        const std::string which = Nth(Text::PeNthDll, imports.size());
        Result<std::string> dllName = image.Name(name, Say(Text::PeNameOf, {which}));
        if (!dllName.Ok()) {
            return Broken<ImportList>(dllName.Problem());
        }
        ImportedDll dll;
        dll.Name = std::move(dllName.Value());
        if (const std::optional<std::string> problem =
                ReadFunctions(image, lookup != 0 ? lookup : bound, which, dll, total)) {
            return Broken<ImportList>(*problem);
        }
        imports.push_back(std::move(dll));
    }
}

using ExportList = std::vector<ExportedName>;

Result<ExportList> Exports(const Image& image, std::uint32_t rva)
{
    ExportList exports;
    const std::optional<Place> directory = image.Find(rva);
    if (!directory || directory->Bytes < ExportDirectoryBytes) {
        return Broken<ExportList>(Say(Text::PeLiesOutside, {Say(Text::PeExportDirectory)}));
    }
    const std::uint32_t base = image.At(directory->Offset + 16, 4);
    const std::uint32_t names = image.At(directory->Offset + 24, 4);
    if (names == 0) {
        return exports;
    }
    if (names > MostExports) {
        return Broken<ExportList>(Say(Text::PeTooManyExports, {std::to_string(names), std::to_string(MostExports)}) +
                                  Say(Text::PeExportsBroken));
    }
    const std::optional<Place> nameTable = image.Find(image.At(directory->Offset + 32, 4));
    const std::optional<Place> ordinalTable = image.Find(image.At(directory->Offset + 36, 4));
    if (!nameTable || nameTable->Bytes < 4ULL * names) {
        return Broken<ExportList>(Say(Text::PeLiesOutside, {Say(Text::PeExportNames)}));
    }
    if (!ordinalTable || ordinalTable->Bytes < 2ULL * names) {
        return Broken<ExportList>(Say(Text::PeLiesOutside, {Say(Text::PeExportOrdinals)}));
    }
    for (std::uint32_t k = 0; k < names; ++k) {
        Result<std::string> name =
            image.Name(image.At(nameTable->Offset + 4ULL * k, 4), Say(Text::PeNameOf, {Nth(Text::PeNthExport, k)}));
        if (!name.Ok()) {
            return Broken<ExportList>(name.Problem());
        }
        exports.push_back({std::move(name.Value()), base + image.At(ordinalTable->Offset + 2ULL * k, 2)});
    }
    return exports;
}

}  // namespace

Result<PeFacts> ReadPeFacts(std::string_view file)
{
    Image image(file);
    const std::uint32_t pe = image.At(0x3C, 4);
    const std::uint64_t optional = pe + 24ULL;
    if (image.At(optional, 2) != Pe32) {
        return Result<PeFacts>::Failure(Say(Text::PeNot32));
    }
    image.Locate(optional + image.At(pe + 20ULL, 2), image.At(pe + 6ULL, 2), image.At(optional + 60, 4));
    const std::uint32_t directories = image.At(optional + 92, 4);
    const auto directory = [&](std::uint32_t index) -> std::pair<std::uint32_t, std::uint32_t> {
        if (index >= directories) {
            return {0, 0};
        }
        return {image.At(optional + 96 + 8ULL * index, 4), image.At(optional + 100 + 8ULL * index, 4)};
    };
    PeFacts facts;
    if (const auto [rva, size] = directory(ImportDirectory); rva != 0 && size != 0) {
        Result<ImportList> imports = Imports(image, rva);
        if (!imports.Ok()) {
            return Result<PeFacts>::Failure(imports.Problem());
        }
        facts.Imports = std::move(imports.Value());
    }
    if (const auto [rva, size] = directory(ExportDirectory); rva != 0 && size != 0) {
        Result<ExportList> exports = Exports(image, rva);
        if (!exports.Ok()) {
            return Result<PeFacts>::Failure(exports.Problem());
        }
        facts.Exports = std::move(exports.Value());
    }
    facts.HasTlsDirectory = directory(TlsDirectory).first != 0;
    facts.HasRelocations =
        (image.At(pe + 22ULL, 2) & RelocsStripped) == 0 && directory(RelocationDirectory).second != 0;
    return facts;
}

}  // namespace simhost::check
