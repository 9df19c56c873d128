{ What the Pascal mistakes share: a plug-in that keeps every rule of the
  host, its exports under names of their own, so that each mistake's
  library exports them beside the one it gets wrong. Its command asks for a
  message and sends it as a telegram to everybody in the chat. }
unit MistakeBase;

{$mode delphi}

interface

uses
  ZelvanePlugin;

// Keeps the host's entries for the channel; nil outside 0..99.
function KeepCreate(Channel: Integer; const Callbacks: THostCallbacks): Pointer;
// Whether any channel holds an instance.
function AnyInstance: Boolean;

function BaseIsCalled: Byte; stdcall;
procedure BaseCall(Channel: Integer); stdcall;
procedure BaseFree(Channel: Integer); stdcall;
function BaseCreate(Channel: Integer; Host: THostInterface): Pointer; stdcall;
procedure BaseSetup; stdcall;
function BaseInformation: PAnsiChar; stdcall;
procedure BaseInstallInformation(Info: PInstallInformation); stdcall;
function BaseName: PAnsiChar; stdcall;

implementation

const
  MessageLimit = 100;
  ReplyLimit = 255;

type
  TText = array[0..ReplyLimit] of AnsiChar;

var
  // No heap: one slot per channel, empty at load.
  Hosts: array[0..ChannelCount - 1] of THostCallbacks;
  Alive: array[0..ChannelCount - 1] of Boolean;

function KeepCreate(Channel: Integer; const Callbacks: THostCallbacks): Pointer;
begin
  Result := nil;
  if (Channel < Low(Hosts)) or (Channel > High(Hosts)) then
    Exit;
  Hosts[Channel] := Callbacks;
  Alive[Channel] := True;
  Result := @Hosts[Channel];
end;

function AnyInstance: Boolean;
var
  Channel: Integer;
begin
  Result := False;
  for Channel := Low(Alive) to High(Alive) do
    if Alive[Channel] then
      Result := True;
end;

// A counted string, copied whole within its capacity and NUL-ended.
procedure CopyCounted(var T: TText; const S; Capacity: Byte);
var
  Count: Byte;
begin
  Count := PByte(@S)^;
  if Count > Capacity then
    Count := Capacity;
  Move((PAnsiChar(@S) + 1)^, T[0], Count);
  T[Count] := #0;
end;

// The reply's first bytes, at most MessageLimit, cut where a character of
// code page 932 ends; copied before the next host call.
procedure CopyReply(var T: TText; Reply: PAnsiChar);
var
  I, Width: Integer;
begin
  I := 0;
  if Reply <> nil then
    while (I < ReplyLimit) and (Reply[I] <> #0) do
    begin
      if Reply[I] in [#$81..#$9F, #$E0..#$FC] then
        Width := 2
      else
        Width := 1;
      if (I + Width > MessageLimit) or ((Width = 2) and (Reply[I + 1] = #0)) then
        Break;
      Move(Reply[I], T[I], Width);
      Inc(I, Width);
    end;
  T[I] := #0;
end;

function BaseIsCalled: Byte; stdcall;
begin
  if AnyInstance then
    Result := 1
  else
    Result := 0;
end;

procedure BaseCall(Channel: Integer); stdcall;
var
  Host: ^THostCallbacks;
  Message, Sender, Activity: TText;
  User: TUserData;
  Target: Integer;
begin
  if (Channel < Low(Hosts)) or (Channel > High(Hosts)) or not Alive[Channel] then
    Exit;
  Host := @Hosts[Channel];
  with Host^[EntryInputLine] do
    CopyReply(Message, TInputLineProc(Proc)(Context, 'Message?>'));
  with Host^[EntryGetUserData] do
    TGetUserDataProc(Proc)(@User, Context, Channel);
  CopyCounted(Sender, User.Handle, High(User.Handle));
  for Target := 0 to LastAskedChannel do
  begin
    with Host^[EntryIsOnline] do
      if TIsOnlineProc(Proc)(Context, Target) <> 1 then
        Continue;
    with Host^[EntryGetUserData] do
      TGetUserDataProc(Proc)(@User, Context, Target);
    CopyCounted(Activity, User.Activity, High(User.Activity));
    if (Activity[0] = 'C') and (Activity[1] = 'h') and (Activity[2] = 'a') and (Activity[3] = 't') and
      (Activity[4] = #0) then
      with Host^[EntrySendTelegram] do
        TSendTelegramProc(Proc)(Context, Target, @Sender, @Message);
  end;
  with Host^[EntrySendLine] do
    TSendLineProc(Proc)(Context, 'Sent.');
end;

procedure BaseFree(Channel: Integer); stdcall;
begin
  if (Channel >= Low(Alive)) and (Channel <= High(Alive)) then
    Alive[Channel] := False;
end;

function BaseCreate(Channel: Integer; Host: THostInterface): Pointer; stdcall;
begin
  Result := KeepCreate(Channel, Host.Callbacks);
end;

procedure BaseSetup; stdcall;
begin
end;

function BaseInformation: PAnsiChar; stdcall;
begin
  Result := 'A Pascal author''s mistake';
end;

procedure BaseInstallInformation(Info: PInstallInformation); stdcall;
var
  I: Integer;
begin
  for I := Low(Info.Strings) to High(Info.Strings) do
    Info.Strings[I][0] := #0;
end;

function BaseName: PAnsiChar; stdcall;
begin
  Result := 'Mistake';
end;

end.
