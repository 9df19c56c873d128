// The records the host and the plug-in exchange. Their bytes are a contract
// with a closed 32-bit program: every size and offset is pinned.
#pragma once

// The layout and its C++ face are the plug-in kit's (kit/zelvane_plugin.hpp
// over kit/zelvane_plugin.h, which checks every size and offset); Quobrell
// names them in its own namespace.
// Quobrell declares its exports itself (exports.h), with its own types.
#define ZV_NO_EXPORT_PROTOTYPES
#include "kit/zelvane_plugin.hpp"

#define QUOBRELL_STDCALL ZV_STDCALL

namespace quobrell {

using zelvane::HostCallbackCount;
using zelvane::InstanceCount;
using zelvane::LastScannedChannel;
using zelvane::ScannedChannelCount;
using zelvane::TCountedString;
using zelvane::TGetUserDataProc;
using zelvane::THostCallback;
using zelvane::THostInterface;
using zelvane::THostProc;
using zelvane::TInputLineProc;
using zelvane::TInstallInformation;
using zelvane::TIsOnlineProc;
using zelvane::TSendLineProc;
using zelvane::TSendTelegramProc;
using zelvane::TUserData;
namespace Entry = zelvane::Entry;

}  // namespace quobrell
