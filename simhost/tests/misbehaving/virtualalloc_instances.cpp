// Each instance in pages of its own from VirtualAlloc, released in Free.
#include "simhost/tests/misbehaving/unusual.h"

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.free = &unusual::FreeInPages,
                                                             .create = &unusual::CreateInPages};
