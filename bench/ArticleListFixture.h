#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/ArticleListController.h"
#include "platform/objectdb/Database.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"
#include "store/Item.h"
#include "store/User.h"

namespace tarvel::bench_fixture {

// Titles in no order, with numbers of varying width, as subscription lists have them.
std::string title(int i);

// The program's one store, with the service its accounts ("Bench") belong to.
std::shared_ptr<platform::Database> benchStore();

// An account of its own per size with that many unread articles, a few dozen a day, newest first; made once each.
struct ListAccount {
    std::shared_ptr<User> user;
    std::vector<std::string> ids; // newest first, as listed
    int next = 0;                 // the number the next new article takes
};

std::shared_ptr<Item> newArticle(const User& user, const std::string& extId, double published);
ListAccount& listAccount(int count);

// The article column over the account's unread list, in an 800-pt window; off screen as far as the column
// visibility knows, so changes apply without animation. Made with every row in the table.
struct ShownList {
    explicit ShownList(ListAccount& shown);
    ~ShownList();
    std::int64_t rows();
    // The table's layout pass and the host's render nodes of the window.
    void frame();

    ListAccount& account;
    std::shared_ptr<lists::ArticleListController> controller = lists::ArticleListController::create();
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 320, 800));
    ui::LayerTreeSnapshot snapshotter;
};

} // namespace tarvel::bench_fixture
