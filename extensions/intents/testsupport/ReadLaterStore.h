#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/Semaphore.h"

// The read-later list in the embedded record store of the test's settings home, as the intents' tests set it up.
namespace tarvel::test {

// Returns once everything posted to the cloud worker before has run; false when it did not within 30 s.
inline bool drainCloudWorker() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

// The account as the record store reads it: 1 available, 2 restricted, 3 no account.
inline void writeCloudAccount(int status) {
    const auto path = cloud::Container::accountPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << R"({"status": )" << status
                                         << R"(, "userRecordName": "_0123456789abcdef0123456789abcdef"})";
}

// The zone "ReadLater/default" made afresh, as the program's read-later account makes it when it first syncs.
inline bool makeReadLaterZone(cloud::Database& database) {
    const cloud::ZoneId zone{std::string(ext::kReadLaterZone)};
    database.add(std::make_shared<cloud::ModifyZonesOperation>(std::vector<cloud::ZoneId>{}, std::vector{zone}));
    database.add(std::make_shared<cloud::ModifyZonesOperation>(std::vector{zone}, std::vector<cloud::ZoneId>{}));
    return drainCloudWorker();
}

} // namespace tarvel::test
