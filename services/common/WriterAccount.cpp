#include "services/common/WriterAccount.h"

#include <optional>

#include "sync/ServiceConnector_Sync.h"

namespace tarvel::services {

std::shared_ptr<User> writerAccount(ServiceConnector& connector, platform::Database& database) {
    if (connector.syncer()->isStopped())
        return nullptr;
    auto account = database.object<User>(connector.userid());
    if (!account)
        connector.syncDidFinish(false, std::nullopt);
    return account;
}

} // namespace tarvel::services
