/*
 * Edits one article's tags as the difference between two sets. viewDidLoad() records the tags the
 * article has and lets TagChoice build its rows from a copy; save() compares what is chosen by
 * then with that record and passes the connector the additions, the removals and a new name. The
 * article's id is what the page keeps between the two steps, so save() looks up the article, its
 * account and the connector afresh.
 */
#include "setup/editors/EditTagController.h"

#include <optional>
#include <vector>

#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/text/TextScanner.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {
namespace {

using corekit::nav::CoreBarItem;

// EditorContainer::finishSetUp() caps the height at floor(1 x width): a page that asks for 400 by
// 900 gets 400 by 400.
constexpr double kTagHeightRatio = 1; // never taller than wide

// A key for comparing names, not for storing them: " News " and "news" both give "news". Blank
// text gives an empty key, which save() takes as no new tag.
std::string trimmedLowercased(std::string_view text) {
    return lowercased(platform::TextScanner::trimmingWhitespace(text));
}

} // namespace

std::shared_ptr<EditTagController> EditTagController::create(std::string itemId) {
    auto made = std::make_shared<EditTagController>(std::move(itemId));
    made->finishSetUp();
    return made;
}

// The base is initialised before m_editor, so page() already returns the Editor made here and the
// static cast needs no check.
EditTagController::EditTagController(std::string itemId)
    : EditorContainer(std::make_shared<Editor>(std::move(itemId)), kTagHeightRatio),
      m_editor(std::static_pointer_cast<Editor>(page())) {
}

EditTagController::Editor::Editor(std::string itemId) : m_itemId(std::move(itemId)) {
}

std::shared_ptr<CoreBarItem> EditTagController::Editor::makeTitleItem() {
    auto item = CoreBarItem::Title::create(std::string(kTitleItem), CoreBarItem::Title::SizeMode::regular);
    item->labels()->setTitle(platform::localizedString("Tags"));
    return item;
}

void EditTagController::Editor::viewDidLoad() {
    EditorPage::viewDidLoad();
    auto realm = Store::realm();
    auto item = realm->object<Item>(m_itemId);
    auto user = item ? item->user() : nullptr;
    if (!user)
        return; // the article or its account is gone: an empty sheet that saves nothing
    auto connector = userConnector(*user);
    if (!connector)
        return;
    for (const auto& tag : item->tags().objects())
        m_currentExtIds.insert(tag->extId());
    // A connector without support for several tags per item gets single choice, where a click
    // replaces the earlier choice. The set goes in by value, so clicks leave m_currentExtIds as it
    // was loaded.
    m_choice.build(*this, connector->userid(), connector->supportsItemTags(), m_currentExtIds);
    wantsFocusOnAppear = true;
}

void EditTagController::Editor::save() {
    auto realm = Store::realm();
    auto item = realm->object<Item>(m_itemId);
    auto user = item ? item->user() : nullptr;
    auto connector = user ? userConnector(*user) : nullptr;
    if (!connector)
        return;

    // A copy: a typed name that matches a tag is added here without changing the rows' own state.
    auto chosen = m_choice.chosen();
    std::optional<std::string> newTag;
    const std::string typed = m_choice.newTag().value_or("");
    if (const auto wanted = trimmedLowercased(typed); !wanted.empty()) {
        newTag = typed; // as typed, untrimmed and in its own case
        // A name an existing tag has, whatever its case and surrounding spaces, chooses that tag.
        for (const auto& stream : Store::listedStreamsOfType(*user, "Tag", *realm).objects()) {
            if (trimmedLowercased(stream->title()) != wanted)
                continue;
            // The typed name is dropped only once its tag is found; otherwise it would be sent as
            // a new tag as well.
            if (auto tag = std::dynamic_pointer_cast<Tag>(stream->representedObject())) {
                chosen.insert(tag->extId());
                newTag.reset();
            }
            break;
        }
    }

    // With {a, b} at load and {b, c} chosen, added is {c} and removed is {a}; b is in both and is
    // not sent.
    std::vector<std::string> added, removed;
    for (const auto& extId : chosen)
        if (!m_currentExtIds.count(extId))
            added.push_back(extId);
    for (const auto& extId : m_currentExtIds)
        if (!chosen.count(extId))
            removed.push_back(extId);
    connector->changeTags(m_itemId, std::move(newTag), std::move(added), std::move(removed));
    close();
}

void presentTagEditor(ui::ViewController& from, std::shared_ptr<ui::View> anchor, const std::string& itemId) {
    if (itemId.empty())
        return;
    corekit::presentSheet(from, EditTagController::create(itemId), std::move(anchor), true);
}

} // namespace tarvel::setup
