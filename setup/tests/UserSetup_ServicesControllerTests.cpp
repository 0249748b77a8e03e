/*
 * Drives the list of services an account can be added for, through its table, navigation and
 * store, and checks what the rows show and what picking one leads to. A test first seeds what it
 * needs (another service, the previous version, observed accounts), then calls show(), and only
 * then picks rows or writes to the store. Effects that come back through the store or the main
 * thread are awaited with runMainUntil; screen changes are given a number of frames. Pages are
 * found by their type, so a wrong screen shows up as a missing page.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreBarItem.h"
#include "platform/foundation/UserDefaults.h"
#include "preferences/accounts/ServiceKeysForm.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"
#include "setup/PasswordSignInForm.h"
#include "setup/tests/AccountSetupTestSupport.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel::setup::test {
namespace {

class ServicesControllerTest : public AccountSetupTest {
protected:
    // Takes the keys from the cells in display order, so comparing the result checks which rows a
    // form has and also their order.
    std::vector<std::string> rowKeys(forms::FormViewController& form) {
        std::vector<std::string> keys;
        for (const auto& cell : form.formView()->cells())
            keys.push_back(cell->key());
        return keys;
    }
};

TEST_F(ServicesControllerTest, ShowsTheListedKindsInSectionsOfTheirTypeInOrder) {
    addService("Odd", 7);
    show();
    const auto& sections = list->source()->data()->sections;
    std::vector<std::int64_t> types;
    for (const auto& section : sections)
        types.push_back(section.name);
    // The order is not numeric: type 1 (Local) leads, 0 (Cloud Sync) follows, and the rest ascend
    // up to the 7 added above.
    EXPECT_EQ(types, (std::vector<std::int64_t>{1, 0, 2, 3, 4, 7})) << "no import row: it is not listed";
    EXPECT_EQ(sectionTitles(),
              (std::vector<std::string>{"Local", "Cloud Sync", "Read Later Services", "Services", "Self-Hosted", ""}))
        << "an unknown type gets an empty title";

    // Index 4 is the section of type 4, going by the order checked above; its title is
    // "Self-Hosted".
    std::vector<std::string> selfHosted;
    for (const auto& row : sections[4].items)
        selfHosted.push_back(row.id);
    EXPECT_EQ(selfHosted, (std::vector<std::string>{"FreshRSS", "Reader", "Fever"})) << "by index in a section";
    EXPECT_FALSE(rowOf("Reddit")) << "unlisted";

    auto table = list->tableView();
    EXPECT_GT(list->heightForHeaderInSection(*table, 0).value(), 0) << "section 0 has its header";
    EXPECT_GE(list->heightForRowAt(*table, makeIndexPath(0, 0)).value(), 60);
}

TEST_F(ServicesControllerTest, WithThePreviousVersionItsImportRowComesFirstWithoutAHeader) {
    previousVersion = true;
    show();
    ASSERT_TRUE(list->hasTarvel4Installed());
    const auto& first = list->source()->data()->sections.front();
    // The import section has the key -1 and stands ahead of type 1, which leads the list
    // otherwise.
    EXPECT_EQ(first.name, -1);
    ASSERT_EQ(first.items.size(), 1u);
    EXPECT_EQ(first.items[0].title, "Tarvel 4");
    auto table = list->tableView();
    auto cell = list->cellForRowAt(*table, makeIndexPath(0, 0));
    EXPECT_EQ(cell->imageName(), "PrefAbout");
    // Section 0 has a header in the plain list, so the zero height belongs to the import section
    // and not to the first position. The section still has a title, as the last check shows.
    EXPECT_EQ(list->heightForHeaderInSection(*table, 0).value(), 0);
    EXPECT_GT(list->heightForHeaderInSection(*table, 1).value(), 0);
    EXPECT_EQ(sectionTitles().front(), "Tarvel 4");
}

TEST_F(ServicesControllerTest, FeverIsDrawnLikeEveryWorkingServiceAndItsCellIsReused) {
    // A low window, so that the rows do not all fit and cells have to be handed on while
    // scrolling.
    show(480, 300);
    auto table = list->tableView();
    const auto fever = rowOf("Fever").value();
    table->scrollRowToVisible(fever, 0);
    frames(30);
    const auto& cells = table->tableLayout().cellForIndexPath();
    ASSERT_TRUE(cells.contains(fever));
    auto shown = std::dynamic_pointer_cast<List::Cell>(cells.at(fever));
    ASSERT_TRUE(shown);
    // Fever works: its row is neither greyed nor advised against.
    EXPECT_FALSE(shown->showDeprecated);
    EXPECT_NE(shown->text(), "Deprecated. Not recommended.");
    EXPECT_NE(shown->titleColor(), shown->textColor());
    // Used only to compare identity. The shared pointer above keeps the cell alive to the end of
    // the test, so no new cell can get the same address and pass for a reused one.
    const auto* feverCell = shown.get();

    // Row by row back to the top: the rows coming in take the cells of the rows going out.
    bool reused = false;
    // The walk ends when there is no row before the current one, which is the first row of the
    // first section.
    for (auto path = table->indexPathBefore(fever); path; path = table->indexPathBefore(path)) {
        table->scrollRowToVisible(*path, 0);
        frames(2);
        for (const auto& [shownPath, cell] : table->tableLayout().cellForIndexPath()) {
            const auto row = std::dynamic_pointer_cast<List::Cell>(cell);
            ASSERT_TRUE(row);
            // While the Fever row is still on screen it holds its own cell, which would count as
            // reuse without this check.
            if (shownPath == fever)
                continue;
            // A service without the program's keys is usable with the person's own: not dimmed, and saying so
            // (the fixture's titles are the ids).
            EXPECT_FALSE(row->showDeprecated) << row->title().value_or("");
            if (ServiceClientKeys::needsRegistration(row->title().value_or(""))) {
                EXPECT_EQ(row->text(), "Sign in with application keys of your own.") << row->title().value_or("");
            }
            EXPECT_NE(row->text(), "Deprecated. Not recommended.");
            reused = reused || row.get() == feverCell;
        }
    }
    EXPECT_TRUE(reused) << "the Fever row's cell was taken for another row";
}

TEST_F(ServicesControllerTest, PickingLocalCreatesTheAccountAndShowsItsNewPage) {
    show();
    pick("Local");
    auto page = pushedPage<accounts::UserSettingsViewController>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isNew);
    // Only the prefix is checked; the store is then asked for the object by whatever id the page
    // carries.
    EXPECT_TRUE(page->userid().starts_with("Local/"));
    auto user = Store::realm()->object<User>(page->userid());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->title(), "Feeds");
    // The new page is the last column and also the pinned one, so it is what the person sees.
    EXPECT_EQ(navigation->pinned(), navigation->viewControllers().back());
    // Its large title stands in the rows' spacing, placed from the rows' view: without it the spacing stays empty.
    auto title = page->itemWithIdentifier(page->titleIdentifier());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->associatedScrollView(), page->formView());
    page->isNew = false; // its first sync is the page's to start (tested with the page), not this test's
}

TEST_F(ServicesControllerTest, PickingAServiceOfAServerShowsItsPasswordFormWithTheServerRow) {
    show();
    pick("FreshRSS");
    auto form = pushedPage<PasswordSignInForm>();
    ASSERT_TRUE(form);
    EXPECT_EQ(rowKeys(*form),
              (std::vector<std::string>{"server", "username", "password", "info", "info-space", "signin"}));
    // The second cell is the "username" row, by the order just checked.
    auto user = std::dynamic_pointer_cast<forms::FormView::TextFieldCell>(form->formView()->cells()[1]);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->labelView()->text(), "User name");
    EXPECT_FALSE(form->submitButton()->button()->isEnabled()) << "nothing typed yet";
    // Unlike Local, which makes its account as soon as it is picked, a service with a password
    // leaves the store untouched until the sign-in.
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u) << "nothing is created before signing in";

    // Taken before navigating back, while the form is still the last column; the next pushedPage
    // call is given it.
    const auto shown = navigation->viewControllers().back();
    navigation->navigateBack(false, nullptr);
    frames(60);
    // Without the program's keys Inoreader refuses every sign-in: its row leads to the screen where the person
    // brings their own, whose Continue keeps them (the secret in the keyring) and goes on to the sign-in.
    const auto inoreader = rowOf("Inoreader").value();
    auto cell = std::dynamic_pointer_cast<List::Cell>(list->cellForRowAt(*list->tableView(), inoreader));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), "Sign in with application keys of your own.");
    EXPECT_FALSE(cell->showDeprecated);
    pick("Inoreader");
    auto keys = pushedPage<accounts::ServiceKeysForm>(shown);
    ASSERT_TRUE(keys);
    EXPECT_EQ(rowKeys(*keys),
              (std::vector<std::string>{"explanation", "explanation-space", "service-keys.inoreader.app-id",
                                        "service-keys.inoreader.app-key", "space-before-continue", "continue"}));
    // Both fields are still empty here, so the form must not count as complete.
    EXPECT_FALSE(keys->isValid());
    // Finds the field by its key, not by its position. A key that no text field has types nothing,
    // and the checks of the stored values then fail.
    const auto typeInto = [&](std::string_view key, const std::string& text) {
        for (const auto& row : keys->formView()->cells())
            if (const auto field = std::dynamic_pointer_cast<forms::FormView::TextFieldCell>(row);
                field && field->key() == key)
                field->textField()->setStringValue(text);
    };
    typeInto("service-keys.inoreader.app-id", "registered-id");
    typeInto("service-keys.inoreader.app-key", "registered-key");
    const auto keysColumn = navigation->viewControllers().back();
    // The button's own event is sent, so the path checked is the one a click on Continue takes:
    // store both values, then push the sign-in form.
    keys->submitButton()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    auto hosted = pushedPage<PasswordSignInForm>(keysColumn);
    auto& settings = *platform::UserDefaults::standard();
    EXPECT_EQ(settings.string("service-keys.inoreader.app-id"), "registered-id");
    EXPECT_FALSE(settings.hasValue("service-keys.inoreader.app-key")) << "a secret stays out of the settings";
    // Exactly one item: the secret went to the keychain and the id did not.
    ASSERT_EQ(keychain->items().size(), 1u);
    // Reads the secret back the way the program does, which shows that the stored item is found
    // again under its key.
    EXPECT_EQ(ServiceClientKeys::value(ServiceClientKeys::Key::inoreaderAppKey), "registered-key");
    // Removed ahead of the assertion on the form, because a failed ASSERT returns at once and
    // would leave the id in the settings.
    settings.removeObject("service-keys.inoreader.app-id");
    ASSERT_TRUE(hosted);
    EXPECT_EQ(rowKeys(*hosted), (std::vector<std::string>{"username", "password", "space-before-signin", "signin"}))
        << "a service at fixed addresses has no server row";
}

// Down and Up walk the rows without choosing one (each is the focus a screen reader speaks); Return then takes the
// row reached, not the first.
TEST_F(ServicesControllerTest, TheKeysWalkTheRowsAndReturnTakesTheOneReached) {
    show();
    auto table = list->tableView();
    ASSERT_TRUE(window->makeFirstResponder(table));
    // The whole selection is compared with this one path, so a selection that also held other rows
    // would not match.
    const std::vector<IndexPath> freshRSS = {rowOf("FreshRSS").value()};
    // The bound turns a row that is never reached into a failed assertion instead of an endless
    // loop.
    for (int moves = 0; moves < 30 && table->indexPathsForSelectedRows() != freshRSS; ++moves)
        table->moveDown(nullptr);
    ASSERT_EQ(table->indexPathsForSelectedRows(), freshRSS);
    // Up must leave the row and Down must come back to it, so FreshRSS is selected again when
    // Return is pressed.
    table->moveUp(nullptr);
    EXPECT_NE(table->indexPathsForSelectedRows(), freshRSS);
    table->moveDown(nullptr);
    // Gives a page opened by mistake time to appear before the columns are counted; one column is
    // the list alone.
    frames(60);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "a row walked over opened";
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u) << "the local row, walked over, made its account";

    EXPECT_TRUE(list->handleReturnKey());
    auto form = pushedPage<PasswordSignInForm>();
    ASSERT_TRUE(form);
    EXPECT_EQ(rowKeys(*form).front(), "server") << "the server's form, not the first row's";
}

TEST_F(ServicesControllerTest, ASingleAccountServiceLeavesTheListOnceItsAccountExists) {
    // The accounts are observed from the reader, and the first delivery is awaited, so the list
    // starts from a known state with no account.
    Store::IO::reader()->performAndWait(
        false, [](platform::Database& reader) { User::Accounts::observeAccounts(reader, std::nullopt); });
    ASSERT_TRUE(runMainUntil([] { return User::Accounts::hasDelivered(); }));
    show();
    // The starting point: without an account the service is listed, so its absence later comes
    // from the write below.
    ASSERT_TRUE(rowOf("Pocket"));
    Store::IO::writer()->performAndWait(true, [](platform::Database& database) {
        auto user = std::make_shared<User>(database.object<Service>("Pocket"), "reader-1");
        ASSERT_TRUE(database.add(user).has_value());
    });
    ASSERT_TRUE(runMainUntil([&] { return !rowOf("Pocket"); }));
    auto table = list->tableView();
    // Adds up the rows the table itself reports, because the source could have changed without the
    // table following.
    std::int64_t shown = 0;
    for (std::int64_t s = 0; s < table->numberOfSections(); ++s)
        shown += table->numberOfRowsInSection(s);
    EXPECT_EQ(shown, list->source()->itemCount()) << "the table shows the new list";
    // A service without an account keeps its row; only the one that got an account has left.
    EXPECT_TRUE(rowOf("Instapaper"));

    Store::IO::writer()->performAndWait(true, [](platform::Database& database) {
        // The account is only flagged as deleted and its object stays in the store, so the list
        // has to go by the flag and not by the object's existence.
        database.object<User>(User::identifier("Pocket", "reader-1"))->setDeleted(true);
    });
    EXPECT_TRUE(runMainUntil([&] { return rowOf("Pocket").has_value(); })) << "a deleted account frees its service";
}

TEST_F(ServicesControllerTest, PickingTheCloudFeedsAddsTheAccountWithoutAScreenAndOnlyItsRowLeaves) {
    // The cloud account is made available before the class is registered and the row picked, since
    // this test covers only the path that needs no question or alert.
    tarvel::test::writeCloudAccount(cloud::AccountStatus::available);
    services::ServiceCloud::registerClass();
    Store::IO::reader()->performAndWait(
        false, [](platform::Database& reader) { User::Accounts::observeAccounts(reader, std::nullopt); });
    ASSERT_TRUE(runMainUntil([] { return User::Accounts::hasDelivered(); }));
    show();
    pick("Cloud");
    auto page = pushedPage<accounts::UserSettingsViewController>();
    ASSERT_TRUE(page);
    // The id is fixed, not generated as one of many: the service has a single account, which is
    // why its row leaves the list.
    EXPECT_EQ(page->userid(), "Cloud/default");
    EXPECT_TRUE(page->isNew);
    EXPECT_TRUE(runMainUntil([&] { return !rowOf("Cloud"); }));
    EXPECT_TRUE(rowOf("ReadLater")) << "the read-later list is a service of its own";
    EXPECT_TRUE(presenter->alerts.empty());
    page->isNew = false; // its first sync is the page's to start (tested with the page), not this test's
    tarvel::test::settleCloud();
}

TEST_F(ServicesControllerTest, ASuccessWithoutAnAccountStepsBackOneColumn) {
    show();
    pick("Fever");
    ASSERT_TRUE(pushedPage<PasswordSignInForm>());
    EXPECT_EQ(list->tableView()->indexPathsForSelectedRows().size(), 1u) << "the row stays selected behind its form";
    // A success that names no account has no page to go on to, so the list returns to itself.
    list->signInDidFinish(true, std::nullopt);
    frames(90);
    EXPECT_EQ(navigation->pinned(), list);
    EXPECT_TRUE(list->tableView()->indexPathsForSelectedRows().empty()) << "pinned again, the list lets it go";
    // The list is already pinned here, so a failure that navigated as well would show as a
    // different pinned column.
    list->signInDidFinish(false, std::nullopt);
    frames(30);
    EXPECT_EQ(navigation->pinned(), list) << "a failure was told by its screen";
}

} // namespace
} // namespace tarvel::setup::test
