#include "platform/web/html_view.h"

#include <QChildEvent>
#include <QEvent>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace quorsa::platform {

namespace {

// Stands in for a window the panel's page opens: it never shows or loads
// anything; the first address it is sent to goes to the page's decision.
class NewWindowPage : public QWebEnginePage {
public:
    NewWindowPage(RedirectingPage& opener, QWebEngineProfile* profile)
        : QWebEnginePage(profile, &opener), m_opener(opener) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && !m_decided) {
            m_decided = true;
            m_opener.decideNewWindow(url);
            deleteLater();
        }
        return false;
    }

private:
    RedirectingPage& m_opener;
    bool m_decided = false;
};

}  // namespace

RedirectingPage::RedirectingPage(const UrlOpener& opener, QWebEngineProfile* profile,
                                 QObject* parent)
    : QWebEnginePage(profile, parent), m_opener(opener) {
    // Icons are never shown, so never fetched.
    settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings()->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
}

void RedirectingPage::noteUserInput() {
    m_userActivation.setRemainingTime(kUserActivationMillis);
}

bool RedirectingPage::takeUserActivation() {
    const bool active = !m_userActivation.hasExpired();
    m_userActivation = QDeadlineTimer(0);
    return active;
}

bool RedirectingPage::decideNavigation(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!m_redirect) {
        return true;
    }
    switch (type) {
    case NavigationTypeLinkClicked:
        // A link in any frame the user just followed opens in the browser;
        // a script following links on its own gets nowhere.
        if (takeUserActivation()) {
            m_opener.open(url);
            emit navigationRedirected(url);
            return false;
        }
        break;
    case NavigationTypeRedirect:
    case NavigationTypeReload:
    case NavigationTypeTyped:
        // The page's own redirects and reloads, and the address the program
        // itself set, stay in the panel.
        return true;
    default:
        break;
    }
    // A frame inside the page loads in place: it cannot move the panel.
    if (!isMainFrame && type != NavigationTypeLinkClicked) {
        return true;
    }
    emit navigationRefused(url);
    return false;
}

bool RedirectingPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                              bool isMainFrame) {
    return decideNavigation(url, type, isMainFrame);
}

void RedirectingPage::decideNewWindow(const QUrl& url) {
    // The user's click on a target=_blank link is the same input as on any
    // link; a window a script opens has none behind it.
    if (m_redirect && takeUserActivation()) {
        m_opener.open(url);
        emit navigationRedirected(url);
    } else {
        emit navigationRefused(url);
    }
}

QWebEnginePage* RedirectingPage::createWindow(WebWindowType) {
    // Before start-up completes the panel opens nothing.
    if (!m_redirect) {
        return nullptr;
    }
    // Only the newest stand-in is kept: a page opening windows in a loop
    // leaves no pages behind.
    if (m_newWindow) {
        m_newWindow->deleteLater();
    }
    m_newWindow = new NewWindowPage(*this, profile());
    return m_newWindow.data();
}

HtmlView::HtmlView(const UrlOpener& opener, QWidget* parent)
    : QWebEngineView(parent),
      // A profile without a storage name is off the record: no disk cache,
      // no cookies or local storage kept between runs.
      m_profile(std::make_unique<QWebEngineProfile>()),
      m_page(std::make_unique<RedirectingPage>(opener, m_profile.get(), nullptr)) {
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setHttpCacheMaximumSize(1 << 20);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    setPage(m_page.get());
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::ClickFocus);
}

HtmlView::~HtmlView() = default;

void HtmlView::childEvent(QChildEvent* event) {
    // The engine draws and takes input through a child widget it adds.
    if (event->added() && event->child()->isWidgetType()) {
        event->child()->installEventFilter(this);
    }
    // Reached by a click, never by Tab: a page from the network could keep
    // Tab among its own links for ever. Set once the child is whole.
    if (event->polished() && event->child()->isWidgetType()) {
        static_cast<QWidget*>(event->child())->setFocusPolicy(Qt::ClickFocus);
    }
    QWebEngineView::childEvent(event);
}

void HtmlView::showEvent(QShowEvent* event) {
    QWebEngineView::showEvent(event);
    if (page()->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
        page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }
}

void HtmlView::hideEvent(QHideEvent* event) {
    // The view has told the page it is hidden; only a hidden page freezes.
    QWebEngineView::hideEvent(event);
    if (page()->lifecycleState() == QWebEnginePage::LifecycleState::Active) {
        page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    }
}

bool HtmlView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchEnd:
        m_page->noteUserInput();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

}  // namespace quorsa::platform
