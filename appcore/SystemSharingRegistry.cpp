/*
 * Keeps an ordered list of providers and asks them, for each share request, which services fit its
 * items. The program's own provider builds "Email Link", which puts a shared address into a
 * mailto: URI and hands that to the desktop. Lookups see just what add() has stored, so
 * registration has to come first.
 */
#include "appcore/SystemSharingRegistry.h"

#include <algorithm>

#include <glib.h>

#include "appcore/DefaultBrowser.h"
#include "appcore/ShareEnvironment.h"
#include "platform/foundation/Localization.h"

namespace tarvel::app {
namespace {

std::string escaped(std::string_view text) {
    // With no extra characters allowed and UTF-8 off, GLib percent-encodes all but letters, digits
    // and "-._~": "a b&c" becomes "a%20b%26c". The result is GLib's allocation, so it is copied
    // and then freed.
    char* value = g_uri_escape_string(std::string(text).c_str(), nullptr, false);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

// The last address wins when there are several. The pointer leads into the items, so it must not
// outlive them.
const ShareItem* lastAddress(const ShareItems& items) {
    const ShareItem* found = nullptr;
    for (const auto& item : items)
        if (item.kind == ShareItem::Kind::webAddress)
            found = &item;
    return found;
}

} // namespace

SystemSharingRegistry& SystemSharingRegistry::shared() {
    static auto* registry = new SystemSharingRegistry;
    return *registry;
}

void SystemSharingRegistry::add(std::string identifier, Provider provider) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& entry) { return entry.identifier == identifier; });
    // Replacing in place keeps identifiers unique and the order of services() unchanged.
    if (found != m_entries.end())
        found->provider = std::move(provider);
    else
        m_entries.push_back({std::move(identifier), std::move(provider)});
}

void SystemSharingRegistry::remove(std::string_view identifier) {
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.identifier == identifier; });
}

void SystemSharingRegistry::removeAll() {
    m_entries.clear();
}

SharingServices SystemSharingRegistry::services(const ShareItems& items) const {
    SharingServices services;
    // The loop refers into m_entries while a provider runs, so a provider must not add or remove
    // entries.
    for (const auto& entry : m_entries)
        if (auto service = entry.provider(items))
            services.push_back(std::move(service));
    return services;
}

bool SystemSharingRegistry::offers(std::string_view identifier) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& entry) { return entry.identifier == identifier; });
}

std::shared_ptr<SharingService> SystemSharingRegistry::service(std::string_view identifier,
                                                               const ShareItems& items) const {
    for (const auto& entry : m_entries)
        if (entry.identifier == identifier)
            return entry.provider(items);
    return nullptr;
}

void SystemSharingRegistry::registerProductServices() {
    add(std::string(kEmailLinkServiceId), [](const ShareItems& items) -> std::shared_ptr<SharingService> {
        if (!lastAddress(items))
            return nullptr;
        return SharingService::system(
            std::string(kEmailLinkServiceId), platform::localizedString("Email Link"),
            sharingImages::menuImage(sharingImages::Glyph::envelope),
            [](const ShareItems& shared) { return lastAddress(shared) != nullptr; },
            [](const ShareItems& shared, const std::optional<std::string>& subject) {
                // Looked up again because the items arrive with this call and may differ from
                // those the service was built for.
                const auto* address = lastAddress(shared);
                if (address && !AppInfoProvider::current().launchDefault(emailLinkURI(address->text, subject)))
                    ShareEnvironment::current().mailUnavailable(address->text);
            });
    });
}

std::string emailLinkURI(std::string_view address, const std::optional<std::string>& subject) {
    std::string uri = "mailto:?";
    // The "&" is added together with the subject, so a missing or empty subject leaves
    // "mailto:?body=" and the address.
    if (subject && !subject->empty())
        uri += "subject=" + escaped(*subject) + "&";
    uri += "body=" + escaped(address);
    return uri;
}

} // namespace tarvel::app
