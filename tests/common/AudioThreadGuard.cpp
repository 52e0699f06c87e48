#include "AudioThreadGuard.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
thread_local bool armed = false;
thread_local int allocationCount = 0;
thread_local int lockCount = 0;

void* allocate (std::size_t size)
{
    if (armed)
        ++allocationCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = (Lock) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (armed)
        ++lockCount;
    return real (m);
}

namespace pxtest
{
AudioThreadGuard::AudioThreadGuard()
{
    allocationCount = lockCount = 0;
    armed = true;
}

AudioThreadGuard::~AudioThreadGuard() { armed = false; }
int AudioThreadGuard::allocations() const { return allocationCount; }
int AudioThreadGuard::locks() const { return lockCount; }
} // namespace pxtest
