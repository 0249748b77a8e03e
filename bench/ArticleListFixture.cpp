// What the list benchmarks share: the store, its accounts of articles and the article column shown over one.
#include "bench/ArticleListFixture.h"

#include <chrono>
#include <cstdlib>
#include <map>

#include <gtk/gtk.h>

#include "corekit/tables/ColumnVisibility.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "store/ArticleListSource.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/State.h"
#include "store/Store.h"

namespace tarvel::bench_fixture {

// The multipliers scatter neighbouring numbers, yet a given number has the same title on every
// run: title(1) is "Radio 7919 tech" and title(2) is "weekly 5831 Über".
std::string title(int i) {
    static const char* const kWords[] = {"Daily", "tech", "Über", "Notes", "journal", "Café", "weekly", "Radio"};
    return std::string(kWords[(i * 7) % 8]) + " " + std::to_string((i * 7919) % 10007) + " " + kWords[i % 8];
}

// The static's initialiser runs once per process, at the first call; later calls go straight to
// the store.
std::shared_ptr<platform::Database> benchStore() {
    static const bool made = [] {
        // Static as well, so that the directory lasts until the program exits and not just until
        // the lambda returns.
        static const test::TempDir home;
        ::setenv("TARVEL_HOME", home.path().c_str(), 1);
        Store::setUpConfiguration();
        auto database = Store::realm();
        database->write([&] {
            auto service = std::make_shared<Service>();
            service->setId("Bench");
            (void)database->add(service);
        });
        return true;
    }();
    (void)made;
    return Store::realm();
}

// The caller still has to set the user and put the item in a list, as listAccount does inside its
// write.
std::shared_ptr<Item> newArticle(const User& user, const std::string& extId, double published) {
    auto item = std::make_shared<Item>();
    item->setId(user.id() + "/" + extId);
    item->setExtId(extId);
    item->setUnreadColumn(1);
    item->setPublishedDate(published);
    // The title follows from the time alone: 1709294400 % 997 is 711, which gives "tech 6475 Radio
    // and what came of it".
    item->setTitle(title(static_cast<int>(published) % 997) + " and what came of it");
    item->setSummary("The first lines of the article, as the feed gives them.");
    return item;
}

ListAccount& listAccount(int count) {
    static std::map<int, ListAccount> accounts;
    // References into a std::map survive later insertions, so the account a ShownList holds stays
    // valid while other sizes are built. A set user marks an account as already filled.
    auto& account = accounts[count];
    if (account.user)
        return account;
    auto database = benchStore();
    const std::string name = "list" + std::to_string(count);
    database->write([&] {
        (void)database->add(std::make_shared<User>(database->object<Service>("Bench"), name));
        account.user = database->object<User>(User::identifier("Bench", name));
        auto list = Items::shared(*database)->descending();
        // Number 0 is the newest and each later one is 1,800 seconds older, 48 to a day, so ids
        // ends up newest first.
        for (int i = 0; i < count; ++i) {
            auto item = newArticle(*account.user, std::to_string(i), 1709294400.0 - 1800.0 * i);
            item->setUser(account.user);
            Item::insertSorted(item, list);
            account.ids.push_back(item->id());
        }
    });
    account.next = count;
    saveStateFilter(kFilterUnread);
    return account;
}

ShownList::ShownList(ListAccount& shown) : account(shown) {
    g_type_ensure(GSK_TYPE_COLOR_NODE); // GSK's node types; no display needed
    // The test captures this object, so the destructor has to withdraw it.
    corekit::tables::setColumnVisibilityTests([this](const ui::ViewController& c) { return &c == controller.get(); },
                                              nullptr);
    controller->view()->setFrame(ui::Rect(0, 0, 320, 800));
    window->contentView()->addSubview(controller->view());
    controller->restore(Stream::Object::allOf(account.user, 0), nullptr);
    // The first 1,000 rows come at once, the rest as one change set.
    test::runMainUntil([&] { return controller->source()->isReady() && rows() == controller->source()->itemCount(); },
                       std::chrono::seconds(120));
    frame();
}

ShownList::~ShownList() {
    // Both are fetched while the controller still exists, because the wait below needs io after
    // the controller is gone.
    auto source = controller->source();
    auto io = source ? source->io() : nullptr;
    controller->view()->removeFromSuperview();
    controller.reset();
    source.reset();
    if (io)
        io->performAndWait(false, [](platform::Database&) {});
    // Runs what teardown left on the main queue while the visibility test is still set; with the
    // controller reset, that test matches no controller.
    test::drainMainQueue();
    corekit::tables::setColumnVisibilityTests(nullptr, nullptr);
}

// Counts what the table shows, not what the source holds; the constructor waits until the two
// agree.
std::int64_t ShownList::rows() {
    auto table = controller->tableView();
    std::int64_t n = 0;
    for (std::int64_t s = 0; s < table->numberOfSections(); ++s)
        n += table->numberOfRowsInSection(s);
    return n;
}

void ShownList::frame() {
    controller->tableView()->tableLayout().layoutVisibleViews(false);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    snapshotter.snapshotWindow(snapshot, *window, 1);
    // This call consumes the snapshot, leaving only the node to release.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    gsk_render_node_unref(node);
}

} // namespace tarvel::bench_fixture
