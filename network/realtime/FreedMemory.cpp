#include "network/realtime/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::network::realtime {

void ReturnFreedMemory() noexcept
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace qv::network::realtime
