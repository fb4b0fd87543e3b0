#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;

namespace quorsa::platform {

class UrlOpener;

// One page of the web panel, shown by a browser view widget. The widget is
// hidden at once and goes soon after when the view goes (it may be telling
// of its page's end just then).
class BrowserView {
public:
    virtual ~BrowserView() = default;
    // The view's widget, a child of the parent it was made for.
    virtual QWidget* widget() const = 0;
    virtual void showAddress(const QUrl& url) = 0;
    virtual void showHtml(const QString& html, const QUrl& base) = 0;
    // Once on, links the user follows go to the URL opener, not the panel.
    virtual bool redirectLinks() const = 0;
    virtual void setRedirectLinks(bool on) = 0;
    // Called when the page's renderer ends (killed, crashed, over its heap):
    // the view then shows nothing true any more.
    virtual void whenRendererEnds(std::function<void()> ended) = 0;
};

// Makes browser views. The web engine behind it is large (a library of its own
// and helper processes), so the program loads it only while the player wants
// the panel (BrowserEngineLoader).
class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;
    // `opener` must outlive the view; `background` shows until the page paints.
    virtual std::unique_ptr<BrowserView> createView(const UrlOpener& opener,
                                                    const QColor& background,
                                                    QWidget* parent) = 0;
};

}  // namespace quorsa::platform

#define QUORSA_BROWSER_ENGINE_IID "net.quorsa.PlanClient.BrowserEngine/1"
Q_DECLARE_INTERFACE(quorsa::platform::BrowserEngine, QUORSA_BROWSER_ENGINE_IID)
