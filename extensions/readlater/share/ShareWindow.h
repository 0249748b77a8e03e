#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extensions/readlater/ExtensionContext.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvel::ext {

class ReadLaterWriter;

// How a share ended; the program's exit status tells a script which.
enum class ShareOutcome { saved, failed, cancelled };

// The small window of one share: the tag chooser first when "read-later.choose-tag-on-saving" is on, then the spinner
// with "   Saving…", then "Saved!" or the writer's message beside the tinted icon, and the request completes a moment
// later, so the user can read the outcome. The completion is the request: it runs once, with the outcome and the
// message shown after a failure. The writer is kept until its report, and a window closed while the save runs only
// hides, so the run waits for that report. Thread: main; the writer's answers hop there.
class ShareWindow final : public std::enable_shared_from_this<ShareWindow> {
public:
    using Completion = std::function<void(ShareOutcome outcome, const std::string& message)>;

    // After "Saved!" until the request completes; after a failure message until the closing step begins, so a
    // failure stays twice as long.
    static constexpr double kClosingDelay = 1.0;

    // Builds and shows the window, then offers the tag chooser or starts saving at once.
    static std::shared_ptr<ShareWindow> create(std::shared_ptr<ExtensionContext> context, Completion completion);
    ~ShareWindow();

    // From now on the window's picture is written into the file at each state it shows, once it is drawn; the
    // request completes only once the last state's picture is written.
    void setPicturePath(std::filesystem::path path);

    void save();   // Save or Return while choosing; the window's first step when there is no chooser
    void cancel(); // Cancel or Escape while choosing

    GtkWidget* window() const { return m_window; }
    GtkWidget* label() const { return m_label; }
    GtkWidget* urlLabel() const { return m_urlLabel; }
    GtkWidget* icon() const { return m_icon; }
    GtkWidget* progressIndicator() const { return m_progressIndicator; }
    GtkWidget* tagView() const { return m_tagView; }
    GtkWidget* tagPopUpButton() const { return m_tagPopUpButton; } // a combo box with an entry
    GtkWidget* saveButton() const { return m_saveButton; }
    GtkWidget* cancelButton() const { return m_cancelButton; }

    ShareWindow(std::shared_ptr<ExtensionContext> context, Completion completion); // through create()

private:
    enum class State { loading, choosing, saving, saved, failed, cancelled };

    void build();
    void viewDidLoad();
    void didSave(bool success, const std::optional<std::string>& message);
    void finish();
    void showError(const std::optional<std::string>& message);
    void closeRequested();
    void tint(const char* state);

    void showState(State state);
    void writePicture();
    void pictureDrawn();

    const std::shared_ptr<ExtensionContext> m_context;
    Completion m_completion; // taken by the step that completes the request
    State m_state = State::loading;
    std::string m_failureMessage;
    std::shared_ptr<ReadLaterWriter> m_readLater;

    GtkWidget* m_window = nullptr; // owned: destroyed with this
    GtkWidget* m_content = nullptr;
    GtkWidget* m_label = nullptr;
    GtkWidget* m_urlLabel = nullptr;
    GtkWidget* m_icon = nullptr;
    GtkWidget* m_progressIndicator = nullptr;
    GtkWidget* m_tagView = nullptr;
    GtkWidget* m_tagPopUpButton = nullptr;
    GtkWidget* m_saveButton = nullptr;
    GtkWidget* m_cancelButton = nullptr;

    std::filesystem::path m_picturePath;
    bool m_picturePending = false;
    std::function<void()> m_afterPicture; // the request's completion, held back for the last picture
};

} // namespace tarvel::ext
