#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/Counter.h"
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

    Data m_data; // this monitor
};

} // namespace tarvel
