// What each load of the selection window spends reading its stored definition, the
// largest of the six: both photographs and nine controls.

#include <benchmark/benchmark.h>

#include "program/stored_definitions.h"
#include "app/stored_form.h"

namespace {

using namespace infusotto;

void ReadForm1(benchmark::State& state) {
    const auto bytes = stored_definition(Form1);
    for (auto _ : state) {
        WindowDefinition def;
        auto problem = read_definition(bytes, def);
        benchmark::DoNotOptimize(problem);
        benchmark::DoNotOptimize(def);
        if (problem) state.SkipWithError(problem->message.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(ReadForm1);

}  // namespace

BENCHMARK_MAIN();
