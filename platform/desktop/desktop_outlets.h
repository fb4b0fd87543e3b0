#pragma once

#include <QString>

namespace quorsa::platform {

// What a notice, a sound or a spoken line is about: a plan's line that hit
// or missed, plain news (a draw whose line is still open), or trouble.
enum class NoticeKind { Info, Hit, Miss, Warning };

// The summary a notice shows: the title, with 中 or 挂 after it when the
// notice tells of a hit or a miss.
QString noticeSummary(const QString& title, NoticeKind kind);

// Tells the player something outside the window. A notice stays until the
// player dismisses it; the next one with the same title (e.g. the same
// plan's next draw) takes its place.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& body, NoticeKind kind) = 0;
};

// A short sound: one for a new draw, one for a hit, one for a miss.
class Chime {
public:
    virtual ~Chime() = default;
    virtual void play(NoticeKind kind) = 0;
};

// Reads a line out loud.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void say(const QString& text) = 0;
};

}  // namespace quorsa::platform
