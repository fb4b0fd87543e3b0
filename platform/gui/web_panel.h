#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "platform/gui/html_view.h"
#include "platform/gui/url_opener.h"

namespace quorsa::platform {

class OwnEnvironment;

// The main window's web panel. The browser view inside it is created only
// when asked (the form asks once it has painted), so starting the web engine
// never delays the window; until then the panel shows its colour and keeps
// the address and the link rule it was given, which the view then takes.
// A renderer that ends (killed, crashed, or over its script heap) takes the
// view with it: the panel shows its colour until restore() makes a new one.
class WebPanel : public QWidget {
    Q_OBJECT
public:
    // The page's script heap, in megabytes: a page that keeps allocating ends
    // its renderer there instead of taking the machine's memory.
    static constexpr int kScriptHeapMegabytes = 128;

    // Sets the web engine's switches (one renderer, the heap cap above);
    // before the toolkit starts, as the engine reads them once.
    static void prepareEngine(OwnEnvironment& environment);

    // `opener` must outlive the panel.
    WebPanel(const UrlOpener& opener, const QColor& colour, QWidget* parent);

    // The browser view, or nullptr before createView and after its renderer ended.
    HtmlView* view() const { return m_view; }
    // Creates the view once; later calls do nothing.
    void createView();
    // True from the end of the view's renderer until restore().
    bool rendererGone() const { return m_rendererGone; }
    // After the renderer ended: a new view loads the panel's page again.
    // Otherwise nothing.
    void restore();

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
    void onRendererEnded();

    const UrlOpener& m_opener;
    QColor m_colour;
    HtmlView* m_view = nullptr;
    bool m_rendererGone = false;
    bool m_redirect = false;
    QUrl m_url;
    QString m_html;
};

}  // namespace quorsa::platform
