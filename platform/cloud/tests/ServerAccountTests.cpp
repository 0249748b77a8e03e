#include <fstream>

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

} // namespace
} // namespace tarvel::cloud
