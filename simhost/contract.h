// The host's contract as the simulator takes it: the plug-in kit's own
// header and its C++ face, the same an author builds with. The simulator is
// the host: it calls the exports and declares none of them.
#pragma once

#define ZV_NO_EXPORT_PROTOTYPES
#include "kit/zelvane_plugin.hpp"
