#pragma once

#include <QString>
#include <vector>

#include "platform/desktop/desktop_outlets.h"

namespace quorsa::testing {

// What the client asked to be played, in order.
class RecordingChime final : public platform::Chime {
public:
    void play(platform::NoticeKind kind) override { played.push_back(kind); }
    std::vector<platform::NoticeKind> played;
};

// What the client asked to be said, in order.
class RecordingAnnouncer final : public platform::Announcer {
public:
    void say(const QString& text) override { said.push_back(text); }
    std::vector<QString> said;
};

}  // namespace quorsa::testing
