// Who may use the data server: the configuration wfcairnet writes from the
// registry store, wfsc's user and access commands, and logins and access
// lists on the real data server started by its service host.

#include "ServiceTestSupport.h"
#include "e2e/EndToEndSupport.h"

#include "fen/osdep/DataServerAccess.h"
#include "fen/osdep/RegKey.h"
#include "fen/osdep/RegistryStore.h"
#include "network/protocol/Catalogue.h"
#include "network/realtime/WriteOutcomeText.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace qv::fen::osdep;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using qv::test::Ran;
using qv::test::Shell;
using qv::test::Wfsc;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// inserting an unopened stream buffer extracts nothing.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tests keep the data server's settings (DataPort, DataBindAddress, AllowAnonymous) in this
// key, and wfcairnet reads them from the store when it writes its configuration.
RegKey OrvekKey()
{
    return RegKey(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek", false, true, u"");
}

// Each test gets its own free loopback port, written as DataPort, so that the listener line it
// checks and the connect probe both use that port.
class DataServerSecurityTest : public qv::test::ServiceTest {
protected:
    void SetUp() override
    {
        // Skips the test instead of failing it when either program is missing.
        for (const char* program : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto_passwd"})
            if (!fs::exists(program))
                GTEST_SKIP() << program << " is not installed (scripts/setup-deps.sh installs it)";
        port_ = qv::test::FreeLoopbackPort();
        // This is written before any configuration run, so every listener line the tests look for
        // carries this port.
        OrvekKey().SetValue(u"DataPort", RegValue{kRegDword, {}, {}, port_, {}});
    }

    // The directory where wfcairnet writes cairnet.conf and, when users exist, the passwords file.
    fs::path Cairnet() const { return home_.Runtime() / "varoscope" / "cairnet"; }

    /// Runs wfcairnet by hand with a broker that only exits, so that it
    /// writes its files and nothing listens.
    Ran WriteConfiguration() const
    {
        // --foreground lets wfcairnet run outside its service host, which would otherwise refuse
        // the start; the environment assignment applies to this command only.
        return Shell("VAROSCOPE_MOSQUITTO=/bin/true " + std::string(QV_BIN_DIR) + "/wfcairnet --foreground");
    }

    /// The answer code of the data server's CONNACK to an MQTT 3.1.1 CONNECT
    /// without a login; -1 without an answer.
    int AnonymousConnectAnswer() const
    {
        const std::vector<unsigned char> answer = qv::test::MqttConnectAnswer(port_);
        // A complete CONNACK is four bytes, and its fourth byte is the return code; a short or
        // foreign answer gives -1. The login test below expects 5, not authorised.
        return answer.size() == 4 && answer[0] == 0x20 ? answer[3] : -1;
    }

    // Zero until SetUp picks a free port.
    std::uint16_t port_ = 0;
};

} // namespace

TEST_F(DataServerSecurityTest, TheConfigurationListensOnLoopbackAndLetsNoOneInAnonymouslyFromTheNetwork)
{
    struct Row {
        const char* name;
        const char* bind;      // nullptr: no DataBindAddress
        int allowAnonymous;    // -1: no AllowAnonymous
        bool user;             // a user is defined
        // An empty string means the line ends right after the port, so the broker listens on every
        // interface.
        std::string listener;  // the listener line, after "listener PORT"
        // The expected allow_anonymous value. By the table, it defaults to true only with a
        // loopback address and no user; for example, "*" gives false and "::1" without a user
        // gives true.
        bool anonymous;
    };
    // The rows run in order against one store and one cairnet directory. Each row therefore clears
    // what it could inherit, and the ::1 row runs right after rows that defined alice, which tests
    // that her passwords file is removed.
    const Row rows[] = {
        {"nothing set", nullptr, -1, false, " 127.0.0.1", true},
        {"every interface", "*", -1, false, "", false},
        {"every interface, anonymous turned on", "*", 1, false, "", true},
        {"an address of the network", "0.0.0.0", -1, false, " 0.0.0.0", false},
        {"a user", "", -1, true, " 127.0.0.1", false},
        {"a user, anonymous turned on", "", 1, true, " 127.0.0.1", true},
        {"the IPv6 loopback, the user gone again", "::1", -1, false, " ::1", true},
        {"anonymous turned off", nullptr, 0, false, " 127.0.0.1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegKey orvek = OrvekKey();
        // Both values are deleted when present, so a row that leaves one unset sees it absent
        // rather than left over from the row before.
        for (const char16_t* name : {u"DataBindAddress", u"AllowAnonymous"})
            if (orvek.GetValue(name))
                orvek.DeleteValue(name);
        if (row.bind != nullptr)
            orvek.SetStringValue(u"DataBindAddress", qv::fen::WString(std::u16string(row.bind, row.bind + strlen(row.bind))));
        if (row.allowAnonymous >= 0)
            orvek.SetValue(u"AllowAnonymous", RegValue{kRegDword, {}, {}, std::uint64_t(row.allowAnonymous), {}});
        if (row.user)
            SetDataServerUser({"alice", "$7$101$salt$hash"});
        else
            RemoveDataServerUser("alice");

        const Ran run = WriteConfiguration();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string configuration = ReadText(Cairnet() / "cairnet.conf");
        EXPECT_NE(configuration.find("\nlistener " + std::to_string(port_) + row.listener + "\n"), std::string::npos)
            << configuration;
        EXPECT_NE(configuration.find(std::string("\nallow_anonymous ") + (row.anonymous ? "true" : "false")),
                  std::string::npos);
        // The first and last positions are equal only when the directive occurs at most once; the
        // check above makes that exactly once.
        EXPECT_EQ(configuration.find("\nallow_anonymous "), configuration.rfind("\nallow_anonymous "));
        EXPECT_EQ(configuration.find("\npassword_file ") != std::string::npos, row.user);
        // Removing the user must also remove the file; otherwise a stale password file would still
        // let the old login in.
        EXPECT_EQ(fs::exists(Cairnet() / "passwords"), row.user) << "a file left from an earlier start";
        if (row.user) {
            EXPECT_NE(ReadText(Cairnet() / "passwords").find("\nalice:$7$101$salt$hash\n"), std::string::npos);
            EXPECT_EQ(fs::status(Cairnet() / "passwords").permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
        // With neither anonymous access nor a user, the broker accepts nobody, and wfcairnet says
        // so in its output.
        if (!row.anonymous && !row.user) {
            EXPECT_NE(run.output.find("no client can connect"), std::string::npos) << run.output;
        }
    }
}

// Each row puts one bad value in the store. wfcairnet must exit 1, name the cause and write no
// configuration at all.
TEST_F(DataServerSecurityTest, AStoreThatCouldOpenOrBreakTheConfigurationStopsTheDataServer)
{
    struct Row {
        const char* name;
        // Gets the Orvek key, though two rows write to its Users or Access subkeys instead.
        std::function<void(RegKey&)> change;
        const char* reason;
    };
    const Row rows[] = {
        {"a host name to bind to", [](RegKey& k) { k.SetStringValue(u"DataBindAddress", u"localhost"); },
         "neither an IP address"},
        {"AllowAnonymous as text", [](RegKey& k) { k.SetStringValue(u"AllowAnonymous", u"1"); }, "AllowAnonymous"},
        {"a user name that would add a line",
         [](RegKey&) {
             // If this name were written as it is into the passwords file, its line break would
             // start a second line.
             RegKey(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek\\Users", false, true, u"")
                 .SetStringValue(u"x\nuser admin", u"$7$hash");
         },
         "line break"},
        {"an access entry with a second word",
         [](RegKey&) {
             SetDataServerUser({"bob", "$7$hash"});
             // bob is defined first, so the only fault in this row is the access entry's extra
             // word.
             RegKey(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek\\Access", false, true, u"")
                 .SetValue(u"bob", RegValue{kRegMultiSz, {}, {u"read # extra"}, 0, {}});
         },
         "blank"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A snapshot of the store file, restored at the end of the row, so that each row starts
        // from the same store with just one fault.
        const std::string store = registry::StoreFileOfRoot(kLocalMachine);
        const std::string before = ReadText(store);
        {
            // The block ends this key's lifetime before wfcairnet runs.
            RegKey orvek = OrvekKey();
            row.change(orvek);
        }
        const Ran run = WriteConfiguration();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(row.reason), std::string::npos) << run.output;
        // No row in this test succeeds, so any cairnet.conf here would have been written by a
        // refused run.
        EXPECT_FALSE(fs::exists(Cairnet() / "cairnet.conf"));
        // Without this restore, a later row would fail on an earlier row's fault, and the reason
        // it checks would not be its own.
        std::ofstream(store, std::ios::trunc) << before;
    }
}

TEST_F(DataServerSecurityTest, WfscStoresHashesOnlyAndRefusesWhatItCannotWriteSafely)
{
    struct Row {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    // In this table, exit code 2 goes with a malformed command line and 1 with a well-formed one
    // that fails on a file or on the store. No user exists yet, so the acl and remove rows find no
    // alice.
    const Row refusals[] = {
        {"user add 'a b'", 2, "holds a blank"},
        {"user add a:b", 2, "':'"},
        {"user add \"$(printf 'a\\tb')\"", 2, "control character"},
        {"user add '#a'", 2, "comment"},
        {"user add alice s3cret", 2, "never taken from the command line"},
        {"user add alice", 2, "no password"},
        {"user add alice --password-file /nonexistent/file", 1, "cannot read"},
        {"acl add alice read '#'", 1, "no user named alice"},
        {"user remove alice", 1, "no user named alice"},
    };
    for (const Row& row : refusals) {
        SCOPED_TRACE(row.arguments);
        const Ran run = Wfsc(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
    }
    const fs::path passwordFile = home_.Home() / "password";
    // A password with a leading blank is refused, and the store stays without users.
    std::ofstream(passwordFile) << " lead\n";
    const Ran blank = Wfsc("user add alice --password-file " + passwordFile.string());
    EXPECT_EQ(blank.exitCode, 1) << blank.output;
    EXPECT_NE(blank.output.find("begins or ends with a blank"), std::string::npos) << blank.output;
    EXPECT_TRUE(ReadDataServerUsers().empty());

    std::ofstream(passwordFile) << "from-a-file\n";
    ASSERT_EQ(Wfsc("user add alice --password-file " + passwordFile.string()).exitCode, 0);
    // Shell feeds standard input from /dev/null, so wfsc has no terminal to ask for the password.
    ASSERT_EQ(Wfsc("user add bob").exitCode, 2) << "no terminal, no file, no variable";
    ASSERT_EQ(Shell("VAROSCOPE_PASSWORD=from-the-environment " + std::string(QV_BIN_DIR) + "/wfsc user add bob")
                  .exitCode,
              0);
    // Passwords from the file and from the environment appear nowhere in the store; only their
    // hashes are kept.
    const std::string store = ReadText(registry::StoreFileOfRoot(kLocalMachine));
    EXPECT_EQ(store.find("from-a-file"), std::string::npos);
    EXPECT_EQ(store.find("from-the-environment"), std::string::npos);
    EXPECT_EQ(fs::status(registry::StoreFileOfRoot(kLocalMachine)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // ALICE clashes with the existing alice because names compare without regard to case; only the
    // message is checked here.
    EXPECT_NE(Wfsc("user add ALICE").output.find("without regard to case"), std::string::npos);

    // A '#' may only be the last topic level and a '+' must fill a whole level. An empty expected
    // text matches any output, since find of "" returns 0.
    const Row entries[] = {
        {"acl add alice read 'a/#/b'", 2, "last topic level"},
        {"acl add alice read 'a/b+'", 2, "whole topic level"},
        {"acl add alice rw '#'", 2, "read, write or readwrite"},
        {"acl add alice read 'orvek/v1/#'", 0, "alice may read orvek/v1/#"},
        {"acl add alice readwrite 'orvek/v1/#'", 0, "read and write"},
        {"acl add bob write 'orvek/v1/+/write/x'", 0, ""},
        {"acl remove bob 'orvek/v1/#'", 1, "no access entry"},
    };
    for (const Row& row : entries) {
        SCOPED_TRACE(row.arguments);
        const Ran run = Wfsc(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
    }
    using qv::fen::osdep::TopicAccess;
    // The readwrite entry took the place of alice's read entry for the same topic instead of
    // adding a second one, and removing a topic bob has no entry for left his entry alone.
    EXPECT_EQ(ReadAccessEntries(), (std::vector<AccessEntry>{{"alice", TopicAccess::ReadWrite, "orvek/v1/#"},
                                                            {"bob", TopicAccess::Write, "orvek/v1/+/write/x"}}));
    EXPECT_EQ(Wfsc("user remove alice").exitCode, 0);
    // Removing a user also removes that user's access entries.
    EXPECT_EQ(ReadAccessEntries(), (std::vector<AccessEntry>{{"bob", TopicAccess::Write, "orvek/v1/+/write/x"}}));
    const std::string list = Wfsc("user list").output;
    EXPECT_EQ(list.find("alice"), std::string::npos) << list;
    // The leading newline and the trailing blank make this match a line that starts with bob's
    // name.
    EXPECT_NE(list.find("\nbob "), std::string::npos) << list;
}

TEST_F(DataServerSecurityTest, LoginsAndAccessListsHoldOnTheRealDataServer)
{
    namespace proto = qv::network::protocol;
    using qv::value::VarData;
    // The reader's password holds what a shell or a line-based file could
    // change on the way: it must log in exactly as given.
    const struct {
        const char* user;
        const char* password;
        std::vector<std::string> entries;
    } users[] = {
        {"plant", "p-secret", {"readwrite 'orvek/v1/boiler/#'"}},
        {"reader", "r:secret #1 $HOME \\ \"\xC3\xBC\"", {"read 'orvek/v1/#'"}},
        {"setter", "s-secret", {"read 'orvek/v1/#'", "write 'orvek/v1/+/write/drum.level.setpoint'"}},
    };
    const fs::path passwordFile = home_.Home() / "password";
    for (const auto& user : users) {
        // The trailing newline is not part of the password, as the login below shows.
        std::ofstream(passwordFile) << user.password << "\n";
        ASSERT_EQ(Wfsc(std::string("user add ") + user.user + " --password-file " + passwordFile.string()).exitCode, 0);
        for (const std::string& entry : user.entries)
            ASSERT_EQ(Wfsc(std::string("acl add ") + user.user + " " + entry).exitCode, 0);
    }
    // The service host starts the real broker, whose configuration now holds the three users and
    // their access entries.
    StartDaemon(W("WfCairnetServer"), 0, nullptr, false);
    EXPECT_EQ(AnonymousConnectAnswer(), 5) << "CONNACK: not authorised";

    // The mutex guards carriedOut between the write handler and the final check.
    std::mutex mutex;
    std::vector<double> carriedOut;
    qv::network::publisher::PublisherOptions options;
    options.port = port_;
    options.user = "plant";
    options.password = "p-secret";
    // The publisher logs in as plant, the only user allowed to write under the boiler subtree.
    qv::network::publisher::Publisher publisher("boiler", options);
    for (const char* path : {"drum.level.setpoint", "burner.enable"})
        publisher.DeclareVariable(path, qv::value::TypeCode::Numeric, 0, proto::Access::Read | proto::Access::Write);
    publisher.Publish("drum.level.setpoint", VarData::MakeNumeric(50));
    publisher.Publish("burner.enable", VarData::MakeNumeric(0));
    publisher.SetWriteHandler([&](const qv::network::publisher::WriteRequestInfo&, VarData& value) {
        std::lock_guard lock(mutex);
        carriedOut.push_back(value.ToDouble());
        return qv::network::publisher::WriteDecision{};
    });
    publisher.Start();

    // Declared before the monitors, whose end reports any write still waiting.
    namespace rt = qv::network::realtime;
    // One promise per write: 0 is the reader's, 1 is setter's on burner.enable, 2 is setter's on
    // the set-point.
    std::vector<std::promise<rt::WriteOutcome>> outcomes(3);
    qv::test::Monitor reader;
    qv::test::Monitor setter;
    // A wrong password is refused before the right one is tried.
    EXPECT_EQ(reader.Login(u"reader", u"r"), qv::network::session::kStatusAccessDenied);
    ASSERT_EQ(reader.Login(u"reader", u"r:secret #1 $HOME \\ \"\u00FC\""), qv::network::session::kStatusOk);
    ASSERT_EQ(setter.Login(u"setter", u"s-secret"), qv::network::session::kStatusOk);
    const auto good = [](const qv::test::RecordedChange& c) { return c.quality == 0; };
    auto* readerSetpoint = reader.Subscribe(u"\\\\localhost\\boiler\\drum.level.setpoint", 1);
    auto* setterSetpoint = setter.Subscribe(u"\\\\localhost\\boiler\\drum.level.setpoint", 1);
    auto* setterBurner = setter.Subscribe(u"\\\\localhost\\boiler\\burner.enable", 2);
    // Each subscription must report a good value (quality 0) before any write is sent.
    ASSERT_TRUE(reader.Receiver().WaitFor(1, good));
    ASSERT_TRUE(setter.Receiver().WaitFor(1, good));
    ASSERT_TRUE(setter.Receiver().WaitFor(2, good));

    // The broker drops a publish its access list refuses without a word, so
    // a refused write ends as "no answer", never as written.
    const auto into = [&](std::size_t i) {
        // i is captured by value, so each callback fulfils only its own promise.
        return [&outcomes, i](const rt::WriteOutcome& o) { outcomes[i].set_value(o); };
    };
    ASSERT_EQ(readerSetpoint->WriteReported(VarData::MakeNumeric(10), into(0)), 0);
    ASSERT_EQ(setterBurner->WriteReported(VarData::MakeNumeric(11), into(1)), 0);
    ASSERT_EQ(setterSetpoint->WriteReported(VarData::MakeNumeric(66), into(2)), 0);
    const auto shown = [&](std::size_t i) {
        auto future = outcomes[i].get_future();
        // Waits up to 10 s; "nothing" means no outcome was reported at all.
        return future.wait_for(10s) == std::future_status::ready ? rt::WriteOutcomeText(future.get()) : "nothing";
    };
    // The allowed write is checked first, so by the time the refused writes are checked, the
    // broker has already handled a write from the same session.
    EXPECT_EQ(shown(2), "written");
    EXPECT_EQ(shown(0), "no answer") << "the reader";
    EXPECT_EQ(shown(1), "no answer") << "the set-point writer, on another variable";
    // The lock is held until the end of the test, which keeps the handler from changing carriedOut
    // during the check.
    std::lock_guard lock(mutex);
    // Only 66 reached the publisher; the broker dropped 10 and 11.
    EXPECT_EQ(carriedOut, std::vector<double>{66});
}
