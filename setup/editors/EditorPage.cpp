/*
 * Supplies the common behaviour of the modal editors, from building the rows to closing. A
 * container's finishSetUp() loads the page, whose viewDidLoad() builds the rows, and then takes
 * its size; when the container itself loads, it wraps the page in an EditorColumn that passes bar
 * items, actions and Return on to it. OK and Return both end in the page's confirm(), the close
 * item in cancel(). The free functions at the end order and compare titles for the editors and
 * queue their alerts.
 */
#include "setup/editors/EditorPage.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "corekit/forms/CoreAlert.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/text/LocalizedCompare.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/View.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel::setup {
namespace {

using corekit::nav::CoreBarItem;
using forms::FormView;

// Gives "form-editor-1", "form-editor-2" and so on. Ids must differ between pages, because
// isPinnedInNavigation() asks the navigation by id and would otherwise answer for another page.
std::string nextPageId() {
    static std::atomic<unsigned> counter{0};
    return "form-editor-" + std::to_string(++counter);
}

} // namespace

EditorPage::EditorPage() {
    setId(nextPageId());
}

// False as well when the page is in no navigation, so the bar's close and OK do nothing then.
bool EditorPage::isPinnedInNavigation() const {
    auto navigation = corekit::nav::navigationViewController(*this);
    return navigation && navigation->isPinned(id());
}

void EditorPage::close() {
    corekit::dismissFromPresenter(*this);
}

void EditorPage::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    setNavigationBarItemIdentifiers({std::string(kCloseItem), std::string(kTitleItem), std::string(kOkItem)});
}

bool EditorPage::handleReturnKey() {
    confirm();
    return true;
}

// Makes the title item alone; for close and OK the answer is null. A page whose makeTitleItem()
// returns null gets null here too, since the cast below then fails and the layout is skipped.
std::shared_ptr<CoreBarItem> EditorPage::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kTitleItem)
        return nullptr;
    auto item = makeTitleItem();
    // The labels place the large title from the rows' scroll position.
    if (auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(item)) {
        title->setAssociatedScrollView(formView());
        title->labels()->layoutLabels();
    }
    return item;
}

bool EditorPage::performActionForItem(CoreBarItem& item, const std::any& /*sender*/) {
    const auto& identifier = item.identifier();
    if (identifier != kCloseItem && identifier != kOkItem)
        return false;
    // Answering false leaves the action unclaimed, so a page that is not in the current pin group
    // neither closes nor saves.
    if (!isPinnedInNavigation())
        return false;
    if (identifier == kCloseItem)
        cancel();
    else
        confirm();
    return true;
}

void EditorPage::addHeader(std::string key, const std::string& text) {
    formView()->addCell(FormView::Cell::make<FormView::TextCell>(
        FormView::Cell::Size::regular, std::move(key), text, corekit::TextAlignment::left, std::nullopt, true, false));
}

// The row is keyed by the stream's id, while the tag rows record choices by external id, so a
// handler has to capture that itself. The row is returned for the caller to set its initial
// selection.
std::shared_ptr<FormView::MultiButtonCell> EditorPage::addCheckRow(const Stream& stream,
                                                                   FormView::MultiButtonCell::Handler handler) {
    auto row = FormView::Cell::make<FormView::MultiButtonCell>(
        FormView::Cell::Size::regular, stream.id(), stream.title(), std::nullopt, std::nullopt, std::move(handler));
    formView()->addCell(row);
    return row;
}

StreamEditorPage::StreamEditorPage(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream)
    : m_connector(std::move(connector)), m_stream(std::move(stream)) {
}

std::shared_ptr<CoreBarItem> StreamEditorPage::makeTitleItem() {
    auto item = CoreBarItem::Title::create(std::string(kTitleItem), CoreBarItem::Title::SizeMode::compactWithCaption);
    item->labels()->setTitle(m_stream->title());
    item->labels()->setCaption(titleCaption());
    return item;
}

// The base runs first to set up the form and the bar; then the top spacing makes room for the
// compact header. A subclass calls this before adding its own rows, or they would come above the
// rename section.
void StreamEditorPage::viewDidLoad() {
    EditorPage::viewDidLoad();
    formView()->setSpacingTop(CoreBarItem::Title::compactHeaderHeight());
    // The page's own row holds this handler, so a strong reference would keep the page alive
    // through itself.
    std::weak_ptr<StreamEditorPage> weak = std::static_pointer_cast<StreamEditorPage>(shared_from_this());
    addHeader("header-name", platform::localizedString("Rename"));
    addTextField("title", false, std::nullopt, m_stream->title(), m_stream->title(),
                 [weak](FormView::TextFieldCell& row) {
                     // m_updateName stays unset until the field reports a change, which tells an
                     // untouched name from one that was emptied.
                     if (auto self = weak.lock())
                         self->m_updateName = row.textField()->stringValue();
                 });
}

// Returns before the alert is on screen, because scheduleAlert() queues it. The caller must stop
// on true; the page closes later, when the alert is answered, whichever button it was. The weak
// reference covers a page that has gone by then.
bool StreamEditorPage::alertedOffline() {
    if (!isNetworkUnavailable())
        return false;
    std::weak_ptr<StreamEditorPage> weak = std::static_pointer_cast<StreamEditorPage>(shared_from_this());
    scheduleAlert(platform::localizedString("Unable to Edit"),
                  platform::localizedString("The Internet connection appears to be offline."),
                  platform::localizedString("OK"), std::nullopt, [weak](bool) {
                      if (auto self = weak.lock())
                          self->close();
                  });
    return true;
}

std::shared_ptr<EditorColumn> EditorColumn::create(std::shared_ptr<EditorPage> page) {
    return std::make_shared<EditorColumn>(std::move(page));
}

EditorColumn::EditorColumn(std::shared_ptr<EditorPage> page) : m_page(std::move(page)) {
    setHasToolbar(false);
}

// The navigation deals with the column, so this and the two methods below pass its questions to
// the page, which holds the answers.
std::vector<std::string> EditorColumn::navigationBarItemIdentifiers() const {
    return m_page->navigationBarItemIdentifiers();
}

std::shared_ptr<CoreBarItem> EditorColumn::itemWithIdentifier(const std::string& identifier) {
    return m_page->itemWithIdentifier(identifier);
}

bool EditorColumn::performActionForItem(CoreBarItem& item, const std::any& sender) {
    return m_page->performActionForItem(item, sender);
}

// Makes the page a child controller before its view is added, then fills the column with that
// view. The resizing mask keeps it filled when the column changes size.
void EditorColumn::viewDidLoad() {
    CoreSizeableViewController::viewDidLoad();
    addChild(m_page);
    const auto& root = view();
    const auto& pageView = m_page->view();
    pageView->setFrame(root->bounds());
    pageView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    root->addSubview(pageView);
}

void EditorColumn::viewDidAppear() {
    CoreSizeableViewController::viewDidAppear();
    m_page->viewDidAppear(); // the focus on the first empty field and the submit state
}

EditorContainer::EditorContainer(std::shared_ptr<EditorPage> page, double heightRatio)
    : m_page(std::move(page)), m_heightRatio(heightRatio) {
}

// The page's view may already be loaded here, since finishSetUp() asks for it to measure the rows;
// the column then takes over that same view.
void EditorContainer::viewDidLoad() {
    ModalCancellablePushPop::viewDidLoad();
    setViewControllers({EditorColumn::create(m_page)});
    layout();
}

// The order matters: view() triggers the page's viewDidLoad(), which adds the rows, and a size
// taken earlier would not count them.
void EditorContainer::finishSetUp() {
    m_page->view();
    ui::Size size = m_page->preferredContentSize();
    // With a ratio of 1.5 and a width of 401 the limit is floor(601.5) = 601: a page 900 high is
    // cut to 601, one 300 high keeps its 300.
    size.height = std::min(size.height, std::floor(m_heightRatio * size.width));
    setPreferredContentSize(size);
}

// Reads the store on each call and returns an empty list when the account is gone.
std::vector<std::shared_ptr<Stream>> listedRowsByLowercasedTitle(const std::string& userId,
                                                                 std::string_view representedObjectType) {
    auto realm = Store::realm();
    auto user = realm->object<User>(userId);
    if (!user)
        return {};
    // Holds the lowercased title beside its row, so that it is computed once per row and not in
    // each comparison of the sort.
    struct Keyed {
        std::string key;
        std::shared_ptr<Stream> stream;
    };
    std::vector<Keyed> keyed;
    for (auto& stream : Store::listedStreamsOfType(*user, representedObjectType, *realm).objects()) {
        auto title = stream->title();
        if (isBlank(title))
            continue;
        keyed.push_back({lowercased(title), std::move(stream)});
    }
    // UTF-8 byte order is code-point order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::shared_ptr<Stream>> result;
    result.reserve(keyed.size());
    for (auto& entry : keyed)
        result.push_back(std::move(entry.stream));
    return result;
}

// False for names that compare equal, as a sort predicate must be.
bool finderOrderLess(std::string_view left, std::string_view right) {
    return finderCompare(left, right) < 0;
}

// The root locale keeps keys the same for every user: under Turkish rules "I" would become a
// dotless "ı" and no longer match "i". The result can differ from the input in byte length.
std::string lowercased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

bool isBlank(std::string_view text) {
    return platform::TextScanner::trimmingWhitespace(text).empty();
}

// The texts and the handler are moved into the queued task, since the caller's frame is gone when
// it runs. The lambda is mutable so that its single run can move them on into the alert.
void scheduleAlert(std::string message, std::optional<std::string> info, std::string ok,
                   std::optional<std::string> cancel, std::function<void(bool)> handler) {
    platform::MainQueue::async([message = std::move(message), info = std::move(info), ok = std::move(ok),
                                cancel = std::move(cancel), handler = std::move(handler)]() mutable {
        forms::CoreAlert::runModal(std::move(message), std::move(info), std::move(ok), std::move(cancel),
                                   std::move(handler));
    });
}

} // namespace tarvel::setup
