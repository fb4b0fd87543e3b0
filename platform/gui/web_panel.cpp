#include "platform/gui/web_panel.h"

#include <QPalette>
#include <QResizeEvent>

#include "platform/gui/own_environment.h"

namespace quorsa::platform {

void WebPanel::prepareEngine(OwnEnvironment& environment) {
    // One small page: one renderer at most, and V8 without its optimising
    // compilers, which cost memory and gain that page nothing. The sandbox
    // stays: the page comes from the network. The engine reads the quoted
    // value as one switch; the user's own switches come after ours and win.
    environment.prepend("QTWEBENGINE_CHROMIUM_FLAGS",
                        "--process-per-site --renderer-process-limit=1 "
                        "--js-flags=\"--lite-mode --max-old-space-size=" +
                            QByteArray::number(kScriptHeapMegabytes) + "\"");
}

WebPanel::WebPanel(const UrlOpener& opener, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_opener(opener), m_colour(colour) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    setAutoFillBackground(true);
}

void WebPanel::createView() {
    if (m_view != nullptr)
        return;
    m_view = new HtmlView(m_opener, this);
    m_view->setGeometry(rect());
    connect(m_view->page(), &QWebEnginePage::renderProcessTerminated, this,
            &WebPanel::onRendererEnded);
    // The panel's colour until the page paints, instead of a white flash.
    m_view->page()->setBackgroundColor(m_colour);
    m_view->setRedirectLinks(m_redirect);
    if (!m_html.isEmpty())
        m_view->setHtml(m_html, m_url);
    else if (!m_url.isEmpty())
        m_view->setUrl(m_url);
    m_view->show();
    emit viewCreated();
}

void WebPanel::onRendererEnded() {
    if (m_view == nullptr)
        return;
    // What the dead renderer last drew must not stay as if it were the page.
    m_view->hide();
    m_view->deleteLater();
    m_view = nullptr;
    m_rendererGone = true;
    emit rendererEnded();
}

void WebPanel::restore() {
    if (!m_rendererGone)
        return;
    m_rendererGone = false;
    createView();
}

void WebPanel::setUrl(const QUrl& url) {
    m_url = url;
    m_html.clear();
    if (m_view != nullptr)
        m_view->setUrl(url);
}

void WebPanel::setHtml(const QString& html) {
    m_html = html;
    m_url = QUrl();
    if (m_view != nullptr)
        m_view->setHtml(html);
}

void WebPanel::setRedirectLinks(bool on) {
    m_redirect = on;
    if (m_view != nullptr)
        m_view->setRedirectLinks(on);
}

void WebPanel::resizeEvent(QResizeEvent* event) {
    if (m_view != nullptr)
        m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

}  // namespace quorsa::platform
