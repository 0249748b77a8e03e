/*
 * Gives model tests a real, temporary database with one account already stored in it. The store is
 * a member, so it is set up before SetUp runs and outlives TearDown, and both of those clear the
 * two settings and the cached state. Helpers that add rows return what the database finds
 * afterwards, while makeItem only builds an object tied to the account SetUp made.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::test {

// A fresh store with one account, on the test's thread; the filter and the list order start as a new launch finds
// them (all articles, newest first).
class ModelTest : public testing::Test {
protected:
    void SetUp() override {
        settings().removeObject("app.filter");
        settings().removeObject("app.item-order");
        discardStateForTesting();
        m_user = addUser("Feedly", "abc");
    }
    void TearDown() override {
        settings().removeObject("app.filter");
        settings().removeObject("app.item-order");
        discardStateForTesting();
    }

    // The reference stays valid because programSettings keeps its own shared pointer in a function
    // static.
    static platform::UserDefaults& settings() { return *TempStore::programSettings(); }
    std::shared_ptr<platform::Database> database() const { return Store::realm(); }
    void write(const std::function<void()>& block) const { database()->write(block); }

    // Creates the service row only when the id has none, so a second account of the same service
    // shares the row. Lookup, service and user all go through one write.
    std::shared_ptr<User> addUser(std::string_view serviceId, std::string_view extId) const {
        std::shared_ptr<User> user;
        write([&] {
            auto service = database()->object<Service>(serviceId);
            if (!service) {
                service = std::make_shared<Service>();
                service->setId(serviceId);
                EXPECT_TRUE(database()->add(service).has_value());
                // Fetched again so that the user is linked to the object the database returns, not
                // to the one just built.
                service = database()->object<Service>(serviceId);
            }
            EXPECT_TRUE(database()->add(std::make_shared<User>(service, extId)).has_value());
            user = database()->object<User>(User::identifier(serviceId, extId));
        });
        return user;
    }

    // An unsaved article of the account; adding it to a list stores it.
    std::shared_ptr<Item> makeItem(std::string_view extId, double published, std::int64_t unread = 0,
                                   std::int64_t starred = 0) const {
        auto item = std::make_shared<Item>();
        // The account's id is the prefix, so the same extId under two accounts gives two different
        // ids.
        item->setId(m_user->id() + "/" + std::string(extId));
        item->setExtId(extId);
        item->setUser(m_user);
        item->setPublishedDate(published);
        item->setUnreadColumn(unread);
        item->setStarredColumn(starred);
        return item;
    }

    // Keeps the order of the list, so a test can compare a whole ordering with one vector.
    template <typename Items> static std::vector<double> dates(const Items& items) {
        std::vector<double> result;
        for (const auto& item : items)
            result.push_back(item->publishedDate());
        return result;
    }

    TempStore m_store;
    std::shared_ptr<User> m_user;
};

} // namespace tarvel::test
