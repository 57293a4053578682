/*
 * Tests OrvekURL parsing and printing against a table of accepted texts and a table of rejected
 * texts, then checks segments, kinds and bounds directly. Each accepted row runs through the
 * grammar check and the OrvekURL constructor separately. Its segments are compared through
 * Describe, it is printed with ToString, and the printed text is parsed again and compared with
 * SameUrl. Rejected rows must get their grammar verdict and make the constructor throw a
 * SyntaxError naming the whole input. ErrorText turns such a throw into a string, so each
 * expectation is a plain string comparison.
 */
#include "fen/OrvekURL.h"
#include "fen/OrvekURLGrammar.h"
#include "fen/SyntaxError.h"
#include "OrvekURLTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv::fen;
using qv::fen::detail::CheckUrlGrammar;
using qv::fen::detail::UrlText;
using qv::fen::detail::UrlVerdict;
using qv::fen::exception::InvalidArgument;
using qv::fen::exception::OutOfRange;
using qv::fen::exception::SyntaxError;
using qv::fen::test::Describe;
using qv::fen::test::Printable;
using qv::fen::test::SameUrl;

namespace {

/// The text of the SyntaxError that `action` throws, or "(no error)".
template <typename Action>
std::string ErrorText(Action action)
{
    // Only SyntaxError is caught here; any other exception escapes the lambda and fails the test
    // as uncaught.
    try {
        action();
    } catch (const SyntaxError& e) {
        return e.what();
    }
    // Reached when the action completes normally, so a missing throw shows up as a string
    // mismatch.
    return "(no error)";
}

// Rows describe segments as Describe() prints them: the kind, then per
// segment its separator (none for the first) and [name] or "..".
struct AcceptedRow {
    const char* name;
    std::u16string text;
    UrlVerdict verdict;
    std::string segments;
    // The text ToString gives back, which may differ from text: a trailing backslash is dropped,
    // quotes around a process without a full stop are removed, and a name ending in a full stop
    // gains quotes, as "a." printing as "'a.'".
    std::u16string printed;
};

// gtest prints a parameter through this operator when a row fails; Printable makes the UTF-16 text
// readable.
std::ostream& operator<<(std::ostream& out, const AcceptedRow& row)
{
    return out << Printable(row.text);
}

// Kind digits in these rows: 1 after two backslashes and a host name (or nothing), 2 for the local
// host ".", 3 after a single leading backslash, 4 for text with no leading backslash.
const AcceptedRow kAccepted[] = {
    {"Empty", u"", UrlVerdict::NoPath, "4", u""},
    {"NetworkRoot", u"\\\\", UrlVerdict::NetworkRoot, "1", u"\\\\"},
    {"LocalHostAlone", u"\\\\.", UrlVerdict::NoProcess, "2", u"\\\\.\\"},
    {"LocalHostBackslash", u"\\\\.\\", UrlVerdict::NoProcess, "2", u"\\\\.\\"},
    {"RootAlone", u"\\", UrlVerdict::NoPath, "3", u"\\"},
    {"HostAlone", u"\\\\h", UrlVerdict::NoProcess, "1 [h]", u"\\\\h"},
    {"HostTrailingBackslash", u"\\\\h\\", UrlVerdict::NoProcess, "1 [h]", u"\\\\h"},
    {"HostProcessTrailingBackslash", u"\\\\h\\p\\", UrlVerdict::NoPath, "1 [h] \\[p]", u"\\\\h\\p"},
    {"HostProcessPath", u"\\\\h\\p\\a.b", UrlVerdict::Path, "1 [h] \\[p] \\[a] .[b]", u"\\\\h\\p\\a.b"},
    {"LocalProcessPath", u"\\\\.\\p\\a", UrlVerdict::Path, "2 [p] \\[a]", u"\\\\.\\p\\a"},
    {"DottedHostStaysUnquotedAndCaseIsKept", u"\\\\Plant.example.com\\PROC\\Var", UrlVerdict::Path,
     "1 [Plant.example.com] \\[PROC] \\[Var]", u"\\\\Plant.example.com\\PROC\\Var"},
    {"QuotedProcessMayHoldFullStop", u"\\\\h\\'p.q'\\a", UrlVerdict::Path, "1 [h] \\[p.q] \\[a]",
     u"\\\\h\\'p.q'\\a"},
    {"QuotedProcessIsUnquotedWhenPrinted", u"\\\\h\\'pq'\\a", UrlVerdict::Path, "1 [h] \\[pq] \\[a]",
     u"\\\\h\\pq\\a"},
    {"DoubledApostropheInQuotes", u"\\\\h\\p\\'x''y.z'", UrlVerdict::Path, "1 [h] \\[p] \\[x'y.z]",
     u"\\\\h\\p\\'x''y.z'"},
    {"SpaceAndSlashNeedNoQuotes", u"\\\\h\\p\\a b/c\td", UrlVerdict::Path, "1 [h] \\[p] \\[a b/c\\u0009d]",
     u"\\\\h\\p\\a b/c\td"},
    {"QuotedBackslashAndLineEnds", u"'a\\b'.'c\r\nd'", UrlVerdict::Path, "4 [a\\b] .[c\\u000D\\u000Ad]",
     u"'a\\b'.'c\r\nd'"},
    {"TrailingBackslashIsDropped", u"a\\b\\", UrlVerdict::Path, "4 [a] \\[b]", u"a\\b"},
    {"TrailingFullStopJoinsName", u"\\\\h\\p\\a.", UrlVerdict::Path, "1 [h] \\[p] \\[a.]", u"\\\\h\\p\\'a.'"},
    {"TrailingFullStopAfterQuotes", u"x.'a'.", UrlVerdict::Path, "4 [x] .[a.]", u"x.'a.'"},
    {"ParentAlone", u"..\\", UrlVerdict::NoPath, "4 ..", u"..\\"},
    {"ParentChain", u"..\\..\\a.b", UrlVerdict::Path, "4 .. \\.. \\[a] .[b]", u"..\\..\\a.b"},
    {"RootParent", u"\\..\\a", UrlVerdict::Path, "3 .. \\[a]", u"\\..\\a"},
    {"QuotedParentLookalike", u"'..'", UrlVerdict::Path, "4 [..]", u"'..'"},
    {"LocalQuotedFullStop", u"\\\\.\\'.'", UrlVerdict::NoPath, "2 [.]", u"\\\\.\\'.'"},
    {"NonAsciiAndSurrogates", u"\\\\h\\proze\u00DF\\\xD800.\uFFFF", UrlVerdict::Path,
     "1 [h] \\[proze\\u00DF] \\[\\uD800] .[\\uFFFF]", u"\\\\h\\proze\u00DF\\\xD800.\uFFFF"},
};

class OrvekURLAccepted : public ::testing::TestWithParam<AcceptedRow> {};

TEST_P(OrvekURLAccepted, ParsesPrintsAndReadsBack)
{
    const AcceptedRow& row = GetParam();
    // The verdict tells whether a path follows the host and process; NoPath, NoProcess and
    // NetworkRoot accept shorter texts.
    EXPECT_EQ(CheckUrlGrammar(UrlText(row.text)), row.verdict);

    const OrvekURL url(row.text.c_str());
    EXPECT_EQ(Describe(url), row.segments);
    const WString printed = url.ToString();
    EXPECT_EQ(Printable(printed.View()), Printable(row.printed));

    // Parsing the printed text must give the same URL, so printing has to quote whatever the
    // parser would otherwise split, such as the trailing full stop of "a.".
    const OrvekURL again(printed);
    EXPECT_TRUE(SameUrl(url, again)) << Describe(url) << " read back as " << Describe(again);
}

INSTANTIATE_TEST_SUITE_P(Table, OrvekURLAccepted, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct RejectedRow {
    const char* name;
    std::u16string text;
    UrlVerdict verdict; ///< an accepting verdict where only the segments fail
};

std::ostream& operator<<(std::ostream& out, const RejectedRow& row)
{
    return out << Printable(row.text);
}

// The verdict names the rule the grammar finds broken, e.g. DoubleSeparator both for "a..b" and
// for a parent ".." after a process.
const RejectedRow kRejected[] = {
    {"ThreeBackslashes", u"\\\\\\", UrlVerdict::ThirdBackslash},
    {"LocalHostWithoutBackslash", u"\\\\.p", UrlVerdict::MissingHostEnd},
    {"HostFollowedBySpace", u"\\\\h p\\q", UrlVerdict::MissingHostEnd},
    {"HostStartsWithApostrophe", u"\\\\'h'\\p", UrlVerdict::BadHostName},
    {"ProcessStartsWithBackslash", u"\\\\h\\\\p", UrlVerdict::DoubleSeparator},
    {"ProcessThenFullStop", u"\\\\h\\p.x", UrlVerdict::BadProcess},
    {"QuotesDoNotProtectProcess", u"\\\\h\\'a/b'\\x", UrlVerdict::BadProcess},
    {"ParentAfterProcess", u"\\\\h\\p\\..\\a", UrlVerdict::DoubleSeparator},
    {"EmptyProcessBeforeLineFeed", u"\\\\h\\\nx", UrlVerdict::EmptySegment},
    {"TwoFullStops", u"a..b", UrlVerdict::DoubleSeparator},
    {"LoneFullStop", u".", UrlVerdict::BadPath},
    {"ParentAtEnd", u"..", UrlVerdict::BadPath},
    {"ParentThenTwoBackslashes", u"..\\\\a", UrlVerdict::DoubleSeparator},
    {"RootSingleFullStop", u"\\.a", UrlVerdict::BadPath},
    {"RootSecondParent", u"\\..\\..\\a", UrlVerdict::DoubleSeparator},
    {"LeftoverAfterQuotes", u"'a'b", UrlVerdict::BadPath},
    {"LineFeedAfterSeparator", u"a.\n", UrlVerdict::EmptySegment},
    {"UnclosedQuote", u"'abc", UrlVerdict::UnclosedQuote},
    {"DoubledApostropheAtEnd", u"'abc''", UrlVerdict::UnclosedQuote},
};

class OrvekURLRejected : public ::testing::TestWithParam<RejectedRow> {};

TEST_P(OrvekURLRejected, ThrowsSyntaxErrorNamingTheWholeText)
{
    const RejectedRow& row = GetParam();
    EXPECT_EQ(CheckUrlGrammar(UrlText(row.text)), row.verdict);
    // The rows are ASCII, which the locale charset keeps as it is.
    const std::string ascii(row.text.begin(), row.text.end());
    // The message is "SyntaxError: " followed by the entire input, not only the part that failed.
    EXPECT_EQ(ErrorText([&] { OrvekURL url(row.text.c_str()); }), "SyntaxError: " + ascii);
}

TEST(OrvekURL, EmptyQuotedNameIsRefusedByItsSegment)
{
    // The grammar lets '' through; the empty name is refused without the text.
    for (const char16_t* text : {u"a.''", u"\\\\h\\''", u"\\\\h\\p\\''.b"})
        EXPECT_EQ(ErrorText([&] { OrvekURL url(text); }), "SyntaxError") << Printable(text);
}

INSTANTIATE_TEST_SUITE_P(Table, OrvekURLRejected, ::testing::ValuesIn(kRejected),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrvekURL, NullIsTheEmptyTextAndEmbeddedNulIsRejected)
{
    // A null pointer parses like the empty text: kind 4 with no segments.
    const OrvekURL empty(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(Describe(empty), "4");

    const char16_t withNul[] = u"\\\\h\\p\0\\x";
    // The explicit length 8 counts every character before the terminator, NUL included, so the NUL
    // becomes part of the text and is refused.
    EXPECT_THROW(OrvekURL(WString(withNul, 8)), SyntaxError);
    // The pointer form stops at the NUL, as any NUL-terminated text does.
    EXPECT_EQ(Describe(OrvekURL(withNul)), "1 [h] \\[p]");
}

TEST(OrvekURLSegment, SeparatorIsCheckedBeforeTheName)
{
    // Separator 0 means none, as for the first segment of a URL.
    EXPECT_TRUE(OrvekURL::Segment(0, u"a").HasNoSeparator());
    EXPECT_FALSE(OrvekURL::Segment(u'.', u"a").HasNoSeparator());
    EXPECT_EQ(OrvekURL::Segment(u'\\').GetSeparator(), u'\\');

    // Every constructor form checks the separator before the name, so the message names the bad
    // separator even when the name is also empty, as in the third call.
    for (char16_t bad : {u'/', u'x', u' ', u'\''}) {
        const std::string expected = std::string("SyntaxError: ") + static_cast<char>(bad);
        EXPECT_EQ(ErrorText([&] { OrvekURL::Segment named(bad, u"a"); }), expected);
        EXPECT_EQ(ErrorText([&] { OrvekURL::Segment parent(bad); }), expected);
        EXPECT_EQ(ErrorText([&] { OrvekURL::Segment both(bad, u""); }), expected);
    }
    // A valid separator with an empty name throws a SyntaxError carrying no text.
    EXPECT_EQ(ErrorText([] { OrvekURL::Segment empty(u'.', u""); }), "SyntaxError");
}

TEST(OrvekURLSegment, ParentsHaveNoNameUntilOneIsSet)
{
    OrvekURL::Segment parent(u'\\');
    // A segment built from a separator alone is a parent with no name; reading its name throws,
    // and an empty name cannot be set either.
    EXPECT_EQ(ErrorText([&] { parent.GetName(); }), "SyntaxError");
    EXPECT_EQ(ErrorText([&] { parent.SetName(u""); }), "SyntaxError");
    EXPECT_TRUE(parent.IsParent());

    // Setting a non-empty name turns the parent into a named segment.
    parent.SetName(u"x");
    EXPECT_FALSE(parent.IsParent());
    EXPECT_EQ(parent.GetName().View(), u"x");

    OrvekURL::Segment named(0, u"keep");
    // A refused SetName keeps the previous name.
    EXPECT_THROW(named.SetName(u""), SyntaxError);
    EXPECT_EQ(named.GetName().View(), u"keep");
}

TEST(OrvekURL, SegmentAccessIsBoundsCheckedAndCopiesAreIndependent)
{
    OrvekURL url(u"\\\\h\\p");
    EXPECT_EQ(url.GetSegment(1).GetName().View(), u"p");
    // Index 2 is one past the two segments h and p; the mutable and const overloads both check it.
    EXPECT_THROW(url.GetSegment(2), OutOfRange);
    EXPECT_THROW(static_cast<const OrvekURL&>(url).GetSegment(2), OutOfRange);

    // Changing the copy's segment and kind must leave url untouched, so copies share no segments.
    OrvekURL copy(url);
    copy.GetSegment(1).SetName(u"b");
    copy.SetKind(OrvekURL::LocalForm);
    EXPECT_EQ(Describe(url), "1 [h] \\[p]");
}

TEST(OrvekURL, KindZeroIsRefusedAndUnknownKindsPrintError)
{
    OrvekURL url(u"\\\\h\\p");
    EXPECT_THROW(url.SetKind(0), InvalidArgument);
    EXPECT_EQ(url.GetKind(), OrvekURL::HostForm);

    // RelativeForm prints the same segments without the leading backslashes. Kind 5 is no known
    // kind and prints "ERROR" instead of throwing, unlike SetKind(0).
    url.SetKind(OrvekURL::RelativeForm);
    EXPECT_EQ(Printable(url.ToString().View()), "h\\p");
    url.SetKind(5);
    EXPECT_EQ(Printable(url.ToString().View()), "ERROR");
}

} // namespace
