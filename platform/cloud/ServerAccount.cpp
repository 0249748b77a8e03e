#include "platform/cloud/ServerAccount.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/foundation/AtomicFile.h"
#include "platform/http/URL.h"

namespace tarvel::cloud {

namespace {

using json = nlohmann::json;

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// The file as an object; an empty one when it is missing or broken.
json readDocument(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return json::object();
    std::stringstream bytes;
    bytes << in.rdbuf();
    json document = json::parse(bytes.str(), nullptr, false);
    return document.is_discarded() || !document.is_object() ? json::object() : document;
}

Result<> writeDocument(const std::filesystem::path& path, const json& document) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return platform::writeFileAtomically(path, document.dump(2, ' ', false, json::error_handler_t::replace), true,
                                         0600);
}

} // namespace

std::optional<ServerAccount> ServerAccount::read(const std::filesystem::path& path) {
    const json document = readDocument(path);
    auto server = document.find("server");
    auto user = document.find("user");
    if (server == document.end() || !server->is_string() || user == document.end() || !user->is_string() ||
        user->get_ref<const std::string&>().empty())
        return std::nullopt;
    ServerAccount account;
    account.server = server->get<std::string>();
    while (account.server.ends_with('/'))
        account.server.pop_back();
    account.user = user->get<std::string>();
    if (auto confirmed = document.find("insecureConfirmed"); confirmed != document.end()) {
        if (confirmed->is_boolean())
            account.everyAddressConfirmed = confirmed->get<bool>();
        else if (confirmed->is_array())
            for (const auto& address : *confirmed)
                if (address.is_string())
                    account.plainHttpConfirmed.push_back(lowercase(address.get<std::string>()));
    }
    return account;
}

Result<> ServerAccount::write(const std::filesystem::path& path) const {
    json document = readDocument(path);
    document["server"] = server;
    document["user"] = user;
    document.erase("insecureConfirmed");
    if (!plainHttpConfirmed.empty())
        document["insecureConfirmed"] = plainHttpConfirmed;
    else if (everyAddressConfirmed)
        document["insecureConfirmed"] = true;
    return writeDocument(path, document);
}

Result<> ServerAccount::forget(const std::filesystem::path& path) {
    json document = readDocument(path);
    for (const char* key : {"server", "user", "insecureConfirmed"})
        document.erase(key);
    if (!document.empty())
        return writeDocument(path, document);
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
        return fail(Error{"cloud", error.value(), "cannot remove the account file", error.message()});
    return {};
}

ServerAccount::Address ServerAccount::address() const {
    const auto url = platform::URL::make(server);
    const std::string scheme = url ? url->scheme() : std::string();
    const std::string host = url ? url->host() : std::string();
    // Credentials in the address would travel into every log line that names a request.
    const auto authority = server.find("://");
    const bool hasUserInfo = authority != std::string::npos && server.find('@', authority) != std::string::npos;
    if (!url || (scheme != "https" && scheme != "http") || host.empty() || hasUserInfo ||
        server.find_first_of("?#", authority == std::string::npos ? 0 : authority + 3) != std::string::npos)
        return Address::invalid;
    if (scheme == "https")
        return Address::secure;
    if (isThisMachine(host))
        return Address::thisMachine;
    const bool confirmed = everyAddressConfirmed || std::find(plainHttpConfirmed.begin(), plainHttpConfirmed.end(),
                                                              lowercase(server)) != plainHttpConfirmed.end();
    return confirmed ? Address::confirmed : Address::needsConfirmation;
}

void ServerAccount::confirmPlainHttp() {
    if (address() == Address::needsConfirmation)
        plainHttpConfirmed.push_back(lowercase(server));
}

bool ServerAccount::isThisMachine(std::string_view host) {
    if (host == "localhost" || host == "[::1]" || host == "::1")
        return true;
    int parts = 0;
    int first = -1;
    std::size_t at = 0;
    while (at <= host.size()) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, dot - at);
        int value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        if (parts++ == 0)
            first = value;
        at = dot + 1;
    }
    return parts == 4 && first == 127;
}

} // namespace tarvel::cloud
