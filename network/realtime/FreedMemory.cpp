/*
 * Trims glibc's heap with malloc_trim at most once a second, shared by all threads through one
 * atomic time stamp; with other C libraries it does nothing.
 */
#include "network/realtime/FreedMemory.h"

#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::network::realtime {

void ReturnFreedMemory() noexcept
{
#if defined(__GLIBC__)
    using Clock = std::chrono::steady_clock;
    static std::atomic<Clock::rep> last{0};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep previous = last.load();
    const Clock::rep second = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    // Zero means no trim yet, so the first call always trims.
    if (previous != 0 && now - previous < second)
        return;
    // Only the thread whose compare-exchange succeeds trims; a racing thread sees the stamp
    // changed and leaves.
    if (!last.compare_exchange_strong(previous, now))
        return; // another thread does it now
    malloc_trim(0);
#endif
}

} // namespace qv::network::realtime
