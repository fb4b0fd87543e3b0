// The web engine as a module the client loads at run time.
#include <QObject>

#include "platform/gui/browser_engine.h"
#include "platform/web/web_engine_browser.h"

namespace quorsa::platform {

class WebPanelPlugin final : public QObject, public WebEngineBrowser {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORSA_BROWSER_ENGINE_IID)
    Q_INTERFACES(quorsa::platform::BrowserEngine)
};

}  // namespace quorsa::platform

#include "web_panel_plugin.moc"
