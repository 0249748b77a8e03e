#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/cloud/ServerAccount.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::cloud {
namespace {

using Address = ServerAccount::Address;

TEST(ServerAccount, OnlyAnAddressOfThisMachineOrHttpsGoesWithoutConfirmation) {
    struct Case {
        const char* server;
        Address address;
    };
    const Case cases[] = {
        {"https://cloud.example.org", Address::secure},
        {"http://localhost:5984", Address::thisMachine},
        {"http://127.0.0.1:5984", Address::thisMachine},
        {"http://127.255.3.4", Address::thisMachine},
        {"http://[::1]:5984", Address::thisMachine},
        {"http://127.example.org", Address::needsConfirmation}, // resolves wherever its owner likes
        {"http://127.0.0.1.nip.example", Address::needsConfirmation},
        {"http://127.0.0.256", Address::needsConfirmation},
        {"http://128.0.0.1", Address::needsConfirmation},
        {"http://cloud.example.org", Address::needsConfirmation},
        {"http://ann:pw@cloud.example.org", Address::invalid},
        {"http://cloud.example.org/?x=1", Address::invalid},
        {"ftp://cloud.example.org", Address::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ((ServerAccount{c.server, "ann", {}, false}).address(), c.address);
    }
}

// Asked once per address: a confirmation is remembered in the file for that address alone.
TEST(ServerAccount, APlainHttpConfirmationIsRememberedPerAddress) {
    test::TempDir dir;
    const auto path = dir.path() / "cloud" / "account.json";
    ServerAccount account{"http://127.example.org:5984/", "ann", {}, false};
    ASSERT_TRUE(account.write(path).has_value());
    auto stored = ServerAccount::read(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->server, "http://127.example.org:5984"); // read back without the trailing "/"
    EXPECT_EQ(stored->address(), Address::needsConfirmation);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    stored->confirmPlainHttp();
    ASSERT_TRUE(stored->write(path).has_value());
    auto confirmed = ServerAccount::read(path);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->address(), Address::confirmed);
    confirmed->server = "http://127.EXAMPLE.org:5984"; // the same address
    EXPECT_EQ(confirmed->address(), Address::confirmed);
    confirmed->server = "http://other.example.org:5984";
    EXPECT_EQ(confirmed->address(), Address::needsConfirmation);

    // A file from before the per-address memory confirmed every address; it still does.
    std::ofstream(path, std::ios::trunc)
        << R"({"server": "http://cloud.example.org", "user": "ann", "insecureConfirmed": true})";
    EXPECT_EQ(ServerAccount::read(path)->address(), Address::confirmed);
    // Values of the wrong type read as absent.
    std::ofstream(path, std::ios::trunc)
        << R"({"server": "http://cloud.example.org", "user": "ann", "insecureConfirmed": "yes"})";
    EXPECT_EQ(ServerAccount::read(path)->address(), Address::needsConfirmation);
    std::ofstream(path, std::ios::trunc) << R"({"server": 5, "user": "ann"})";
    EXPECT_FALSE(ServerAccount::read(path));
}

// The file also holds the embedded store's user: pointing at a server and back must find that same user again.
TEST(ServerAccount, WritingAndForgettingTheServerKeepTheEmbeddedStoresUser) {
    test::TempDir dir;
    const auto path = dir.path() / "account.json";
    const std::string embedded = R"({"status": 1, "userRecordName": "_0123456789abcdef"})";
    std::ofstream(path) << embedded;
    ASSERT_TRUE((ServerAccount{"https://cloud.example.org", "ann", {}, false}).write(path).has_value());
    auto stored = ServerAccount::read(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->server, "https://cloud.example.org");
    ASSERT_TRUE(ServerAccount::forget(path).has_value());
    EXPECT_FALSE(ServerAccount::read(path));
    std::ifstream in(path);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(kept.find(R"("userRecordName": "_0123456789abcdef")"), std::string::npos) << kept;
    EXPECT_NE(kept.find(R"("status": 1)"), std::string::npos) << kept;

    // A file of the server's keys alone goes, so the embedded store makes its user on first use.
    ASSERT_TRUE((ServerAccount{"https://cloud.example.org", "ann", {"http://x"}, false}).write(dir.path() / "b.json"));
    ASSERT_TRUE(ServerAccount::forget(dir.path() / "b.json").has_value());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.json"));
    EXPECT_TRUE(ServerAccount::forget(dir.path() / "missing.json").has_value());
}

} // namespace
} // namespace tarvel::cloud
