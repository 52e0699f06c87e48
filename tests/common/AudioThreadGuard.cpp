/*
 * Replaces the heap functions, pthread_mutex_lock and write with versions that count the call if
 * the calling thread is armed and then pass it to the real implementation. An AudioThreadGuard
 * zeroes its thread's counters and arms it on construction, and disarms it on destruction. The
 * state is thread-local, so the counts must be read on the thread that built the guard, and work
 * on other threads is not included. The C++ operators allocate through the raw functions below the
 * counted C ones, so that one operator new counts once.
 */
#include "AudioThreadGuard.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define PX_GUARD_LEAVES_C_HEAP 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 // Clang reports the sanitizer through __has_feature and GCC through this macro, so both tests are
 // needed.
 #define PX_GUARD_LEAVES_C_HEAP 1
#endif

namespace
{
// Plain thread-locals of the executable: reading them takes no call that could allocate.
thread_local bool armed = false;
// Only the owning thread touches its counters, so they need no atomics.
thread_local int heapCount = 0;
thread_local int lockCount = 0;
thread_local int writeCount = 0;

inline void countHeapCall()
{
    if (armed)
        ++heapCount;
}
} // namespace

#if ! defined(PX_GUARD_LEAVES_C_HEAP)
// glibc's own entry points, which its malloc family calls.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

// The call is counted before it is made, so a request that fails or asks for zero bytes counts
// too.
extern "C" void* malloc (size_t size)
{
    countHeapCall();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    countHeapCall();
    return __libc_calloc (count, size);
}

// Counts as one call, even where the block moves and so involves both an allocation and a release.
extern "C" void* realloc (void* p, size_t size)
{
    countHeapCall();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    // Freeing null does no heap work and is not counted.
    if (p != nullptr)
        countHeapCall();
    __libc_free (p);
}

// The aligned forms: their own entry points, which do not go through malloc.
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void* __libc_valloc (size_t);
extern "C" void* __libc_pvalloc (size_t);

extern "C" void* memalign (size_t alignment, size_t size)
{
    countHeapCall();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    countHeapCall();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, size_t alignment, size_t size)
{
    countHeapCall();
    // The alignment must be a non-zero power of two and a multiple of the pointer size. With
    // 8-byte pointers 4 fails the first test; 24 passes it but fails the second, as 24 & 23 is 16;
    // 16 passes, as 16 & 15 is 0. Errors are returned as the result, and *result is then left
    // alone.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* valloc (size_t size)
{
    countHeapCall();
    return __libc_valloc (size);
}

extern "C" void* pvalloc (size_t size)
{
    countHeapCall();
    return __libc_pvalloc (size);
}

namespace
{
// These go straight to glibc: calling malloc here would count each operator new twice.
void* rawAllocate (std::size_t size) { return __libc_malloc (size); }
void* rawAllocateAligned (std::size_t size, std::size_t alignment) { return __libc_memalign (alignment, size); }
void rawRelease (void* p) { __libc_free (p); }
} // namespace
#else
namespace
{
void* rawAllocate (std::size_t size) { return std::malloc (size); }
void* rawAllocateAligned (std::size_t size, std::size_t alignment)
{
    // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}
void rawRelease (void* p) { std::free (p); }
} // namespace
#endif

namespace
{
void* allocate (std::size_t size)
{
    // A zero size is raised to one byte because operator new must return a non-null pointer, while
    // malloc (0) may return null and would be taken for a failure.
    countHeapCall();
    if (void* p = rawAllocate (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countHeapCall();
    if (void* p = rawAllocateAligned (size == 0 ? 1 : size, (std::size_t) alignment))
        return p;
    throw std::bad_alloc();
}

// Serves blocks of both raw allocators, since free accepts aligned blocks as well. As in free,
// null is not counted.
void release (void* p) noexcept
{
    if (p != nullptr)
        countHeapCall();
    rawRelease (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Does not go through allocate, whose bad_alloc would end the program on leaving a noexcept
// function; failure is returned as null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    countHeapCall();
    return rawAllocate (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    countHeapCall();
    return rawAllocateAligned (size == 0 ? 1 : size, (std::size_t) alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    countHeapCall();
    return rawAllocateAligned (size == 0 ? 1 : size, (std::size_t) alignment);
}
// The size and alignment arguments of the delete forms are dropped, because the heap finds the
// block from its pointer alone.
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the next definition after this one, the real function; a plain call by name
    // would come back here and recurse. The static keeps the result of the first lookup.
    static const auto real = (Lock) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    // Counted before the real call, so a lock counts whether or not it has to wait.
    if (armed)
        ++lockCount;
    return real (m);
}

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    using Write = ssize_t (*) (int, const void*, size_t);
    static const auto real = (Write) dlsym (RTLD_NEXT, "write");
    // Any descriptor counts, and the real function's result is returned unchanged.
    if (armed)
        ++writeCount;
    return real (fd, data, size);
}

namespace pxtest
{
AudioThreadGuard::AudioThreadGuard()
{
    // Zeroed before arming, so each guard starts from nothing. Guards on one thread must not
    // overlap: an inner one would clear the outer one's counts and disarm the thread when it ends.
    heapCount = lockCount = writeCount = 0;
    armed = true;
}

AudioThreadGuard::~AudioThreadGuard() { armed = false; }
// Counting goes on until the destructor runs, so a test should read the figure before doing
// anything else that allocates.
int AudioThreadGuard::allocations() const { return heapCount; }
int AudioThreadGuard::locks() const { return lockCount; }
int AudioThreadGuard::writes() const { return writeCount; }

// Lets a test leave out expectations about direct malloc and free calls in builds where those are
// not counted.
bool AudioThreadGuard::countsCHeap()
{
#if defined(PX_GUARD_LEAVES_C_HEAP)
    return false;
#else
    return true;
#endif
}
} // namespace pxtest
