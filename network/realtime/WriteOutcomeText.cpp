#include "network/realtime/WriteOutcomeText.h"

namespace qv::network::realtime {
namespace {

/// `text` with C0 and C1 control characters and DEL as spaces; empty when
/// nothing but spaces is left.
std::string Printable(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080 to U+009F in UTF-8
            result += ' ';
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            result += ' ';
        } else {
            result += static_cast<char>(byte);
        }
    }
    if (result.find_first_not_of(' ') == std::string::npos)
        result.clear();
    return result;
}

/// A process's text cut to what a message line can show, on a character
/// boundary.
std::string Shortened(std::string text)
{
    constexpr std::size_t kLongest = 200;
    if (text.size() <= kLongest)
        return text;
    std::size_t end = kLongest;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // not inside a UTF-8 sequence
    text.resize(end);
    return text + "\u2026";
}

} // namespace

std::string WriteOutcomeText(const WriteOutcome& outcome)
{
    switch (outcome.status) {
    case WriteStatus::Written: return "written";
    case WriteStatus::Failed: {
        std::string text = Printable(outcome.text);
        return text.empty() ? "failed" : Shortened(std::move(text));
    }
    case WriteStatus::NotWritable: return "not writable";
    case WriteStatus::UserMayNotWrite: return "access denied";
    case WriteStatus::NoSuchVariable: return "no such variable";
    case WriteStatus::ValueUnsuitable: return "conversion failed";
    case WriteStatus::RequestUnreadable: return "request not understood";
    case WriteStatus::NoAnswer: return "no answer";
    case WriteStatus::NotConnected: return "not connected";
    case WriteStatus::ProcessNotRunning: return "process not running";
    case WriteStatus::InvalidURL: return "invalid URL";
    case WriteStatus::NotSent: return "could not be sent";
    default: return "failed (status " + std::to_string(outcome.status) + ")";
    }
}

} // namespace qv::network::realtime
