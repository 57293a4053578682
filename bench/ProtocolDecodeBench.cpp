// Reading messages as their size grows: time per element must stay flat
// (Google Benchmark's complexity fit should report O(N)), whatever the kind
// of message. Two series: the JSON reader on arrays of 1k to 1M numbers,
// and whole value messages holding vectors of 1k to 100k numbers (a vector
// of 1M is over the message size limit).

#include "network/protocol/Catalogue.h"
#include "network/protocol/JsonReader.h"
#include "network/protocol/ValueMessage.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace proto = qv::network::protocol;
using qv::value::VarData;

void BM_ReadJsonArray(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::string payload = "[0";
    for (std::size_t i = 1; i < count; ++i)
        payload += "," + std::to_string(i);
    payload += "]";
    for (auto _ : state)
        benchmark::DoNotOptimize(proto::detail::ReadJson(payload));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ReadJsonArray)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_DecodeVectorMessage(benchmark::State& state)
{
    const auto count = static_cast<std::uint32_t>(state.range(0));
    VarData vector = VarData::MakeTyped(qv::value::TypeCode::Vector);
    for (std::uint32_t i = count; i-- > 0;)
        vector.SetElement(i, VarData::MakeNumeric(i));
    proto::ValueMessage message;
    message.value = vector;
    const std::string payload = proto::EncodeValueMessage(message);
    for (auto _ : state)
        benchmark::DoNotOptimize(proto::DecodeValueMessage(payload));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_DecodeVectorMessage)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_DecodeCatalogue(benchmark::State& state)
{
    proto::Catalogue catalogue;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        catalogue.variables.push_back({"v" + std::to_string(i), 3, 0, proto::Access::Read, true});
    const std::string payload = proto::EncodeCatalogue(catalogue);
    for (auto _ : state)
        benchmark::DoNotOptimize(proto::DecodeCatalogue(payload));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_DecodeCatalogue)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace
