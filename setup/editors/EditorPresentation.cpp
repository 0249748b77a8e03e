/*
 * Opens the editors for a feed or a folder from plain ids. Both functions resolve the ids through
 * lookUp() at the moment of the call and present a sheet only if the account, the row and the
 * connector are all found; otherwise they return without a message.
 */
#include "setup/editors/EditorPresentation.h"

#include "corekit/windows/Presentation.h"
#include "platform/objectdb/Database.h"
#include "setup/editors/EditFolderController.h"
#include "setup/editors/EditSubscriptionController.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {
namespace {

// What an editor is made from. Both pointers are set whenever lookUp() returns a value, so callers
// use them without a null test.
struct Target {
    std::shared_ptr<ServiceConnector> connector;
    std::shared_ptr<Stream> stream;
};

// The row and the connector of its account, when both are still there.
std::optional<Target> lookUp(const std::string& userId, const std::string& streamId) {
    auto realm = Store::realm();
    auto user = realm->object<User>(userId);
    // The row is looked up only if the account exists, so the single test below covers a missing
    // account and a missing row.
    auto stream = user ? realm->object<Stream>(streamId) : nullptr;
    if (!stream)
        return std::nullopt;
    auto connector = userConnector(*user);
    if (!connector)
        return std::nullopt;
    return Target{std::move(connector), std::move(stream)};
}

} // namespace

void presentSubscriptionEditor(ui::ViewController& from, const std::string& userId, const std::string& streamId) {
    if (auto target = lookUp(userId, streamId))
        corekit::present(from, EditSubscriptionController::create(target->connector, target->stream), true);
}

void presentFolderEditor(ui::ViewController& from, const std::string& userId, const std::string& streamId) {
    auto target = lookUp(userId, streamId);
    // The target is tested first, since without one there is no connector to ask.
    if (target && target->connector->canEditFolders())
        corekit::present(from, EditFolderController::create(target->connector, target->stream), true);
}

} // namespace tarvel::setup
