#pragma once

#include <QTranslator>

namespace quorsa::platform {

// Qt's own texts (the buttons of message boxes, the edit boxes' menus) in
// Chinese, from the translation Debian ships with Qt (qt6-translations-l10n),
// whatever the desktop's language: the program speaks Chinese throughout.
// Installed in the application object while this lives; create it after the
// application object.
class QtTranslation {
public:
    QtTranslation();
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    // False when the translation is not installed on this machine: Qt's
    // texts then stay English.
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

}  // namespace quorsa::platform
