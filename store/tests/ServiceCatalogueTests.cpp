/*
 * Fills a store with an edited service row, a foreign one and an account, lets the catalogue write
 * its rows, and checks the result. Both steps go through the writer with performAndWait, so they
 * have finished before the test thread opens its own database and reads.
 */
#include <gtest/gtest.h>

#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using platform::Database;

TEST(ServiceCatalogue, WritesEveryRowAndRestoresEditedOnesWithTheirAccounts) {
    test::TempStore store;
    auto writer = Store::IO::writer();
    writer->performAndWait(true, [](Database& database) {
        auto custom = std::make_shared<Service>();
        custom->setId("Custom");
        auto local = std::make_shared<Service>();
        local->setId("Local");
        local->setTitle("Edited");
        local->setListed(false);
        auto user = std::make_shared<User>();
        user->setId("Local/1");
        user->setService(local);
        ASSERT_TRUE(database.add(custom).has_value());
        // The edited service is not added itself; it enters the store through the user's link.
        ASSERT_TRUE(database.add(user).has_value());
    });

    writer->performAndWait(true, [](Database& database) { ServiceCatalogue::write(database, "On My Mac"); });

    auto database = Store::realm();
    EXPECT_EQ(database->objects<Service>().size(), 20u); // the 19 of the catalogue and the one of other code
    EXPECT_TRUE(database->object<Service>("Custom"));
    auto local = database->object<Service>("Local");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->title(), "Feeds");
    EXPECT_EQ(local->link(), "On My Mac");
    EXPECT_TRUE(local->listed());
    auto user = database->object<User>("Local/1");
    // Deleting a service would clear this link, so the edited row has to be restored in place, not
    // removed and added again.
    ASSERT_TRUE(user && user->service());
    EXPECT_EQ(user->service()->id(), "Local");

    auto import = database->object<Service>("ImporFromTarvelFour");
    ASSERT_TRUE(import);
    // A new Service starts with type 1 and listed, so -1 and false must come from the catalogue.
    EXPECT_EQ(import->serviceType(), -1);
    EXPECT_FALSE(import->listed());
    for (const auto& entry : ServiceCatalogue::entries()) {
        SCOPED_TRACE(std::string(entry.id));
        auto row = database->object<Service>(entry.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->index(), entry.index);
        EXPECT_EQ(row->serviceType(), entry.serviceType);
        EXPECT_FALSE(row->link().empty());
    }
}

} // namespace
} // namespace tarvel
