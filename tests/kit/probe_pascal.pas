{ Every size, offset and number of the kit's Pascal unit, one "name value"
  line each, in the order of probe_c.c: the two must print the same. }
program probe_pascal;

{$mode delphi}

uses
  ZelvanePlugin;

type
  PString8 = ^TString8;

procedure Put(const Name: ShortString; Value: PtrUInt);
begin
  WriteLn(Name, ' ', Value);
end;

begin
  Put('sizeof(THostCallback)', SizeOf(THostCallback));
  Put('offsetof(THostCallback,Proc)', PtrUInt(@PHostCallback(nil)^.Proc));
  Put('offsetof(THostCallback,Context)', PtrUInt(@PHostCallback(nil)^.Context));
  Put('sizeof(THostInterface)', SizeOf(THostInterface));
  Put('offsetof(THostInterface,Callbacks)', PtrUInt(@PHostInterface(nil)^.Callbacks));
  Put('offsetof(THostInterface,Callbacks[23])', PtrUInt(@PHostInterface(nil)^.Callbacks[23]));
  Put('offsetof(THostInterface,Unused)', PtrUInt(@PHostInterface(nil)^.Unused));
  Put('sizeof(TString8)', SizeOf(TString8));
  Put('offsetof(TString8,Text)', PtrUInt(@PString8(nil)^[1]));
  Put('sizeof(TString15)', SizeOf(TString15));
  Put('sizeof(TString16)', SizeOf(TString16));
  Put('sizeof(TUserData)', SizeOf(TUserData));
  Put('offsetof(TUserData,Id)', PtrUInt(@PUserData(nil)^.Id));
  Put('offsetof(TUserData,Handle)', PtrUInt(@PUserData(nil)^.Handle));
  Put('offsetof(TUserData,Unused)', PtrUInt(@PUserData(nil)^.Unused));
  Put('offsetof(TUserData,Activity)', PtrUInt(@PUserData(nil)^.Activity));
  Put('sizeof(TInstallInformation)', SizeOf(TInstallInformation));
  Put('offsetof(TInstallInformation,Strings[1])', PtrUInt(@PInstallInformation(nil)^.Strings[1]));
  Put('offsetof(TInstallInformation,Strings[11])', PtrUInt(@PInstallInformation(nil)^.Strings[11]));
  Put('callbacks', HostCallbackCount);
  Put('channels', ChannelCount);
  Put('last asked channel', LastAskedChannel);
  Put('entry SendLine', EntrySendLine);
  Put('entry InputLine', EntryInputLine);
  Put('entry IsOnline', EntryIsOnline);
  Put('entry GetUserData', EntryGetUserData);
  Put('entry SendTelegram', EntrySendTelegram);
  Put('ordinal IsCalled', OrdinalIsCalled);
  Put('ordinal Call', OrdinalCall);
  Put('ordinal Free', OrdinalFree);
  Put('ordinal Create', OrdinalCreate);
  Put('ordinal Setup', OrdinalSetup);
  Put('ordinal Information', OrdinalInformation);
  Put('ordinal InstallInformation', OrdinalInstallInformation);
  Put('ordinal Name', OrdinalName);
end.
