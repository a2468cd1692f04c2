#include "sync/Sodium.h"

#include <sodium.h>

namespace ferrow::sodium {

bool initialise()
{
    // sodium_init returns 1 when an earlier call already did the work, which is success.
    return sodium_init() >= 0;
}

} // namespace ferrow::sodium
