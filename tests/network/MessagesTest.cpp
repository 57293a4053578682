// The messages around the value: process state, catalogue, writes, alarms,
// the rules every envelope follows, and the example of docs/protocol.md.

#include "fen/Exception.h"
#include "network/protocol/AlarmAck.h"
#include "network/protocol/AlarmMessage.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/ProtocolError.h"
#include "network/protocol/ValueMessage.h"
#include "network/protocol/WriteRequest.h"
#include "network/protocol/WriteResult.h"

#include "network/protocol/JsonReader.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qv::network::protocol;
using qv::fen::AbsTime;
using qv::value::VarData;

// Each payload is decoded exactly as printed, so a change to any decoder that refuses one of these
// texts breaks the published commands as well as this test.
TEST(ProtocolMessages, ExampleOfTheProtocolPage)
{
    // The three payloads that docs/protocol.md publishes with mosquitto_pub.
    const ProcessState state = DecodeProcessState(R"({"v":1,"state":"running"})");
    EXPECT_EQ(state.state, RunState::Running);

    const Catalogue catalogue = DecodeCatalogue(
        R"({"v":1,"variables":[{"path":"drum.level","type":3,"kind":0,"access":1,"valued":true}]})");
    ASSERT_EQ(catalogue.variables.size(), 1u);
    EXPECT_EQ(catalogue.variables[0].path, "drum.level");
    EXPECT_EQ(catalogue.variables[0].type, qv::value::TypeCode::Numeric);
    EXPECT_EQ(catalogue.variables[0].access, Access::Read);
    EXPECT_TRUE(catalogue.variables[0].valued); // its value goes out first

    // The value is an object with the type word under "t" and the number under "n", and the time
    // gives seconds and fraction as decimal strings; the fraction "9223372036854775808" comes back
    // as 1ull << 63, so "f" is read as a full unsigned 64-bit count.
    const ValueMessage value = DecodeValueMessage(
        R"({"v":1,"value":{"t":3,"n":42.5},"quality":"0x0000000000000000","error":0,)"
        R"("time":{"s":"3786912000","f":"9223372036854775808"}})");
    EXPECT_EQ(value.value.TypeWord(), 3u);
    EXPECT_EQ(value.value.ToDouble(), 42.5);
    std::int64_t unixSeconds = 0;
    // The conversion returns 0 on success and writes the seconds through its out parameter; the
    // ASSERT stops the test before the next check reads a value the call did not write.
    ASSERT_EQ(qv::fen::AbsTimeToUnixSeconds(value.time, qv::fen::Rounding::Truncate, unixSeconds), 0);
    EXPECT_EQ(unixSeconds, 1704067200); // 2024-01-01 00:00:00 UTC
    EXPECT_EQ(value.time.fraction, 1ull << 63);
}

TEST(ProtocolMessages, StateAndLastWill)
{
    // The last will is a fixed text with its members in key order and no pid, time or instance.
    EXPECT_EQ(LastWillPayload(), R"({"state":"failed","v":1})");
    const ProcessState running{RunState::Running, 4711, AbsTime{5, -7}, {}, "5f0c2a9b"};
    // AbsTime{5, -7} is fraction then seconds, and both go out as strings under "f" and "s", so
    // the negative seconds survive as "-7"; every object is written with its keys sorted.
    EXPECT_EQ(EncodeProcessState(running),
              R"({"instance":"5f0c2a9b","pid":4711,"since":{"f":"5","s":"-7"},"state":"running","v":1})");
    const ProcessState back = DecodeProcessState(EncodeProcessState(running));
    EXPECT_EQ(back.pid, 4711);
    EXPECT_EQ(back.since, (AbsTime{5, -7}));
    EXPECT_EQ(back.instance, "5f0c2a9b");
    EXPECT_EQ(DecodeProcessState(R"({"v":1,"state":"stopped"})").state, RunState::Stopped);
    // The members are state, pid, since, heartbeatMs and instance in that order; a heartbeat of
    // 1000 goes out and comes back unchanged.
    EXPECT_EQ(DecodeProcessState(EncodeProcessState({RunState::Running, {}, {}, 1000, {}})).heartbeatMs, 1000);
    // A heartbeat of 99 is refused on decode and 60001 on encode, while 1000 passes; the two
    // refusals pin the range from both sides.
    EXPECT_THROW(DecodeProcessState(R"({"v":1,"state":"running","heartbeat":99})"), ProtocolError);
    EXPECT_THROW(EncodeProcessState({RunState::Running, {}, {}, 60001, {}}), qv::fen::exception::InvalidArgument);
    // The instance token is text of 1 to 64 bytes.
    EXPECT_THROW(DecodeProcessState(R"({"v":1,"state":"running","instance":7})"), ProtocolError);
    // An empty token is refused on decode, and a 65-byte one on encode, one past the 64 the
    // comment above allows.
    EXPECT_THROW(DecodeProcessState(R"({"v":1,"state":"running","instance":""})"), ProtocolError);
    EXPECT_THROW(EncodeProcessState({RunState::Running, {}, {}, {}, std::string(65, 'x')}),
                 qv::fen::exception::InvalidArgument);
    // State names are matched exactly: "Running" is refused where "running" is accepted.
    EXPECT_THROW(DecodeProcessState(R"({"v":1,"state":"Running"})"), ProtocolError);
    // A pid of 0 is refused, though a message without a pid decodes.
    EXPECT_THROW(DecodeProcessState(R"({"v":1,"state":"running","pid":0})"), ProtocolError);
}

TEST(ProtocolMessages, CatalogueRoundTripAndRules)
{
    Catalogue catalogue;
    // The members are path, type, kind, access, valued and count; Read | Write is encoded as 3 and
    // Read alone as 1.
    catalogue.variables.push_back({"drum.level", 3, 7, Access::Read | Access::Write});
    // The backslash and quotes in this path are kept through JSON escaping: the backslash shows
    // doubled in the encoded text and decodes back to a single one.
    catalogue.variables.push_back({"a\\'x.y'", 0x1005, 0, Access::Read, true});
    catalogue.alarms.push_back({"drum high/1", "Drum level high", 700, "drum.level"});
    const std::string text = EncodeCatalogue(catalogue);
    // Keys are sorted at every level, so "alarms" comes before "v" and "variables"; variables keep
    // the order they were pushed in; type 0x1005 is written in decimal as 4101.
    EXPECT_EQ(text, R"({"alarms":[{"id":"drum high/1","path":"drum.level","severity":700,"text":"Drum level high"}],)"
                    R"("v":1,"variables":[{"access":3,"kind":7,"path":"drum.level","type":3,"valued":false},)"
                    R"({"access":1,"kind":0,"path":"a\\'x.y'","type":4101,"valued":true}]})");
    const Catalogue back = DecodeCatalogue(text);
    ASSERT_EQ(back.variables.size(), 2u);
    EXPECT_EQ(back.variables[1].path, "a\\'x.y'");
    EXPECT_EQ(back.variables[0].kind, 7);
    EXPECT_FALSE(back.variables[0].valued);
    EXPECT_TRUE(back.variables[1].valued);
    ASSERT_EQ(back.alarms.size(), 1u);
    EXPECT_EQ(back.alarms[0].id, "drum high/1");
    EXPECT_EQ(back.alarms[0].severity, 700);

    // Refused in turn: no variables member, a path that opens with a quoted segment, a path listed
    // twice, a type over 16 bits, kind 16, valued given as text, an empty alarm id, and severity
    // 1001.
    for (const char* bad : {
             R"({"v":1})",
             R"({"v":1,"variables":[{"path":"'drum'.level","type":3}]})",
             R"({"v":1,"variables":[{"path":"a","type":3},{"path":"a","type":2}]})",
             R"({"v":1,"variables":[{"path":"a","type":65536}]})",
             R"({"v":1,"variables":[{"path":"a","type":3,"kind":16}]})",
             R"({"v":1,"variables":[{"path":"a","type":3,"valued":"true"}]})",
             R"({"v":1,"variables":[],"alarms":[{"id":""}]})",
             R"({"v":1,"variables":[],"alarms":[{"id":"x","severity":1001}]})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DecodeCatalogue(bad), ProtocolError);
    }
    // A second "drum.level" is a duplicate path; the encoder refuses it with InvalidArgument,
    // while the decoder refuses the same case with ProtocolError.
    catalogue.variables.push_back({"drum.level", 3, 0, Access::Read});
    EXPECT_THROW(EncodeCatalogue(catalogue), qv::fen::exception::InvalidArgument);
}

TEST(ProtocolMessages, CatalogueCarriesAVectorsElementCountWhenKnown)
{
    Catalogue catalogue;
    // The sixth member is the optional count: 4294967295, the largest uint32, is kept, 0 is kept
    // as a known count, and leaving it out leaves the optional empty.
    catalogue.variables.push_back({"levels", 0x3007, 0, Access::Read, true, 4294967295u});
    catalogue.variables.push_back({"empty", 0x3007, 0, Access::Read, true, 0u});
    catalogue.variables.push_back({"unknown", 0x3007});
    const Catalogue back = DecodeCatalogue(EncodeCatalogue(catalogue));
    ASSERT_EQ(back.variables.size(), 3u);
    EXPECT_EQ(back.variables[0].count, 4294967295u);
    EXPECT_EQ(back.variables[1].count, 0u);
    EXPECT_FALSE(back.variables[2].count.has_value());
    // Equal encodings show that a count that was absent stays absent and is not written as 0.
    EXPECT_EQ(EncodeCatalogue(back), EncodeCatalogue(catalogue));

    // Refused: a negative count, 4294967296, one past the uint32 maximum, and a count given as a
    // string.
    for (const char* bad : {
             R"({"v":1,"variables":[{"path":"a","type":12295,"count":-1}]})",
             R"({"v":1,"variables":[{"path":"a","type":12295,"count":4294967296}]})",
             R"({"v":1,"variables":[{"path":"a","type":12295,"count":"3"}]})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DecodeCatalogue(bad), ProtocolError);
    }
}

TEST(ProtocolMessages, WritesAndAlarmsRoundTrip)
{
    // The bit field 0x81 is the number 129, which the encoding writes as 129.0 under the bit
    // field's own type word.
    const WriteRequest request{"monitor-1", "operator", VarData::MakeBitField(0x81)};
    EXPECT_EQ(EncodeWriteRequest(request), R"({"id":"monitor-1","user":"operator","v":1,"value":{"n":129.0,"t":524291}})");
    const WriteRequest request2 = DecodeWriteRequest(EncodeWriteRequest(request));
    EXPECT_EQ(request2.id, "monitor-1");
    EXPECT_EQ(request2.user, "operator");
    EXPECT_EQ(request2.value.TypeWord(), request.value.TypeWord());
    EXPECT_EQ(request2.value.ToDouble(), 129.0);
    // An empty id and a missing value are each enough to refuse a write request.
    EXPECT_THROW(DecodeWriteRequest(R"({"v":1,"id":"","value":{"t":0}})"), ProtocolError);
    EXPECT_THROW(DecodeWriteRequest(R"({"v":1,"id":"x"})"), ProtocolError);

    // The members are id, status and text, and the status keeps the code given to it.
    const WriteResult result = DecodeWriteResult(EncodeWriteResult({"monitor-1", WriteStatus::AccessDenied, "no"}));
    EXPECT_EQ(result.id, "monitor-1");
    EXPECT_EQ(result.status, WriteStatus::AccessDenied);
    EXPECT_EQ(result.text, "no");
    // 2147483648 is one past the int32 maximum, so the status no longer fits and is refused.
    EXPECT_THROW(DecodeWriteResult(R"({"v":1,"id":"x","status":2147483648})"), ProtocolError);

    // The members are raised, acknowledged, text, severity, time and user; raised false with
    // acknowledged true is a state the message has to carry.
    const AlarmMessage alarm{false, true, "Drum level high", 700, AbsTime{1, 2}, "operator"};
    const AlarmMessage alarm2 = DecodeAlarmMessage(EncodeAlarmMessage(alarm));
    EXPECT_FALSE(alarm2.raised);
    EXPECT_TRUE(alarm2.acknowledged);
    EXPECT_EQ(alarm2.text, alarm.text);
    EXPECT_EQ(alarm2.severity, 700);
    EXPECT_EQ(alarm2.time, alarm.time);
    EXPECT_EQ(alarm2.user, "operator");
    // A message that only names a state is refused.
    EXPECT_THROW(DecodeAlarmMessage(R"({"v":1,"state":"acknowledged"})"), ProtocolError);

    const AlarmAck ack = DecodeAlarmAck(EncodeAlarmAck({"operator", "checked"}));
    EXPECT_EQ(ack.user, "operator");
    EXPECT_EQ(ack.comment, "checked");
}

TEST(ProtocolMessages, EnvelopeRules)
{
    // Later revisions of version 1 may add members; readers skip them.
    EXPECT_EQ(DecodeValueMessage(R"({"v":1,"value":{"t":0},"unit":"m"})").time, AbsTime::Earliest());
    // Quality is a string with an "0x" prefix whose hex digits may be lower case; "0x2000abc"
    // reads as 0x2000ABC.
    const ValueMessage lowerCase = DecodeValueMessage(R"({"v":1,"value":{"t":0},"quality":"0x2000abc"})");
    EXPECT_EQ(lowerCase.quality, 0x2000ABCu);

    // Unknown members are skipped only at the top level; the time object refuses its extra "z".
    // Also refused: an empty or null payload, a missing, wrong or quoted "v", a duplicated member
    // at either level, trailing text, a quality over 64 bits, without "0x" or negative, an error
    // below the int32 minimum, and a text value holding a byte that is not valid UTF-8.
    for (const char* bad : {
             "",
             "null",
             R"({"value":{"t":0}})",
             R"({"v":2,"value":{"t":0}})",
             R"({"v":"1","value":{"t":0}})",
             R"({"v":1,"v":1,"value":{"t":0}})",
             R"({"v":1,"value":{"t":0,"t":3}})",
             R"({"v":1,"value":{"t":0}} x)",
             R"({"v":1,"value":{"t":0},"quality":"0x10000000000000000"})",
             R"({"v":1,"value":{"t":0},"quality":"2000"})",
             R"({"v":1,"value":{"t":0},"quality":"0x-1"})",
             R"({"v":1,"value":{"t":0},"error":-2147483649})",
             R"({"v":1,"value":{"t":0},"time":{"s":"0","f":"0","z":"0"}})",
             R"({"v":1,"value":{"t":0},"time":{"s":0,"f":0}})",
             "{\"v\":1,\"value\":{\"t\":4101,\"a\":\"\xFF\"}}",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DecodeValueMessage(bad), ProtocolError);
    }
}

namespace {

/// A value message holding a vector of `count` numbers.
std::string VectorMessage(std::uint32_t count)
{
    // The loop runs i from count - 1 down to 0, and each element holds its own index as a number;
    // with count 0 the body never runs and the vector stays empty.
    VarData vector = VarData::MakeTyped(qv::value::TypeCode::Vector);
    for (std::uint32_t i = count; i-- > 0;)
        vector.SetElement(i, VarData::MakeNumeric(i));
    ValueMessage message;
    message.value = vector;
    return EncodeValueMessage(message);
}

} // namespace

TEST(ProtocolMessages, LargeArraysDecodeInOnePass)
{
    // A reader that looks back over an array at each element takes tens of
    // seconds here; one pass takes a fraction of a second, sanitizers too.
    const std::string payload = VectorMessage(200'000);
    const auto start = std::chrono::steady_clock::now();
    const ValueMessage decoded = DecodeValueMessage(payload);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // All 200,000 elements arrive, and the last holds its own index, 199,999.
    EXPECT_EQ(decoded.value.Size(), 200'000u);
    EXPECT_EQ(decoded.value.GetElement(199'999).ToDouble(), 199'999);

    // Every kind shares the reader: 240,000 empty objects in a write request.
    std::string junk = R"({"v":1,"id":"x","junk":[{})";
    // The first object is already in the opening text, so starting at 1 gives 240,000 objects in
    // all.
    for (int i = 1; i < 240'000; ++i)
        junk += ",{}";
    junk += "]}";
    const auto again = std::chrono::steady_clock::now();
    // The request is refused because it has no value, and that refusal also has to come within the
    // five seconds.
    EXPECT_THROW(DecodeWriteRequest(junk), ProtocolError); // no value: not a write
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(5));
}

TEST(ProtocolMessages, MessagesOverALimitAreRefusedBeforeTheyAreBuilt)
{
    using namespace qv::network::protocol::detail;
    // The lambda returns the ProtocolError text, or "accepted", so each check can look for the
    // phrase that names the limit it hit.
    const auto refused = [](const std::string& payload) {
        try {
            DecodeValueMessage(payload);
        } catch (const ProtocolError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    std::string big = R"({"v":1,"value":{"t":8,"a":")";
    // kMaxMessageBytes bytes of text alone, with the envelope around them, make the payload longer
    // than the limit.
    big.append(kMaxMessageBytes, 'x');
    big += "\"}}";
    EXPECT_NE(refused(big).find("over the limit"), std::string::npos);

    // kMaxJsonDepth + 1 brackets nest one level too deep; the payload is a bare array with no
    // envelope, so the depth refusal has to come before the check that wants an object with "v".
    std::string deep(kMaxJsonDepth + 1, '[');
    deep.append(kMaxJsonDepth + 1, ']');
    EXPECT_NE(refused(deep).find("nested deeper"), std::string::npos);

    // "[0" followed by kMaxJsonValues of ",0" gives kMaxJsonValues + 1 numbers, one more than the
    // limit, with the array itself on top of those.
    std::string many = "[0";
    for (std::size_t i = 0; i < kMaxJsonValues; ++i)
        many += ",0";
    many += "]";
    EXPECT_NE(refused(many).find("JSON values"), std::string::npos);
}
