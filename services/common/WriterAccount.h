#pragma once

#include <memory>

#include "platform/objectdb/Database.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::services {

// The first step of a sync's block on the writer: the connector's account as the writer sees it. None once the run
// has stopped, or when the account has gone meanwhile, which ends the run without an error. Thread: the writer's.
std::shared_ptr<User> writerAccount(ServiceConnector& connector, platform::Database& database);

} // namespace tarvel::services
