#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "services/common/ServiceAddress.h"

namespace tarvel::services {
namespace {

TEST(ServiceAddress, OnlyHTTPSOrThisMachineCarriesATokenOrACode) {
    struct AddressCase {
        std::optional<std::string> setting;
        bool acceptable;
    };
    const AddressCase cases[] = {
        {"https://api.example.com/", true},
        {"HTTPS://api.example.com/", true},
        {"http://api.example.com/", false},
        {"http://127.0.0.1:8123/", true},
        {"http://localhost/", true},
        {"http://[::1]:80/", true},
        {"http://127.0.0.1.example.net/", false},
        {"ftp://127.0.0.1/", false},
        {"tkit4://oauth/service", false},
        {"no address", false},
        {"", false},
        {std::nullopt, false},
    };
    constexpr std::string_view kKey = "service-hosts.test.address";
    auto& defaults = *platform::UserDefaults::standard();
    for (const auto& c : cases) {
        const auto text = c.setting.value_or("(none)");
        SCOPED_TRACE(text);
        if (c.setting) {
            EXPECT_EQ(isAcceptableServiceAddress(*c.setting), c.acceptable);
            defaults.set(*c.setting, kKey);
        } else {
            defaults.removeObject(kKey);
        }
        EXPECT_EQ(serviceAddressSetting(kKey, "https://fallback.example/"),
                  c.acceptable ? text : "https://fallback.example/");
    }
    defaults.removeObject(kKey);
}

} // namespace
} // namespace tarvel::services
