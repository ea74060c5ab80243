#pragma once
// One benchmark per form of a kernel, named <prefix>/<form name>, so that
// the forms can be compared in one run; a form this CPU does not support
// says so instead of giving a time.
#include <benchmark/benchmark.h>

#include <string>

#include "components/KernelForms.h"

namespace qbench {

// run(state, function) times one form's function. Call at static
// initialisation, as the BENCHMARK macros do.
template <typename Function, typename Run>
bool registerForms(const std::string& prefix, const quillon::KernelForm<Function>* forms, int count,
                   void (*apply)(benchmark::internal::Benchmark*), Run run) {
  for (int k = 0; k < count; ++k) {
    const quillon::KernelForm<Function>& form = forms[k];
    benchmark::RegisterBenchmark((prefix + "/" + form.name).c_str(),
                                 [&form, run](benchmark::State& state) {
                                   if (!form.supported()) {
                                     state.SkipWithError("not supported by this CPU");
                                     return;
                                   }
                                   run(state, form.run);
                                 })
        ->Apply(apply);
  }
  return true;
}

}  // namespace qbench
