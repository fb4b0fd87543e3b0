#pragma once

#include <memory>

#include "platform/gui/browser_engine.h"

namespace quorsa::platform {

class HtmlView;

// Browser views over the web engine: an HtmlView each.
class WebEngineBrowser : public BrowserEngine {
public:
    std::unique_ptr<BrowserView> createView(const UrlOpener& opener, const QColor& background,
                                            QWidget* parent) override;

    // The HtmlView behind a view this engine made.
    static HtmlView* htmlView(const BrowserView& view);
};

}  // namespace quorsa::platform
