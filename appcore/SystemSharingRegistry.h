#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/SharingService.h"

namespace tarvel::app {

// The platform's own reading-list service, which the program's Reading List entry would stand in for; no desktop
// offers one, so it is there only when something registers it.
inline constexpr std::string_view kSystemReadingListServiceId = "com.apple.share.System.add-to-safari-reading-list";

// The services the desktop proposes for a request, beside the program's own: here the program registers them
// itself ("Email Link", through the desktop's mailto: handler); copying stays with the program's own entries. A
// provider answers a new service for the items, or none when it does not apply to them. Tests register fakes in
// place of the program's. Thread: main.
class SystemSharingRegistry final {
public:
    using Provider = std::function<std::shared_ptr<SharingService>(const ShareItems& items)>;

    static SystemSharingRegistry& shared();

    // A later provider with the same identifier replaces the earlier one in its place.
    void add(std::string identifier, Provider provider);
    void remove(std::string_view identifier);
    void removeAll();
    // The services that apply to the items, in the order they were registered.
    SharingServices services(const ShareItems& items) const;
    // Whether a provider with that identifier is registered.
    bool offers(std::string_view identifier) const;
    // The service of that identifier for the items; none when it is not registered or does not apply.
    std::shared_ptr<SharingService> service(std::string_view identifier, const ShareItems& items) const;

    // Registers what the program offers on every desktop: "Email Link".
    void registerProductServices();

private:
    struct Entry {
        std::string identifier;
        Provider provider;
    };
    std::vector<Entry> m_entries;
};

// "mailto:?subject=…&body=…" for a shared address: the subject (an article's title, as it stands) and the address
// as the body, both escaped as query values, so no text can add fields or recipients.
std::string emailLinkURI(std::string_view address, const std::optional<std::string>& subject);

} // namespace tarvel::app
