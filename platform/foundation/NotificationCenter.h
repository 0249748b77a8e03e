#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace tarvel::platform {

// The object a notification is about, held strongly while it is delivered. Identity is the address of the whole
// object, so a filter given as a base pointer matches a post made with a derived one. The type is the one it was
// posted as: as<ServiceConnector>() gives the object back only when it was posted as a ServiceConnector.
class NotificationObject final {
public:
    NotificationObject() = default;
    template <typename T>
    NotificationObject(std::shared_ptr<T> object)
        : m_identity(identityOf(object.get())), m_type(typeid(std::remove_cv_t<T>)),
          m_object(std::const_pointer_cast<std::remove_cv_t<T>>(std::move(object))) {}

    template <typename T> std::shared_ptr<T> as() const {
        if (!m_object || m_type != std::type_index(typeid(std::remove_cv_t<T>)))
            return nullptr;
        return std::static_pointer_cast<T>(m_object);
    }
    const void* identity() const { return m_identity; }
    explicit operator bool() const { return m_object != nullptr; }

    template <typename T> static const void* identityOf(const T* object) {
        if constexpr (std::is_polymorphic_v<T>)
            return object ? dynamic_cast<const void*>(object) : nullptr;
        else
            return object;
    }

private:
    friend class NotificationCenter;
    const void* m_identity = nullptr;
    std::type_index m_type = typeid(void);
    std::shared_ptr<void> m_object;
};

// Values are whatever the poster documents ({"id": std::string}, {"key": Settings::Key}); read them with value<T>.
using UserInfo = std::map<std::string, std::any, std::less<>>;

struct Notification {
    std::string name;
    NotificationObject object;
    UserInfo userInfo;

    template <typename T> const T* value(std::string_view key) const { // absent when missing or of another type
        auto found = userInfo.find(key);
        return found == userInfo.end() ? nullptr : std::any_cast<T>(&found->second);
    }
};

// Named notifications delivered synchronously on the posting thread, to the observers of that name in the order
// they registered. An observation lasts as long as its token. Thread: any; handlers run on the poster's thread, and
// one handler may run on several threads at once when several threads post.
class NotificationCenter final {
public:
    using Handler = std::function<void(const Notification&)>;

    // Unregisters when destroyed or reset. Once that returns, the handler is not running on any other thread and is
    // never called again, so it may capture what the token's owner owns. Destroying a token inside its own handler
    // is allowed; destroying it while holding a lock that its running handler waits for deadlocks.
    class Observation final {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept = default;
        Observation& operator=(Observation&& other) noexcept;
        ~Observation() { reset(); }
        void reset();
        explicit operator bool() const { return m_entry != nullptr; }

    private:
        friend class NotificationCenter;
        struct Entry;
        struct Registry;
        Observation(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry);
        std::weak_ptr<Registry> m_registry;
        std::shared_ptr<Entry> m_entry;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter(); // the process's one centre; never destroyed

    [[nodiscard]] Observation addObserver(std::string name, Handler handler);
    // Only posts about this very object (a null pointer: any object); the object is not kept alive, and once it is
    // gone the observer hears nothing.
    template <typename T>
    [[nodiscard]] Observation addObserver(std::string name, const std::shared_ptr<T>& object, Handler handler) {
        return addObserver(std::move(name), NotificationObject::identityOf(object.get()),
                           std::weak_ptr<const void>(object), std::move(handler));
    }

    void post(const Notification& notification);
    void post(std::string name, NotificationObject object = {}, UserInfo userInfo = {});

private:
    Observation addObserver(std::string name, const void* identity, std::weak_ptr<const void> object, Handler handler);
    std::shared_ptr<Observation::Registry> m_registry;
};

} // namespace tarvel::platform
