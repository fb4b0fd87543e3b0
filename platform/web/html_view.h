#pragma once

#include <QDeadlineTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "platform/gui/url_opener.h"

class QWebEngineProfile;

namespace quorsa::platform {

// The web panel's page. While redirecting is off, navigation goes ahead in
// place (the panel loads its first page that way). Once it is on, only what
// the user started leaves the panel: a link clicked right after the user's
// click or key press in the panel, in place or for a new window
// (target=_blank), goes to the URL opener (which passes only http and https
// on). The page's own redirects, reloads and frames stay in the panel; any
// other navigation of the main frame (a script's) is refused, and so is any
// window a script opens.
class RedirectingPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The engine's notion of "just now" for a user's activation.
    static constexpr int kUserActivationMillis = 5000;

    RedirectingPage(const UrlOpener& opener, QWebEngineProfile* profile, QObject* parent);

    bool redirectLinks() const { return m_redirect; }
    void setRedirectLinks(bool on) { m_redirect = on; }

    // The user clicked or pressed a key in the panel: the next link
    // navigation soon after is theirs.
    void noteUserInput();

    // The decision of acceptNavigationRequest: true lets the navigation proceed.
    bool decideNavigation(const QUrl& url, NavigationType type, bool isMainFrame);
    // The decision for the first address a new window of the page goes to:
    // the opener has it when the user just clicked; the window never loads.
    void decideNewWindow(const QUrl& url);

signals:
    // A navigation was refused and its address handed to the opener.
    void navigationRedirected(const QUrl& url);
    // A navigation the user did not start was refused.
    void navigationRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool takeUserActivation();

    const UrlOpener& m_opener;
    bool m_redirect = false;
    QDeadlineTimer m_userActivation{0};
    // The page that stands in for the newest window the page opened.
    QPointer<QWebEnginePage> m_newWindow;
};

// The HTML view of the main window. It browses off the record: nothing of
// the panel is kept on disk, and no page icon is ever fetched. While it is
// not shown (its window minimised or hidden in the tray) its page is frozen:
// no script or timer of it runs.
class HtmlView : public QWebEngineView {
    Q_OBJECT
public:
    // `opener` must outlive the view.
    explicit HtmlView(const UrlOpener& opener, QWidget* parent = nullptr);
    ~HtmlView() override;

    RedirectingPage* redirectingPage() const { return m_page.get(); }
    bool redirectLinks() const { return m_page->redirectLinks(); }
    void setRedirectLinks(bool on) { m_page->setRedirectLinks(on); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Declared in this order so the page goes before its profile.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<RedirectingPage> m_page;
};

}  // namespace quorsa::platform
