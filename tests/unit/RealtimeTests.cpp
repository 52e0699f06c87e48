#include "AudioThreadGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <unistd.h>
#include <thread>
#if defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
/** Steps that exercise every audio path between blocks: parameter changes, ratio and mode
    switches, sidechain, listen, delta, gain match, bypass fading and full, true peak. */
const std::vector<std::pair<const char*, float>> automation = {
    { "ratio", 4 }, { "attack", 20 }, { "release", 1100 }, { "colour", 100 }, { "mix", 40 },
    { "inGain", 18 }, { "outGain", -6 }, { "gainMatch", 1 }, { "scFilter", 300 }, { "scListen", 1 },
    { "delta", 1 }, { "scListen", 0 }, { "ratio", 1 }, { "colour", 0 }, { "bypass", 1 }, { "bypass", 0 },
    { "delta", 0 }, { "scFilter", 20 }, { "gainMatch", 0 }, { "mix", 100 },
};
/** Keeps the compiler from eliding an allocation whose result is never used. */
void benchmarkBarrier (void* p) { asm volatile ("" : : "g"(p) : "memory"); }

/** An object aligned beyond what operator new gives unasked: its new and delete are the aligned
    forms. */
struct alignas (64) OverAligned
{
    float lanes[16] {};
};
} // namespace

TEST (Realtime, ProcessingNeverAllocatesOrLocks)
{
    for (int sideChannels : { 0, 1, 2 })
        for (int mainChannels : { 1, 2 })
        {
            pxtest::Prepared s (48000.0, 512, mainChannels, sideChannels);
            s.prepare();
            const family::MeterTapReader inputMeter (s.p.io.input), outputMeter (s.p.io.output); // interpolate true peaks
            juce::AudioBuffer<float> b (mainChannels + sideChannels, 512);
            juce::MidiBuffer midi;

            int block = 0;
            for (const auto& [id, value] : automation)
            {
                pxtest::setPlain (s.p, id, value); // the host's thread, not the audio thread
                s.p.io.truePeakMode = (block % 3) == 0;
                for (int k = 0; k < 12; ++k, ++block)
                {
                    pxtest::fill (b, [] (int i, int ch) { return (ch % 2 ? 0.7f : 0.9f) * (float) std::sin (0.031 * i * (1 + ch)); }, block * 512);
                    const pxtest::AudioThreadGuard guard;
                    if (k == 6)
                        s.p.reset(); // a host stopping and starting, which it may do on its audio thread
                    s.p.processBlock (b, midi);
                    ASSERT_EQ (guard.allocations(), 0) << id << " main " << mainChannels << " side " << sideChannels;
                    ASSERT_EQ (guard.locks(), 0) << id;
                    ASSERT_EQ (guard.writes(), 0) << id;
                }
            }
        }
}

TEST (Realtime, TheGuardSeesHeapCallsLocksAndWrites)
{
    // Each of these on an audio thread is a fault the guard must see; the framework's own
    // containers and its message posting call the C heap and write() directly, not operator new.
    struct Seen { int heap, locks, writes; };
    const struct { const char* name; bool cHeap; std::function<void()> act; Seen atLeast; } cases[] = {
        { "a vector", false, [] { std::vector<int> v (100); benchmarkBarrier (v.data()); }, { 2, 0, 0 } },
        { "malloc and free", true, [] { void* p = std::malloc (64); benchmarkBarrier (p); std::free (p); }, { 2, 0, 0 } },
        { "calloc", true, [] { void* p = std::calloc (8, 8); benchmarkBarrier (p); std::free (p); }, { 2, 0, 0 } },
        { "realloc", true, [] { juce::HeapBlock<float> b (16); b.realloc (4096); benchmarkBarrier (b.get()); }, { 3, 0, 0 } },
        { "an over-aligned object", false, [] { auto p = std::make_unique<OverAligned>(); benchmarkBarrier (p.get()); }, { 2, 0, 0 } },
        { "aligned operator new, nothrow", false,
          [] { void* p = ::operator new (64, std::align_val_t (64), std::nothrow); benchmarkBarrier (p); ::operator delete (p, std::align_val_t (64)); },
          { 2, 0, 0 } },
        { "aligned_alloc", true, [] { void* p = std::aligned_alloc (64, 128); benchmarkBarrier (p); std::free (p); }, { 2, 0, 0 } },
        { "posix_memalign", true, [] { void* p = nullptr; benchmarkBarrier ((void*) (size_t) posix_memalign (&p, 64, 128)); std::free (p); }, { 2, 0, 0 } },
        { "memalign", true, [] { void* p = memalign (64, 128); benchmarkBarrier (p); std::free (p); }, { 2, 0, 0 } },
        { "valloc", true, [] { void* p = valloc (128); benchmarkBarrier (p); std::free (p); }, { 2, 0, 0 } },
        { "a lock", false, [] { juce::CriticalSection section; section.enter(); section.exit(); }, { 0, 1, 0 } },
        { "a write", false, [] { const char c = 0; benchmarkBarrier ((void*) (size_t) ::write (-1, &c, 1)); }, { 0, 0, 1 } },
    };
    for (const auto& c : cases)
    {
        if (c.cHeap && ! pxtest::AudioThreadGuard::countsCHeap())
            continue;
        Seen seen {};
        {
            const pxtest::AudioThreadGuard guard;
            c.act();
            seen = { guard.allocations(), guard.locks(), guard.writes() };
        }
        EXPECT_GE (seen.heap, c.atLeast.heap) << c.name;
        EXPECT_GE (seen.locks, c.atLeast.locks) << c.name;
        EXPECT_GE (seen.writes, c.atLeast.writes) << c.name;
    }
}

TEST (Realtime, StateRestoredOnAnotherThreadLeavesTheAudioThreadAlone)
{
    pxtest::Prepared s (48000.0, 256, 2, 2);
    s.prepare();
    FetAudioProcessor other;
    pxtest::setPlain (other, "ratio", 4.0f);
    pxtest::setPlain (other, "bypass", 1.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        while (! stop.load())
            s.p.setStateInformation (state.getData(), (int) state.getSize());
    });

    juce::AudioBuffer<float> b (4, 256);
    juce::MidiBuffer midi;
    int allocations = 0, locks = 0;
    for (int block = 0; block < 2000; ++block)
    {
        pxtest::fill (b, [] (int i, int ch) { return 0.5f * (float) std::sin (0.02 * i + ch); }, block * 256);
        const pxtest::AudioThreadGuard guard;
        s.p.processBlock (b, midi);
        allocations += guard.allocations();
        locks += guard.locks();
    }
    stop = true;
    host.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

namespace
{
// The thread's floating-point mode: MXCSR on x86-64, with its flush-to-zero and
// denormals-are-zero bits; FPCR on aarch64, whose one flush bit does both.
#if defined(__x86_64__)
constexpr unsigned flushToZero = 0x8000, denormalsAreZero = 0x40, flushBits = flushToZero | denormalsAreZero;
const unsigned callersModes[] = { 0u, flushToZero, denormalsAreZero, flushBits };
unsigned floatMode() { return _mm_getcsr(); }
void setFloatMode (unsigned mode) { _mm_setcsr (mode); }
#elif defined(__aarch64__)
constexpr unsigned flushBits = 1u << 24;
const unsigned callersModes[] = { 0u, flushBits };
unsigned floatMode()
{
    std::uint64_t r;
    asm volatile ("mrs %0, fpcr" : "=r"(r));
    return (unsigned) r;
}
void setFloatMode (unsigned mode)
{
    const std::uint64_t r = mode;
    asm volatile ("msr fpcr, %0" : : "r"(r));
}
#endif
} // namespace

TEST (Realtime, DenormalsAreFlushedInsideTheCallbackAndTheCallersModeComesBack)
{
    // A subnormal input, all dry, through an Out gain of -6 dB: flushed, the output is 0; not
    // flushed, a smaller subnormal (slow on many processors). Whatever mode the host's thread is
    // in, the callback runs flushed and hands the thread back in the mode it came in with.
    for (unsigned callersMode : callersModes)
    {
        pxtest::Prepared s (48000.0, 64, 2, 0);
        pxtest::setPlain (s.p, "mix", 0.0f);
        pxtest::setPlain (s.p, "outGain", -6.0f);
        s.prepare();
        juce::AudioBuffer<float> b (2, 64);
        juce::MidiBuffer midi;
        pxtest::fill (b, [] (int i, int) { return (i % 2 != 0 ? 1.0f : -1.0f) * 1.0e-39f; });
        ASSERT_EQ (std::fpclassify (b.getSample (0, 0)), FP_SUBNORMAL);

        const unsigned saved = floatMode();
        setFloatMode ((saved & ~flushBits) | callersMode);
        s.p.processBlock (b, midi);
        const unsigned after = floatMode();
        setFloatMode (saved);

        EXPECT_EQ (after & flushBits, callersMode);
        int subnormal = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                subnormal += std::fpclassify (b.getSample (ch, i)) == FP_SUBNORMAL;
        EXPECT_EQ (subnormal, 0) << "caller's mode " << callersMode;
    }
}
