// Deciding "changed" on the values themselves must agree with comparing their
// JSON text, which is what a receiver can tell apart.

#include "network/realtime/SameValue.h"

#include "network/protocol/VarDataJson.h"

#include "support/VectorOf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <limits>
#include <string>
#include <vector>

namespace {

using qv::network::protocol::VarDataToJson;
using qv::network::realtime::SameValue;
using qv::value::VarData;
namespace TypeCode = qv::value::TypeCode;

using qv::test::VectorOf;

VarData Dictionary(const VarData& key, const VarData& value)
{
    VarData dictionary = VarData::NewDictionary();
    dictionary[key] = value;
    return dictionary;
}

VarData Wrapped(const VarData& value)
{
    VarData flex = value;
    flex.ConvertTo(TypeCode::FlexData);
    return flex;
}

/// Values that differ in one respect each; every call builds new storage.
std::vector<VarData> Values()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VarData one = VarData::MakeNumeric(1);
    const VarData oneBits = VarData::MakeBitField(1);
    const VarData oneInt32 = VarData::MakeNumeric(1, 3);
    const std::uint8_t bytes[] = {1, 2, 3};
    const std::uint8_t otherBytes[] = {1, 2, 4};
    return {
        VarData(), VarData::MakeTyped(TypeCode::Null), VarData::MakeTyped(TypeCode::CairnetBreak),
        VarData::MakeLogical(true), VarData::MakeLogical(false),
        one, oneBits, oneInt32, VarData::MakeNumeric(2), VarData::MakeNumeric(0.0), VarData::MakeNumeric(-0.0),
        VarData::MakeNumeric(nan), VarData::MakeNumeric(std::bit_cast<double>(std::uint64_t{0xFFF0000000000123})),
        VarData::MakeNumeric(std::numeric_limits<double>::infinity()),
        VarData::MakeUInt64(5), VarData::MakeTime(5), VarData::MakeWord32(5), VarData::MakeWord32(6),
        VarData("a"), VarData("b"), VarData(""), VarData(u"a"), VarData(u""),
        VarData(bytes, 3), VarData(otherBytes, 3), VarData(bytes, 2), VarData(bytes, 0),
        VarData(qv::fen::AbsTime{1, 2}), VarData(qv::fen::AbsTime{2, 2}), VarData::MakeTimeNumber({1, 2}),
        VectorOf({one, VarData("a")}), VectorOf({oneBits, VarData("a")}), VectorOf({one}),
        VectorOf({VarData::MakeNumeric(nan)}),
        Dictionary(VarData("k"), one), Dictionary(VarData("k"), oneInt32), Dictionary(VarData("j"), one),
        Dictionary(oneBits, one), Dictionary(one, one),
        Wrapped(one), Wrapped(oneBits), Wrapped(VarData("a")),
    };
}

TEST(SameValueTest, AgreesWithTheJsonTextForEveryPair)
{
    const auto values = Values();
    const auto twins = Values();
    std::vector<std::string> texts;
    for (const auto& value : values)
        texts.push_back(VarDataToJson(value).dump());
    int same = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values.size(); ++j) {
            const bool expected = texts[i] == texts[j];
            EXPECT_EQ(SameValue(values[i], twins[j]), expected) << texts[i] << " against " << texts[j];
            EXPECT_EQ(SameValue(values[i], values[j]), expected) << texts[i] << " against itself " << texts[j];
            same += expected ? 1 : 0;
        }
    }
    // Only each value with itself and its twin: every case differs from the others.
    EXPECT_EQ(same, static_cast<int>(values.size()));
}

} // namespace
