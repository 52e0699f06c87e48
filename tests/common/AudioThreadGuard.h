#pragma once

/** Counts what the current thread does while armed that an audio thread must never do: calls
    into the heap (operator new and delete, their aligned forms too; malloc, calloc, realloc and
    free, which the framework calls directly, and the aligned aligned_alloc, posix_memalign,
    memalign, valloc and pvalloc), mutex locks, and write() system calls (how a message is posted to the
    message thread). A test proves a path real-time safe by arming the guard around it.

    In a build with AddressSanitizer the sanitizer owns the C heap functions: there only operator
    new and delete (aligned or not) are counted. */
namespace pxtest
{
struct AudioThreadGuard
{
    AudioThreadGuard();
    ~AudioThreadGuard();

    /** Heap calls: every allocation, reallocation and release. */
    int allocations() const;
    int locks() const;
    int writes() const;

    /** False in a build with AddressSanitizer, where only operator new and delete are counted. */
    static bool countsCHeap();
};
} // namespace pxtest
