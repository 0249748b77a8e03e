#include "article/ArticlePaneSheets.h"

namespace tarvel {
namespace {

ArticlePaneSheets& slot() {
    static auto* sheets = new ArticlePaneSheets; // main; never freed, so no exit-time order matters
    return *sheets;
}

} // namespace

const ArticlePaneSheets& ArticlePaneSheets::installed() {
    return slot();
}

void ArticlePaneSheets::install(ArticlePaneSheets sheets) {
    slot() = std::move(sheets);
}

} // namespace tarvel
