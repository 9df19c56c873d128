// Measures the reply without looking for null.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::size_t ReplyLength(const char* reply)
{
    return strnlen(reply, 255);  // a null reply crashes here
}

}  // namespace

extern "C" const Misbehaviour Case{.replyLength = &ReplyLength};

}  // namespace misbehaving
