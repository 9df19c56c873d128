{ The exports by name only, in the host's order, without "index N": Free
  Pascal numbers them its own way, and a host that imports by ordinal calls
  another function. }
library exports_unnumbered;

{$mode delphi}

uses
  ZelvanePlugin, MistakeBase;

exports
  BaseIsCalled name 'IsCalled',
  BaseCall name 'Call',
  BaseFree name 'Free',
  BaseCreate name 'Create',
  BaseSetup name 'Setup',
  BaseInformation name 'Information',
  BaseInstallInformation name 'InstallInformation',
  BaseName name 'Name';

end.
