// What the portable identity logic costs per call: the processor-name normaliser over
// the worked examples and over mebibyte inputs, the field sanitizer, the composition.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "processor_name_regex_reference.h"
#include "identity/field_sanitizer.h"
#include "identity/processor_name_normalizer.h"
#include "identity/user_agent.h"

namespace {

const std::vector<std::wstring> kProcessorNames = {
    L"Intel(R) Core(TM) i7-10750H CPU @ 2.60GHz",
    L"11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz",
    L"Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz",
    L"intel core i5 7200u",
    L"INTEL(R) CORE(TM) I7-8700 CPU @ 3.20GHZ",
    L"AMD Ryzen 7 5800H with Radeon Graphics",
    L"AMD Ryzen 9 7950X 16-Core Processor",
    L"amd ryzen 5 5600x",
    L"Ryzen 5 5600X",
    L"AMD Ryzen 7 7840HS w/ Radeon 780M Graphics",
    L"Intel(R) Core(TM) Ultra 7 155H",
    L"Intel Core i7-12",
    L"AMD Ryzen 7 PRO 4750U with Radeon Graphics",
    L"Intel(R) Celeron(R) N4020 CPU @ 1.10GHz",
    L"Intel(R) Pentium(R) CPU G4560 @3.50GHz",
    L"CPU Processor",
};

const std::vector<std::wstring> kFieldValues = {
    L"",
    L"-",
    L"***",
    L"  --Hello,, World--  ",
    L"Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz",
    L"7.9GB",
    L"10.0GB",
    L"16GB",
    L"Book_Pro 14",
    L"a--b",
    L"a - b",
    L"a -b",
    L"a- b",
    L"a- -b",
    L"--a--",
    L"a\tb",
    L"a\r\nb",
    L"a+b",
    L"Caf\u00e9",
    L"x\u00b2",
    L"x \u00d7 y",
    L"A\u00a0B",
    L"C:\\path",
};

// One call per iteration, cycling through the inputs: the time shown is the mean per call.
template <typename Operation>
void CycleThrough(benchmark::State& state, const std::vector<std::wstring>& inputs, Operation operation)
{
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(operation(inputs[next]));
        next = next + 1 == inputs.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NormalizeProcessorName_WorkedExamples(benchmark::State& state)
{
    CycleThrough(state, kProcessorNames, [](const std::wstring& name) { return NormalizeProcessorName(name); });
}
BENCHMARK(BM_NormalizeProcessorName_WorkedExamples);

// The same rules through std::wregex, compiling the expressions on every call: the
// figure the hand-written matching is measured against.
void BM_StdRegexRules_WorkedExamples(benchmark::State& state)
{
    CycleThrough(
        state, kProcessorNames, [](const std::wstring& name) { return reference::PlatformNormalizer{}(name); });
}
BENCHMARK(BM_StdRegexRules_WorkedExamples);

std::wstring Repeated(std::wstring_view piece, std::size_t totalUnits)
{
    std::wstring text;
    while (text.size() + piece.size() <= totalUnits) {
        text += piece;
    }
    return text;
}

// About a mebibyte of code units made of one repeated piece.
void BM_NormalizeProcessorName_Mebibyte(benchmark::State& state, std::wstring_view piece)
{
    const std::wstring input = Repeated(piece, std::size_t{1} << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(NormalizeProcessorName(input));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size() * sizeof(wchar_t)));
}
BENCHMARK_CAPTURE(BM_NormalizeProcessorName_Mebibyte, letters, L"a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormalizeProcessorName_Mebibyte, intel_words, L"intel ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormalizeProcessorName_Mebibyte, intel_run, L"intel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormalizeProcessorName_Mebibyte, separators, L" -\t")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormalizeProcessorName_Mebibyte, ryzen_run, L"ryzen")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormalizeProcessorName_Mebibyte, noise, L"(R)cpu")->Unit(benchmark::kMillisecond);

void BM_SanitizeUserAgentField_DescribedCases(benchmark::State& state)
{
    CycleThrough(state, kFieldValues, [](const std::wstring& value) { return SanitizeUserAgentField(value); });
}
BENCHMARK(BM_SanitizeUserAgentField_DescribedCases);

void BM_ComposeUserAgent(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComposeUserAgent(L"11", L"Intel i7-10750H", L"7.9GB", L"Acme Inc. / Book 15"));
    }
}
BENCHMARK(BM_ComposeUserAgent);

void BM_ComposeUserAgent_AllMissing(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComposeUserAgent(kMissingValue, kMissingValue, kMissingValue, kMissingValue));
    }
}
BENCHMARK(BM_ComposeUserAgent_AllMissing);

} // namespace

BENCHMARK_MAIN();
