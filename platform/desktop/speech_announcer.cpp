#include "platform/desktop/speech_announcer.h"

#include <QLocale>
#include <QVoice>

namespace quorsa::platform {
namespace {

bool isChinese(const QLocale& locale) {
    return locale.language() == QLocale::Chinese;
}

// A Mandarin voice when the engine has one: the locale first, else a voice
// whose name says so (speech services name voices after their language).
void chooseChinese(QTextToSpeech& speech) {
    for (const QLocale& locale : speech.availableLocales()) {
        if (isChinese(locale)) {
            speech.setLocale(locale);
            return;
        }
    }
    for (const QVoice& voice : speech.availableVoices()) {
        const QString name = voice.name().toLower();
        if (name.contains(QLatin1String("mandarin")) || name.contains(QLatin1String("cmn")) ||
            name.contains(QLatin1String("chinese"))) {
            speech.setVoice(voice);
            return;
        }
    }
}

}  // namespace

SpeechAnnouncer::~SpeechAnnouncer() {
    if (m_speech)
        m_speech->stop();
}

void SpeechAnnouncer::say(const QString& text) {
    if (!m_speech) {
        m_speech = std::make_unique<QTextToSpeech>();
        if (m_speech->state() == QTextToSpeech::Error)
            return;
        chooseChinese(*m_speech);
    }
    if (m_speech->state() == QTextToSpeech::Error)
        return;
    m_speech->say(text);
}

}  // namespace quorsa::platform
