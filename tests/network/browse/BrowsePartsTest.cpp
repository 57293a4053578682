// The browse library's plain parts: folders from paths, item URLs, packed
// catalogues and the neighbourhood's host list from the store.

#include "network/browse/BrowseUrl.h"
#include "network/browse/CompactCatalogue.h"
#include "network/browse/RegisteredComputers.h"
#include "network/registration/MachineRegistry.h"
#include "network/protocol/ProtocolError.h"

#include "support/TemporaryHome.h"

#include "fen/osdep/RegKey.h"

#include <gtest/gtest.h>

namespace qv::network::browse {
namespace {

using Segments = std::vector<std::string>;

// Dots and backslashes both split a path into segments; a quoted name stays one segment even if it
// holds a dot, and a doubled quote inside it stands for one quote character.
TEST(BrowseUrl, PathSegmentsAreTheUnquotedNames)
{
    EXPECT_EQ(PathSegments("drum.level"), (Segments{"drum", "level"}));
    EXPECT_EQ(PathSegments("a\\'x.y'"), (Segments{"a", "x.y"}));
    EXPECT_EQ(PathSegments("'it''s'"), (Segments{"it's"}));
    // Spaces and slashes are not separators, so this whole string is one segment.
    EXPECT_EQ(PathSegments("a b/c"), (Segments{"a b/c"}));
    // An empty path, an empty segment after the dots, and an unclosed quote are each rejected with
    // ProtocolError.
    for (const char* bad : {"", "a\\..", "'open"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PathSegments(bad), protocol::ProtocolError);
    }
}

TEST(BrowseUrl, UrlsQuoteTheProcessAndKeepThePrintedPath)
{
    EXPECT_EQ(HostUrl("plant-a"), "\\\\plant-a");
    EXPECT_EQ(ProcessUrl("plant-a", "boiler"), "\\\\plant-a\\boiler");
    // A process name holding a dot is quoted so it is not read as two segments, while a plain name
    // such as boiler is left bare.
    EXPECT_EQ(ProcessUrl("plant-a", "my.proc"), "\\\\plant-a\\'my.proc'");
    // The variable path is appended exactly as printed, with its own quoting kept.
    EXPECT_EQ(VariableUrl("localhost", "my.proc", "a\\'x.y'"), "\\\\localhost\\'my.proc'\\a\\'x.y'");
}

// The compact form keeps only the variables: the alarm is dropped, so two entries remain.
TEST(CompactCatalogue, KeepsEveryVariableAndItsCount)
{
    protocol::Catalogue catalogue;
    catalogue.variables.push_back({"drum.level", 3, 7, 3});
    catalogue.variables.push_back({"levels", 0x3007, 0, 1, true, 5u});
    catalogue.alarms.push_back({"high", "", 0, ""});
    const CompactCatalogue compact(catalogue);
    ASSERT_EQ(compact.Size(), 2u);
    EXPECT_EQ(compact.At(0).path, "drum.level");
    EXPECT_EQ(compact.At(0).kind, 7);
    EXPECT_EQ(compact.At(0).access, 3u);
    // The first variable was declared without an element count, so its count is empty; the second
    // carries 5.
    EXPECT_FALSE(compact.At(0).count);
    EXPECT_EQ(compact.At(1).path, "levels");
    EXPECT_EQ(compact.At(1).type, 0x3007);
    EXPECT_EQ(compact.At(1).count, 5u);
    EXPECT_THROW(compact.At(2), std::out_of_range);
}

TEST(RegisteredComputers, ComeFromTheStoreFollowedByLocalhostOnce)
{
    test::TemporaryHome home;
    // A fresh temporary home has no machines key, and the neighbourhood then holds just localhost.
    EXPECT_TRUE(RegisteredComputers().empty()); // no key at all
    EXPECT_EQ(NeighbourhoodHosts({}), (Segments{"localhost"}));
    {
        for (const char16_t* name : {u"plant-a", u"LOCALHOST"}) {
            fen::WString path(network::registration::MachinesKeyPath());
            path += u"\\";
            path += name;
            fen::osdep::RegKey(fen::osdep::kLocalMachine, path, false, true, u"");
        }
    }
    EXPECT_EQ(RegisteredComputers(), (Segments{"plant-a", "LOCALHOST"}));
    // LOCALHOST already matches localhost case-insensitively, so no second one is appended.
    EXPECT_EQ(NeighbourhoodHosts(RegisteredComputers()), (Segments{"plant-a", "LOCALHOST"}));
    // The empty name is dropped and B repeats b, keeping the first spelling; localhost is added
    // last because none was given.
    EXPECT_EQ(NeighbourhoodHosts({"b", "", "B", "a"}), (Segments{"b", "a", "localhost"}));
}

} // namespace
} // namespace qv::network::browse
