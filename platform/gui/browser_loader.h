#pragma once

#include <QPluginLoader>
#include <QString>

#include "platform/gui/browser_engine.h"

namespace quorsa::platform {

// Loads the web engine's module on first use, never before: a program that
// does not show the panel never maps the engine's library nor starts its
// helpers. Once loaded it stays for the rest of the run.
class BrowserEngineLoader {
public:
    explicit BrowserEngineLoader(QString modulePath);

    // The module's file name, looked for beside the program.
    static QString defaultModulePath();

    // The engine, loaded now if need be; nullptr when the module is missing or
    // is not ours (errorString says why).
    BrowserEngine* engine();
    bool isLoaded() const { return m_engine != nullptr; }
    QString errorString() const { return m_loader.errorString(); }

private:
    QPluginLoader m_loader;
    BrowserEngine* m_engine = nullptr;
    bool m_tried = false;
};

}  // namespace quorsa::platform
