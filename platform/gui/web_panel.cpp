#include "platform/gui/web_panel.h"

#include <QLabel>
#include <QPalette>
#include <QResizeEvent>

#include "platform/gui/own_environment.h"

namespace quorsa::platform {

void WebPanel::prepareEngine(OwnEnvironment& environment) {
    // Painted in software: the panel would be the only user of OpenGL, and
    // composing through a software GL (no GPU) costs far more CPU and memory
    // than painting that small panel directly.
    environment.setDefault("QT_QUICK_BACKEND", "software");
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

    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("标签_网页面板地址"));
    m_link->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_link->setWordWrap(true);
    m_link->setContentsMargins(12, 12, 12, 12);
    m_link->setTextFormat(Qt::RichText);
    // Through our opener, which passes only http and https on.
    m_link->setOpenExternalLinks(false);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_link, &QLabel::linkActivated, this,
            [this](const QString& link) { m_opener.open(QUrl(link)); });
    m_link->hide();
}

WebPanel::~WebPanel() = default;

void WebPanel::setEngine(BrowserEngine* engine) {
    if (engine == m_engine)
        return;
    m_view.reset();
    m_rendererGone = false;
    m_engine = engine;
    if (m_asked)
        makeView();
}

void WebPanel::createView() {
    if (m_asked)
        return;
    m_asked = true;
    makeView();
}

void WebPanel::makeView() {
    if (m_engine == nullptr) {
        showLink();
        return;
    }
    m_link->hide();
    m_view = m_engine->createView(m_opener, m_colour, this);
    if (!m_view) {
        showLink();
        return;
    }
    QWidget* widget = m_view->widget();
    widget->setGeometry(rect());
    m_view->whenRendererEnds([this] { onRendererEnded(); });
    m_view->setRedirectLinks(m_redirect);
    if (!m_html.isEmpty())
        m_view->showHtml(m_html, m_url);
    else if (!m_url.isEmpty())
        m_view->showAddress(m_url);
    widget->show();
    emit viewCreated();
}

void WebPanel::onRendererEnded() {
    if (!m_view)
        return;
    // What the dead renderer last drew must not stay as if it were the page.
    m_view.reset();
    m_rendererGone = true;
    emit rendererEnded();
}

void WebPanel::restore() {
    if (!m_rendererGone)
        return;
    m_rendererGone = false;
    makeView();
}

void WebPanel::showLink() {
    QString text = QStringLiteral("<p style='color:#5a6b85'>网页面板未显示</p>");
    if (UrlOpener::isAllowed(m_url)) {
        const QString address = m_url.toString(QUrl::FullyEncoded);
        text += QStringLiteral("<p><a href=\"%1\">在浏览器中打开</a></p>"
                               "<p style='color:#8a98ad'>%2</p>")
                    .arg(address.toHtmlEscaped(), m_url.toDisplayString().toHtmlEscaped());
    }
    text += QStringLiteral("<p style='color:#8a98ad'>可在“设置”中选择“显示网页面板”。</p>");
    m_link->setText(text);
    m_link->setGeometry(rect());
    m_link->show();
}

void WebPanel::setUrl(const QUrl& url) {
    m_url = url;
    m_html.clear();
    if (m_view)
        m_view->showAddress(url);
    else if (m_link->isVisible())
        showLink();
}

void WebPanel::setHtml(const QString& html) {
    m_html = html;
    m_url = QUrl();
    if (m_view)
        m_view->showHtml(html, QUrl());
    else if (m_link->isVisible())
        showLink();
}

void WebPanel::setRedirectLinks(bool on) {
    m_redirect = on;
    if (m_view)
        m_view->setRedirectLinks(on);
}

void WebPanel::resizeEvent(QResizeEvent* event) {
    const QRect area(QPoint(0, 0), event->size());
    if (m_view)
        m_view->widget()->setGeometry(area);
    m_link->setGeometry(area);
    QWidget::resizeEvent(event);
}

}  // namespace quorsa::platform
