#include "store/Stream_Observer.h"

#include <utility>

namespace tarvel {

Stream::Observer::Observer(std::string id) : StoreObject(std::move(id)) {
}

std::shared_ptr<Stream::Observer> Stream::Observer::create(std::string id, bool deferLoad,
                                                           const std::shared_ptr<Stream>& object) {
    return make<Observer>(std::move(id), deferLoad, object);
}

Stream::Observer::Data Stream::Observer::data() const {
    return synchronized(*this, [&] { return m_data; });
}

bool Stream::Observer::update(const Stream& stream) {
    Data data{stream.title(), stream.link(), stream.counts(), stream.dataValue("request-error").has_value()};
    return synchronized(*this, [&] {
        bool changed = !(data == m_data);
        m_data = std::move(data);
        return changed;
    });
}

} // namespace tarvel
