#pragma once

/** Counts heap allocations and mutex locks made by the current thread while armed, so that a
    test can prove a code path never allocates or locks. */
namespace pxtest
{
struct AudioThreadGuard
{
    AudioThreadGuard();
    ~AudioThreadGuard();

    int allocations() const;
    int locks() const;
};
} // namespace pxtest
