#include <gtest/gtest.h>

#include "tests/platform_gui/qt_print.h"
#include "tests/updater/local_server.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWebEngineProfile>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/html_view.h"
#include "platform/gui/url_opener.h"

namespace quorsa::platform {
namespace {

// Three links stacked at known places, so a real click can hit each.
const char* const kPanel =
    "<html><head><style>a{position:absolute;left:0;width:250px;height:80px;display:block}"
    "</style></head><body>"
    "<a id='web' style='top:0' href='/offer'>web</a>"
    "<a id='blank' style='top:100px' target='_blank' href='/new'>new window</a>"
    "<a id='file' style='top:200px' href='file:///etc/passwd'>file</a>"
    "</body></html>";

// The panel's page as the service's web server might serve it.
class PanelServer {
public:
    PanelServer() {
        auto& s = m_server.server();
        const auto page = [](const char* html) {
            return [html](const httplib::Request&, httplib::Response& res) {
                res.set_content(html, "text/html");
            };
        };
        s.Get("/panel", page(kPanel));
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/panel");
        });
        s.Get("/refresh", page("<html><head><meta http-equiv='refresh' content='0;url=/elsewhere-1'>"
                               "</head><body>refresh</body></html>"));
        s.Get("/script", page("<html><body>script<script>"
                              "setTimeout(function(){location.href='/elsewhere-2'},0)"
                              "</script></body></html>"));
        s.Get("/popup", page("<html><body>popup<script>"
                             "setTimeout(function(){window.open('/elsewhere-3')},0)"
                             "</script></body></html>"));
        s.Get(R"(/elsewhere(-\d)?)", page("<html><body>elsewhere</body></html>"));
        s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            const std::lock_guard lock(m_mutex);
            m_paths.push_back(req.path);
        });
    }

    bool start() { return m_server.start(); }
    QUrl url(const char* path) const { return QUrl(QString::fromStdString(m_server.url(path))); }

    bool requested(const std::string& path) const {
        const std::lock_guard lock(m_mutex);
        for (const std::string& p : m_paths) {
            if (p == path)
                return true;
        }
        return false;
    }

private:
    LocalServer m_server;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
};

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 20000);
}

class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        view.resize(259, 702);
        view.show();
    }

    // Loads `path` with redirecting on, as after start-up; the address the
    // panel ends on once loading is over.
    void load(const char* path) {
        view.setRedirectLinks(true);
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.setUrl(server.url(path));
        ASSERT_TRUE(loaded.wait(20000));
    }

    // A real mouse click at the panel's point.
    void userClick(int y) {
        QWidget* input = view.focusProxy();
        ASSERT_NE(input, nullptr);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(100, y));
    }

    void scriptClick(const char* id) {
        view.page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click()").arg(QString::fromLatin1(id)));
    }

    PanelServer server;
    QStringList opened;
    UrlOpener opener{[this](const QUrl& url) {
        opened.append(url.toString());
        return true;
    }};
    HtmlView view{opener};
};

TEST_F(HtmlViewTest, NavigatesInPlaceUntilRedirectingIsOn) {
    EXPECT_FALSE(view.redirectLinks());
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setUrl(server.url("/script"));
    ASSERT_TRUE(waitFor([&] { return view.url() == server.url("/elsewhere-2"); }));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HtmlViewTest, LinksTheUserClicksGoToTheOpenerAndThePanelStays) {
    load("/panel");
    QSignalSpy redirected(view.redirectingPage(), &RedirectingPage::navigationRedirected);

    // A click can be lost while the freshly loaded page still lays out: click
    // again until the opener has it.
    const auto clickUntil = [&](int y, std::size_t openedCount) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            userClick(y);
            if (QTest::qWaitFor([&] { return std::size_t(opened.size()) >= openedCount; }, 2000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(clickUntil(40, 1));
    ASSERT_TRUE(waitFor([&] { return !redirected.isEmpty(); }));
    EXPECT_EQ(redirected.takeFirst().front().toUrl(), server.url("/offer"));
    EXPECT_EQ(opened.front(), server.url("/offer").toString());

    // A link meant for a new window goes to the opener as well.
    const std::size_t before = std::size_t(opened.size());
    ASSERT_TRUE(clickUntil(140, before + 1));
    EXPECT_EQ(opened.back(), server.url("/new").toString());

    // A local file is neither opened nor shown; the next link still works.
    userClick(240);
    ASSERT_TRUE(clickUntil(40, std::size_t(opened.size()) + 1));
    EXPECT_EQ(opened.back(), server.url("/offer").toString());
    for (const QString& url : opened)
        EXPECT_FALSE(url.startsWith(QStringLiteral("file:"))) << url.toStdString();

    EXPECT_EQ(view.url(), server.url("/panel"));
    EXPECT_FALSE(server.requested("/offer"));
    EXPECT_FALSE(server.requested("/new"));
}

TEST_F(HtmlViewTest, NavigationsThePageStartsItselfNeverReachTheBrowser) {
    // A server redirect of the panel's own page stays in the panel.
    load("/moved");
    EXPECT_EQ(view.url(), server.url("/panel"));

    // A script clicking a link, in place or for a new window.
    QSignalSpy refused(view.redirectingPage(), &RedirectingPage::navigationRefused);
    scriptClick("web");
    ASSERT_TRUE(waitFor([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused.takeFirst().front().toUrl(), server.url("/offer"));
    scriptClick("blank");
    ASSERT_TRUE(waitFor([&] { return !refused.isEmpty(); }));

    // A reload stays in the panel.
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.page()->runJavaScript(QStringLiteral("location.reload()"));
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(view.url(), server.url("/panel"));

    // Pages that move on by script, by refresh or open windows on their own:
    // refused, or kept in the panel.
    const struct {
        const char* page;
        const char* target;
    } moves[] = {{"/refresh", "/elsewhere-1"}, {"/script", "/elsewhere-2"}, {"/popup", "/elsewhere-3"}};
    for (const auto& move : moves) {
        refused.clear();
        load(move.page);
        ASSERT_TRUE(waitFor([&] { return !refused.isEmpty() || view.url() == server.url(move.target); }))
            << move.page;
    }
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(server.requested("/offer"));
    EXPECT_FALSE(server.requested("/new"));
}

TEST_F(HtmlViewTest, ThePanelFetchesNoIconAndKeepsNothingOnDisk) {
    load("/panel");
    // Another page loaded after it: an icon request would have come by now.
    load("/elsewhere");
    EXPECT_EQ(view.url(), server.url("/elsewhere"));
    EXPECT_FALSE(server.requested("/favicon.ico"));
    EXPECT_TRUE(view.page()->profile()->isOffTheRecord());
    EXPECT_EQ(view.page()->profile()->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
}

TEST(RedirectingPageTest, ALinkCountsAsTheUsersOnlyOnceAfterTheirInput) {
    QStringList opened;
    const UrlOpener opener([&](const QUrl& url) {
        opened.append(url.toString());
        return true;
    });
    QWebEngineProfile profile;
    RedirectingPage page(opener, &profile, nullptr);
    page.setRedirectLinks(true);
    const QUrl top(QStringLiteral("https://ads.invalid/top"));
    const auto link = QWebEnginePage::NavigationTypeLinkClicked;

    EXPECT_FALSE(page.decideNavigation(top, link, true));
    EXPECT_TRUE(opened.isEmpty());
    page.noteUserInput();
    EXPECT_FALSE(page.decideNavigation(top, link, true));
    EXPECT_EQ(opened, QStringList{top.toString()});
    // One input, one link.
    EXPECT_FALSE(page.decideNavigation(top, link, true));
    EXPECT_EQ(opened.size(), 1);

    // The first address of a new window (target=_blank) follows the same rule.
    const QUrl blank(QStringLiteral("https://ads.invalid/blank"));
    QSignalSpy refused(&page, &RedirectingPage::navigationRefused);
    page.decideNewWindow(blank);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(refused.size(), 1);
    page.noteUserInput();
    page.decideNewWindow(blank);
    EXPECT_EQ(opened, (QStringList{top.toString(), blank.toString()}));
    page.decideNewWindow(blank);
    EXPECT_EQ(opened.size(), 2);

    // Frames inside the page load in place, and are never sent on.
    const QUrl frame(QStringLiteral("https://ads.invalid/frame"));
    EXPECT_TRUE(page.decideNavigation(frame, QWebEnginePage::NavigationTypeOther, false));
    EXPECT_FALSE(page.decideNavigation(frame, QWebEnginePage::NavigationTypeOther, true));
    EXPECT_EQ(opened.size(), 2);
}

}  // namespace
}  // namespace quorsa::platform
