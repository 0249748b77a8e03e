#pragma once

// What the editors' tests share: a connector that writes its calls down, an account with folders and feeds on a
// store in a temporary folder, a window to present the editors over, alerts answered by the test, and typing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/forms/FormView_TextFieldCell.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/Presentation.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "preferences/accounts/testsupport/PageTestSupport.h"
#include "setup/editors/EditorPage.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/testsupport/ModelTestSupport.h"
#include "sync/ServiceConnector.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel::setup::test {

// One request the editors made, as text: "edit <id> title=<t|-> new=<n|-> add=[..] remove=[..]", "rename <id> <title>",
// "delete <id>".
// Its runs are the test connector's: an edit-only run is written down as "end edits".
class RecordingConnector final : public tarvel::test::TestConnector {
public:
    using TestConnector::TestConnector;

    bool allowsMultipleFolders() const override { return multipleFolders; }
    bool supportsFolders() const override { return folders; }
    bool canEditFolders() const override { return true; }
    bool supportsItemTags() const override { return itemTags; }

    void editSubscription(std::string feedId, std::optional<std::string> title, std::optional<std::string> newFolder,
                          std::vector<std::string> addFolders, std::vector<std::string> removeFolders) override {
        std::sort(addFolders.begin(), addFolders.end());
        std::sort(removeFolders.begin(), removeFolders.end());
        requests.push_back("edit " + feedId + " title=" + title.value_or("-") + " new=" + newFolder.value_or("-") +
                           " add=" + join(addFolders) + " remove=" + join(removeFolders));
    }
    bool renameFolder(std::string folderId, std::string title) override {
        requests.push_back("rename " + folderId + " " + title);
        return acceptsRename;
    }
    void deleteFolder(std::string folderId) override { requests.push_back("delete " + folderId); }

    static std::string join(const std::vector<std::string>& values) {
        std::string text = "[";
        for (const auto& value : values)
            text += (text.size() > 1 ? "," : "") + value;
        return text + "]";
    }

    bool multipleFolders = true;
    bool folders = true;
    bool itemTags = true;
    bool acceptsRename = true;
    std::vector<std::string> requests; // main
};

inline GtkEditable* editable(const forms::FormView::TextFieldCell& cell) {
    return GTK_EDITABLE(cell.textField()->nsTextField()->widget());
}

// Replaces the field's text through GTK's own editing path, as typing and erasing do.
inline void typeText(const forms::FormView::TextFieldCell& cell, const std::string& text) {
    gtk_editable_delete_text(editable(cell), 0, -1);
    int position = 0;
    if (!text.empty())
        gtk_editable_insert_text(editable(cell), text.c_str(), -1, &position);
}

// Rows by key, as the settings pages' tests find them.
using tarvel::test::rowKeys;
using tarvel::test::rowWithKey;

inline void click(forms::FormView::MultiButtonCell& row) {
    row.button()->sendActions(corekit::CoreControl::Event::touchUpInside);
}

// A store with one account and a window whose root controller presents the editors; alerts are kept for the test
// to read and answer.
class EditorTest : public tarvel::test::ModelTest {
protected:
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        ModelTest::SetUp();
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        connector = ServiceConnector::create<RecordingConnector>(*m_user);
        forms::CoreAlert::setPresenter(
            [this](const forms::CoreAlert::Request& request, forms::CoreAlert::Handler answer) {
                alerts.push_back(request);
                answers.push_back(std::move(answer));
            });
        window->setContentViewController(root);
        root->view()->setFrame(ui::Rect(0, 0, 900, 700));
    }
    void TearDown() override {
        springs.settle();
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        tarvel::test::drainMainQueue();
        forms::CoreAlert::setPresenter(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        ModelTest::TearDown();
    }

    // A row of the account of the kind, titled and keyed by the title.
    template <typename T> std::shared_ptr<Stream> addRow(std::string_view title, bool listed = true) {
        auto db = database();
        db->write([&] {
            auto stream = Streamable::fetchOrCreate<T>(m_user, title, true, *db);
            stream->setTitle(title);
            stream->setListed(listed);
            (void)db->add(stream->representedObject());
            (void)db->add(stream);
        });
        return db->object<Stream>(Streamable::identifier(m_user->id(), T::schema().name(), title));
    }
    std::shared_ptr<Stream> addFeed(std::string_view title, std::optional<std::string> url = std::nullopt) {
        auto stream = addRow<Feed>(title);
        if (url)
            write([&] { database()->object<Feed>(stream->id())->setUrl(*url); });
        return stream;
    }
    void putIn(const Stream& folder, const Stream& feed) {
        write([&] { database()->object<Folder>(folder.id())->feeds().append(database()->object<Feed>(feed.id())); });
    }
    std::string extIdOf(const Stream& stream) const { return stream.extId(); }

    // Presents the container over the window's root, without animation.
    void present(const std::shared_ptr<ui::ViewController>& container) {
        corekit::present(*root, container, false);
        springs.settle();
    }
    bool isPresented() const { return !root->presentedViewControllers().empty(); }
    // Answers the oldest open alert.
    void answer(bool first) {
        ASSERT_FALSE(answers.empty());
        auto handler = std::move(answers.front());
        answers.erase(answers.begin());
        handler(first);
        springs.settle();
    }
    // The bar's click on one of the page's items.
    bool pressItem(EditorPage& page, const std::string& identifier) {
        auto item = corekit::nav::CoreBarItem::Button::create(identifier);
        const bool handled = page.performActionForItem(*item, {});
        springs.settle();
        return handled;
    }

    tarvel::test::ManualSprings springs;
    std::shared_ptr<RecordingConnector> connector;
    std::shared_ptr<corekit::CoreWindow> window = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 700));
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::vector<forms::CoreAlert::Request> alerts;
    std::vector<forms::CoreAlert::Handler> answers;
};

} // namespace tarvel::setup::test
