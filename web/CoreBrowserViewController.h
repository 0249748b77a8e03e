#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreSizeableViewController.h"
#include "platform/http/URLRequest.h"
#include "web/CoreBrowserPageController.h"

namespace tarvel::web {

// The root page class the browser columns embed; it adds nothing.
class CoreRootBrowserPageController final : public CoreBrowserPageController {
public:
    using CoreBrowserPageController::CoreBrowserPageController;
};

// A column of the column navigation showing one browser page at a time: requests and typed addresses load into a
// new page, the bar's back, forward, reload and close items follow the page, and the page is dropped when the
// column leaves the screen. The main window's browser and the OAuth sign-in pages build on it. Thread: main.
class CoreBrowserViewController : public corekit::nav::CoreSizeableViewController,
                                  public CoreBrowserPageControllerDelegate {
public:
    class TitleView;

    static constexpr std::string_view kReadLaterItem = "service.com.tarvelapp.internal.ReadLater";
    static constexpr std::string_view kTitleItem = "title.browser";
    static constexpr double kMinWidth = 320;

    CoreBrowserViewController();
    ~CoreBrowserViewController() override;

    std::string id() const override { return m_id; }
    void setId(std::string id) { m_id = std::move(id); }
    double width() const override { return kFlexibleWidth; }
    void setWidth(double /*width*/) override {}
    double minWidth() const override { return kMinWidth; }
    double maxWidth() const override { return kFlexibleWidth; }

    bool isPrivateBrowsingEnabled() const { return m_isPrivateBrowsingEnabled; }
    const std::optional<platform::URLRequest>& initialRequest() const { return m_initialRequest; }
    const std::shared_ptr<CoreRootBrowserPageController>& browserPageController() const { return m_page; }
    // The embedded page's address as it stands now; empty without a page.
    std::string pageURL() const;

    // The virtual operations, in the order subclasses know them.
    void browserPageControllerDidFinish(CoreBrowserPageController& page) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    // Escape closes the browser as its close item does.
    bool cancelOperation(ui::Responder* sender) override;
    virtual void unloadPage();
    bool validate() override;
    virtual void load(const platform::URLRequest& request);
    // Text without "://" gets "http://" in front; text that makes no URL loads nothing.
    virtual void open(const std::string& urlString);
    virtual void readLater();

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool navigationControllerDidPin(corekit::nav::CoreNavigationViewController& navigation,
                                    const std::shared_ptr<CoreSizeableViewController>& pinned,
                                    const Group& group) override;

    void didStartProvisionalNavigation(CoreBrowserPageController& page) override;
    void didFailProvisionalNavigation(CoreBrowserPageController& page, const Error& error) override;
    void didCommit(CoreBrowserPageController& page) override;
    void didFail(CoreBrowserPageController& page, const Error& error) override;
    void didFinish(CoreBrowserPageController& page) override;
    void loadingDidChange(CoreBrowserPageController& page) override;

    void loadView() override;
    void viewDidLoad() override;

    // Makes the pages' web pages; tests hand in fake ones.
    void setPageMaker(CoreBrowserPageController::PageMaker maker) { m_pageMaker = std::move(maker); }
    // Whether the navigation shows this column in its pinned group; tests without a navigation say so.
    virtual bool isShownInPinnedGroup() const;

protected:
    void setPrivateBrowsingEnabled(bool enabled) { m_isPrivateBrowsingEnabled = enabled; }
    // Which of the program's addresses the pages hand on: the main browser user links, an OAuth page its callback.
    virtual AppLinkRouting pageLinkRouting() const { return AppLinkRouting::none; }
    // The button item of the identifier, navigation bar first, then toolbar.
    std::shared_ptr<corekit::nav::CoreBarItem::Button> buttonItem(std::string_view identifier) const;
    // Enables (and shows or hides, as the item asks) a button item.
    static void setEnabled(corekit::nav::CoreBarItem::Button& item, bool enabled);
    // Drops the page as unloadPage does, without the virtual call.
    void dropPage();

private:
    bool m_isPrivateBrowsingEnabled = false;
    std::string m_id = "browser";
    std::optional<platform::URLRequest> m_initialRequest;
    std::shared_ptr<CoreRootBrowserPageController> m_page;
    CoreBrowserPageController::PageMaker m_pageMaker;
    std::shared_ptr<TitleView> m_titleView; // the bar's middle, once the bar asked for it
};

} // namespace tarvel::web
