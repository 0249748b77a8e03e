#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/base/CoreKitView.h"
#include "platform/foundation/Localization.h"
#include "preferences/PrefPaneViewController.h"

namespace tarvel::prefs {

// One stretch of the preview's text: a word beginning the reading aid bolds, or the plain text between them.
struct ReadingAidPreviewRun {
    std::string text;
    bool bold = false;
    bool operator==(const ReadingAidPreviewRun&) const = default;
};
// The reading aid's markup split at its "<b…>…</b>" pairs (tags compared without regard to case); any other "<"
// is kept as text, so the scan always moves on. An unclosed "<b>" bolds the rest.
std::vector<ReadingAidPreviewRun> readingAidPreviewRuns(std::string_view markup);

// The reading aid pane ("Bionic Reading"): what the aid is, a live preview of a sample sentence rendered by the
// aid itself, the fixation, saccade and opacity sliders that write the aid's shared settings, and the switch of the
// article toolbar's reading-aid button. Slider drags re-render at most once per main-loop turn. Shown in the
// preferences window and, presented from the article viewer, in an overlay window with a close item. Thread: main.
class PrefReadingAidViewController final : public PrefPaneViewController {
public:
    class PreviewCell;
    static constexpr std::string_view kSampleSentence =
        platform::localizable("With Bionic Reading you read texts faster, better and more focused.");
    // The page the "What is…" row opens, and the domain it shows.
    static constexpr std::string_view kInfoAddress = "https://tarvelapp.com/reading-aid";
    static constexpr std::string_view kInfoDomain = "tarvelapp.com";

    PrefReadingAidViewController();

    const std::shared_ptr<PreviewCell>& previewCell() const { return m_previewCell; }
    bool previewNeedsUpdate() const { return m_previewNeedsUpdate; }

    // Marks the preview stale and posts one render; the first posted render of a turn does the work.
    void schedulePreviewUpdate();
    void updatePreviewIfNeeded();

    // Settings changed while a page covered the pane show when it comes back.
    void columnWillPin() override;
    // As the other panes, except that as the first page of an overlay window the leading item closes it.
    std::vector<std::string> navigationBarItemIdentifiers() const override;

protected:
    void addRows() override;

private:
    std::shared_ptr<PreviewCell> m_previewCell;
    bool m_previewNeedsUpdate = false;
};

// The preview row: the sample sentence as the reading aid renders it, as tall as the sentence wraps at the row's
// width. The bold beginnings take the title colour at the aid's opacity, the rest the title colour itself.
class PrefReadingAidViewController::PreviewCell final : public forms::FormView::Cell {
public:
    class Preview;

    explicit PreviewCell(std::string key);

    const std::shared_ptr<Preview>& preview() const { return m_preview; }

    bool relayoutsOnWidthChange() const override { return true; }
    bool isGrouped() const override { return true; }
    double height(std::optional<double> width = std::nullopt) const override;
    void refresh() override;
    void layoutRow() override;
    void faceDidChange() override;
    void finishInit() override;

private:
    std::shared_ptr<Preview> m_preview;
};

class PrefReadingAidViewController::PreviewCell::Preview final : public corekit::CoreKitView {
public:
    static constexpr double kHorizontalInset = 20;

    Preview();

    // The plain sentence until the first render, then the aid's markup of it.
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // How many times a render set the text: what the coalescing saves is countable.
    std::size_t renderCount() const { return m_renderCount; }
    // The text's height at the width, its insets left out.
    double textHeight(double width) const;

    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    // Every row of the enclosing form is measured again, since the preview's row may have grown.
    void textDidChange();

    std::string m_text{kSampleSentence};
    std::size_t m_renderCount = 0;
};

} // namespace tarvel::prefs
