// pixels/isal_vectors.h: what every caller of ISA-L does after each call into it.
#pragma once

// ISA-L's AVX-512 code returns with the upper halves of the vector registers in use; the
// SSE code that runs next (ours, built for SSE2) then pays for every instruction until
// they are cleared. Clears them where the processor has them.
inline void ClearUpperVectors() {
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) asm volatile("vzeroupper" ::: "memory");
#endif
}
