// Where a login's password comes from when it is not typed: the file before
// the environment variable, and what neither may hold.

#include "common/PasswordInput.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

using tools::ReadLoginPassword;

TEST(PasswordInput, TakesTheFilesFirstLineBeforeTheVariable)
{
    TemporaryHome home;
    const std::string file = (home.Runtime() / "password").string();
    std::ofstream(file) << "from-file\r\nsecond line\n";
    ScopedEnvironment variable(tools::kPasswordVariable, "from-variable");
    EXPECT_EQ(ReadLoginPassword("u", file), "from-file");
    EXPECT_EQ(ReadLoginPassword("u", std::nullopt), "from-variable");
}

TEST(PasswordInput, RefusesAMissingFileAndAnEmptyPassword)
{
    TemporaryHome home;
    const std::string empty = (home.Runtime() / "empty").string();
    std::ofstream(empty) << "\n";
    EXPECT_THROW(ReadLoginPassword("u", (home.Runtime() / "missing").string()), std::runtime_error);
    EXPECT_THROW(ReadLoginPassword("u", empty), std::runtime_error);
    ScopedEnvironment variable(tools::kPasswordVariable, "");
    EXPECT_THROW(ReadLoginPassword("u", std::nullopt), std::runtime_error);
}

} // namespace
} // namespace qv::test
