// Notices as a notification service on a bus of our own receives them.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QSignalSpy>
#include <QUrl>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/desktop/dbus_notifier.h"
#include "tests/app/gui_support.h"
#include "tests/platform_desktop/notification_server.h"

namespace quorsa {
namespace {

using platform::DbusNotifier;
using platform::NoticeKind;
using testing::NotificationServer;
using testing::PrivateBus;
using testing::waitUntil;

// What the fallback callback was handed, kept so a test can check whether the fallback was reached
// and with what.
struct Fallen {
    QString summary;
    QString body;
    NoticeKind kind;
};

// Runs every test against the private bus; each DbusNotifier gets a fresh, uniquely named client
// connection, and its fallback callback appends to m_fallen.
class NotifierFixture : public ::testing::Test {
protected:
    // An empty address means the daemon did not start and every later connection would fail, so
    // the test stops here.
    void SetUp() override { ASSERT_FALSE(m_bus.address().isEmpty()) << "dbus-daemon did not start"; }
    void TearDown() override {
        // The notifier goes first, so it never outlives the named connections disconnected below.
        m_notifier.reset();
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection clientBus(const QString& address) {
        // The counter is process-wide because connectToBus with a name already in use returns that
        // existing connection instead of opening a new one; the third call in the process, for
        // example, uses "notifier-test-3". Each name is kept so TearDown can disconnect it.
        static std::atomic<int> count{0};
        m_names.push_back(QStringLiteral("notifier-test-%1").arg(++count));
        return QDBusConnection::connectToBus(address, m_names.back());
    }

    DbusNotifier& makeNotifier(const QString& address) {
        // Replaces any earlier notifier, so a loop can build one per case; the last two identity
        // paths are the pictures expected in the image-path hint for hits and misses.
        m_notifier = std::make_unique<DbusNotifier>(
            clientBus(address),
            DbusNotifier::Identity{QStringLiteral("计划客户端"), QStringLiteral("net.quorsa.PlanClient"),
                                   QStringLiteral("net.quorsa.PlanClient"),
                                   QStringLiteral("/pictures/hit.png"),
                                   QStringLiteral("/pictures/miss.png")},
            [this](const QString& summary, const QString& body, NoticeKind kind) {
                // Records the notice instead of showing it, so a test can assert that the fallback
                // was or was not reached.
                m_fallen.push_back({summary, body, kind});
            });
        return *m_notifier;
    }

    PrivateBus m_bus;
    std::vector<QString> m_names;
    std::unique_ptr<DbusNotifier> m_notifier;
    std::vector<Fallen> m_fallen;
};

TEST_F(NotifierFixture, EachKindArrivesWithTheIconAndHitAndMissToldApart) {
    NotificationServer server;
    ASSERT_TRUE(server.start(m_bus.address()));
    DbusNotifier& notifier = makeNotifier(m_bus.address());

    struct Case {
        NoticeKind kind;
        const char* summary;
        const char* image;  // empty: no picture
        int urgency;
    };
    // Hits and misses get a suffix on the summary and their own picture; urgency 1 is normal and 2
    // critical in the notification specification, so only warnings are raised.
    const Case cases[] = {
        {NoticeKind::Hit, "和值单双 中", "/pictures/hit.png", 1},
        {NoticeKind::Miss, "和值单双 挂", "/pictures/miss.png", 1},
        {NoticeKind::Info, "和值单双", "", 1},
        {NoticeKind::Warning, "和值单双", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        // Counting before sending lets the wait below detect this one new call, whatever earlier
        // cases left behind.
        const std::size_t before = server.notices().size();
        notifier.notify(QStringLiteral("和值单双"), QStringLiteral("第047期 2,3,4"), c.kind);
        ASSERT_TRUE(waitUntil([&] { return server.notices().size() > before; }, 10000));
        const NotificationServer::Notice& n = server.notices().back();
        EXPECT_EQ(n.appName, QStringLiteral("计划客户端"));
        EXPECT_EQ(n.appIcon, QStringLiteral("net.quorsa.PlanClient"));
        EXPECT_EQ(n.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(n.body, QStringLiteral("第047期 2,3,4"));
        EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(),
                  QStringLiteral("net.quorsa.PlanClient"));
        EXPECT_EQ(n.hints.value(QStringLiteral("urgency")).toInt(), c.urgency);
        const QString image = n.hints.value(QStringLiteral("image-path")).toString();
        // image-path arrives as a URL, so its local file is compared with the table's plain path.
        if (*c.image != '\0')
            EXPECT_EQ(QUrl(image).toLocalFile(), QString::fromUtf8(c.image));
        else
            EXPECT_TRUE(image.isEmpty()) << image.toStdString();
        // Stays until the player dismisses it.
        EXPECT_EQ(n.expireTimeout, 0);
    }
    // The service answered every call, so the fallback must never have fired.
    EXPECT_TRUE(m_fallen.empty());
}

// A body is text: a service that reads markup gets it escaped, so that a link
// or a tag in a draw service's words shows as written and opens nothing; a
// service that reads none gets the words unchanged.
TEST_F(NotifierFixture, BodiesShowAsWrittenWhetherTheServiceReadsMarkupOrNot) {
    const QString body = QStringLiteral("服务 <a href=\"file:///etc/passwd\">点此</a> & <b>x</b>");
    struct Case {
        const char* what;
        QStringList capabilities;
        QString arrives;
    };
    // When markup is read, each <, >, " and & must arrive as its entity; when it is not, the body
    // must arrive exactly as sent.
    const Case cases[] = {
        {"markup read",
         {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("body-hyperlinks")},
         QStringLiteral("服务 &lt;a href=&quot;file:///etc/passwd&quot;&gt;点此&lt;/a&gt; &amp; "
                        "&lt;b&gt;x&lt;/b&gt;")},
        {"markup not read", {QStringLiteral("body")}, body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationServer server;
        // A new server per case, because its capabilities must be set before the notifier asks for
        // them.
        server.capabilities = c.capabilities;
        ASSERT_TRUE(server.start(m_bus.address()));
        DbusNotifier& notifier = makeNotifier(m_bus.address());
        // Two at once: both wait for the one question about markup.
        notifier.notify(QStringLiteral("开奖服务连接中断"), body, NoticeKind::Warning);
        notifier.notify(QStringLiteral("和值单双"), body, NoticeKind::Info);
        ASSERT_TRUE(waitUntil([&] { return server.notices().size() == 2; }, 10000));
        for (const NotificationServer::Notice& n : server.notices())
            EXPECT_EQ(n.body, c.arrives) << n.body.toStdString();
        // Destroys the notifier while this case's server still exists; the next case builds a new
        // one that asks the new server afresh.
        m_notifier.reset();
    }
    EXPECT_TRUE(m_fallen.empty());
}

TEST_F(NotifierFixture, NextNoticeOfATitleReplacesItsLastUntilThePlayerClosesIt) {
    NotificationServer server;
    ASSERT_TRUE(server.start(m_bus.address()));
    DbusNotifier& notifier = makeNotifier(m_bus.address());
    QSignalSpy clicked(&notifier, &DbusNotifier::activated);

    // Sends one notice and waits twice: first for the server to record it, then for the notifier
    // to learn the id from the reply, so that the next send of the same title can name it in
    // replacesId.
    const auto send = [&](const char* title, NoticeKind kind) {
        const std::size_t before = server.notices().size();
        notifier.notify(QString::fromUtf8(title), QStringLiteral("…"), kind);
        EXPECT_TRUE(waitUntil([&] { return server.notices().size() > before; }, 10000));
        const uint id = server.notices().back().id;
        // The id is known once the answer is in.
        EXPECT_TRUE(waitUntil([&] { return notifier.shownId(QString::fromUtf8(title)) == id; }, 10000));
        return server.notices().back();
    };
    // Worked: the first notice gets id 1; the second replaces 1 and the server keeps id 1; the
    // other title gets a new id, 2.
    const auto first = send("和值单双", NoticeKind::Hit);
    EXPECT_EQ(first.replacesId, 0u);
    const auto second = send("和值单双", NoticeKind::Miss);
    EXPECT_EQ(second.replacesId, first.id) << "the next draw's notice takes the last one's place";
    const auto other = send("和值大小", NoticeKind::Hit);
    EXPECT_EQ(other.replacesId, 0u) << "another plan keeps its own notice";

    // Emits ActionInvoked with the "default" key, which must reach the notifier as exactly one
    // activated signal.
    server.click(other.id);
    EXPECT_TRUE(waitUntil([&] { return clicked.count() == 1; }, 10000));

    // first.id is also the id the second notice kept, so this closes the title's current notice
    // with the player's reason; the notifier must then forget it, and the next send starts fresh
    // with replacesId 0 and a new id.
    server.closeByPlayer(first.id);
    ASSERT_TRUE(waitUntil([&] { return notifier.shownId(QStringLiteral("和值单双")) == 0; }, 10000));
    const auto after = send("和值单双", NoticeKind::Hit);
    EXPECT_EQ(after.replacesId, 0u) << "a dismissed notice is not brought back";
    // Closing one title's notice leaves the other title's id in place.
    EXPECT_NE(notifier.shownId(QStringLiteral("和值大小")), 0u);
}

TEST_F(NotifierFixture, WithoutAServiceTheFallbackShowsTheNotice) {
    struct Case {
        const char* what;
        QString address;
    };
    // In one case no service owns the name on a working bus, in the other the connection itself
    // fails; both must end in the fallback.
    const Case cases[] = {
        {"a bus with no notification service", m_bus.address()},
        {"no bus at all", QStringLiteral("unix:path=/nonexistent/bus")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so the size check below counts only this case's fallback.
        m_fallen.clear();
        DbusNotifier& notifier = makeNotifier(c.address);
        notifier.notify(QStringLiteral("和值单双"), QStringLiteral("第047期 2,3,4"), NoticeKind::Miss);
        // This wait is longer than the others, leaving time for the call to fail rather than be
        // answered.
        ASSERT_TRUE(waitUntil([&] { return !m_fallen.empty(); }, 15000));
        // The notice must fall back exactly once.
        ASSERT_EQ(m_fallen.size(), 1u);
        // The fallback gets the same summary a service would, miss suffix included.
        EXPECT_EQ(m_fallen[0].summary, QStringLiteral("和值单双 挂"));
        EXPECT_EQ(m_fallen[0].body, QStringLiteral("第047期 2,3,4"));
        EXPECT_EQ(m_fallen[0].kind, NoticeKind::Miss);
    }
}

}  // namespace
}  // namespace quorsa
