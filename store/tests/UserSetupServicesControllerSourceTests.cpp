#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/UserSetupServicesControllerSource.h"
#include "store/testsupport/ListSourceTestSupport.h"

namespace tarvel {
namespace {

class UserSetupServicesControllerSourceTest : public test::ListSourceTest {
protected:
    void SetUp() override {
        ListSourceTest::SetUp();
        addService("Feedly", 1, true, 2);
        addService("Local", 1, true, 1);
        addService("Pocket", 3);
        addService("Cloud", 0);
        addService("Hidden", 1, false);
        addService("Export", -1, false);
    }
    void released() override {
        m_source.reset();
        drainReader();
    }
    std::vector<std::vector<std::string>> rows(bool offersExportService) {
        m_source = UserSetupServicesControllerSource::create(offersExportService);
        std::vector<std::vector<std::string>> rows;
        for (const auto& section : m_source->data()->sections) {
            rows.emplace_back();
            for (const auto& row : section.items)
                rows.back().push_back(row.id + "@" + std::to_string(section.name));
        }
        m_source.reset();
        drainReader();
        return rows;
    }

    std::shared_ptr<UserSetupServicesControllerSource> m_source;
};

// By type then index, but the local accounts' type first, after the import.
TEST_F(UserSetupServicesControllerSourceTest, OffersListedServicesByTypeThenIndexTheLocalTypeFirst) {
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(rows(false), (Rows{{"Local@1", "Feedly@1"}, {"Cloud@0"}, {"Pocket@3"}}));
    EXPECT_EQ(rows(true), (Rows{{"Export@-1"}, {"Local@1", "Feedly@1"}, {"Cloud@0"}, {"Pocket@3"}}));

    m_source = UserSetupServicesControllerSource::create(false);
    const auto row = m_source->data()->object(makeIndexPath(2, 0));
    EXPECT_EQ(row.title, "Pocket title");
    EXPECT_EQ(row.text, "https://Pocket.example");
    EXPECT_EQ(row.imageName, "ServicePocket");
}

TEST_F(UserSetupServicesControllerSourceTest, ASingleAccountServiceWithItsAccountIsNotOfferedAgain) {
    addUser("Pocket", "me");
    addUser("Feedly", "me"); // any number of these
    EXPECT_EQ(rows(false), (std::vector<std::vector<std::string>>{{"Local@1", "Feedly@1"}, {"Cloud@0"}}));
}

} // namespace
} // namespace tarvel
