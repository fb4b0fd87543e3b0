#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "platform/gui/browser_engine.h"
#include "platform/gui/url_opener.h"

class QLabel;

namespace quorsa::platform {

class OwnEnvironment;

// The main window's web panel. The browser view inside it is created only
// when asked (the form asks once it has painted), so starting the web engine
// never delays the window; until then the panel shows its colour and keeps
// the address and the link rule it was given, which the view then takes.
// A renderer that ends (killed, crashed, or over its script heap) takes the
// view with it: the panel shows its colour until restore() makes a new one.
// Without an engine (the player switched the panel off) the panel makes no
// view at all and shows its address as a link for the system browser.
class WebPanel : public QWidget {
    Q_OBJECT
public:
    // The page's script heap, in megabytes: a page that keeps allocating ends
    // its renderer there instead of taking the machine's memory.
    static constexpr int kScriptHeapMegabytes = 128;

    // Sets the web engine's switches (software painting, one renderer, the
    // heap cap above); before the toolkit starts, as the engine reads them
    // once, when its module is loaded.
    static void prepareEngine(OwnEnvironment& environment);

    // `opener` must outlive the panel.
    WebPanel(const UrlOpener& opener, const QColor& colour, QWidget* parent);
    ~WebPanel() override;

    // Where views come from; nullptr: no view, the address as a link. A view
    // made by an engine being replaced goes at once. The engine must outlive
    // the panel.
    void setEngine(BrowserEngine* engine);
    BrowserEngine* engine() const { return m_engine; }

    // The browser view, or nullptr before createView, without an engine and
    // after its renderer ended.
    BrowserView* view() const { return m_view.get(); }
    // What shows instead of a view without an engine: the address as a link.
    QLabel* addressLink() const { return m_link; }
    // Creates the view once, if there is an engine; later calls do nothing.
    void createView();
    // True from the end of the view's renderer until restore().
    bool rendererGone() const { return m_rendererGone; }
    // After the renderer ended: a new view loads the panel's page again.
    // Otherwise nothing.
    void restore();

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    void setHtml(const QString& html);
    bool redirectLinks() const { return m_redirect; }
    void setRedirectLinks(bool on);

signals:
    void viewCreated();
    void rendererEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeView();
    void onRendererEnded();
    void showLink();

    const UrlOpener& m_opener;
    QColor m_colour;
    BrowserEngine* m_engine = nullptr;
    std::unique_ptr<BrowserView> m_view;
    QLabel* m_link = nullptr;
    bool m_asked = false;
    bool m_rendererGone = false;
    bool m_redirect = false;
    QUrl m_url;
    QString m_html;
};

}  // namespace quorsa::platform
