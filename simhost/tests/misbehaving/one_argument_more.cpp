// Every export but Create declared with one argument more than the host
// passes: each removes 4 bytes too many when it returns.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" {
std::uint8_t ZV_STDCALL IsCalledOneMore();
void ZV_STDCALL CallOneMore(std::int32_t channel);
void ZV_STDCALL FreeOneMore(std::int32_t channel);
void ZV_STDCALL SetupOneMore();
const char* ZV_STDCALL InformationOneMore();
void ZV_STDCALL InstallInformationOneMore(misbehaving::TInstallInformation* record);
const char* ZV_STDCALL NameOneMore();
}
// The rules' functions, returning past 4 bytes of arguments more.
asm(".globl _IsCalledOneMore@0\n_IsCalledOneMore@0:\n  call _KeptIsCalled@0\n  ret $4\n"
    ".globl _CallOneMore@4\n_CallOneMore@4:\n  pushl 4(%esp)\n  call _KeptCall@4\n  ret $8\n"
    ".globl _FreeOneMore@4\n_FreeOneMore@4:\n  pushl 4(%esp)\n  call _KeptFree@4\n  ret $8\n"
    ".globl _SetupOneMore@0\n_SetupOneMore@0:\n  call _KeptSetup@0\n  ret $4\n"
    ".globl _InformationOneMore@0\n_InformationOneMore@0:\n  call _KeptInformation@0\n  ret $4\n"
    ".globl _InstallInformationOneMore@4\n_InstallInformationOneMore@4:\n"
    "  pushl 4(%esp)\n  call _KeptInstallInformation@4\n  ret $8\n"
    ".globl _NameOneMore@0\n_NameOneMore@0:\n  call _KeptName@0\n  ret $4\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.isCalled = &IsCalledOneMore,
                                                             .call = &CallOneMore,
                                                             .free = &FreeOneMore,
                                                             .setup = &SetupOneMore,
                                                             .information = &InformationOneMore,
                                                             .installInformation = &InstallInformationOneMore,
                                                             .name = &NameOneMore};
