// The texts of the watcher's rows: CSV quoting, control characters, display
// widths and ISO times.

#include "CsvRow.h"
#include "DisplayWidth.h"
#include "IsoTime.h"
#include "TableRow.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

namespace qv::test {
namespace {

/// Sets a character type locale for the object's lifetime.
class ScopedCharacterLocale {
public:
    explicit ScopedCharacterLocale(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr))
    {
        std::setlocale(LC_CTYPE, name);
    }
    ~ScopedCharacterLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }

private:
    std::string previous_;
};

TEST(WatchOutput, QuotesCsvFieldsThatNeedIt)
{
    struct Case {
        const char* text;
        const char* field;
    };
    for (const Case& c : {Case{"drum.level", "drum.level"}, Case{"", ""}, Case{"1,5", "\"1,5\""},
                          Case{"say \"hi\"", "\"say \"\"hi\"\"\""}, Case{"two\nlines", "\"two\nlines\""},
                          Case{"cr\r", "\"cr\r\""}})
        EXPECT_EQ(tools::CsvField(c.text), c.field) << c.text;
}

TEST(WatchOutput, ShowsControlCharactersInNamesAndValuesAsBlanks)
{
    // An escape sequence (ESC, or its one-character form CSI, U+009B) or a
    // line break from the network must neither reach the terminal nor split
    // a line or a record.
    tools::ChangeRow row;
    row.url = "\\\\h\\p\\tag\x1b]0;x\x07";
    row.name = "tag\x1b]0;x\x07";
    row.value = "a\x1b[2Jb\nc\r\xC2\x9B" "1m\x7f";
    row.time = "12:00:00";
    row.quality = "good";
    row.access = "Read Only";
    const std::string name = "tag ]0;x ";
    const std::string value = "a [2Jb c  1m ";
    EXPECT_EQ(tools::TableRow(name.size(), 0).Line(row), name + "  " + value + "  12:00:00  good\n");
    EXPECT_EQ(tools::CsvRow().Line(row),
              "\\\\h\\p\\" + name + "," + name + "," + value + ",12:00:00,good,,,Read Only\n");

    // A value of blanks alone is still a value.
    row.value = " \t";
    EXPECT_NE(tools::CsvRow().Line(row).find("," + name + ",  ,12:00:00,"), std::string::npos);
}

TEST(WatchOutput, CountsDisplayColumns)
{
    struct Case {
        const char* text;
        std::size_t utf8Locale;
        std::size_t plainLocale;
    };
    // Without a UTF-8 locale each UTF-8 character counts one; a character
    // without a width (a tab) counts one too.
    for (const Case& c : {Case{"level", 5, 5}, Case{"température", 11, 11}, Case{"温度", 4, 2}, Case{"a\tb", 3, 3}}) {
        {
            ScopedCharacterLocale utf8("C.UTF-8");
            EXPECT_EQ(tools::DisplayWidth(c.text), c.utf8Locale) << c.text;
            EXPECT_EQ(tools::PadToWidth(c.text, 6), c.text + std::string(6 - std::min<std::size_t>(6, c.utf8Locale), ' '));
        }
        ScopedCharacterLocale plain("C");
        EXPECT_EQ(tools::DisplayWidth(c.text), c.plainLocale) << c.text;
    }
}

TEST(WatchOutput, WritesIsoTimesInTheLocalZone)
{
    struct Case {
        const char* zone;
        std::int64_t seconds;
        std::uint64_t milliseconds;
        const char* text;
    };
    for (const Case& c : {Case{"UTC0", 1796696006, 188, "2026-12-08T02:13:26.188+00:00"},
                          Case{"<-0330>3:30", 1796696006, 188, "2026-12-07T22:43:26.188-03:30"},
                          Case{"<+0545>-5:45", 1796696006, 0, "2026-12-08T07:58:26.000+05:45"},
                          Case{"UTC0", -1, 500, "1969-12-31T23:59:59.500+00:00"}}) {
        ScopedEnvironment zone("TZ", c.zone);
        ::tzset();
        const fen::AbsTime time = fen::AbsTimeFromUnixSeconds(c.seconds, fen::FractionOfSecond(c.milliseconds, 1000));
        EXPECT_EQ(tools::IsoTimeText(time), c.text) << c.zone;
    }
    ::tzset();
    EXPECT_EQ(tools::IsoTimeText(fen::AbsTime::Earliest()), "");
}

} // namespace
} // namespace qv::test
