/* Every size, offset and number of the kit's C header, one "name value"
 * line each, in the order of probe_pascal.pas: the two must print the same. */
#include <stdio.h>

#define ZV_NO_EXPORT_PROTOTYPES
#include "zelvane_plugin.h"

static void put(const char *name, size_t value)
{
    printf("%s %lu\n", name, (unsigned long)value);
}

int main(void)
{
    put("sizeof(THostCallback)", sizeof(THostCallback));
    put("offsetof(THostCallback,Proc)", offsetof(THostCallback, Proc));
    put("offsetof(THostCallback,Context)", offsetof(THostCallback, Context));
    put("sizeof(THostInterface)", sizeof(THostInterface));
    put("offsetof(THostInterface,Callbacks)", offsetof(THostInterface, Callbacks));
    put("offsetof(THostInterface,Callbacks[23])", offsetof(THostInterface, Callbacks[23]));
    put("offsetof(THostInterface,Unused)", offsetof(THostInterface, Unused));
    put("sizeof(TString8)", sizeof(TString8));
    put("offsetof(TString8,Text)", offsetof(TString8, Text));
    put("sizeof(TString15)", sizeof(TString15));
    put("sizeof(TString16)", sizeof(TString16));
    put("sizeof(TUserData)", sizeof(TUserData));
    put("offsetof(TUserData,Id)", offsetof(TUserData, Id));
    put("offsetof(TUserData,Handle)", offsetof(TUserData, Handle));
    put("offsetof(TUserData,Unused)", offsetof(TUserData, Unused));
    put("offsetof(TUserData,Activity)", offsetof(TUserData, Activity));
    put("sizeof(TInstallInformation)", sizeof(TInstallInformation));
    put("offsetof(TInstallInformation,Strings[1])", offsetof(TInstallInformation, Strings[1]));
    put("offsetof(TInstallInformation,Strings[11])", offsetof(TInstallInformation, Strings[11]));
    put("callbacks", ZV_HOST_CALLBACK_COUNT);
    put("channels", ZV_CHANNEL_COUNT);
    put("last asked channel", ZV_LAST_ASKED_CHANNEL);
    put("entry SendLine", ZV_ENTRY_SEND_LINE);
    put("entry InputLine", ZV_ENTRY_INPUT_LINE);
    put("entry IsOnline", ZV_ENTRY_IS_ONLINE);
    put("entry GetUserData", ZV_ENTRY_GET_USER_DATA);
    put("entry SendTelegram", ZV_ENTRY_SEND_TELEGRAM);
    put("ordinal IsCalled", ZV_ORDINAL_IS_CALLED);
    put("ordinal Call", ZV_ORDINAL_CALL);
    put("ordinal Free", ZV_ORDINAL_FREE);
    put("ordinal Create", ZV_ORDINAL_CREATE);
    put("ordinal Setup", ZV_ORDINAL_SETUP);
    put("ordinal Information", ZV_ORDINAL_INFORMATION);
    put("ordinal InstallInformation", ZV_ORDINAL_INSTALL_INFORMATION);
    put("ordinal Name", ZV_ORDINAL_NAME);
    return 0;
}
