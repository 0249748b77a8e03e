#include "store/Stream_Observer.h"

#include <string>
#include <utility>
#include <variant>

#include "store/Store_IO.h"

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
    if (io()->isCurrent())
        observeRequestError(stream); // a first failure adds the row, which the stream's own change brings here
    Data data{stream.title(), stream.link(), stream.counts(), stream.dataValue("request-error").has_value()};
    return synchronized(*this, [&] {
        bool changed = !(data == m_data);
        m_data = std::move(data);
        return changed;
    });
}

void Stream::Observer::didObserve(const std::shared_ptr<Stream>& object, const Callback& callback) {
    m_callback = callback;
    m_requestError.reset();
    m_errorToken.reset();
    observeRequestError(*object);
}

void Stream::Observer::observeRequestError(const Stream& stream) {
    if (!m_callback || m_requestError)
        return;
    const auto list = stream.data();
    for (std::size_t index = 0, count = list.count(); index < count; ++index) {
        const auto key = list.valueAt(index, ObjectData::Properties::key);
        const auto* text = std::get_if<std::string>(&key);
        if (!text || *text != "request-error")
            continue;
        m_requestError = list.at(index);
        m_errorToken =
            m_requestError->observe([weak = weak_from_this(), callback = m_callback](const platform::ObjectChange&) {
                if (auto self = weak.lock())
                    self->notifyObservers(false, callback);
            });
        return;
    }
}

} // namespace tarvel
