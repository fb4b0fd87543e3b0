#include "platform/desktop/sound_chime.h"

// Outside any namespace, as the resource macro requires.
static void initSoundResources() {
    Q_INIT_RESOURCE(sounds);
}

namespace quorsa::platform {

SoundChime::~SoundChime() = default;

std::size_t SoundChime::slot(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Hit:
        return 1;
    case NoticeKind::Miss:
        return 2;
    case NoticeKind::Info:
    case NoticeKind::Warning:
        break;
    }
    return 0;
}

QUrl SoundChime::source(NoticeKind kind) {
    // A static library's resources are registered only when asked for.
    initSoundResources();
    static constexpr const char* kNames[] = {"draw", "hit", "miss"};
    return QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(QLatin1String(kNames[slot(kind)])));
}

const QSoundEffect* SoundChime::effect(NoticeKind kind) const {
    return m_effects[slot(kind)].get();
}

void SoundChime::play(NoticeKind kind) {
    std::unique_ptr<QSoundEffect>& effect = m_effects[slot(kind)];
    if (!effect) {
        effect = std::make_unique<QSoundEffect>();
        effect->setSource(source(kind));
        effect->setVolume(0.8f);
    }
    // A sound still loading plays once it has loaded.
    effect->play();
}

}  // namespace quorsa::platform
