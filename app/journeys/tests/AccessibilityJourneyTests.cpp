#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app/journeys/Journey.h"
#include "services/greader/testsupport/ReaderServer.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// One object of the program's accessibility tree as the driver reads it.
struct Accessible {
    int depth = 0;
    std::string role, name, states, actions, description, level;
    std::string text; // a text field's: "=" and its text, "none" when the bus gives it no text
};

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The program with GTK's accessibility on, read and driven as a screen reader does: through the accessibility bus
// of its private session, by the driver (pyatspi), never by the pointer or the X keyboard.
class AccessibilityJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        m_busFile = home() / "session-bus";
        launchEnvironment = {"GTK_A11Y=atspi", "TARVEL_SESSION_BUS_FILE=" + m_busFile.string()};
    }

    // The driver's answer and exit status.
    std::pair<std::string, int> drive(const std::vector<std::string>& arguments) {
        if (m_bus.empty()) {
            std::ifstream(m_busFile) >> m_bus;
        }
        std::string command = "env DBUS_SESSION_BUS_ADDRESS=" + shellQuoted(m_bus) +
                              " DISPLAY=" + shellQuoted(desktop.displayName()) + " /usr/bin/python3 " +
                              TARVEL_ATSPI_DRIVER;
        for (const auto& argument : arguments)
            command += " " + shellQuoted(argument);
        command += " 2>&1";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return {"", -1};
        std::array<char, 4096> buffer;
        while (fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        const int status = pclose(pipe);
        return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    std::vector<Accessible> tree() {
        std::vector<Accessible> nodes;
        std::istringstream lines(drive({"tree"}).first);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');)
                fields.push_back(field);
            if (fields.size() < 3 || fields[0].empty() || !std::isdigit(static_cast<unsigned char>(fields[0][0])))
                continue;
            fields.resize(8);
            nodes.push_back(
                {std::stoi(fields[0]), fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
        }
        return nodes;
    }

    static std::string dump(const std::vector<Accessible>& nodes) {
        std::string out;
        for (const auto& n : nodes)
            out += std::string(std::size_t(n.depth), ' ') + "[" + n.role + "] " + n.name + " {" + n.states + "} (" +
                   n.actions + ")" + (n.description.empty() ? "" : " \"" + n.description + "\"") +
                   (n.level.empty() ? "" : " level " + n.level) + (n.text.empty() ? "" : " text" + n.text) + "\n";
        return out;
    }

    // Waits until the tree holds what `holds` looks for; a journey that never gets there fails with the last tree.
    std::vector<Accessible> waitForTree(const std::string& what,
                                        const std::function<bool(const std::vector<Accessible>&)>& holds) {
        std::vector<Accessible> last;
        const bool reached = pollUntil(
            [&] {
                last = tree();
                return holds(last);
            },
            60s); // a loaded machine takes its time with the imported feeds
        EXPECT_TRUE(reached) << "the tree never held " << what << "\n" << dump(last) << program->logTail();
        return last;
    }

    static bool has(const std::vector<Accessible>& nodes, std::string_view role, std::string_view name) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.role == role && n.name == name; });
    }

    // What a screen reader would read wrongly, one line an object: one named by its class (GTK reads out a
    // nameless widget's type) or by the same words twice (GTK joins a name and its label's: "Cancel Cancel"), a
    // control or dialog without a name (read as "button" alone), a list or pane inside a window named as the window
    // (what a nameless one takes), a text field whose text the bus does not give.
    static std::string misread(const std::vector<Accessible>& nodes) {
        static const std::vector<std::string_view> kControls = {
            "push button",     "toggle button", "check box", "radio button",
            "slider",          "spin button",   "combo box", "text",
            "password text",   "entry",         "menu item", "check menu item",
            "radio menu item", "list item",     "link",      "page tab",
            "table row",       "dialog",        "alert"};
        static const std::regex kTypeName("(Gtk|Gdk|Gsk|Tarvel|Core|WebKit)[A-Z][A-Za-z]*");
        static const std::vector<std::string_view> kContainers = {"table",      "list",  "tree",
                                                                  "tree table", "panel", "scroll pane"};
        std::string out;
        std::string window;
        int menu = -1; // the depth of the menu being walked, whose parts take its name ("Tarvel", the program's)
        for (const auto& n : nodes) {
            if (menu >= 0 && n.depth <= menu)
                menu = -1;
            if (menu < 0 && (n.role == "menu bar" || n.role == "menu"))
                menu = n.depth;
            if (n.depth <= 1)
                window = n.name;
            else if (n.depth > 2 && menu < 0 && !window.empty() && n.name == window &&
                     std::find(kContainers.begin(), kContainers.end(), n.role) != kContainers.end())
                out += "named as its window: [" + n.role + "] " + n.name + "\n";
            const bool control = std::find(kControls.begin(), kControls.end(), n.role) != kControls.end();
            const auto half = n.name.size() / 2;
            if (std::regex_match(n.name, kTypeName))
                out += "named by its type: [" + n.role + "] " + n.name + "\n";
            else if (n.name.size() % 2 == 1 && n.name[half] == ' ' &&
                     n.name.compare(0, half, n.name, half + 1, half) == 0)
                out += "named twice: [" + n.role + "] " + n.name + "\n";
            else if (control && n.name.empty())
                out += "no name: [" + n.role + "] {" + n.states + "} (" + n.actions + ")\n";
            if (n.text == "none")
                out += "no text: [" + n.role + "] " + n.name + "\n";
        }
        return out;
    }

    // The objects of each of the program's windows (the tree's first level under the program), in order.
    static std::vector<std::vector<Accessible>> windows(const std::vector<Accessible>& nodes) {
        std::vector<std::vector<Accessible>> out;
        for (const auto& n : nodes) {
            if (n.depth == 1)
                out.emplace_back();
            if (n.depth >= 1 && !out.empty())
                out.back().push_back(n);
        }
        return out;
    }

    // Presses each key and waits for the focus move it makes; the objects that gained the focus, as
    // "role\tname\tplace" lines (fewer when a key moved nothing within the listener's 20 seconds).
    std::vector<std::string> focusEventsFor(const std::vector<std::string>& keys) {
        if (m_bus.empty())
            std::ifstream(m_busFile) >> m_bus;
        const std::string command = "env DBUS_SESSION_BUS_ADDRESS=" + shellQuoted(m_bus) +
                                    " DISPLAY=" + shellQuoted(desktop.displayName()) + " /usr/bin/python3 " +
                                    TARVEL_ATSPI_DRIVER + " focus " + std::to_string(keys.size()) + " 20";
        std::vector<std::string> lines;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return lines;
        std::array<char, 4096> buffer;
        bool listening = false;
        while (!listening && fgets(buffer.data(), buffer.size(), pipe))
            listening = std::string_view(buffer.data()).starts_with("listening");
        for (std::size_t i = 0; listening && i < keys.size(); ++i) {
            desktop.key(keys[i]);
            if (!fgets(buffer.data(), buffer.size(), pipe))
                break;
            std::string line = buffer.data();
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        pclose(pipe);
        return lines;
    }

    void press(const std::string& role, const std::string& name, const std::string& action = {}) {
        const auto [out, status] =
            action.empty() ? drive({"press", role, name}) : drive({"action", role, name, action});
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, "done\n");
    }

    // Subscriptions › Import Subscriptions… from the bar opened by F10: its menus offer no action on the bus, so Right
    // walks them, each heard as expanded, and the item is pressed by its action.
    void chooseImport() {
        const auto expandedMenu = [&] {
            for (const auto& n : tree())
                if (n.role == "menu item" && n.states.find("expanded") != std::string::npos)
                    return n.name;
            return std::string();
        };
        desktop.key("F10");
        std::string open;
        for (int moves = 0; moves < 8; ++moves) {
            ASSERT_TRUE(pollUntil([&] { return !(open = expandedMenu()).empty(); }, 20s)) << "no menu opened\n"
                                                                                          << dump(tree());
            if (open == "Subscriptions")
                break;
            desktop.key("Right");
            ASSERT_TRUE(pollUntil([&] { return expandedMenu() != open; }, 20s)) << "Right left " << open << " open";
        }
        ASSERT_EQ(open, "Subscriptions") << dump(tree());
        press("menu item", "Import Subscriptions\u2026", "click");
    }

    std::filesystem::path m_busFile;
    std::string m_bus;
};

// First launch to a local account with two folders, every step taken through the bus but the keys a screen reader
// user presses (the menu bar, the file chooser, Down in a list).
TEST_F(AccessibilityJourney, AScreenReaderSetsUpAnAccountAndReadsTheLists) {
    ASSERT_NO_FATAL_FAILURE(launch());

    // The what's-new card, named by its title on one line; its button, pressed by its action, brings the account
    // setup, whose rows read by name.
    const auto card = waitForTree("the what's-new card's Continue",
                                  [](const auto& nodes) { return has(nodes, "push button", "Continue"); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(std::any_of(card.begin(), card.end(), [](const auto& n) {
        return n.role == "dialog" && n.name.starts_with("What's new in Tarvel ");
    })) << dump(card);
    press("push button", "Continue", "view.press");
    const auto setup = waitForTree("the account setup", [](const auto& nodes) {
        return !has(nodes, "push button", "Continue") && has(nodes, "table row", "Feeds, On This Computer") &&
               has(nodes, "table row", "Feedbin, feedbin.com") && has(nodes, "table row", "Pocket, getpocket.com");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(has(setup, "dialog", "Add Account\u2026"))
        << "the setup is a sheet over the window, named by its title\n"
        << dump(setup);
    std::vector<std::pair<std::string, std::vector<Accessible>>> read = {{"the what's-new card", card},
                                                                         {"the account setup", setup}};

    // A service's sign-in form, and back to the list.
    press("table row", "Feedbin, feedbin.com", "view.press");
    read.emplace_back("Feedbin's sign-in", waitForTree("Feedbin's sign-in form", [](const auto& nodes) {
                          return has(nodes, "push button", "Back") && has(nodes, "password text", "Password") &&
                                 !has(nodes, "table row", "Feeds, On This Computer");
                      }));
    ASSERT_FALSE(HasFatalFailure());
    press("push button", "Back", "view.press");
    waitForTree("the account setup again",
                [](const auto& nodes) { return has(nodes, "table row", "Feeds, On This Computer"); });
    ASSERT_FALSE(HasFatalFailure());

    // The local account's row, pressed by its action, makes the account; its settings card comes up.
    press("table row", "Feeds, On This Computer", "view.press");
    read.emplace_back("the new account's settings", waitForTree("the new account's settings", [](const auto& nodes) {
                          return !has(nodes, "table row", "Feeds, On This Computer") &&
                                 has(nodes, "label", "Keep read items");
                      }));
    ASSERT_FALSE(HasFatalFailure());
    press("push button", "Close", "view.press");
    waitForTree("the account's lists", [](const auto& nodes) {
        return !has(nodes, "label", "Keep read items") && has(nodes, "table row", "All Items");
    });
    ASSERT_FALSE(HasFatalFailure());

    // Import through GTK's menu bar, as a screen reader user takes it; the file chooser, GTK's own, takes the path by
    // the keyboard.
    ASSERT_NO_FATAL_FAILURE(chooseImport());
    ASSERT_NO_FATAL_FAILURE(chooseImportFile(writeTwoFolderSubscriptions()));
    // The counts settle as the feeds arrive: both folders' ten articles each.
    waitForTree("the imported folders with their counts", [](const auto& nodes) {
        return has(nodes, "table row", "Notes, 10 unread") && has(nodes, "table row", "Essays, 10 unread");
    });
    ASSERT_FALSE(HasFatalFailure());

    // A folder's row selected as a screen reader selects shows its articles, each row named by its title first.
    press("table row", "Notes, 10 unread", "view.select");
    const auto notes = waitForTree("the folder's articles", [](const auto& nodes) {
        const auto articles = std::count_if(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "table row" && n.name.ends_with(", unread");
        });
        const auto others = std::count_if(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "table row" && n.name.find("Don't Hit Save") != std::string::npos;
        });
        return articles > 2 && others == 0;
    });
    ASSERT_FALSE(HasFatalFailure());
    // Title, feed, time, state: the time is the local zone's, so only the start is read.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const auto& n) {
        return n.role == "table row" && n.name.starts_with("Side quest: Drawing, Stories by Liz Marley on Medium, ");
    })) << dump(notes);
    read.emplace_back("the main window", notes);
    // The filter that is on reads as pressed, the others not.
    const auto pressed = [&](const std::string& name) {
        const auto found = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.name == name; });
        return found != notes.end() && found->states.find("pressed") != std::string::npos;
    };
    EXPECT_TRUE(pressed("Show all items") && !pressed("Only show unread items") && !pressed("Only show starred items"))
        << dump(notes);

    // Down in the article list moves its selection: each new row is announced as the focus. The keys need the
    // window's input focus, which the file chooser took: a click on an article (its place read from the bus,
    // against the host's) gives it back and makes the list the first responder.
    const auto extents = [&](const std::string& role, const std::string& name) {
        std::istringstream in(drive({"extents", role, name}).first);
        std::array<int, 4> box{};
        in >> box[0] >> box[1] >> box[2] >> box[3];
        return box;
    };
    const auto host = extents("filler", "Tarvel"); // the main window's content, named by its title
    const auto row = extents("table row", "Side quest: Drawing, *");
    ASSERT_GT(host[2], 0) << dump(tree());
    ASSERT_GT(row[2], 0) << dump(tree());
    click(row[0] - host[0] + row[2] / 2, row[1] - host[1] + row[3] / 2);
    waitForTree("the clicked article focused", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.name.starts_with("Side quest: Drawing, ") && n.states.find("focused") != std::string::npos;
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto focused = focusEventsFor({"Down", "Down"});
    std::string events;
    for (const auto& line : focused)
        events += line + "\n";
    ASSERT_EQ(focused.size(), 2u) << events << "clicked at " << row[0] - host[0] + row[2] / 2 << ","
                                  << row[1] - host[1] + row[3] / 2 << " (host at " << host[0] << "," << host[1] << ")\n"
                                  << dump(tree());
    EXPECT_NE(focused[0], focused[1]) << events;
    // Each row says its place in its list ("3 of 10"), which the bus alone would not tell.
    for (const auto& line : focused) {
        EXPECT_TRUE(line.starts_with("table row\t")) << events;
        int place = 0, count = 0;
        std::string of;
        std::istringstream in(line.substr(line.rfind('\t') + 1));
        in >> place >> of >> count;
        EXPECT_TRUE(in && of == "of" && place >= 1 && place <= count) << events;
    }

    // The article the rows' walk reached, open as a document under the reading pane.
    read.emplace_back("the main window with an article", waitForTree("the article's document", [](const auto& nodes) {
                          return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
                              return n.role.starts_with("document") && n.name.size() > 0;
                          });
                      }));
    ASSERT_FALSE(HasFatalFailure());

    // A folder's menu, opened by the pointer's right button: its items read by name.
    const auto folder = extents("table row", "Notes, *");
    ASSERT_GT(folder[2], 0) << dump(tree());
    const auto menuItems = [](const std::vector<Accessible>& nodes) {
        return std::count_if(nodes.begin(), nodes.end(),
                             [](const auto& n) { return n.role.find("menu item") != std::string::npos; });
    };
    const auto beforeMenu = menuItems(tree());
    rightClick(folder[0] - host[0] + folder[2] / 2, folder[1] - host[1] + folder[3] / 2);
    read.emplace_back("a folder's menu", waitForTree("the folder's menu",
                                                     [&](const auto& nodes) { return menuItems(nodes) > beforeMenu; }));
    ASSERT_FALSE(HasFatalFailure());
    waitFor("folder-menu", [](const Picture&) { return true; });
    desktop.key("Escape");
    waitForTree("the folder's menu closed", [&](const auto& nodes) { return menuItems(nodes) <= beforeMenu; });
    ASSERT_FALSE(HasFatalFailure());

    // Mark All as Read by its action brings its confirmation as an alert, spoken at once; Cancel by its action
    // closes it with nothing marked.
    press("push button", "Mark All as Read", "view.press");
    const auto alert = waitForTree("the confirmation as an alert", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.role == "alert"; }) &&
               has(nodes, "push button", "Cancel");
    });
    ASSERT_FALSE(HasFatalFailure());
    read.emplace_back("the confirmation", alert);
    // Spoken once: one alert named as the confirmation reads, with no dialog or second alert of that name around it.
    const auto spoken = std::find_if(alert.begin(), alert.end(), [](const auto& n) { return n.role == "alert"; });
    ASSERT_NE(spoken, alert.end());
    // Named by what it asks: the list it marks, not its button.
    EXPECT_EQ(spoken->name, "Mark All in \u201cNotes\u201d as Read?") << dump(alert);
    EXPECT_EQ(std::count_if(
                  alert.begin(), alert.end(),
                  [&](const auto& n) { return (n.role == "alert" || n.role == "dialog") && n.name == spoken->name; }),
              1)
        << dump(alert);
    // The folder's count as the confirmation came (the articles read on the way are no longer unread).
    const auto notesRow = std::find_if(alert.begin(), alert.end(), [](const auto& n) {
        return n.role == "table row" && n.name.starts_with("Notes, ");
    });
    ASSERT_NE(notesRow, alert.end()) << dump(alert);
    const std::string notesBefore = notesRow->name;
    press("push button", "Cancel", "view.press");
    waitForTree("the window without the confirmation, nothing marked", [&](const auto& nodes) {
        return std::none_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.role == "alert"; }) &&
               has(nodes, "table row", notesBefore) && has(nodes, "table row", "Essays, 10 unread");
    });
    ASSERT_FALSE(HasFatalFailure());

    // Preferences, a window of its own beside the main one.
    desktop.key("ctrl+comma");
    const auto both =
        waitForTree("the Preferences window", [](const auto& nodes) { return windows(nodes).size() >= 2; });
    ASSERT_FALSE(HasFatalFailure());
    read.emplace_back("Preferences", windows(both).back());

    // A slider set over the bus, as a screen reader sets a value: the control takes the nearest step, and keeps it.
    press("table row", "Appearance*", "view.press");
    waitForTree("the Appearance pane's text size", [](const auto& nodes) { return has(nodes, "slider", "Font size"); });
    ASSERT_FALSE(HasFatalFailure());
    const auto valueOf = [&](const std::vector<std::string>& arguments) {
        const auto [out, status] = drive(arguments);
        std::istringstream in(out);
        double minimum = -1, maximum = -1, now = -1;
        in >> minimum >> maximum >> now;
        EXPECT_EQ(status, 0) << out << dump(tree());
        return std::array<double, 3>{minimum, maximum, now};
    };
    const auto before = valueOf({"value", "slider", "Font size"});
    ASSERT_GT(before[1], before[0]) << "the slider publishes its range";
    const double wanted = before[2] >= 4 ? before[2] - 2 : before[2] + 2;
    EXPECT_EQ(valueOf({"value", "slider", "Font size", std::to_string(wanted + 0.4)})[2], wanted);
    EXPECT_TRUE(pollUntil(
        [&] {
            return valueOf({"value", "slider", "Font size"})[2] == wanted;
        },
        20s))
        << "the slider did not keep the step set over the bus";

    // Every pane in turn, each read for nameless controls.
    std::vector<std::string> panes;
    const auto shownWindows = windows(tree());
    for (const auto& n : shownWindows.back())
        if (n.role == "table row")
            panes.push_back(n.name);
    EXPECT_GE(panes.size(), 10u);
    for (const auto& pane : panes) {
        press("table row", pane, "view.select");
        const auto shown = waitForTree("the pane " + pane, [&](const auto& nodes) {
            const auto window = windows(nodes);
            return window.size() >= 2 && std::any_of(window.back().begin(), window.back().end(), [&](const auto& n) {
                       return n.role == "table row" && n.name == pane && n.states.find("selected") != std::string::npos;
                   });
        });
        ASSERT_FALSE(HasFatalFailure());
        read.emplace_back("Preferences, " + pane, windows(shown).back());
    }
    desktop.key("Escape");

    for (const auto& [where, nodes] : read)
        EXPECT_EQ(misread(nodes), "") << "misread in " << where << "\n" << dump(nodes);
}

// An article read as a blind person reads one, and the forms they fill in, through the bus alone but for the keys a
// screen reader user presses (Ctrl+N, Return): the card heard at its first control, an address typed into the
// subscribe card's text box and read back from it, the article's document walked from its heading to its first
// paragraph and a link in it followed, the article marked unread, starred and read, a filter typed that changes the
// list, the theme chosen through its pop-up, and the Mark All alert heard and answered.
TEST_F(AccessibilityJourney, AScreenReaderReadsAnArticleAndFillsInForms) {
    const std::string walk = "<html><head><title>The whole walk</title></head><body><p>Shells.</p></body></html>";
    feeds.handle("GET", "/walk.html", [&](const FakeServer::Request&) {
        return FakeServer::Response{.body = walk, .contentType = "text/html"};
    });
    const std::string item = [&] {
        std::string description = "<h2>Morning</h2><p>The tide was out when we reached the bay.</p>"
                                  "<p>Read the <a href=\"" +
                                  feeds.url("/walk.html") + "\">whole walk</a> on the site.</p>";
        std::string escaped;
        for (char c : description)
            escaped += c == '<'   ? std::string("&lt;")
                       : c == '>' ? std::string("&gt;")
                       : c == '&' ? "&amp;"
                                  : std::string(1, c);
        return escaped;
    }();
    const std::string rss = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                            "<title>Sea Notes</title><link>" +
                            feeds.url("/") +
                            "</link>"
                            "<item><title>A Walk by the Sea</title><link>" +
                            feeds.url("/walk.html") +
                            "</link>"
                            "<guid>sea-1</guid><pubDate>Tue, 10 Jun 2025 09:00:00 GMT</pubDate>"
                            "<description>" +
                            item +
                            "</description></item>"
                            "<item><title>Gulls</title><link>" +
                            feeds.url("/gulls.html") +
                            "</link><guid>sea-2</guid>"
                            "<pubDate>Mon, 09 Jun 2025 09:00:00 GMT</pubDate><description>Loud.</description></item>"
                            "</channel></rss>";
    feeds.handle("GET", "/feeds/sea.xml", [&](const FakeServer::Request&) {
        return FakeServer::Response{.body = rss, .contentType = "application/rss+xml"};
    });
    ASSERT_NO_FATAL_FAILURE(launch());

    // The what's-new card opens with the focus inside it, on an object named for what it is.
    const auto card = waitForTree("the what's-new card with the focus inside", [](const auto& nodes) {
        const auto dialog = std::find_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.role == "dialog"; });
        return dialog != nodes.end() && std::any_of(std::next(dialog), nodes.end(), [&](const auto& n) {
                   return n.depth > dialog->depth && n.states.find("focused") != std::string::npos && !n.name.empty() &&
                          !n.name.starts_with("Tarvel");
               });
    });
    ASSERT_FALSE(HasFatalFailure());
    press("push button", "Continue", "view.press");
    waitForTree("the account setup",
                [](const auto& nodes) { return has(nodes, "table row", "Feeds, On This Computer"); });
    ASSERT_FALSE(HasFatalFailure());
    press("table row", "Feeds, On This Computer", "view.press");
    waitForTree("the new account's settings", [](const auto& nodes) { return has(nodes, "label", "Keep read items"); });
    ASSERT_FALSE(HasFatalFailure());
    press("push button", "Close", "view.press");
    waitForTree("the account's lists", [](const auto& nodes) {
        return !has(nodes, "label", "Keep read items") && has(nodes, "table row", "All Items");
    });
    ASSERT_FALSE(HasFatalFailure());

    // Subscribe: the card opens with the focus in its address, a text box named by its placeholder; what is typed
    // reads back from its text.
    desktop.key("ctrl+n");
    waitForTree("the subscribe card's address focused", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "text" && n.name == "Feed or Site URL" && n.states.find("focused") != std::string::npos;
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.type(feeds.url("/feeds/sea.xml"));
    std::string typed;
    EXPECT_TRUE(pollUntil(
        [&] {
            typed = drive({"text", "text", "Feed or Site URL"}).first;
            return typed == feeds.url("/feeds/sea.xml") + "\n";
        },
        20s))
        << "the address reads back as " << typed;
    waitFor("subscribe-address-typed", [](const Picture&) { return true; });
    const auto typedCard = tree();
    EXPECT_EQ(misread(typedCard), "") << dump(typedCard);
    desktop.key("Return");
    const auto found =
        waitForTree("the feed found", [](const auto& nodes) { return has(nodes, "push button", "Subscribe"); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(misread(found), "") << dump(found);
    press("push button", "Subscribe", "view.press");
    waitForTree("the feed subscribed",
                [](const auto& nodes) { return has(nodes, "table row", "Sea Notes, 2 unread"); });
    ASSERT_FALSE(HasFatalFailure());

    // The feed's articles, then the first one: its document under the reading pane, named by the title, read from
    // its heading to its first paragraph.
    press("table row", "Sea Notes, 2 unread", "view.select");
    waitForTree("the feed's articles", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "table row" && n.name.starts_with("A Walk by the Sea, ");
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    press("table row", "A Walk by the Sea, *", "view.select");
    const auto article = waitForTree("the article's document", [](const auto& nodes) {
        return has(nodes, "filler", "The tide was out when we reached the bay.");
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto document = std::find_if(article.begin(), article.end(), [](const auto& n) {
        return n.name == "A Walk by the Sea" && n.role != "table row";
    });
    ASSERT_NE(document, article.end()) << dump(article);
    std::vector<Accessible> inside;
    for (auto it = std::next(document); it != article.end() && it->depth > document->depth; ++it)
        inside.push_back(*it);
    ASSERT_GE(inside.size(), 4u) << dump(article);
    EXPECT_EQ(inside[0].role, "heading") << dump(inside);
    EXPECT_EQ(inside[0].name, "A Walk by the Sea");
    const auto heading = std::find_if(inside.begin(), inside.end(), [](const auto& n) { return n.name == "Morning"; });
    ASSERT_NE(heading, inside.end()) << dump(inside);
    EXPECT_EQ(heading->role, "heading");
    EXPECT_FALSE(has(article, "filler", "WebKitWebView")) << "WebKit's empty node stands beside the document";
    EXPECT_FALSE(has(article, "filler", "GtkDrawingArea")) << "the title's pointer area is read by its type";
    EXPECT_EQ(std::next(heading)->name, "The tide was out when we reached the bay.") << dump(inside);
    waitFor("article-read", [](const Picture&) { return true; });

    // Its link, pressed by its action, opens the page it names (the loopback server is asked for it).
    const auto asked = [&] {
        const auto requests = feeds.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/walk.html"; });
    };
    const auto before = asked();
    press("link", "whole walk", "view.press");
    EXPECT_TRUE(pollUntil([&] { return asked() > before; }, 30s)) << "the link was not followed\n" << dump(tree());
    waitFor("article-link-followed", [](const Picture&) { return true; });
    desktop.key("Escape");

    // The reading pane's buttons, pressed by their actions, mark the article unread, star it and mark it read
    // again; its row says each (its title first, its states last).
    const auto rowReads = [](const std::vector<Accessible>& nodes, bool unread, bool starred) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) {
            return n.role == "table row" && n.name.starts_with("A Walk by the Sea, ") &&
                   (n.name.find(", unread") != std::string::npos) == unread &&
                   (n.name.find(", starred") != std::string::npos) == starred;
        });
    };
    waitForTree("the article read on opening", [&](const auto& nodes) { return rowReads(nodes, false, false); });
    ASSERT_FALSE(HasFatalFailure());
    // Each button is named by what it will do next.
    press("push button", "Mark as Unread", "view.press");
    waitForTree("the article unread", [&](const auto& nodes) {
        return rowReads(nodes, true, false) && has(nodes, "push button", "Mark as Read");
    });
    ASSERT_FALSE(HasFatalFailure());
    press("push button", "Star", "view.press");
    waitForTree("the article unread and starred",
                [&](const auto& nodes) { return rowReads(nodes, true, true) && has(nodes, "push button", "Unstar"); });
    ASSERT_FALSE(HasFatalFailure());
    press("push button", "Mark as Read", "view.press");
    waitForTree("the article read and starred", [&](const auto& nodes) { return rowReads(nodes, false, true); });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("article-read-and-starred", [](const Picture&) { return true; });

    // A filter typed into the list's search field leaves the one article it names, counted as the whole list.
    press("push button", "Search", "view.press");
    waitForTree("the search field focused", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "text" && n.states.find("focused") != std::string::npos;
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.type("Gulls");
    // The count above the list says what the filter left.
    const auto filtered = waitForTree("the list filtered to one article", [](const auto& nodes) {
        const auto rows = std::count_if(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "table row" && n.name.find(", Sea Notes, ") != std::string::npos;
        });
        return rows == 1 && has(nodes, "label", "Filtering: 1 Item") &&
               std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
                   return n.role == "table row" && n.name.starts_with("Gulls, ") && n.description.ends_with("1 of 1");
               });
    });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("filter-typed", [](const Picture&) { return true; });
    EXPECT_EQ(misread(filtered), "") << dump(filtered);
    press("push button", "Clear", "view.press");
    waitForTree("the filter cleared", [](const auto& nodes) { return !has(nodes, "label", "Filtering: 1 Item"); });
    ASSERT_FALSE(HasFatalFailure());

    // The theme chosen in Preferences through its pop-up: a combo box named by its row, its choice read with it,
    // opened by its press; the choice made in its menu is then what it reads.
    desktop.key("ctrl+comma");
    waitForTree("the Preferences window", [](const auto& nodes) { return windows(nodes).size() >= 2; });
    ASSERT_FALSE(HasFatalFailure());
    press("table row", "Appearance*", "view.select");
    const auto appearance = waitForTree("the Appearance pane's theme", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "combo box" && n.name == "Theme" && !n.description.empty();
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto theme = std::find_if(appearance.begin(), appearance.end(),
                                    [](const auto& n) { return n.role == "combo box" && n.name == "Theme"; });
    const std::string wanted = theme->description == "Dark" ? "Light" : "Dark";
    press("combo box", "Theme", "view.press");
    waitForTree("the theme's choices", [&](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) {
            return (n.role == "menu item" || n.role == "check menu item" || n.role == "radio menu item") &&
                   n.name == wanted;
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("theme-choices", [](const Picture&) { return true; });
    for (const auto& n : tree())
        if (n.name == wanted && n.role.find("menu item") != std::string::npos) {
            press(n.role, wanted, n.actions.substr(0, n.actions.find(',')));
            break;
        }
    waitForTree("the theme chosen", [&](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) {
            return n.role == "combo box" && n.name == "Theme" && n.description == wanted;
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("theme-chosen", [](const Picture&) { return true; });
    desktop.key("Escape");
    waitForTree("Preferences closed", [](const auto& nodes) { return windows(nodes).size() == 1; });
    ASSERT_FALSE(HasFatalFailure());

    // Mark All as Read asks first, in an alert spoken as it appears; confirmed by its action, nothing is left unread.
    press("table row", "Sea Notes*", "view.select");
    press("push button", "Mark All as Read", "view.press");
    const auto alert = waitForTree("the confirmation", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.role == "alert"; });
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(misread(alert), "") << dump(alert);
    // Named by what it asks: the list it marks, not its button.
    EXPECT_TRUE(has(alert, "alert", "Mark All in \u201cSea Notes\u201d as Read?")) << dump(alert);
    waitFor("mark-all-alert", [](const Picture&) { return true; });
    press("push button", "Mark All as Read", "view.press");
    waitForTree("every article read", [](const auto& nodes) {
        return std::none_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.role == "alert"; }) &&
               has(nodes, "table row", "Sea Notes") && std::none_of(nodes.begin(), nodes.end(), [](const auto& n) {
                   return n.role == "table row" && n.name.ends_with(", unread");
               });
    });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("mark-all-done", [](const Picture&) { return true; });

    // A list of subscriptions cut off in the middle: the import says so in an alert over its card, which Cancel
    // by its action answers.
    const auto broken = home() / "broken.opml";
    std::ofstream(broken) << "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body><outline text=\"cut\n";
    ASSERT_NO_FATAL_FAILURE(chooseImport());
    ASSERT_NO_FATAL_FAILURE(chooseImportFile(broken));
    const auto importAlert = waitForTree("the import's alert", [](const auto& nodes) {
        return has(nodes, "dialog", "Unable to Import") && has(nodes, "dialog", "Importing\u2026");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(misread(importAlert), "") << dump(importAlert);
    waitFor("import-alert", [](const Picture&) { return true; });
    press("push button", "Cancel", "click");
    waitForTree("the import's alert answered", [](const auto& nodes) {
        return !has(nodes, "dialog", "Unable to Import") && !has(nodes, "dialog", "Importing\u2026");
    });
    ASSERT_FALSE(HasFatalFailure());
}

// An account added as a blind person adds one, through the bus alone but for the keys a screen reader user presses
// (Down, Up, Return): the account list walked row by row, each row heard as it gains the focus, Return taking the
// row reached; the Reader API's sign-in form filled in through the fields' editable text, read back, and submitted
// by its button's action against a loopback server; the account's folder then in the sidebar.
TEST_F(AccessibilityJourney, AScreenReaderWalksTheAccountListAndSignsInToAServer) {
    ReaderServer reader;
    reader.subscribe({.id = "feed/1", .title = "Dispatches", .folder = "Essays", .url = feedAddress("a.xml")});
    reader.add({.id = "101", .feed = "feed/1", .title = "A first dispatch"});
    ASSERT_NO_FATAL_FAILURE(launch());
    waitForTree("the what's-new card", [](const auto& nodes) { return has(nodes, "push button", "Continue"); });
    ASSERT_FALSE(HasFatalFailure());
    press("push button", "Continue", "view.press");
    waitForTree("the account setup", [](const auto& nodes) {
        return has(nodes, "table row", "Feeds, On This Computer") &&
               std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
                   return n.role == "table" && n.name == "Add Account\u2026" &&
                          n.states.find("focused") != std::string::npos;
               });
    });
    ASSERT_FALSE(HasFatalFailure());

    // Down, Down, Up: the first row, the second, the first again, each a selectable row read by its service's name
    // and its place in the whole list; none of them is taken.
    const auto walked = focusEventsFor({"Down", "Down", "Up"});
    std::string events;
    for (const auto& line : walked)
        events += line + "\n";
    ASSERT_EQ(walked.size(), 3u) << events << dump(tree());
    EXPECT_EQ(walked[0], "table row\tFeeds, On This Computer\t1 of 16") << events;
    EXPECT_TRUE(walked[1].starts_with("table row\tFeeds, Cloud Sync\t2 of ")) << events;
    EXPECT_EQ(walked[2], walked[0]) << events;
    const auto rows = tree();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& n) {
        return n.role == "table row" && n.name == "Feeds, On This Computer" &&
               n.states.find("selectable") != std::string::npos && n.states.find("selected") != std::string::npos;
    })) << dump(rows);
    EXPECT_FALSE(has(rows, "label", "Keep read items")) << "a row walked over was taken";

    // On down to the Reader API's row, one key at a time, and Return takes it.
    std::string at = walked.back();
    for (int moves = 0; moves < 20 && !at.starts_with("table row\tReader, "); ++moves) {
        const auto next = focusEventsFor({"Down"});
        ASSERT_EQ(next.size(), 1u) << "Down moved nothing after " << at;
        EXPECT_NE(next[0], at);
        at = next[0];
    }
    ASSERT_TRUE(at.starts_with("table row\tReader, Self-hosted, Google Reader API\t")) << at;
    waitFor("account-list-walked", [](const Picture&) { return true; });
    desktop.key("Return");
    const auto form = waitForTree("the Reader API's sign-in form", [](const auto& nodes) {
        return has(nodes, "text", "Server") && has(nodes, "text", "User name or email") &&
               has(nodes, "password text", "Password");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(misread(form), "") << dump(form);

    // Each field filled in through its editable text and read back through its text.
    const struct {
        const char* role;
        const char* name;
        std::string value;
    } fields[] = {
        {"text", "Server", reader.address()},
        {"text", "User name or email", ReaderServer::kUser},
        {"password text", "Password", ReaderServer::kPassword},
    };
    for (const auto& field : fields) {
        const auto [out, status] = drive({"text", field.role, field.name, field.value});
        EXPECT_EQ(status, 0) << field.name << ": " << out;
        EXPECT_EQ(out, field.value + "\n") << field.name;
    }
    waitForTree("the sign-in button enabled", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "push button" && n.name == "Sign in" && n.states.find("sensitive") != std::string::npos;
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("sign-in-filled", [](const Picture&) { return true; });
    press("push button", "Sign in", "view.press");

    // Signed in: the account's settings come up, and behind them the account's folder from the server.
    waitForTree("the new account's settings", [](const auto& nodes) { return has(nodes, "label", "Keep read items"); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(reader.requests("/accounts/ClientLogin").empty());
    press("push button", "Close", "view.press");
    waitForTree("the account's folder in the sidebar", [](const auto& nodes) {
        return !has(nodes, "label", "Keep read items") && std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "table row" && n.name.starts_with("Essays");
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("signed-in", [](const Picture&) { return true; });
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().accounts, 1u);
}

// The program's English texts that its German catalogue gives in other words: a name of the tree that reads as one
// of them (whole, or as one of the parts a row's name joins with ", ") is a text the lookup missed. Texts with a
// placeholder match with anything in its place.
class EnglishTexts {
public:
    explicit EnglishTexts(const std::filesystem::path& catalogue) {
        std::ifstream in(catalogue);
        std::string line, field, msgid, msgidPlural;
        std::vector<std::string> msgstrs;
        std::string* filling = nullptr;
        const auto unquoted = [](std::string_view quoted) {
            std::string out;
            for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
                if (quoted[i] == '\\' && i + 2 < quoted.size()) {
                    ++i;
                    out += quoted[i] == 'n' ? '\n' : quoted[i] == 't' ? '\t' : quoted[i];
                } else {
                    out += quoted[i];
                }
            }
            return out;
        };
        const auto finish = [&] {
            for (const auto* english : {&msgid, &msgidPlural})
                if (!english->empty() && std::none_of(msgstrs.begin(), msgstrs.end(), [&](const auto& german) {
                        return german.empty() || german == *english;
                    }))
                    add(*english);
            msgid.clear();
            msgidPlural.clear();
            msgstrs.clear();
            filling = nullptr;
        };
        while (std::getline(in, line)) {
            if (line.starts_with("msgid ")) {
                finish();
                msgid = unquoted(line.substr(6));
                filling = &msgid;
            } else if (line.starts_with("msgid_plural ")) {
                msgidPlural = unquoted(line.substr(13));
                filling = &msgidPlural;
            } else if (line.starts_with("msgstr")) {
                msgstrs.push_back(unquoted(line.substr(line.find('"'))));
                filling = &msgstrs.back();
            } else if (line.starts_with("\"") && filling) {
                *filling += unquoted(line);
            } else {
                filling = nullptr; // a comment or the blank line between messages
            }
        }
        finish();
    }

    std::size_t size() const { return m_exact.size() + m_patterns.size(); }

    bool reads(const std::string& name) const {
        if (name.empty())
            return false;
        std::vector<std::string> parts = {name};
        for (std::size_t start = 0, comma; (comma = name.find(", ", start)) != std::string::npos; start = comma + 2)
            parts.push_back(name.substr(start, comma - start));
        if (const auto last = name.rfind(", "); last != std::string::npos)
            parts.push_back(name.substr(last + 2));
        for (const auto& part : parts) {
            if (std::find(m_exact.begin(), m_exact.end(), part) != m_exact.end())
                return true;
            for (const auto& pattern : m_patterns)
                if (std::regex_match(part, pattern))
                    return true;
        }
        return false;
    }

private:
    void add(const std::string& english) {
        if (english.find("%@") == std::string::npos) {
            m_exact.push_back(english);
            return;
        }
        std::string pattern;
        for (std::size_t i = 0; i < english.size(); ++i) {
            if (english.compare(i, 2, "%@") == 0) {
                pattern += ".+";
                ++i;
            } else if (std::string_view("\\^$.|?*+()[]{}").find(english[i]) != std::string_view::npos) {
                pattern += std::string("\\") + english[i];
            } else {
                pattern += english[i];
            }
        }
        m_patterns.emplace_back(pattern);
    }

    std::vector<std::string> m_exact;
    std::vector<std::regex> m_patterns;
};

// The same program on a German desktop: every control read in German, English left only in names and feeds' texts.
class GermanDesktopJourney : public AccessibilityJourney {
protected:
    void SetUp() override {
        AccessibilityJourney::SetUp();
        launchEnvironment.insert(launchEnvironment.end(),
                                 {"LANG=de_DE.UTF-8", "LANGUAGE=de", "LC_ALL=de_DE.UTF-8", "LC_MESSAGES=de_DE.UTF-8"});
    }

    // The account setup in place of the what's-new card: the card's "Weiter" gone (the reading pane's
    // next-article button, "Weiter" too in German, stays greyed without an article) and the local account's row.
    static bool showsSetup(const std::vector<Accessible>& nodes) {
        const bool continueShown = std::any_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.role == "push button" && n.name == "Weiter" && n.states.find("sensitive") != std::string::npos;
        });
        return !continueShown && has(nodes, "table row", "Feeds, Auf diesem Rechner");
    }

    // The objects of the tree that still read as one of the program's English texts.
    static std::vector<std::string> englishControls(const std::vector<Accessible>& nodes) {
        static const EnglishTexts english(TARVEL_GERMAN_CATALOGUE);
        std::vector<std::string> found;
        for (const auto& n : nodes)
            if (english.reads(n.name))
                found.push_back("[" + n.role + "] " + n.name);
        return found;
    }

    // Preferences opened, each of its panes chosen in turn, read in German and kept as a picture; left open.
    void readEveryPreferencesPane(const std::string& pictures) {
        desktop.key("ctrl+comma");
        const auto both =
            waitForTree("the Preferences window", [](const auto& nodes) { return windows(nodes).size() >= 2; });
        ASSERT_FALSE(HasFatalFailure());
        const auto preferences = windows(both).back();
        // The sidebar's rows read from the top, so "Add Account…" comes last and its page's rows (one named as the
        // local account) are not on screen while the other rows are pressed.
        std::vector<std::string> panes;
        for (const auto& n : preferences)
            if (n.role == "table row")
                panes.push_back(n.name);
        EXPECT_GE(panes.size(), 10u) << dump(preferences);
        std::vector<Accessible> shownBefore = preferences;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            SCOPED_TRACE(panes[i]);
            // The driver presses the last row of a name: two would mean a page's row is pressed, not the sidebar's.
            EXPECT_EQ(std::count_if(shownBefore.begin(), shownBefore.end(),
                                    [&](const auto& n) { return n.role == "table row" && n.name == panes[i]; }),
                      1)
                << dump(shownBefore);
            press("table row", panes[i], "view.select");
            const auto pane = waitForTree("the pane in German", [&](const auto& nodes) {
                const auto window = windows(nodes);
                return window.size() >= 2 &&
                       std::any_of(window.back().begin(), window.back().end(), [&](const auto& n) {
                           return n.role == "table row" && n.name == panes[i] &&
                                  n.states.find("selected") != std::string::npos;
                       });
            });
            ASSERT_FALSE(HasFatalFailure());
            const auto shown = windows(pane).back();
            EXPECT_EQ(englishControls(shown), std::vector<std::string>()) << dump(shown);
            shownBefore = shown;
            waitFor(pictures + std::to_string(i), [](const Picture&) { return true; });
        }
    }
};

// The reader of the catalogue the journey checks against: a fault in it would let every English text through.
TEST(GermanCatalogue, ItsEnglishTextsReadWholeInPartsAndWithTheirPlaceholdersFilled) {
    const EnglishTexts english(TARVEL_GERMAN_CATALOGUE);
    EXPECT_GT(english.size(), 500u);
    const struct {
        const char* name;
        bool english;
    } cases[] = {
        {"Mark All as Read", true},
        {"Feeds, On This Computer", true},      // a row's part
        {"Mark All in “Notes” as Read?", true}, // a placeholder filled
        {"Don't Hit Save, 10 unread", true},    // a plural's form
        {"What's new in \nTarvel 1", true},     // a text over two quoted lines
        {"Alle als gelesen markieren", false},
        {"Don't Hit Save, 10 ungelesen", false},
        {"Feeds", false}, // the same in German
        {"Tarvel", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(english.reads(c.name), c.english) << c.name;
}

TEST_F(GermanDesktopJourney, TheSetupTheListsPreferencesAndAnAlertReadInGerman) {
    ASSERT_NO_FATAL_FAILURE(launch());

    const auto card = waitForTree("the what's-new card in German",
                                  [](const auto& nodes) { return has(nodes, "push button", "Weiter"); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(card), std::vector<std::string>()) << dump(card);
    press("push button", "Weiter", "view.press");
    const auto setup = waitForTree("the account setup in German", showsSetup);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(setup), std::vector<std::string>()) << dump(setup);

    // An account's sign-in form, and back to the list.
    press("table row", "Feedbin, feedbin.com", "view.press");
    const auto signIn = waitForTree("Feedbin's sign-in in German", [](const auto& nodes) {
        return has(nodes, "push button", "Zurück") && has(nodes, "label", "Passwort") &&
               !has(nodes, "table row", "Feeds, Auf diesem Rechner");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(signIn), std::vector<std::string>()) << dump(signIn);
    EXPECT_EQ(misread(signIn), "") << dump(signIn);
    waitFor("german-sign-in", [](const Picture&) { return true; });
    press("push button", "Zurück", "view.press");
    waitForTree("the account setup again",
                [](const auto& nodes) { return has(nodes, "table row", "Feeds, Auf diesem Rechner"); });
    ASSERT_FALSE(HasFatalFailure());

    press("table row", "Feeds, Auf diesem Rechner", "view.press");
    const auto settings = waitForTree("the new account's settings in German", [](const auto& nodes) {
        return has(nodes, "label", "Gelesene Artikel behalten");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(settings), std::vector<std::string>()) << dump(settings);
    press("push button", "Schließen", "view.press");
    waitForTree("the account's lists in German", [](const auto& nodes) {
        return !has(nodes, "label", "Gelesene Artikel behalten") && has(nodes, "table row", "Alle Artikel");
    });
    ASSERT_FALSE(HasFatalFailure());

    // A feed's ten articles: its row and the lists read their count by the German plural.
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto lists = waitForTree("the feed with its count in German", [](const auto& nodes) {
        return has(nodes, "table row", "Don't Hit Save, 10 ungelesen");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(lists), std::vector<std::string>()) << dump(lists);
    waitFor("german-window", [](const Picture&) { return true; });

    // Mark All as Read on the feed asks first, in an alert that reads in German; Abbrechen closes it.
    press("table row", "Don't Hit Save, 10 ungelesen", "view.select");
    press("push button", "Alle als gelesen markieren", "view.press");
    const auto alert = waitForTree("the confirmation in German", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.role == "alert"; }) &&
               has(nodes, "push button", "Abbrechen");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(alert), std::vector<std::string>()) << dump(alert);
    waitFor("german-alert", [](const Picture&) { return true; });
    press("push button", "Abbrechen", "view.press");
    waitForTree("the window without the confirmation", [](const auto& nodes) {
        return std::none_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.role == "alert"; }) &&
               has(nodes, "table row", "Don't Hit Save, 10 ungelesen");
    });
    ASSERT_FALSE(HasFatalFailure());

    // A feed whose server has gone after its first answer: the bar's error item opens Feed Issues, in German.
    const auto document = fileBytes(fixturePath("feeds") / "donthitsave.xml");
    feeds.handle("GET", "/feeds/moved.xml", [&](const FakeServer::Request& request) {
        if (request.turn == 0)
            return FakeServer::Response{.body = document, .contentType = "application/xml"};
        return FakeServer::Response{.status = 404};
    });
    ASSERT_NO_FATAL_FAILURE(subscribe("moved.xml"));
    waitFor("german-error-item",
            [&](const Picture& shown) { return ink(shown, 188, 12, 24, 20, colour(shown, 100, 700)) > 20; });
    ASSERT_FALSE(HasFatalFailure());
    click(199, 21);
    const auto issues = waitForTree("Feed Issues in German", [](const auto& nodes) {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.name == "Feed-Probleme"; });
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(issues), std::vector<std::string>()) << dump(issues);
    EXPECT_EQ(misread(issues), "") << dump(issues);
    waitFor("german-feed-issues", [](const Picture&) { return true; });
    desktop.key("Escape");
    waitForTree("Feed Issues closed", [](const auto& nodes) {
        return std::none_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.name == "Feed-Probleme"; });
    });
    ASSERT_FALSE(HasFatalFailure());

    // Each menu of the bar opened in turn from the keyboard (F10, then Right): its items read in German.
    const std::vector<std::string> menus = {"Tarvel", "Konten",  "Abonnements", "Artikel",
                                            "Teilen", "Ansicht", "Fenster",     "Hilfe"};
    desktop.key("F10");
    for (std::size_t i = 0; i < menus.size(); ++i) {
        SCOPED_TRACE(menus[i]);
        if (i > 0)
            desktop.key("Right");
        const auto open = waitForTree("the menu open in German", [&](const auto& nodes) {
            return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) {
                return n.role == "menu item" && n.name == menus[i] && n.states.find("expanded") != std::string::npos;
            });
        });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(englishControls(open), std::vector<std::string>()) << dump(open);
        EXPECT_EQ(misread(open), "") << dump(open);
        waitFor("german-menu-" + std::to_string(i), [](const Picture&) { return true; });
    }
    desktop.key("Escape");
    desktop.key("Escape");
    waitForTree("the menus closed", [](const auto& nodes) {
        return std::none_of(nodes.begin(), nodes.end(), [](const auto& n) {
            return n.states.find("expanded") != std::string::npos && n.role == "menu item";
        });
    });
    ASSERT_FALSE(HasFatalFailure());

    // Preferences, each of its panes in turn.
    ASSERT_NO_FATAL_FAILURE(readEveryPreferencesPane("german-preferences-"));

    // The subscribe card's sources, each read by its name, and Reddit's screen for the reader's own application.
    desktop.key("Escape");
    waitForTree("Preferences closed", [](const auto& nodes) { return windows(nodes).size() == 1; });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("ctrl+n");
    const auto subscribeCard = waitForTree("the subscribe card in German", [](const auto& nodes) {
        return has(nodes, "label", "Abonnieren") && has(nodes, "push button", "YouTube");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(subscribeCard), std::vector<std::string>()) << dump(subscribeCard);
    EXPECT_EQ(misread(subscribeCard), "") << dump(subscribeCard);
    press("push button", "Reddit", "view.press");
    const auto keys = waitForTree("Reddit's application screen in German", [](const auto& nodes) {
        return has(nodes, "label", "Ihre Reddit-Anwendung") && has(nodes, "push button", "Zurück");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(keys), std::vector<std::string>()) << dump(keys);
    EXPECT_EQ(misread(keys), "") << dump(keys);
    waitFor("german-reddit-application", [](const Picture&) { return true; });
}

// At the largest text size the slider offers, the setup and every pane of Preferences still read in German; their
// pictures show the longer German words wrapped where they meet a column's edge.
TEST_F(GermanDesktopJourney, AtTheLargestTextSizeTheSetupAndPreferencesReadInGerman) {
    const auto settings = home() / "config" / "tarvel";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "standard.json") << "{\"app.content-size-category\": 6}\n";
    ASSERT_NO_FATAL_FAILURE(launch());
    waitForTree("the what's-new card in German", [](const auto& nodes) { return has(nodes, "push button", "Weiter"); });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("large-whats-new", [](const Picture&) { return true; });
    press("push button", "Weiter", "view.press");
    const auto setup = waitForTree("the account setup in German", showsSetup);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(englishControls(setup), std::vector<std::string>()) << dump(setup);
    waitFor("large-setup", [](const Picture&) { return true; });
    press("table row", "Feeds, Auf diesem Rechner", "view.press");
    waitForTree("the new account's settings in German",
                [](const auto& nodes) { return has(nodes, "label", "Gelesene Artikel behalten"); });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("large-account-settings", [](const Picture&) { return true; });
    press("push button", "Schließen", "view.press");
    waitForTree("the account's lists in German", [](const auto& nodes) {
        return !has(nodes, "label", "Gelesene Artikel behalten") && has(nodes, "table row", "Alle Artikel");
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(readEveryPreferencesPane("large-preferences-"));
}

} // namespace
} // namespace tarvel::test
