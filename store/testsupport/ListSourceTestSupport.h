#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::test {

// A fresh store for the sources of the shared reader, with helpers that write services and accounts on the test's
// thread; the sources a test made are let go, and their queries released on the reader, before the store goes.
class ListSourceTest : public testing::Test {
protected:
    void SetUp() override { User::Accounts::resetForTesting(); }
    void TearDown() override {
        released();
        User::Accounts::resetForTesting();
    }
    virtual void released() {}
    static void drainReader() {
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
    }

    std::shared_ptr<platform::Database> database() const { return Store::realm(); }
    void addService(std::string_view id, std::int64_t type, bool listed = true, std::int64_t index = 0) const {
        database()->write([&] {
            auto service = std::make_shared<Service>();
            service->setId(id);
            service->setServiceType(type);
            service->setTitle(std::string(id) + " title");
            service->setLink("https://" + std::string(id) + ".example");
            service->setListed(listed);
            service->setIndex(index);
            EXPECT_TRUE(database()->add(service).has_value());
        });
    }
    // An account of the service (none: an account whose service row is gone).
    void addUser(std::string_view serviceId, std::string_view title, bool deleted = false,
                 bool sharingOnly = false) const {
        database()->write([&] {
            auto user = std::make_shared<User>();
            user->setId(User::identifier(serviceId, title));
            user->setExtId(title);
            user->setTitle(title);
            user->setService(database()->object<Service>(serviceId));
            user->setDeleted(deleted);
            user->setSharingOnly(sharingOnly);
            EXPECT_TRUE(database()->add(user).has_value());
        });
    }
    std::shared_ptr<User> user(std::string_view serviceId, std::string_view extId) const {
        return database()->object<User>(User::identifier(serviceId, extId));
    }
    template <typename Source> static std::vector<std::int64_t> sectionNames(const Source& source) {
        std::vector<std::int64_t> names;
        for (const auto& section : source.data()->sections)
            names.push_back(section.name);
        return names;
    }

    TempStore m_store;
};

} // namespace tarvel::test
