#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::app {

class RootAccess;

// Notification posted for "tarvel5://import": the previous major version has finished its export.
inline constexpr std::string_view kDidExportFromTarvel4 = "DidExportFromTarvel4";
// The user activity the read-later save hands over; its "id" is the read-later record's name.
inline constexpr std::string_view kOpenReadLaterItemActivity = "com.tarvelapp.OpenReadLaterItem";
// The import hand-over file in the settings (group) folder, written by the previous major version; normally absent.
inline constexpr std::string_view kImportFileName = "com.tarvelapp.import";

// Where every link the program answers arrives: the desktop's "open" of a "tarvel:", "tarvel4:", "tarvel5:" or
// "feed:" URI, the read-later activity and the in-app sign-in views' "tkit4://" and "tarvel5://" navigations. The
// first rule that applies decides: a short "tarvel…" string is ignored; "tarvel5://article/<id>" opens the article;
// "tarvel5://import" announces the previous version's export and "tarvel4://import" removes its file unread;
// "tkit4://oauth/…" and "tarvel5://oauth/…" go to the pending sign-in; the four schemes otherwise add a
// subscription; anything else is ignored. Work that needs the restored window waits for the root's ready hand-over
// in two slots of its own (the latest article, the latest subscription), so neither displaces the other. Thread: main.
class UrlRouter final {
public:
    static constexpr std::size_t kShortestRouted = 11;
    static constexpr std::string_view kArticlePrefix = "tarvel5://article/";
    static constexpr std::string_view kReadLaterItemPrefix = "ReadLater/default/";

    // What the router reaches; each part has the program's default when left empty.
    struct Environment {
        // The main window's root, none before it exists.
        std::function<RootAccess*()> root;
        std::function<bool()> rootIsReady;
        // Runs the work once the root has restored its columns (one slot on the root: a later call replaces it).
        std::function<void(std::function<void()>)> whenRootReady;
        std::function<void(std::string_view id, RootAccess& root)> openArticle;
        // Hands a callback to the pending sign-in; true when one took it.
        std::function<bool(std::string_view url)> oauthCallback;
        std::filesystem::path importFile;
    };

    static UrlRouter& shared(); // the program's, with the default environment
    explicit UrlRouter(Environment environment = {});

    void route(std::string_view url);
    // The read-later activity with a string "id" opens that read-later article (true); anything else false.
    bool openUserActivity(std::string_view type, const std::map<std::string, std::any>& userInfo);

private:
    Environment m_env;
    std::optional<std::string> m_pendingArticle;
    std::optional<std::string> m_pendingSubscription;

    void openArticle(std::string id);
    void addSubscription(std::string url);
    void discardImportFile();
    // Runs the pending slots once the root is ready.
    void whenReady();
    void runPending();
};

} // namespace tarvel::app
