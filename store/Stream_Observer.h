#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/objectdb/NotificationToken.h"
#include "store/Counter.h"
#include "store/ObjectData.h"
#include "store/StoreObject.h"
#include "store/Stream.h"

namespace tarvel {

// The observed snapshot of one sidebar row for its cell: title, link, the newest counts and whether its last fetch
// failed (a "request-error" value). Other columns (the
// read-later count, listed) change nothing the cell draws and call nobody. Thread: as StoreObject; data() any.
class Stream::Observer final : public StoreObject<Stream> {
public:
    struct Data {
        std::string title;
        std::optional<std::string> link;
        Counter::Counts counts;
        bool fetchFailed = false;
        bool operator==(const Data&) const = default;
    };

    static std::shared_ptr<Observer> create(std::string id, bool deferLoad = false,
                                            const std::shared_ptr<Stream>& object = nullptr);
    explicit Observer(std::string id); // use create()

    Data data() const; // under this monitor

private:
    bool update(const Stream& stream) override;
    // The error's own row is watched too: a later failure or a success changes only its value, not the stream's row.
    void didObserve(const std::shared_ptr<Stream>& object, const Callback& callback) override;
    void observeRequestError(const Stream& stream); // reader

    Data m_data;                                             // this monitor
    Callback m_callback;                                     // reader: the latest observe()'s
    std::shared_ptr<ObjectData> m_requestError;              // reader: the watched row, once the stream has one
    std::optional<platform::NotificationToken> m_errorToken; // reader
};

} // namespace tarvel
