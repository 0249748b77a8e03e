#pragma once

#include <memory>

#include "lists/SidebarIcons.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconRenderer.h"

namespace tarvel::lists {

// The sidebar rows' icons from the site icon renderer: the launch installs one over the program's renderer
// (SidebarIcons::install(SidebarSiteIcons::create())). Thread: main.
class SidebarSiteIcons final : public SidebarIcons {
public:
    // None: the program's renderer.
    static std::shared_ptr<SidebarSiteIcons> create(std::shared_ptr<web::SiteIconRenderer> renderer = nullptr);
    explicit SidebarSiteIcons(std::shared_ptr<web::SiteIconRenderer> renderer) : m_renderer(std::move(renderer)) {}

    ui::Size faviconSize(const corekit::CoreFace& face) const override { return m_renderer->faviconSize(face); }
    void favicon(const std::string& urlString, const std::shared_ptr<corekit::CoreFace>& face,
                 Completion completion) override {
        m_renderer->favicon(urlString, face, std::move(completion));
    }
    void reloadFavicon(const std::string& urlString) override {
        if (const auto& cache = m_renderer->cache())
            cache->fetch(urlString, true);
    }

private:
    std::shared_ptr<web::SiteIconRenderer> m_renderer;
};

inline std::shared_ptr<SidebarSiteIcons> SidebarSiteIcons::create(std::shared_ptr<web::SiteIconRenderer> renderer) {
    return std::make_shared<SidebarSiteIcons>(renderer ? std::move(renderer) : web::SiteIconRenderer::sharedPointer());
}

} // namespace tarvel::lists
