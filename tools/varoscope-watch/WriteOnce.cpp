/*
 * Writes one value, given as text, to one item. WriteOnce subscribes the item through an
 * OrvekClient whose data callback, OnChange, fills an Observed record under its mutex on a library
 * thread and wakes the waiting caller. Once a value that is neither Null nor Empty has arrived,
 * ValueForText turns the text into a value of that same type. The value is then written, and the
 * write's completion callback stores the outcome in the same record. The exit code is 0 when the
 * write was taken, 1 when no value came or the write failed, and 2 when the text does not suit the
 * item's type.
 */
#include "WriteOnce.h"

#include "client/OrvekClient.h"
#include "fen/OrvekURL.h"
#include "fen/osdep/TextConversion.h"
#include "network/realtime/WriteOutcomeText.h"
#include "value/TypeCodes.h"
#include "views/watchlist/CellText.h"
#include "views/watchlist/WriteText.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace qv::tools {
namespace {

namespace rt = network::realtime;
using namespace std::chrono_literals;

/// How long the item may take to show its first value.
constexpr auto kFirstValueTimeout = 10s;

// Only ASCII A to Z are lowered, so the result does not depend on the locale.
std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// The hex form needs more than two characters, so "0x" alone is read as decimal and fails on the
// "x". For example, "0xFF" gives 255, "0x100000000" has nine digits and is refused before parsing,
// "4294967296" overflows in from_chars, and a trailing character leaves `end` short of `last`.
std::optional<std::uint32_t> WordOf(const std::string& text)
{
    const bool hex = text.size() > 2 && LowerCase(text.substr(0, 2)) == "0x";
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    if (hex && last - first > 8)
        return std::nullopt;
    std::uint32_t word = 0;
    const auto [end, error] = std::from_chars(first, last, word, hex ? 16 : 10);
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return word;
}

/// What the one subscription of WriteOnce has seen, filled on a library
/// thread.
struct Observed {
    std::mutex mutex;
    std::condition_variable changed;
    // Recomputed from the stored value on every change, not set once.
    bool hasValue = false;
    value::VarData value = value::VarData::MakeTyped(value::TypeCode::Null);
    // Quality and error code are those of the latest change, even one without a value, so that the
    // timeout message can say why no value came.
    std::uint64_t quality = 0;
    std::int32_t errorCode = 0;
    // Set only by the write's completion callback.
    std::optional<rt::WriteOutcome> outcome;
};

// Only a change whose mask includes Value and that carries a value replaces the stored value;
// quality and error code are taken from every change.
void OnChange(void* context, std::int32_t, std::uint32_t changeMask, const value::VarData* value, std::uint64_t quality,
              std::int32_t errorCode, fen::AbsTime)
{
    auto& seen = *static_cast<Observed*>(context);
    std::lock_guard lock(seen.mutex);
    if ((changeMask & rt::ChangeMask::Value) != 0 && value != nullptr)
        seen.value = *value;
    seen.quality = quality;
    seen.errorCode = errorCode;
    // The type to write is the type of the first real value; until one
    // comes (the process may not have published yet) the quality says why.
    seen.hasValue = seen.value.Code() != value::TypeCode::Null && seen.value.Code() != value::TypeCode::Empty;
    seen.changed.notify_all();
}

} // namespace

// The type of `last` picks the parser, and `why` is set only on failure. A Unicode string item
// also gets a value made with MakeAnsi.
std::optional<value::VarData> ValueForText(const value::VarData& last, const std::string& text, std::string& why)
{
    switch (last.Code()) {
    case value::TypeCode::Logical: {
        const std::string word = LowerCase(text);
        if (word == "1" || word == "true")
            return value::VarData::MakeLogical(true);
        if (word == "0" || word == "false")
            return value::VarData::MakeLogical(false);
        why = "\"" + text + "\" is not true, false, 1 or 0";
        return std::nullopt;
    }
    case value::TypeCode::Numeric:
        // Bit fields take only the WordOf forms; every other numeric kind goes through
        // IsNumericText and DecimalValueOf.
        if (last.Kind() == value::NumericKind::BitField) {
            if (const auto word = WordOf(text))
                return value::VarData::MakeBitField(*word);
            why = "\"" + text + "\" is not a 32-bit word (0x and up to 8 hexadecimal digits, or 0 to 4294967295)";
            return std::nullopt;
        }
        if (!views::IsNumericText(text)) {
            why = "\"" + text + "\" is not a number";
            return std::nullopt;
        }
        return value::VarData::MakeNumeric(views::DecimalValueOf(text));
    case value::TypeCode::AnsiString:
    case value::TypeCode::UnicodeString:
        return value::VarData::MakeAnsi(text.c_str(), static_cast<std::uint32_t>(text.size()));
    default:
        why = "values of type " + std::to_string(last.Code()) + " cannot be written";
        return std::nullopt;
    }
}

int WriteOnce(const std::string& url, const std::string& text, const std::optional<std::string>& user,
              const std::string& password)
{
    const fen::OrvekURL parsed(fen::osdep::ToWide(fen::String(url.c_str())));
    Observed seen;
    fbfen::orvekclient::OrvekClient client(nullptr);
    if (user)
        client.Login(fen::osdep::ToWide(fen::String(user->c_str())), fen::osdep::ToWide(fen::String(password.c_str())),
                     fen::WString());
    // The context and callback are set before Subscribe, so that the changes it brings reach
    // `seen`.
    client.SetCallbackContext(&seen);
    client.SetDataCallback(OnChange);
    // The same handle ties the later Write to this subscription.
    constexpr std::int32_t kHandle = 1;
    client.Subscribe(kHandle, parsed, 0, 0);

    std::unique_lock lock(seen.mutex);
    // The predicate catches a value that came in before the wait began, and it rechecks after
    // spurious wakeups.
    if (!seen.changed.wait_for(lock, kFirstValueTimeout, [&] { return seen.hasValue; })) {
        std::fprintf(stderr, "varoscope-watch: cannot write %s: no value came within %lld s (%s)\n", url.c_str(),
                     static_cast<long long>(kFirstValueTimeout.count()),
                     views::QualityCellText(seen.quality, seen.errorCode).c_str());
        return 1;
    }
    std::string why;
    const std::optional<value::VarData> value = ValueForText(seen.value, text, why);
    if (!value) {
        std::fprintf(stderr, "varoscope-watch: cannot write %s: %s\n", url.c_str(), why.c_str());
        return 2;
    }
    // Released before Write because the completion callback and OnChange both lock the same mutex.
    lock.unlock();
    client.Write(kHandle, *value, [&seen](const rt::WriteOutcome& outcome) {
        std::lock_guard done(seen.mutex);
        seen.outcome = outcome;
        seen.changed.notify_all();
    });
    lock.lock();
    // The library answers within its own timeout; the margin only guards
    // against a library that never does.
    seen.changed.wait_for(lock, rt::kWriteAnswerTimeout + 5s, [&] { return seen.outcome.has_value(); });
    // A wait that ends without an outcome is reported as NoAnswer.
    const rt::WriteOutcome outcome = seen.outcome.value_or(rt::WriteOutcome{rt::WriteStatus::NoAnswer, {}});
    lock.unlock();
    if (outcome.status != rt::WriteStatus::Written) {
        std::fprintf(stderr, "varoscope-watch: write to %s failed: %s\n", url.c_str(),
                     rt::WriteOutcomeText(outcome).c_str());
        return 1;
    }
    std::printf("%s: written\n", url.c_str());
    return 0;
}

} // namespace qv::tools
