#pragma once
/// \file
/// How a fuzz target reports a fault: a message on stderr, then abort(),
/// which libFuzzer records as a crash and a corpus replay as a failed test.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace qv::fuzz {

/// Reports that `target` met a fault described by `what`, then aborts.
[[noreturn]] inline void Fail(const char* target, const char* what)
{
    std::fprintf(stderr, "%s fuzz failure: %s\n", target, what);
    std::abort();
}

/// Whether the exception `error` is one of `Allowed`.
template <typename... Allowed>
bool IsOneOf(const std::exception_ptr& error)
{
    if constexpr (sizeof...(Allowed) == 0) {
        return false;
    } else {
        return [&]<typename First, typename... Rest>() {
            try {
                std::rethrow_exception(error);
            } catch (const First&) {
                return true;
            } catch (...) {
                return IsOneOf<Rest...>(error);
            }
        }.template operator()<Allowed...>();
    }
}

/// Runs `check` on one input. The exceptions the reader documents
/// (`Allowed`) and running out of memory end the input quietly; any other
/// exception is a fault of `target`.
template <typename... Allowed, typename Check>
void Guard(const char* target, Check&& check)
{
    try {
        check();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (IsOneOf<std::bad_alloc, Allowed...>(error))
            return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Fail(target, e.what());
        } catch (...) {
            Fail(target, "unknown exception");
        }
    }
}

} // namespace qv::fuzz
