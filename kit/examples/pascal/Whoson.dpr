{ The smallest complete Zelvane plug-in in Pascal, for Free Pascal and
  Delphi: its command lists who is online, then sends one line as a telegram
  to one of them. It uses no heap-allocated strings, no classes and no
  exceptions: nothing of the runtime can fail inside the host. }
library Whoson;

{$ifdef FPC}
  {$mode delphi}
{$endif}

uses
  ZelvanePlugin;

const
  MB_OK = $0;
  MB_ICONERROR = $10;
  // Telegrams the host delivers are short; a cut never splits a character.
  MessageLimit = 100;
  ReplyLimit = 255;

function MessageBoxA(Owner: Pointer; Text, Caption: PAnsiChar; Flags: Cardinal): Integer;
  stdcall; external 'user32.dll' name 'MessageBoxA';
// The instances come from Windows' own heap: a failure there is a nil to
// check, in either compiler, never a runtime error that ends the host.
function GetProcessHeap: THandle; stdcall; external 'kernel32.dll' name 'GetProcessHeap';
function HeapAlloc(Heap: THandle; Flags: Cardinal; Bytes: Cardinal): Pointer;
  stdcall; external 'kernel32.dll' name 'HeapAlloc';
function HeapFree(Heap: THandle; Flags: Cardinal; Memory: Pointer): LongBool;
  stdcall; external 'kernel32.dll' name 'HeapFree';

type
  // What the plug-in keeps for one channel: the host's entries for it.
  PInstance = ^TInstance;
  TInstance = record
    Channel: Integer;
    Host: THostCallbacks;
  end;

  // A NUL-ended text in the plug-in's own storage.
  TText = record
    Length: Integer;
    Chars: array[0..255] of AnsiChar;
  end;

var
  // One slot per channel 0..99; globals start empty at load.
  Instances: array[0..ChannelCount - 1] of PInstance;

{ The text: bytes added while they fit, always NUL-ended. }

procedure Clear(var T: TText);
begin
  T.Length := 0;
  T.Chars[0] := #0;
end;

procedure AddBytes(var T: TText; Bytes: PAnsiChar; Count: Integer);
begin
  if Count > High(T.Chars) - T.Length then
    Count := High(T.Chars) - T.Length;
  if Count > 0 then
    Move(Bytes^, T.Chars[T.Length], Count);
  if Count > 0 then
    Inc(T.Length, Count);
  T.Chars[T.Length] := #0;
end;

procedure Add(var T: TText; const S: ShortString);
begin
  AddBytes(T, @S[1], Length(S));
end;

// A counted string of the host: a count above its capacity is the host's
// fault, and nothing past the field is read.
procedure AddCounted(var T: TText; const S; Capacity: Byte);
var
  Count: Byte;
begin
  Count := PByte(@S)^;
  if Count > Capacity then
    Count := Capacity;
  AddBytes(T, PAnsiChar(@S) + 1, Count);
end;

procedure AddNumber(var T: TText; N: Integer);
var
  S: ShortString;
begin
  Str(N, S);
  Add(T, S);
end;

// The host's reply: at most ReplyLimit bytes up to its NUL, copied before
// the next host call; no reply at all counts as an empty one.
procedure CopyReply(var T: TText; Reply: PAnsiChar);
var
  Count: Integer;
begin
  Clear(T);
  if Reply = nil then
    Exit;
  Count := 0;
  while (Count < ReplyLimit) and (Reply[Count] <> #0) do
    Inc(Count);
  AddBytes(T, Reply, Count);
end;

// Cuts to at most Limit bytes of code page 932, never inside a character.
procedure CutTo(var T: TText; Limit: Integer);
var
  I, Width: Integer;
begin
  I := 0;
  while I < T.Length do
  begin
    if T.Chars[I] in [#$81..#$9F, #$E0..#$FC] then
      Width := 2
    else
      Width := 1;
    if I + Width > Limit then
      Break;
    Inc(I, Width);
  end;
  if I < T.Length then
  begin
    T.Length := I;
    T.Chars[I] := #0;
  end;
end;

{ The host's entries, through the instance's own copy of them. }

procedure SendLine(Instance: PInstance; Text: PAnsiChar);
begin
  with Instance.Host[EntrySendLine] do
    TSendLineProc(Proc)(Context, Text);
end;

function InputLine(Instance: PInstance; Prompt: PAnsiChar): PAnsiChar;
begin
  with Instance.Host[EntryInputLine] do
    Result := TInputLineProc(Proc)(Context, Prompt);
end;

function IsOnline(Instance: PInstance; Channel: Integer): Boolean;
begin
  with Instance.Host[EntryIsOnline] do
    Result := TIsOnlineProc(Proc)(Context, Channel) = 1;
end;

procedure GetUserData(Instance: PInstance; Channel: Integer; var User: TUserData);
begin
  with Instance.Host[EntryGetUserData] do
    TGetUserDataProc(Proc)(@User, Context, Channel);
end;

procedure SendTelegram(Instance: PInstance; Channel: Integer; Sender, Message: PAnsiChar);
begin
  with Instance.Host[EntrySendTelegram] do
    TSendTelegramProc(Proc)(Context, Channel, Sender, Message);
end;

{ The command. }

// A channel number typed by the user, or -1.
function ParseChannel(const T: TText): Integer;
var
  I: Integer;
begin
  Result := -1;
  if (T.Length = 0) or (T.Length > 3) then
    Exit;
  Result := 0;
  for I := 0 to T.Length - 1 do
  begin
    if not (T.Chars[I] in ['0'..'9']) then
    begin
      Result := -1;
      Exit;
    end;
    Result := Result * 10 + Ord(T.Chars[I]) - Ord('0');
  end;
  if Result > LastAskedChannel then
    Result := -1;
end;

procedure Execute(Instance: PInstance);
var
  Channel, Found, Target: Integer;
  User: TUserData;
  Line, Reply, Sender: TText;
begin
  SendLine(Instance, 'Who is online:');
  Found := 0;
  for Channel := 0 to LastAskedChannel do
  begin
    if not IsOnline(Instance, Channel) then
      Continue;
    GetUserData(Instance, Channel, User);
    Clear(Line);
    Add(Line, 'CH:');
    AddNumber(Line, Channel);
    Add(Line, ' ');
    AddCounted(Line, User.Handle, High(User.Handle));
    Add(Line, '(');
    AddCounted(Line, User.Id, High(User.Id));
    Add(Line, ') ');
    AddCounted(Line, User.Activity, High(User.Activity));
    SendLine(Instance, Line.Chars);
    Inc(Found);
  end;
  if Found = 0 then
  begin
    SendLine(Instance, 'Nobody is online.');
    Exit;
  end;

  CopyReply(Reply, InputLine(Instance, 'Send a telegram to CH (empty: nobody)>'));
  if Reply.Length = 0 then
    Exit;
  Target := ParseChannel(Reply);
  if (Target < 0) or not IsOnline(Instance, Target) then
  begin
    SendLine(Instance, 'Nobody is online on that channel.');
    Exit;
  end;

  CopyReply(Reply, InputLine(Instance, 'Message>'));
  CutTo(Reply, MessageLimit);
  GetUserData(Instance, Instance.Channel, User);
  Clear(Sender);
  AddCounted(Sender, User.Handle, High(User.Handle));
  SendTelegram(Instance, Target, Sender.Chars, Reply.Chars);
  Clear(Line);
  Add(Line, 'Sent to CH:');
  AddNumber(Line, Target);
  Add(Line, '.');
  SendLine(Instance, Line.Chars);
end;

{ The exports. }

function IsCalled: Byte; stdcall;
var
  Channel: Integer;
begin
  for Channel := Low(Instances) to High(Instances) do
    if Instances[Channel] <> nil then
    begin
      Result := 1;
      Exit;
    end;
  Result := 0;
end;

procedure Call(Channel: Integer); stdcall;
begin
  if (Channel >= Low(Instances)) and (Channel <= High(Instances)) and
    (Instances[Channel] <> nil) then
    Execute(Instances[Channel]);
end;

procedure Free(Channel: Integer); stdcall;
begin
  if (Channel >= Low(Instances)) and (Channel <= High(Instances)) and
    (Instances[Channel] <> nil) then
  begin
    HeapFree(GetProcessHeap, 0, Instances[Channel]);
    Instances[Channel] := nil;
  end
  else
    MessageBoxA(nil, 'Internal error: the host freed a channel it never created', 'Error',
      MB_OK or MB_ICONERROR);
end;

// The record by value, never const: the host pushes all 800 bytes.
function Create(Channel: Integer; Host: THostInterface): Pointer; stdcall;
var
  Instance: PInstance;
begin
  Result := nil;
  if (Channel < Low(Instances)) or (Channel > High(Instances)) then
    Exit;
  Instance := HeapAlloc(GetProcessHeap, 0, SizeOf(TInstance));
  if Instance = nil then
    Exit;
  Instance.Channel := Channel;
  Instance.Host := Host.Callbacks;
  // A second Create for the channel replaces the first instance.
  if Instances[Channel] <> nil then
    HeapFree(GetProcessHeap, 0, Instances[Channel]);
  Instances[Channel] := Instance;
  Result := Instance;
end;

procedure Setup; stdcall;
begin
end;

function Information: PAnsiChar; stdcall;
begin
  Result := 'Whoson 1.0'#13#10'Lists who is online and sends one of them a telegram';
end;

procedure InstallInformation(Info: PInstallInformation); stdcall;
var
  I: Integer;
begin
  // Only the count bytes and the first string's two characters: the host
  // keeps the rest of the record as it was.
  Info.Strings[0][0] := #2;
  Info.Strings[0][1] := 'T';
  Info.Strings[0][2] := 'C';
  for I := 1 to High(Info.Strings) do
    Info.Strings[I][0] := #0;
end;

function Name: PAnsiChar; stdcall;
begin
  Result := 'Whoson';
end;

// The kit's types: a signature that differs from the host's stops the build.
const
  CheckIsCalled: TIsCalledExport = IsCalled;
  CheckCall: TCallExport = Call;
  CheckFree: TFreeExport = Free;
  CheckCreate: TCreateExport = Create;
  CheckSetup: TSetupExport = Setup;
  CheckInformation: TInformationExport = Information;
  CheckInstallInformation: TInstallInformationExport = InstallInformation;
  CheckName: TNameExport = Name;

exports
  IsCalled index OrdinalIsCalled name 'IsCalled',
  Call index OrdinalCall name 'Call',
  Free index OrdinalFree name 'Free',
  Create index OrdinalCreate name 'Create',
  Setup index OrdinalSetup name 'Setup',
  Information index OrdinalInformation name 'Information',
  InstallInformation index OrdinalInstallInformation name 'InstallInformation',
  Name index OrdinalName name 'Name';

begin
  // Without it Free Pascal's memory manager overflows its stack when the
  // heap cannot grow, in whatever the runtime allocates for itself.
  {$ifdef FPC}
  ReturnNilIfGrowHeapFails := True;
  {$endif}
end.
