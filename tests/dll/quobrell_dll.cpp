#include "quobrell_dll.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "fake_host.h"

namespace quobrell::testing {

namespace {

std::vector<ShownBox>& Shown()
{
    static std::vector<ShownBox> boxes;
    return boxes;
}

// Takes MessageBoxA's place in the library's import table: keeps what would
// have been shown and answers as if OK had been pressed.
int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    Shown().push_back({reinterpret_cast<std::uintptr_t>(owner), text != nullptr ? text : "(null)",
                       caption != nullptr ? caption : "(null)", flags});
    return IDOK;
}

template <typename T>
const T* At(HMODULE module, DWORD rva)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(module) + rva);
}

const IMAGE_NT_HEADERS32* Headers(HMODULE module)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    return At<IMAGE_NT_HEADERS32>(module, static_cast<DWORD>(dos->e_lfanew));
}

// Points the module's import of dll!function at `replacement`. The loader has
// already filled the address table; the name table beside it says which
// slot is which. The import tables are the unions of the Windows headers,
// and the loader's address table is patched where it lies.
// NOLINTBEGIN(cppcoreguidelines-pro-type-union-access,cppcoreguidelines-pro-type-const-cast)
bool ReplaceImport(HMODULE module, const char* dll, const char* function, const void* replacement)
{
    const IMAGE_DATA_DIRECTORY& directory =
        Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return false;
    }
    for (const auto* import = At<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
         import->Name != 0; ++import) {
        if (lstrcmpiA(At<char>(module, import->Name), dll) != 0 || import->OriginalFirstThunk == 0) {
            continue;
        }
        const auto* names = At<IMAGE_THUNK_DATA32>(module, import->OriginalFirstThunk);
        auto* slots = const_cast<IMAGE_THUNK_DATA32*>(At<IMAGE_THUNK_DATA32>(module, import->FirstThunk));
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal) ||
                std::strcmp(At<IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData)->Name,
                            function) != 0) {
                continue;
            }
            DWORD protection = 0;
            if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                               &protection) == 0) {
                return false;
            }
            slots->u1.Function = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(replacement));
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}
// NOLINTEND(cppcoreguidelines-pro-type-union-access,cppcoreguidelines-pro-type-const-cast)

}  // namespace

std::string Describe(const std::vector<ShownBox>& boxes)
{
    std::string out;
    for (const ShownBox& box : boxes) {
        std::ostringstream numbers;
        numbers << std::hex << "owner 0x" << static_cast<unsigned>(box.Owner) << " flags 0x"
                << static_cast<unsigned>(box.Flags);
        out += numbers.str() + " caption " + Quote(box.Caption) + " text " + Quote(box.Text) + "\n";
    }
    return out;
}

std::unique_ptr<QuobrellDll> QuobrellDll::Load(std::string& problem)
{
    const char* path = std::getenv("QUOBRELL_DLL");
    if (path == nullptr || *path == '\0') {
        problem = "QUOBRELL_DLL is not set; it names the Quobrell.dll to test";
        return nullptr;
    }
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        problem = std::string("LoadLibraryA(\"") + path + "\") failed with error " +
                  std::to_string(GetLastError());
        return nullptr;
    }
    std::unique_ptr<QuobrellDll> dll(new QuobrellDll);
    dll->module_ = module;
    dll->imageStart_ = reinterpret_cast<std::uintptr_t>(module);
    dll->imageEnd_ = dll->imageStart_ + Headers(module)->OptionalHeader.SizeOfImage;
    for (std::size_t k = 0; k < std::size(Exports); ++k) {
        dll->entries_[k] = reinterpret_cast<const void*>(GetProcAddress(module, Exports[k].Name));
        if (dll->entries_[k] == nullptr) {
            problem = std::string(path) + " exports no " + Exports[k].Name;
            return nullptr;
        }
    }
    Shown().clear();
    if (!ReplaceImport(module, "USER32.dll", "MessageBoxA", reinterpret_cast<const void*>(&RecordBox))) {
        problem = std::string(path) +
                  " has no import of USER32.dll!MessageBoxA by name that could be replaced";
        return nullptr;
    }
    return dll;
}

QuobrellDll::~QuobrellDll()
{
    FreeLibrary(static_cast<HMODULE>(module_));
}

bool QuobrellDll::Contains(const void* address, std::size_t bytes) const
{
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    return start >= imageStart_ && start < imageEnd_ && bytes <= imageEnd_ - start;
}

std::uint32_t QuobrellDll::Invoke(std::size_t exportIndex, const std::string& call,
                                  const Arguments& arguments)
{
    const CallOutcome outcome = CallThroughThunk(entries_[exportIndex], arguments);
    EXPECT_TRUE(KeptStdcall(outcome, Exports[exportIndex].ArgumentBytes)) << "in " << call;
    return outcome.Eax;
}

unsigned QuobrellDll::IsCalled()
{
    // Only AL is the answer; the rest of EAX is whatever the callee left.
    return Invoke(0, "IsCalled()", Arguments()) & 0xFF;
}

void QuobrellDll::Call(std::int32_t channel)
{
    Invoke(1, "Call(" + std::to_string(channel) + ")", Arguments().Int(channel));
}

void QuobrellDll::Free(std::int32_t channel)
{
    Invoke(2, "Free(" + std::to_string(channel) + ")", Arguments().Int(channel));
}

std::uintptr_t QuobrellDll::Create(std::int32_t channel, const THostInterface& host)
{
    return Invoke(3, "Create(" + std::to_string(channel) + ", record)",
                  Arguments().Int(channel).Bytes(&host, sizeof host));
}

void QuobrellDll::Setup()
{
    Invoke(4, "Setup()", Arguments());
}

const char* QuobrellDll::Information()
{
    return reinterpret_cast<const char*>(Invoke(5, "Information()", Arguments()));
}

void QuobrellDll::InstallInformation(void* record)
{
    Invoke(6, "InstallInformation(record)", Arguments().Pointer(record));
}

const char* QuobrellDll::Name()
{
    return reinterpret_cast<const char*>(Invoke(7, "Name()", Arguments()));
}

std::vector<ShownBox> QuobrellDll::TakeBoxes()
{
    std::vector<ShownBox> taken;
    taken.swap(Shown());
    return taken;
}

}  // namespace quobrell::testing
