{ The records and entries a plug-in of the Zelvane host sees, for Delphi and
  Free Pascal. Their bytes are a contract with a closed 32-bit program: the
  sizes and offsets are checked when this unit compiles.

  What goes wrong in Pascal, one line each:
  - Free Pascal passes a const record by reference (Delphi pushes it): give
    Create's record as a plain value parameter, which both push whole, so
    that Create removes the host's 804 bytes.
  - A method (procedure of object) puts Self first, before GetUserData's
    result buffer: call the entries only through the plain types below.
  - exports without "index N" numbers the exports its own way: give each one
    its ordinal and its name.
  - Free Pascal's memory manager overflows its stack when HeapAlloc fails:
    set ReturnNilIfGrowHeapFails := True first thing, and check every GetMem.
  - At load Free Pascal's runtime (3.2) copies the host's FPU control word
    and MXCSR as its own; the host runs with FPU exceptions unmasked: raise
    none, and give back any change of either before returning.
  - Texts handed to the host live in the plug-in's own storage: a constant or
    a NUL-ended buffer of its own, never a temporary string.
  - Only an IsOnline byte of exactly 1 means present: compare it, never
    treat it as a Boolean.
  - The reply of InputLine is the host's until the next host call and may
    have no NUL within 255 bytes: copy at once, and at most 255 bytes.
  - A string[N] field is a count byte and N bytes of code page 932, no NUL; a
    count above N is a fault of the host: read at most N bytes.
  - A one-byte result (IsCalled, IsOnline) is Byte, never Boolean; every
    entry and export is stdcall; the host is 32-bit only. }
unit ZelvanePlugin;

{$ifdef FPC}
  {$mode delphi}
{$endif}

interface

type
  // Counted strings of capacity N: a count byte, then N bytes of code page
  // 932; no NUL. The names are those of zelvane_plugin.h.
  TString8 = string[8];
  TString15 = string[15];
  TString16 = string[16];

  // Any host function; cast it to the entry's own type before calling.
  THostProc = Pointer;

  // One callback entry of the host.
  PHostCallback = ^THostCallback;
  THostCallback = packed record
    Proc: THostProc;   // the host's function
    Context: Cardinal; // the host's own value, passed back on every call
  end;

const
  HostCallbackCount = 24;

type
  THostCallbacks = packed array[0..HostCallbackCount - 1] of THostCallback;

  // The record the host passes by value to Create.
  PHostInterface = ^THostInterface;
  THostInterface = packed record
    Callbacks: THostCallbacks;       // entry k at offset 8*k
    Unused: packed array[0..607] of Byte; // travels with the record, never read
  end;

  // What the host knows of the user on one channel.
  PUserData = ^TUserData;
  TUserData = packed record
    Id: TString8;       // shown after the handle
    Handle: TString15;  // the display name, and a telegram's sender
    Unused: packed array[0..28] of Byte; // never read
    Activity: TString8; // 'Chat' while the user is in the chat
  end;

  // Twelve strings of the host's install record; the host may keep more
  // after them, which the plug-in leaves alone.
  PInstallInformation = ^TInstallInformation;
  TInstallInformation = packed record
    Strings: packed array[0..11] of TString16;
  end;

const
  // The host numbers its user lines from 0. A plug-in keeps instances for
  // channels 0..99; a scan of the users asks 0..100, and any other answer
  // of IsOnline than 1 means nobody there.
  ChannelCount = 100;
  LastAskedChannel = 100;

  // The entries a plug-in calls; the other nineteen are the host's.
  EntrySendLine = 3;
  EntryInputLine = 7;
  EntryIsOnline = 12;
  EntryGetUserData = 13;
  EntrySendTelegram = 17;

type
  // The entries, arguments first to last. SendLine and InputLine take no
  // channel: the context binds them to the instance's own user.
  TSendLineProc = procedure(Context: Cardinal; Text: PAnsiChar); stdcall;
  // The result is the host's text: copy at most 255 bytes of it at once. A
  // nil result is best taken as an empty reply.
  TInputLineProc = function(Context: Cardinal; Prompt: PAnsiChar): PAnsiChar; stdcall;
  // Present only when the byte is exactly 1.
  TIsOnlineProc = function(Context: Cardinal; Channel: Integer): Byte; stdcall;
  // The 63-byte result buffer comes first, before the context.
  TGetUserDataProc = procedure(Buffer: PUserData; Context: Cardinal; Channel: Integer); stdcall;
  TSendTelegramProc = procedure(Context: Cardinal; Channel: Integer;
    Sender, Message: PAnsiChar); stdcall;

  // The eight exports, each under its name and with its ordinal below.
  // 1 for the first channel that holds an instance, else 0.
  TIsCalledExport = function: Byte; stdcall;
  // Runs the command for the channel's instance.
  TCallExport = procedure(Channel: Integer); stdcall;
  // Destroys the channel's instance; a Free without one is the host's fault,
  // told in a message box.
  TFreeExport = procedure(Channel: Integer); stdcall;
  // The record by value: the host pushes 800 bytes after the channel. The
  // result is the new instance (nil when there is none).
  TCreateExport = function(Channel: Integer; Host: THostInterface): Pointer; stdcall;
  // Nothing to configure: returns at once.
  TSetupExport = procedure; stdcall;
  // A NUL-ended text in the plug-in's storage, valid while it is loaded.
  TInformationExport = function: PAnsiChar; stdcall;
  // Writes the twelve strings, nothing beyond 204 bytes.
  TInstallInformationExport = procedure(Info: PInstallInformation); stdcall;
  // The plug-in's name: as TInformationExport.
  TNameExport = function: PAnsiChar; stdcall;

const
  OrdinalIsCalled = 1;
  OrdinalCall = 2;
  OrdinalFree = 3;
  OrdinalCreate = 4;
  OrdinalSetup = 5;
  OrdinalInformation = 6;
  OrdinalInstallInformation = 7;
  OrdinalName = 8;

// The sizes, which with packed records pin every offset too.
{$if SizeOf(Pointer) <> 4}{$message error 'the host is a 32-bit program'}{$ifend}
{$if SizeOf(TString8) <> 9}{$message error 'string[8] is not 9 bytes'}{$ifend}
{$if SizeOf(TString15) <> 16}{$message error 'string[15] is not 16 bytes'}{$ifend}
{$if SizeOf(TString16) <> 17}{$message error 'string[16] is not 17 bytes'}{$ifend}
{$if SizeOf(THostCallback) <> 8}{$message error 'THostCallback is not 8 bytes'}{$ifend}
{$if SizeOf(THostCallbacks) <> 192}{$message error 'THostCallbacks is not 192 bytes'}{$ifend}
{$if SizeOf(THostInterface) <> 800}{$message error 'THostInterface is not 800 bytes'}{$ifend}
{$if SizeOf(TUserData) <> 63}{$message error 'TUserData is not 63 bytes'}{$ifend}
{$if SizeOf(TInstallInformation) <> 204}{$message error 'TInstallInformation is not 204 bytes'}{$ifend}
{$if EntrySendLine * SizeOf(THostCallback) <> 24}{$message error 'SendLine is not at 24'}{$ifend}
{$if EntryInputLine * SizeOf(THostCallback) <> 56}{$message error 'InputLine is not at 56'}{$ifend}
{$if EntryIsOnline * SizeOf(THostCallback) <> 96}{$message error 'IsOnline is not at 96'}{$ifend}
{$if EntryGetUserData * SizeOf(THostCallback) <> 104}{$message error 'GetUserData is not at 104'}{$ifend}
{$if EntrySendTelegram * SizeOf(THostCallback) <> 136}{$message error 'SendTelegram is not at 136'}{$ifend}

implementation

{$ifdef FPC}
// Every offset as well, where the compiler takes one as a constant.
const
  OffsetHostCallbackProc = PtrUInt(@PHostCallback(nil)^.Proc);
  OffsetHostCallbackContext = PtrUInt(@PHostCallback(nil)^.Context);
  OffsetHostInterfaceCallbacks = PtrUInt(@PHostInterface(nil)^.Callbacks);
  OffsetHostInterfaceUnused = PtrUInt(@PHostInterface(nil)^.Unused);
  OffsetUserDataId = PtrUInt(@PUserData(nil)^.Id);
  OffsetUserDataHandle = PtrUInt(@PUserData(nil)^.Handle);
  OffsetUserDataUnused = PtrUInt(@PUserData(nil)^.Unused);
  OffsetUserDataActivity = PtrUInt(@PUserData(nil)^.Activity);
  OffsetInstallInformationStrings = PtrUInt(@PInstallInformation(nil)^.Strings);
{$if OffsetHostCallbackProc <> 0}{$message error 'THostCallback.Proc is not at 0'}{$ifend}
{$if OffsetHostCallbackContext <> 4}{$message error 'THostCallback.Context is not at 4'}{$ifend}
{$if OffsetHostInterfaceCallbacks <> 0}{$message error 'THostInterface.Callbacks is not at 0'}{$ifend}
{$if OffsetHostInterfaceUnused <> 192}{$message error 'THostInterface.Unused is not at 192'}{$ifend}
{$if OffsetUserDataId <> 0}{$message error 'TUserData.Id is not at 0'}{$ifend}
{$if OffsetUserDataHandle <> 9}{$message error 'TUserData.Handle is not at 9'}{$ifend}
{$if OffsetUserDataUnused <> 25}{$message error 'TUserData.Unused is not at 25'}{$ifend}
{$if OffsetUserDataActivity <> 54}{$message error 'TUserData.Activity is not at 54'}{$ifend}
{$if OffsetInstallInformationStrings <> 0}{$message error 'TInstallInformation.Strings is not at 0'}{$ifend}
{$endif}

end.
