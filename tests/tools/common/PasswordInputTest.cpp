// Where a password comes from when it is not typed: the file before the
// environment variable, and what neither may hold.

#include "common/PasswordInput.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

using tools::ReadLoginPassword;
using tools::ReadNewPassword;

TEST(PasswordInput, TakesTheFilesFirstLineBeforeTheVariable)
{
    TemporaryHome home;
    const std::string file = (home.Runtime() / "password").string();
    // Only the first line counts, with its trailing "\r" dropped, so the result is "from-file".
    std::ofstream(file) << "from-file\r\nsecond line\n";
    ScopedEnvironment variable(tools::kPasswordVariable, "from-variable");
    EXPECT_EQ(ReadLoginPassword("u", file), "from-file");
    // With no file (nullopt), the environment variable is the source.
    EXPECT_EQ(ReadLoginPassword("u", std::nullopt), "from-variable");
}

TEST(PasswordInput, RefusesAMissingFileAndAnEmptyPassword)
{
    TemporaryHome home;
    const std::string empty = (home.Runtime() / "empty").string();
    std::ofstream(empty) << "\n";
    // A missing file, a file holding only a newline, and an empty variable each throw.
    EXPECT_THROW(ReadLoginPassword("u", (home.Runtime() / "missing").string()), std::runtime_error);
    EXPECT_THROW(ReadLoginPassword("u", empty), std::runtime_error);
    ScopedEnvironment variable(tools::kPasswordVariable, "");
    EXPECT_THROW(ReadLoginPassword("u", std::nullopt), std::runtime_error);
}

TEST(PasswordInput, RefusesANewPasswordThatWouldNotReadTheSameEverywhere)
{
    TemporaryHome home;
    const std::string file = (home.Runtime() / "password").string();
    struct Row {
        const char* name;
        std::string password;
        const char* refusal; // nullptr: taken as it is
    };
    // Blanks, quotes, non-ASCII bytes and ':' inside a new password are accepted unchanged; a
    // blank or tab at either end is refused with the quoted reason.
    const Row rows[] = {
        {"blanks and marks inside", "two words #1 \"\xC3\xBC\"", nullptr},
        {"a ':', which the pipe to the hashing tool keeps", "user:pass", nullptr},
        {"a leading blank", " lead", "begins or ends with a blank"},
        {"a trailing tab", "trail\t", "begins or ends with a blank"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // trunc rewrites the file for each row, so earlier rows leave nothing behind.
        std::ofstream(file, std::ios::trunc) << row.password << "\n";
        if (row.refusal == nullptr) {
            EXPECT_EQ(ReadNewPassword("u", file), row.password);
            continue;
        }
        try {
            ReadNewPassword("u", file);
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(row.refusal), std::string::npos) << e.what();
        }
        // The same file is still accepted for a login, with the blank kept, so only new passwords
        // are checked for blanks.
        EXPECT_EQ(ReadLoginPassword("u", file), row.password) << "a login sends what it is given";
    }
}

} // namespace
} // namespace qv::test
