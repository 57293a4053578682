#include "network/protocol/JsonReader.h"

#include "network/protocol/ProtocolError.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::network::protocol::detail {
namespace {

using Json = nlohmann::json;

/// Builds the document from the parser's events. Each value is placed once
/// (no look back at what is already built), so the whole read is linear.
class Builder final : public nlohmann::json_sax<Json> {
public:
    Json result;

    bool null() override { return Put(Json()); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Put(Json(value)); }
    bool string(string_t& value) override { return Put(Json(std::move(value))); }
    bool binary(binary_t&) override { throw ProtocolError("binary values are not JSON"); }

    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& name) override
    {
        if (open_.back()->contains(name))
            throw ProtocolError("member \"" + name + "\" given twice");
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        throw ProtocolError(std::string("bad JSON: ") + error.what());
    }

private:
    void Count()
    {
        if (++values_ > kMaxJsonValues)
            throw ProtocolError("more than " + std::to_string(kMaxJsonValues) + " JSON values");
    }

    /// Places `value` in the innermost open object or array; the address of
    /// what was placed.
    Json* Place(Json&& value)
    {
        Count();
        if (open_.empty()) {
            result = std::move(value);
            return &result;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.get_ref<Json::array_t&>().push_back(std::move(value));
            return &parent.get_ref<Json::array_t&>().back();
        }
        return &(parent.get_ref<Json::object_t&>()[std::move(key_)] = std::move(value));
    }
    bool Put(Json&& value)
    {
        Place(std::move(value));
        return true;
    }
    bool Open(Json&& empty)
    {
        if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth))
            throw ProtocolError("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        open_.push_back(Place(std::move(empty)));
        return true;
    }
    bool Close()
    {
        open_.pop_back();
        return true;
    }

    /// The open objects and arrays, innermost last. An array's elements move
    /// when it grows, but only the innermost container receives values and
    /// the outer ones hold the addresses of their last elements.
    std::vector<Json*> open_;
    std::string key_;
    std::size_t values_ = 0;
};

} // namespace

Json ReadJson(std::string_view payload)
{
    if (payload.size() > kMaxMessageBytes)
        throw ProtocolError("message of " + std::to_string(payload.size()) + " bytes, over the limit of "
                            + std::to_string(kMaxMessageBytes));
    Builder builder;
    try {
        Json::sax_parse(payload.begin(), payload.end(), &builder);
    } catch (const Json::exception& e) {
        throw ProtocolError(std::string("bad JSON: ") + e.what());
    }
    return std::move(builder.result);
}

} // namespace qv::network::protocol::detail
