// Fuzz target for the network decoders. The first input byte picks what the
// rest is read as (its value modulo 8: value message, process state,
// catalogue, write request, write result, alarm, alarm acknowledgement,
// topic), so that readable corpus files start with a digit from '0' to '7'.
// A decoder may only refuse with ProtocolError; a message it accepts must
// encode, decode again and encode to the same text. An accepted topic must
// be rebuilt, from its parts, to exactly the same text.

#include "FuzzFailure.h"
#include "fen/Exception.h"
#include "network/protocol/AlarmAck.h"
#include "network/protocol/AlarmMessage.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/ProtocolError.h"
#include "network/protocol/Topics.h"
#include "network/protocol/ValueMessage.h"
#include "network/protocol/WriteRequest.h"
#include "network/protocol/WriteResult.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

using namespace qv::network::protocol;
using qv::fen::exception::InvalidArgument;

[[noreturn]] void Fail(const char* what)
{
    qv::fuzz::Fail("Protocol message", what);
}

/// Decodes `payload` (a ProtocolError passes on to the caller), then checks
/// that the message survives encoding and decoding unchanged.
template <typename Message>
void CheckMessage(std::string_view payload, Message (*decode)(std::string_view),
                  std::string (*encode)(const Message&))
{
    const Message message = decode(payload);
    std::string text;
    try {
        text = encode(message);
    } catch (const InvalidArgument&) {
        Fail("a decoded message cannot be encoded");
    }
    try {
        if (encode(decode(text)) != text)
            Fail("encoding is not stable");
    } catch (const ProtocolError& e) {
        Fail(e.what());
    } catch (const InvalidArgument&) {
        Fail("a message decoded from an encoded one cannot be encoded");
    }
}

void CheckTopic(std::string_view topic)
{
    const ParsedTopic parsed = ParseTopic(topic);
    try {
        const std::string rebuilt = TopicKindHasName(parsed.kind)
                                        ? NamedTopic(parsed.process, parsed.kind, parsed.name)
                                        : ProcessTopic(parsed.process, parsed.kind);
        if (rebuilt != topic)
            Fail("a topic rebuilt from its parts differs");
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void Check(std::uint8_t kind, std::string_view payload)
{
    switch (kind % 8) {
    case 0: CheckMessage(payload, DecodeValueMessage, EncodeValueMessage); break;
    case 1: CheckMessage(payload, DecodeProcessState, EncodeProcessState); break;
    case 2: CheckMessage(payload, DecodeCatalogue, EncodeCatalogue); break;
    case 3: CheckMessage(payload, DecodeWriteRequest, EncodeWriteRequest); break;
    case 4: CheckMessage(payload, DecodeWriteResult, EncodeWriteResult); break;
    case 5: CheckMessage(payload, DecodeAlarmMessage, EncodeAlarmMessage); break;
    case 6: CheckMessage(payload, DecodeAlarmAck, EncodeAlarmAck); break;
    default: CheckTopic(payload); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0)
        qv::fuzz::Guard<ProtocolError>("Protocol message",
                                       [&] { Check(data[0], {reinterpret_cast<const char*>(data) + 1, size - 1}); });
    return 0;
}
