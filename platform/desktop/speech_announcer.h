#pragma once

#include <QString>
#include <QTextToSpeech>
#include <memory>

#include "platform/desktop/desktop_outlets.h"

namespace quorsa::platform {

// Lines read out in Mandarin by the desktop's speech service. The service is
// contacted at the first line only, so a player who never turns speech on
// never starts it.
class SpeechAnnouncer final : public Announcer {
public:
    SpeechAnnouncer() = default;
    ~SpeechAnnouncer() override;

    void say(const QString& text) override;

    // The engine, once the first line was asked for; nullptr before.
    const QTextToSpeech* engine() const { return m_speech.get(); }

private:
    std::unique_ptr<QTextToSpeech> m_speech;
};

}  // namespace quorsa::platform
