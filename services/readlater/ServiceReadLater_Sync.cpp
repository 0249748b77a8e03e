#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Item.h"
#include "store/User.h"
#include "sync/Reader_ArticleFetch.h"
#include "sync/ServiceError.h"

namespace tarvel::services {

using platform::Database;
using platform::Field;
using platform::MainQueue;

// The page downloads of the placeholder articles, at most kMaxPageDownloads at once; an article waiting or being
// fetched is not queued a second time by a later sync. Thread: any, under m_lock.
class ServiceReadLater::PageDownloads final : public std::enable_shared_from_this<PageDownloads> {
public:
    void add(const std::vector<std::string>& itemIds) {
        {
            std::lock_guard lock(m_lock);
            for (const auto& id : itemIds) {
                if (m_known.insert(id).second)
                    m_waiting.push_back(id);
            }
        }
        startMore();
    }

private:
    void startMore() {
        std::vector<std::string> starting;
        {
            std::lock_guard lock(m_lock);
            while (m_running < kMaxPageDownloads && !m_waiting.empty()) {
                starting.push_back(std::move(m_waiting.front()));
                m_waiting.pop_front();
                ++m_running;
            }
        }
        for (auto& id : starting) {
            Reader::fetchArticle(id, true, [weak = weak_from_this(), id] {
                auto self = weak.lock();
                if (!self)
                    return;
                {
                    std::lock_guard lock(self->m_lock);
                    --self->m_running;
                    self->m_known.erase(id);
                }
                self->startMore();
            });
        }
    }

    std::mutex m_lock;
    std::deque<std::string> m_waiting; // m_lock
    std::set<std::string> m_known;     // m_lock: waiting or running
    std::size_t m_running = 0;         // m_lock
};

void ServiceReadLater::syncContent() {
    // No record types: always the zone's changes from the committed token, never the typed initial fetch.
    m_cloud->fetchChanges(std::nullopt, {},
                          [weak = weakReadLater()](bool success, std::optional<cloud::CloudError> error,
                                                   std::vector<CoreCloud::Change> changes,
                                                   std::optional<cloud::ChangeToken>, bool finished) {
                              auto self = weak.lock();
                              if (!self)
                                  return;
                              if (!success) {
                                  self->syncDidFinish(false, ServiceCloud::syncError(error));
                                  return;
                              }
                              // Deliveries are posted in the order they come, so the writer applies them in that order.
                              performOnWriter(true, [weak, changes = std::move(changes), finished](Database& database) {
                                  auto again = weak.lock();
                                  if (!again)
                                      return;
                                  auto user = database.object<User>(again->userid());
                                  if (!user) {
                                      again->syncDidFinish(false, userCancelledError());
                                      return;
                                  }
                                  again->applyChanges(changes, user, database);
                                  if (!finished)
                                      return;
                                  again->syncDidFinish(true, std::nullopt);
                                  MainQueue::async([weak] {
                                      if (auto last = weak.lock())
                                          last->downloadPlaceholders();
                                  });
                              });
                          });
}

void ServiceReadLater::applyChanges(const std::vector<CoreCloud::Change>& changes, const std::shared_ptr<User>& user,
                                    Database& database) {
    for (const auto& change : changes) {
        if (const auto* record = std::get_if<cloud::Record>(&change)) {
            if (record->type() == RLStream::kType)
                applyStreamRecord(*record, user, database);
            else if (record->type() == RLItem::kType)
                applyItemRecord(*record, user, database);
        } else if (const auto* deleted = std::get_if<cloud::RecordId>(&change)) {
            applyDeletion(*deleted, user, database);
        }
    }
}

void ServiceReadLater::syncDidFinish(bool success, std::optional<Error> error) {
    ServiceConnector::syncDidFinish(success, std::move(error));
    if (!success)
        return; // the committed token stays, so the next sync fetches the same changes again
    performOnWriter(true, [engine = std::weak_ptr<CoreCloudLater>(m_cloud)](Database&) {
        if (auto cloud = engine.lock())
            cloud->storeUpdatedToken();
    });
}

void ServiceReadLater::downloadPlaceholders() {
    performOnWriter(false, [weak = weakReadLater()](Database& database) {
        auto self = weak.lock();
        auto user = self ? database.object<User>(self->userid()) : nullptr;
        if (!user)
            return;
        std::vector<std::string> ids;
        auto waiting =
            user->sortedItems().filter(Field(Item::Properties::htmlContent) == std::string(RLItem::kPlaceholder));
        for (const auto& item : waiting.objects())
            ids.push_back(item->id());
        if (!ids.empty())
            self->downloadPages(ids);
    });
}

void ServiceReadLater::downloadPages(const std::vector<std::string>& itemIds) {
    std::shared_ptr<PageDownloads> downloads;
    {
        std::lock_guard lock(m_downloadsLock);
        if (!m_downloads)
            m_downloads = std::make_shared<PageDownloads>();
        downloads = m_downloads;
    }
    downloads->add(itemIds);
}

} // namespace tarvel::services
