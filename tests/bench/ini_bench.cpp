// Parsing INI text: a file of N sections, each with two items, as a
// hand-edited language or modem file might grow. ParseSections, by number of
// sections, should grow with the file, not its square.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/ini.h"

namespace {

std::string sections(int n) {
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * 48);
  for (int i = 0; i < n; ++i) {
    char lines[96];
    std::snprintf(lines, sizeof lines, "[Section %d]\nSTRING01 = \"AT%d\"\nINFO1 = note\n", i, i);
    text += lines;
  }
  return text;
}

void ParseSections(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = sections(n);
  for (auto _ : state) {
    plat::ini::File f;
    f.parse(text);
    std::string value;
    if (f.get_string("Section " + std::to_string(n - 1), "STRING01", value) != plat::ini::kOk) {
      state.SkipWithError("last section not found");
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetComplexityN(n);
}
BENCHMARK(ParseSections)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
