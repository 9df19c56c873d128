/* The DLL's entry point for a plug-in that links no C runtime: Quobrell's
 * and every kit plug-in's. Nothing runs before it; the plug-in's ZvAttach
 * runs once, when the host loads the DLL. Threads coming and going and the
 * detach need nothing, and loading never fails on the plug-in's account. */
#include "../zelvane_plugin.h"

#define ZV_DLL_PROCESS_ATTACH 1 /* winnt.h's DLL_PROCESS_ATTACH */

/* The signature is Windows' DllMain, spelt without its headers. */
int ZV_STDCALL DllMain(void *module, unsigned long reason, void *reserved);

int ZV_STDCALL DllMain(void *module, unsigned long reason, void *reserved)
{
    (void)module;
    (void)reserved;
    if (reason == ZV_DLL_PROCESS_ATTACH) {
        ZvAttach();
    }
    return 1;
}
