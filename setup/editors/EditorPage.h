#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/navigation/CoreSizeableViewController.h"

namespace tarvel {
class ServiceConnector;
class Stream;
} // namespace tarvel

namespace tarvel::setup {

// What the modal editors share: one form page with the bar "close.*", "title.editor", "ok.editor" and no toolbar.
// "close.*" closes without saving and "ok.editor" confirms, each only while the page is shown in its navigation's
// current pin group; Return in the page confirms as well. Thread: main.
class EditorPage : public forms::FormViewController, public corekit::nav::CoreBarItemDelegate {
public:
    static constexpr std::string_view kTitleItem = "title.editor";
    static constexpr std::string_view kOkItem = "ok.editor";
    static constexpr std::string_view kCloseItem = "close.*";

    EditorPage();

    // Whether the page's navigation shows it in its current pin group.
    bool isPinnedInNavigation() const;
    // Closes the panel the page is in, else dismisses its container from the presenter.
    void close();

    // The page's confirming action (OK and Return).
    virtual void confirm() = 0;
    // Called instead of close() for "close.*"; the on-save sheet drops its completion there.
    virtual void cancel() { close(); }
    // The title item; none by default.
    virtual std::shared_ptr<corekit::nav::CoreBarItem> makeTitleItem() { return nullptr; }

    void viewDidLoad() override;
    bool handleReturnKey() override;
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    // A one-line header row with the default font.
    void addHeader(std::string key, const std::string& text);
    // A check row keyed by the stream's id and titled with its title.
    std::shared_ptr<forms::FormView::MultiButtonCell> addCheckRow(const Stream& stream,
                                                                  forms::FormView::MultiButtonCell::Handler handler);

    // The offline test of a save; tests replace it.
    std::function<bool()> isNetworkUnavailable = forms::isNetworkUnavailable;
};

// An editor page of one account row (a folder, a feed) whose changes go through the account's connector: the row's
// title over a caption in the bar, then a "Rename" section whose edits updateName() keeps. Thread: main.
class StreamEditorPage : public EditorPage {
public:
    StreamEditorPage(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream);

    const std::optional<std::string>& updateName() const { return m_updateName; }

    std::shared_ptr<corekit::nav::CoreBarItem> makeTitleItem() override;
    // The rename rows; a page's own rows follow.
    void viewDidLoad() override;

protected:
    // The line under the title in the bar.
    virtual std::optional<std::string> titleCaption() const = 0;
    // Offline, shows "Unable to Edit", which closes the editor, and answers true: the save then sends nothing.
    bool alertedOffline();

    std::shared_ptr<ServiceConnector> m_connector;
    std::shared_ptr<Stream> m_stream;
    std::optional<std::string> m_updateName;
};

// The column of the modal navigation that holds an editor page: it takes the page's id, bar items, actions and
// Return, and lays the page's view over its own. Thread: main.
class EditorColumn final : public corekit::nav::CoreSizeableViewController {
public:
    static std::shared_ptr<EditorColumn> create(std::shared_ptr<EditorPage> page);
    explicit EditorColumn(std::shared_ptr<EditorPage> page);

    const std::shared_ptr<EditorPage>& page() const { return m_page; }

    std::string id() const override { return m_page->id(); }
    double width() const override { return kFlexibleWidth; }
    void setWidth(double /*width*/) override {}
    double minWidth() const override { return forms::FormViewController::kMinWidth; }
    double maxWidth() const override { return kFlexibleWidth; }

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    bool handleReturnKey() override { return m_page->handleReturnKey(); }
    // The bar grows over the page's header space as the page's rows scroll.
    double spacingTop() const override { return m_page->spacingTop(); }
    double visibleSpacingTop() const override { return m_page->visibleSpacingTop(); }
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    std::shared_ptr<EditorPage> m_page;
};

// The modal container of one editor page. Its preferred size is the page's, with the height held to
// floor(heightRatio x width) so a long list scrolls inside the card. Thread: main.
class EditorContainer : public corekit::nav::CoreNavigationViewController::ModalCancellablePushPop {
public:
    EditorContainer(std::shared_ptr<EditorPage> page, double heightRatio);

    const std::shared_ptr<EditorPage>& page() const { return m_page; }

    void viewDidLoad() override;

protected:
    // Loads the page (which builds its rows) and takes its size; the makers call it once made.
    void finishSetUp();

private:
    std::shared_ptr<EditorPage> m_page;
    double m_heightRatio;
};

// The account rows of one kind ("Folder", "Tag") that are listed, with a title that is not blank, ordered by their
// lowercased titles in plain code-point order (stable), as the editors list folders and tags.
std::vector<std::shared_ptr<Stream>> listedRowsByLowercasedTitle(const std::string& userId,
                                                                 std::string_view representedObjectType);
// Names in the order a file browser shows them: case-insensitive, locale-aware, digit runs by value.
bool finderOrderLess(std::string_view left, std::string_view right);
// Unicode lower case, independent of the locale.
std::string lowercased(std::string_view text);
bool isBlank(std::string_view text); // empty or only white space and newlines

// Shows the modal alert from the main loop's next turn, not inside the action that asks.
void scheduleAlert(std::string message, std::optional<std::string> info, std::string ok,
                   std::optional<std::string> cancel, std::function<void(bool)> handler);

} // namespace tarvel::setup
