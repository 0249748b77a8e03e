#pragma once

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/ui/gtk/testsupport/WidgetPicture.h"

// What the share target's tests read back: the read-later zone of the test's home, where it saves, and its pictures.
namespace tarvel::test {

inline const cloud::ZoneId kShareZone{std::string(ext::kReadLaterZone)};

inline std::shared_ptr<cloud::Container> readLaterContainer() {
    return cloud::Container::create(std::string(ext::kReadLaterContainer));
}

inline bool drainShareCloudWorker() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

// The zone as the program's read-later account makes it on its first sync.
inline void makeShareZone() {
    auto operation =
        std::make_shared<cloud::ModifyZonesOperation>(std::vector{kShareZone}, std::vector<cloud::ZoneId>{});
    readLaterContainer()->privateDatabase()->add(operation);
    ASSERT_TRUE(drainShareCloudWorker());
}

// The records of these names that the zone holds.
inline std::map<std::string, cloud::Record> fetchShareRecords(const std::vector<std::string>& names) {
    std::vector<cloud::RecordId> ids;
    for (const auto& name : names)
        ids.push_back({name, kShareZone});
    auto operation = std::make_shared<cloud::FetchRecordsOperation>(ids);
    std::map<std::string, cloud::Record> found;
    operation->onRecordFetched = [&](const cloud::RecordId& id, cloud::CloudResult<cloud::Record> record) {
        if (record)
            found.emplace(id.name, std::move(*record));
    };
    readLaterContainer()->privateDatabase()->add(operation);
    EXPECT_TRUE(drainShareCloudWorker());
    return found;
}

struct Tint {
    int red, green, blue;
};
inline constexpr Tint kSuccessTint{121, 183, 86};
inline constexpr Tint kFailureTint{207, 71, 69};

// Whether the point of the picture shows the opaque tint: the centre of the icon, inside the bookmark.
inline testing::AssertionResult showsTint(const WidgetPicture& picture, int x, int y, const char* what, Tint tint) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the picture";
    const auto* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
    if (p[3] > 250 && std::abs(p[0] - tint.red) <= 3 && std::abs(p[1] - tint.green) <= 3 &&
        std::abs(p[2] - tint.blue) <= 3)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the icon's centre shows rgba(" << int(p[0]) << ", " << int(p[1]) << ", "
                                       << int(p[2]) << ", " << int(p[3]) << "), not the " << what << " tint";
}

// How many points of the rectangle stand out clearly from the background at the picture's corner: drawn text.
inline int inkIn(const WidgetPicture& picture, int left, int top, int width, int height) {
    const double background = picture.luminance(2, 2);
    int ink = 0;
    for (int y = top; y < top + height && y < picture.height; ++y)
        for (int x = left; x < left + width && x < picture.width; ++x)
            ink += std::abs(picture.luminance(x, y) - background) > 0.25;
    return ink;
}

} // namespace tarvel::test
