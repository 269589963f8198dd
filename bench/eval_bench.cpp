// Expression evaluator speed: evaluations per second of typical statement
// arguments, and heap allocations per evaluation (expected 0), counted by a
// replaced global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "eval/eval.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// g++ takes the replaced operators below for a mismatched malloc/delete pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using vorna::Text255;
namespace eval = vorna::eval;

void Report(benchmark::State& state, long allocations) {
  state.counters["evals_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_eval"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void Numeric(benchmark::State& state, const char* expression) {
  const Text255 text(expression);
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(eval::EvaluateNumeric(text));
  Report(state, g_allocations.load() - before);
}

void Text(benchmark::State& state, const char* expression) {
  const Text255 text(expression);
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(eval::EvaluateText(text));
  Report(state, g_allocations.load() - before);
}

void FormatNumber(benchmark::State& state) {
  const eval::Real48 x{1234567.123456789};
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(eval::FormatNumber(x));
  Report(state, g_allocations.load() - before);
}

void TextToNumber(benchmark::State& state) {
  const Text255 text("-1234567.123500000");
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(eval::TextToNumber(text));
  Report(state, g_allocations.load() - before);
}

void StoredNumberForm(benchmark::State& state) {
  const eval::Real48 x{-0.000123456789};
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(eval::StoredNumberForm(x));
  Report(state, g_allocations.load() - before);
}

BENCHMARK_CAPTURE(Numeric, sum_product, "2+3*4");
BENCHMARK_CAPTURE(Numeric, signed_terms, "-3*2+6/4");
BENCHMARK_CAPTURE(Numeric, trig_identity, "SIN(1)^2+COS(1)^2=1");
BENCHMARK_CAPTURE(Numeric, stored_variables, " 1.2000000000E+01* 3.0000000000E+00+(4-1)^2");
BENCHMARK_CAPTURE(Numeric, keywords, "LEN(\"HELLO\")+ASC(\"A\")+RANDOM(10)");
BENCHMARK_CAPTURE(Text, left, "LEFT$(\"HELLO\",2)");
BENCHMARK_CAPTURE(Text, literal, "\"Hello, world\"");
BENCHMARK(FormatNumber);
BENCHMARK(TextToNumber);
BENCHMARK(StoredNumberForm);

}  // namespace

BENCHMARK_MAIN();
