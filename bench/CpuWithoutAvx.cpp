// A processor without AVX, as a peer plug-in sees it: preloaded into a host
// (LD_PRELOAD=libpx_cpu_without_avx.so), this makes every CPUID instruction the process runs
// after start-up fault (Linux's ARCH_SET_CPUID, where the processor can fault on CPUID), and
// answers it as the processor would, less AVX, AVX2, FMA, AVX-512 and the other extensions of
// the 256- and 512-bit registers. A plug-in that picks its SIMD from CPUID, as LSP's does when it
// loads, then takes the code it runs on an x86-64 processor with SSE4.2 and no AVX, so that the
// benchmarks can set our baseline path against the peer's on the same kind of processor.
// glibc's and libgcc's own choices are made before this runs and stay what they were.
//
// At exit it writes "cpuid without AVX: N answers" to standard error, so that a benchmark can
// tell that the peer asked at all. Without ARCH_SET_CPUID it writes why and changes nothing.

#include <asm/prctl.h>
#include <cerrno>
#include <cpuid.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if ! defined(__x86_64__)
 #error "CPUID is an x86-64 instruction"
#endif

namespace
{
volatile sig_atomic_t answers = 0;
bool faulting = false;

long cpuidFaults (bool on) noexcept
{
    // ARCH_SET_CPUID takes 1 for a CPUID that runs and 0 for one that faults.
    return syscall (SYS_arch_prctl, ARCH_SET_CPUID, on ? 0 : 1);
}

constexpr unsigned bit (int n) noexcept { return 1u << n; }

/** What CPUID gives for `leaf` and `subleaf`, less the extensions of a processor with AVX. */
void answer (unsigned leaf, unsigned subleaf, unsigned (&r)[4]) noexcept
{
    enum { eax, ebx, ecx, edx };
    __cpuid_count (leaf, subleaf, r[eax], r[ebx], r[ecx], r[edx]);
    switch (leaf)
    {
        case 1:
            // FMA, OSXSAVE, AVX, F16C: without OSXSAVE no program asks the OS for the YMM state.
            r[ecx] &= ~(bit (12) | bit (27) | bit (28) | bit (29));
            break;
        case 7:
            // AVX2 and every AVX-512 and AVX-VNNI feature sit in leaf 7; what is left of it
            // (BMI, the fences, the page and trace features) says nothing of the vectors, so
            // a processor without them is not less plausible.
            if (subleaf == 0)
                r[ebx] = r[ecx] = r[edx] = 0;
            else
                r[eax] = r[ebx] = r[ecx] = r[edx] = 0;
            break;
        case 0xd:
            // The XSAVE state components: none beyond x87 and SSE.
            if (subleaf == 0)
                r[eax] &= 3u, r[edx] = 0, r[ebx] = r[ecx] = 512 + 64;
            else if (subleaf >= 2)
                r[eax] = r[ebx] = r[ecx] = r[edx] = 0;
            break;
        case 0x80000001:
            // AMD's FMA4 and XOP.
            r[ecx] &= ~(bit (11) | bit (16));
            break;
        default:
            break;
    }
}

void onFault (int signal, siginfo_t*, void* context) noexcept
{
    auto& regs = static_cast<ucontext_t*> (context)->uc_mcontext.gregs;
    const auto* at = reinterpret_cast<const unsigned char*> (regs[REG_RIP]);
    if (at[0] != 0x0f || at[1] != 0xa2)
    {
        // Not a CPUID: the fault is real. Returning runs the instruction again, into the
        // default action.
        std::signal (signal, SIG_DFL);
        return;
    }
    unsigned r[4];
    cpuidFaults (false);
    answer ((unsigned) regs[REG_RAX], (unsigned) regs[REG_RCX], r);
    cpuidFaults (true);
    regs[REG_RAX] = r[0];
    regs[REG_RBX] = r[1];
    regs[REG_RCX] = r[2];
    regs[REG_RDX] = r[3];
    regs[REG_RIP] += 2;
    answers = answers + 1;
}

__attribute__ ((constructor)) void start() noexcept
{
    struct sigaction action;
    std::memset (&action, 0, sizeof action);
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    if (sigaction (SIGSEGV, &action, nullptr) != 0 || cpuidFaults (true) != 0)
    {
        std::fprintf (stderr, "cpuid without AVX: this processor or kernel cannot fault on CPUID: %s\n", std::strerror (errno));
        return;
    }
    faulting = true;
}

__attribute__ ((destructor)) void stop() noexcept
{
    if (faulting)
        std::fprintf (stderr, "cpuid without AVX: %d answers\n", (int) answers);
}
} // namespace
