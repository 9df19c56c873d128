// Keeps every rule; with a .def of its own, only its exports differ.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" const misbehaving::Misbehaviour misbehaving::Case{};
