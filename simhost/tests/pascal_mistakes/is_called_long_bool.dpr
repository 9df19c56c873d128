{ IsCalled answers in a LongBool, as Windows' BOOL suggests: its True is
  -1, and the host reads the byte 255 where it wants 1. }
library is_called_long_bool;

{$mode delphi}

uses
  ZelvanePlugin, MistakeBase;

function IsCalled: LongBool; stdcall;
begin
  Result := AnyInstance;
end;

exports
  IsCalled index 1 name 'IsCalled',
  BaseCall index 2 name 'Call',
  BaseFree index 3 name 'Free',
  BaseCreate index 4 name 'Create',
  BaseSetup index 5 name 'Setup',
  BaseInformation index 6 name 'Information',
  BaseInstallInformation index 7 name 'InstallInformation',
  BaseName index 8 name 'Name';

end.
