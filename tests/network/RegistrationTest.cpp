/*
 * Tests machine registration: the syntax refusals of a computer name, refusal of the local
 * machine's own names and of names already registered (ignoring case), shortened refusal messages,
 * and registering, listing and unregistering computers as keys under kMachines. The fixture gives
 * each test a fresh temporary home, whose store file starts with no Machines key, and a fixed host
 * name. It also reads the store file directly, so a failing call can be shown to leave the file
 * byte for byte as it was. The failure test breaks the store in three ways: a FIFO as its lock
 * file, damaged contents, and a directory in the file's place.
 */
#include "fen/osdep/OSException.h"
#include "fen/osdep/RegKey.h"
#include "network/registration/MachineRegistry.h"

#include "support/FixedHostName.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qv::network::registration;
using qv::fen::WString;
using qv::fen::osdep::RegKey;
using Status = RegisterOutcome::Status;

namespace {

// Parent key whose subkeys are the registered computers; HasKey appends a backslash and a name to
// it.
constexpr char16_t kMachines[] = u"SOFTWARE\\Quorvane\\Wayfarer\\4.0\\Machines";

class RegistrationTest : public ::testing::Test {
protected:
    // File that holds the local-machine keys inside this test's own home, so every test starts
    // from an empty store.
    std::filesystem::path Store() const { return home_.Home() / "HKEY_LOCAL_MACHINE.reg"; }

    // Whole contents as text, used to compare the store before and after calls that must not
    // change it.
    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Any WinError thrown while the key is opened counts as absence. Since the name is only
    // appended, a name such as plant-a\inner checks a nested key.
    static bool HasKey(const std::u16string& computer)
    {
        try {
            RegKey(qv::fen::osdep::kLocalMachine, WString(std::u16string(kMachines) + u"\\" + computer), true, false, u"");
            return true;
        } catch (const qv::fen::osdep::WinError&) {
            return false;
        }
    }

    qv::test::TemporaryHome home_;
    // Makes "plant-self" the local host name, which RefusalOf treats as the local machine.
    qv::test::FixedHostName self_{"plant-self"};
};

} // namespace

TEST(ComputerNameTest, FormsOfNamesAndAddresses)
{
    // A 63-character label is accepted, while label63 + "a" (64 characters) is refused below.
    const std::u16string label63(63, u'a');
    for (const std::u16string& name : std::vector<std::u16string>{u"plant-a", u"PLANT-A.example.com", u"a", u"1a",
                                                                  u"10.0.0.5", u"fe80::1", u"2001:db8::8:800:200c:417a",
                                                                  label63 + u".b"})
        EXPECT_EQ(SyntaxRefusalOf(name), std::nullopt) << std::string(name.begin(), name.end());

    // Each row pairs a name with the single refusal it must get. For example, a no-break space
    // counts as a blank, "ä" and a zone index like "%eth0" make a name NotHostName, and so does a
    // bracketed address.
    const struct {
        std::u16string name;
        NameRefusal refusal;
    } refused[] = {
        {u"", NameRefusal::Empty},
        {u"plant a", NameRefusal::HasBlank},
        {u"plant-a ", NameRefusal::HasBlank},
        {u"\tplant", NameRefusal::HasBlank},
        {u"plant\u00A0a", NameRefusal::HasBlank},
        {u"plant/a", NameRefusal::HasSlash},
        {u"plant\\a", NameRefusal::HasSlash},
        {u"-plant", NameRefusal::NotHostName},
        {u"plant-", NameRefusal::NotHostName},
        {u"plant..a", NameRefusal::NotHostName},
        {u"plant.", NameRefusal::NotHostName},
        {u".plant", NameRefusal::NotHostName},
        {u"pl@nt", NameRefusal::NotHostName},
        {u"pl\u00E4nt", NameRefusal::NotHostName},
        {u"10.0.0.256", NameRefusal::NotHostName},
        {u"1.2.3", NameRefusal::NotHostName},
        {u"[::1]", NameRefusal::NotHostName},
        {u"fe80::1%eth0", NameRefusal::NotHostName},
        {label63 + u"a", NameRefusal::NotHostName},
        {std::u16string(127, u'a').append(u".").append(std::u16string(126, u'b')), NameRefusal::NotHostName},
    };
    for (const auto& row : refused)
        EXPECT_EQ(SyntaxRefusalOf(row.name), row.refusal) << std::string(row.name.begin(), row.name.end());
}

TEST(ComputerNameTest, LocalMachineAndRegisteredNamesAreRefusedIgnoringCase)
{
    qv::test::TemporaryHome home;
    qv::test::FixedHostName self("plant-self");
    // Any 127.x.y.z address, ::1, "localhost" and the fixed host name, in any case, all count as
    // the local machine.
    for (const std::u16string name : {u"localhost", u"LocalHost", u"127.0.0.1", u"127.1.2.3", u"::1", u"Plant-Self"})
        EXPECT_EQ(RefusalOf(name, {}), NameRefusal::LocalMachine) << std::string(name.begin(), name.end());
    EXPECT_EQ(RefusalOf(u"plant-other", {}), std::nullopt);
    // The second argument is the registered list. Matching ignores case but is exact, so plant-a2
    // does not match plant-a.
    EXPECT_EQ(RefusalOf(u"PLANT-A", {u"plant-b", u"Plant-a"}), NameRefusal::AlreadyRegistered);
    EXPECT_EQ(RefusalOf(u"plant-a2", {u"plant-a"}), std::nullopt);
}

TEST(ComputerNameTest, MessagesNameTheComputerShortened)
{
    EXPECT_EQ(RefusalMessage(NameRefusal::AlreadyRegistered, u"plant-a"), u"\"plant-a\" is already registered.");
    EXPECT_EQ(RefusalMessage(NameRefusal::HasBlank, u"a b"), u"A computer name cannot contain spaces.");
    // A 5000-character name is cut short, so the message stays under 300 characters and ends the
    // name with "xxx...".
    const std::u16string message = RefusalMessage(NameRefusal::NotHostName, std::u16string(5000, u'x'));
    EXPECT_LT(message.size(), 300u);
    EXPECT_NE(message.find(u"xxx...\" is not a valid computer name"), std::u16string::npos);
}

TEST_F(RegistrationTest, RegisterListAndUnregister)
{
    EXPECT_TRUE(RegisteredComputers().empty()); // no Machines key yet
    EXPECT_TRUE(UnregisterComputer(u"plant-a")); // nothing to remove is no failure

    EXPECT_EQ(RegisterComputer(u"plant-a").status, Status::Registered);
    EXPECT_EQ(RegisterComputer(u"10.0.0.5").status, Status::Registered);
    EXPECT_TRUE(HasKey(u"plant-a"));
    // Listing keeps the order of registration.
    EXPECT_EQ(RegisteredComputers(), (std::vector<std::u16string>{u"plant-a", u"10.0.0.5"}));

    const RegisterOutcome twice = RegisterComputer(u"PLANT-A");
    EXPECT_EQ(twice.status, Status::Refused);
    EXPECT_EQ(twice.refusal, NameRefusal::AlreadyRegistered);
    // The message quotes the name as it was given, not as it is stored.
    EXPECT_EQ(twice.message, u"\"PLANT-A\" is already registered.");
    EXPECT_EQ(RegisterComputer(u"localhost").refusal, NameRefusal::LocalMachine);
    EXPECT_EQ(RegisterComputer(u"plant b").refusal, NameRefusal::HasBlank);
    EXPECT_EQ(RegisteredComputers().size(), 2u);

    // Names that cannot be a computer's own key remove nothing, not even the
    // Machines key or a key further down.
    RegKey(qv::fen::osdep::kLocalMachine, WString(std::u16string(kMachines) + u"\\plant-a\\inner"), false, true, u"");
    EXPECT_TRUE(UnregisterComputer(u""));
    EXPECT_TRUE(UnregisterComputer(u"plant-a\\inner"));
    EXPECT_TRUE(HasKey(u"plant-a\\inner"));

    EXPECT_TRUE(UnregisterComputer(u"Plant-A")); // ignoring case, with its subkeys
    EXPECT_FALSE(HasKey(u"plant-a"));
    EXPECT_TRUE(UnregisterComputer(u"plant-a"));
    EXPECT_EQ(RegisteredComputers(), (std::vector<std::u16string>{u"10.0.0.5"}));
}

TEST_F(RegistrationTest, StoreThatCannotBeUsedIsReportedAndKeepsWhatItHeld)
{
    ASSERT_EQ(RegisterComputer(u"plant-a").status, Status::Registered);
    const std::string held = Read(Store());

    // A lock file that is no regular file stops every read and change.
    const std::filesystem::path lock = Store().string() + ".lock";
    std::filesystem::remove(lock);
    // A FIFO at the lock path makes every store access fail.
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    const RegisterOutcome failed = RegisterComputer(u"plant-b");
    EXPECT_EQ(failed.status, Status::Failed);
    EXPECT_FALSE(failed.message.empty());
    // Listing reports failure by throwing WinError, while unregistering reports it as false.
    EXPECT_THROW(RegisteredComputers(), qv::fen::osdep::WinError);
    EXPECT_FALSE(UnregisterComputer(u"plant-a"));
    EXPECT_EQ(RegisterComputer(u"plant/b").status, Status::Refused); // the form is still judged
    std::filesystem::remove(lock);
    // With the lock file gone, the store holds exactly what it held before the failed calls.
    EXPECT_EQ(Read(Store()), held);
    EXPECT_EQ(RegisteredComputers(), (std::vector<std::u16string>{u"plant-a"}));

    // A damaged store file is left exactly as it was.
    std::ofstream(Store()) << "[SOFTWARE\\Quorvane\nnot a line of the store\n";
    const std::string damaged = Read(Store());
    EXPECT_EQ(RegisterComputer(u"plant-b").status, Status::Failed);
    EXPECT_FALSE(UnregisterComputer(u"plant-a"));
    EXPECT_EQ(Read(Store()), damaged);

    // A directory where the store file should be.
    std::filesystem::remove(Store());
    std::filesystem::create_directory(Store());
    EXPECT_EQ(RegisterComputer(u"plant-b").status, Status::Failed);
    // The failed call neither replaced nor removed the directory.
    EXPECT_TRUE(std::filesystem::is_directory(Store()));
}
