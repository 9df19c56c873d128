{ Create takes the host's record as "const Host: THostInterface", as a
  Pascal author writes it to spare a copy: Free Pascal passes it by
  reference, so Create removes 8 bytes where the host pushed 804, and reads
  the record from the address its first 4 bytes make. }
library create_const;

{$mode delphi}

uses
  ZelvanePlugin, MistakeBase;

function Create(Channel: Integer; const Host: THostInterface): Pointer; stdcall;
begin
  Result := KeepCreate(Channel, Host.Callbacks);
end;

exports
  BaseIsCalled index 1 name 'IsCalled',
  BaseCall index 2 name 'Call',
  BaseFree index 3 name 'Free',
  Create index 4 name 'Create',
  BaseSetup index 5 name 'Setup',
  BaseInformation index 6 name 'Information',
  BaseInstallInformation index 7 name 'InstallInformation',
  BaseName index 8 name 'Name';

end.
