#pragma once

#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <array>
#include <memory>

#include "platform/desktop/desktop_outlets.h"

namespace quorsa::platform {

// The program's own sounds (made at build time and compiled in): a new draw,
// a hit, a miss. Nothing touches the sound system until the first one plays.
class SoundChime final : public Chime {
public:
    SoundChime() = default;
    ~SoundChime() override;

    void play(NoticeKind kind) override;

    // Where the sound for `kind` comes from.
    static QUrl source(NoticeKind kind);
    // The sound last asked for; nullptr before the first.
    const QSoundEffect* effect(NoticeKind kind) const;

private:
    static std::size_t slot(NoticeKind kind);
    std::array<std::unique_ptr<QSoundEffect>, 3> m_effects;
};

}  // namespace quorsa::platform
