/*
 * Runs the program's start-up against the draw service. It connects to the primary address or else
 * the fallback and stores the service's init record. It then compares the record's version with
 * the program's and either carries on, tells the user where a new version is, or hands over to the
 * updater and ends. UpdateChecker and StartupSteps each copy one StartupContext, but it holds only
 * references, so the init record stored by connect is the application's own and later steps see
 * it.
 */
#include "app/startup_steps.h"

#include "platform/files.h"
#include "platform/text.h"

namespace quorsa::app {

namespace {
// Built once from the platform caption and used as the title of every message shown here.
const std::string kCaption(platform::kInfoCaption);
}

std::string serviceDownAdvice() {
    return "请先启动开奖服务（在终端运行 systemctl --user start quorsa-draw-service），"
           "再重新打开本程序。";
}

bool isNewerVersion(const std::string& newVersion, const std::string& currentVersion) {
    return platform::isNewerVersion(newVersion, currentVersion);
}

std::string updatePromptText(const std::string& softwareName, const std::string& newVersion) {
    return softwareName + "已经更新至" + newVersion + "\r\n点击确定立即更新";
}

std::string_view homepage() {
    return QUORSA_HOMEPAGE;
}

std::string updateNoticeText(const std::string& softwareName, const std::string& newVersion,
                             SelfUpdate why) {
    const std::string page(homepage());
    const std::string head = softwareName + "已经更新至" + newVersion + "\r\n";
    // Only InstalledCopy points to the package manager; any other value, in practice NoReleaseKey,
    // gets the download text.
    if (why == SelfUpdate::InstalledCopy)
        return head + "本程序已安装在系统中，不会自行替换文件。请通过软件包管理器更新，或到 " +
               page + " 获取新版本。";
    return head + "此版本不能自动更新，请到 " + page + " 下载新版本。";
}

bool UpdateChecker::run(draws::WindowPort& window, draws::PlanBoxPort& planBox) {
    if (!connect())
        return false;
    // Needs connect to have succeeded first, since the version and update address come from the
    // init record it stored.
    if (!checkVersion(m_c.initRecord.version, m_c.initRecord.proupurl, window))
        return false;
    m_c.planView.bind(window, planBox, m_c.settings.planKind);
    return true;
}

bool UpdateChecker::connect() {
    const std::int32_t id = m_c.settings.applicationId;
    // The fallback is tried only when the primary fails; if both fail, the last error comes from
    // the fallback attempt.
    if (!m_c.client.connect(m_c.addresses.primary, id) &&
        !m_c.client.connect(m_c.addresses.fallback, id)) {
        m_c.statusWindow.close();
        m_c.messages.warning(m_c.client.lastError(), kCaption, serviceDownAdvice());
        return false;
    }
    // Writes through the context's reference, so loadDrawData later receives this same record.
    m_c.initRecord = m_c.client.initRecord();
    return true;
}

bool UpdateChecker::checkVersion(const std::string& newVersion, const std::string& updateUrl,
                                 draws::WindowPort& window) {
    const AppSettings& s = m_c.settings;
    if (!isNewerVersion(newVersion, s.programVersion))
        return true;
    m_c.statusWindow.close();
    // Lets the window handle its pending events after the status window closes, before any message
    // box appears.
    window.processPendingEvents();
    if (m_c.selfUpdate != SelfUpdate::Offered) {
        m_c.messages.information(updateNoticeText(s.softwareName, newVersion, m_c.selfUpdate),
                                 kCaption);
        return true;
    }
    // Declining the update also returns false, so the program ends rather than running the old
    // version.
    if (!m_c.messages.confirm(updatePromptText(s.softwareName, newVersion), kCaption)) {
        return false;
    }
    launchUpdater(s.softwareName, s.programVersion, newVersion, updateUrl,
                  s.programFileName + std::string(platform::executableSuffix()));
    return false;
}

void UpdateChecker::launchUpdater(const std::string& name, const std::string& currentVersion,
                                  const std::string& newVersion, const std::string& updateUrl,
                                  const std::string& exeName) {
    // Either hook may be empty; with no endProgram the method simply returns, and checkVersion
    // still reports false.
    if (m_c.launch)
        m_c.launch(name, currentVersion, newVersion, updateUrl, exeName);
    // The hand-over does not come back; if it does, the program ends anyway.
    if (m_c.endProgram)
        m_c.endProgram(0);
}

bool StartupSteps::connectAndCheck(draws::WindowPort& window, draws::PlanBoxPort& planBox) {
    // A fresh checker for each call, sharing the same referenced objects.
    UpdateChecker checker(m_c);
    return checker.run(window, planBox);
}

bool StartupSteps::loadDrawData(draws::WindowPort& window) {
    draws::DrawDataLoader loader({m_c.statusWindow, m_c.mainView, window, m_c.planView, m_c.engine,
                                  m_c.drawClock, m_c.client, m_c.messages, m_c.history,
                                  m_c.initRecord, m_c.settings.planKind,
                                  m_c.settings.planDisplayName, m_c.formulaPeriods});
    return loader.run();
}

}  // namespace quorsa::app
