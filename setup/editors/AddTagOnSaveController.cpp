/*
 * Asks for tags before a link is saved, as a card presented over the root view controller. The
 * installed hook builds the container, the container wraps an Editor page, and the page holds the
 * caller's completion until the user answers. Confirming gathers the checked tags and the typed
 * one, hands them over and closes; cancelling discards the completion first. The completion
 * doubles as the record of whether an answer was given, since both paths leave it empty.
 */
#include "setup/editors/AddTagOnSaveController.h"

#include <set>
#include <utility>

#include "appcore/RootAccess.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/text/URLString.h"
#include "platform/ui/ViewController.h"
#include "services/readlater/ReadLaterTagChooser.h"
#include "services/readlater/ServiceReadLater.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {
namespace {

using corekit::nav::CoreBarItem;

constexpr double kHeightRatio = 1.5;

} // namespace

std::shared_ptr<AddTagOnSaveController> AddTagOnSaveController::create(std::shared_ptr<ServiceConnector> connector,
                                                                       std::optional<std::string> link,
                                                                       Completion completion) {
    // Setup is a second step because it runs once a shared_ptr owns the controller; building one
    // directly with the constructor skips it.
    auto made = std::make_shared<AddTagOnSaveController>(std::move(connector), std::move(link), std::move(completion));
    made->finishSetUp();
    return made;
}

AddTagOnSaveController::AddTagOnSaveController(std::shared_ptr<ServiceConnector> connector,
                                               std::optional<std::string> link, Completion completion)
    : EditorContainer(std::make_shared<Editor>(std::move(connector), std::move(link), std::move(completion)),
                      kHeightRatio),
      m_editor(std::static_pointer_cast<Editor>(page())) {
}

AddTagOnSaveController::Editor::Editor(std::shared_ptr<ServiceConnector> connector, std::optional<std::string> link,
                                       Completion completion)
    : m_connector(std::move(connector)), m_handler(std::move(completion)), m_link(std::move(link)) {
}

std::shared_ptr<CoreBarItem> AddTagOnSaveController::Editor::makeTitleItem() {
    using SizeMode = CoreBarItem::Title::SizeMode;
    auto item = CoreBarItem::Title::create(std::string(kTitleItem),
                                           m_link ? SizeMode::compactWithCaption : SizeMode::regularWithCaption);
    const auto& labels = item->labels();
    if (m_link) {
        // Splits at the first slash: "host/news/1" gives position 4, so the title is "host" and
        // the caption "news/1". Without a slash, find returns npos, substr takes the whole text
        // and there is no caption.
        const std::string address = removingSchemeAndWWW(*m_link);
        const auto slash = address.find('/');
        labels->setTitle(address.substr(0, slash));
        labels->setCaption(slash == std::string::npos ? std::nullopt
                                                      : std::optional<std::string>(address.substr(slash + 1)));
        labels->expandedAlignment = corekit::TextAlignment::left;
    } else {
        labels->setTitle(platform::localizedString("Read Later"));
        labels->setCaption(platform::localizedString("Add tags…"));
        labels->expandedAlignment = corekit::TextAlignment::center;
    }
    labels->layoutLabels();
    return item;
}

void AddTagOnSaveController::Editor::viewDidLoad() {
    EditorPage::viewDidLoad();
    formView()->setSpacingTop(CoreBarItem::Title::compactHeaderHeight());
    m_choice.build(*this, m_connector->userid(), m_connector->supportsItemTags(), {});
    wantsFocusOnAppear = true;
}

void AddTagOnSaveController::Editor::commit() {
    // A set, so a typed name equal to a chosen id is passed on once; the result comes out sorted,
    // not in row order.
    std::set<std::string> tags = m_choice.chosen();
    // A field typed in and erased again, or left blank, names no tag.
    if (const auto& typed = m_choice.newTag(); typed && !isBlank(*typed))
        tags.insert(*typed);
    // The member is emptied before the call, so a second commit, even one made from inside the
    // handler, finds nothing to run. With no tag chosen the handler still runs, with an empty
    // list.
    if (auto handler = std::exchange(m_handler, nullptr))
        handler(std::vector<std::string>(tags.begin(), tags.end()));
    close();
}

void AddTagOnSaveController::Editor::cancel() {
    m_handler = nullptr;
    close();
}

void installReadLaterTagChooser() {
    services::ReadLaterTagChooser::install([](const std::shared_ptr<services::ServiceReadLater>& connector,
                                              std::optional<std::string> link,
                                              services::ReadLaterTagChooser::Completion completion) {
        // Returns false, with nothing presented and the completion uncalled, when the current root
        // is null or not a view controller, or the connector is null.
        auto* root = dynamic_cast<ui::ViewController*>(app::RootAccess::current());
        if (!root || !connector)
            return false;
        corekit::present(*root, AddTagOnSaveController::create(connector, std::move(link), std::move(completion)),
                         true);
        return true;
    });
}

} // namespace tarvel::setup
