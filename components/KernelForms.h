#pragma once
// Kernels built in several forms, one per instruction set, that all give the
// same results: a portable loop that runs anywhere, then faster forms for
// instruction sets that not every x86-64 has. The build targets plain x86-64;
// the best form the CPU supports is chosen at run time.
namespace quillon {

template <typename F>
struct KernelForm {
  using Function = F;
  const char* name;
  bool (*supported)();
  F* run;
};

// The last of forms[0 .. count - 1] that this CPU supports (forms[0] runs
// anywhere).
template <typename Function>
const KernelForm<Function>& bestKernelForm(const KernelForm<Function>* forms, int count) {
  int best = 0;
  for (int k = 1; k < count; ++k) {
    if (forms[k].supported()) best = k;
  }
  return forms[best];
}

inline bool anyCpu() { return true; }

#if defined(__GNUC__) && defined(__x86_64__)
#define QUILLON_X86_KERNEL_FORMS 1
// The CPU is read here too, not only by the runtime's constructor, so that a
// choice made while libraries are still being loaded is right as well.
inline bool cpuHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
inline bool cpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace quillon
