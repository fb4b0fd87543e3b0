// Plays one of the program's sounds or reads a line out through the same
// classes the client uses, and ends when it is done:
//   desktop-probe sound draw|hit|miss
//   desktop-probe say TEXT
// Exit 0 when it played to the end; 2 on an error of the sound or speech
// system; 3 when it did not finish within a minute.
#include <QCoreApplication>
#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>
#include <cstdio>

#include "platform/desktop/sound_chime.h"
#include "platform/desktop/speech_announcer.h"

using quorsa::platform::NoticeKind;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly two arguments must follow the program name, and the first must name the mode.
    if (args.size() != 3 || (args[1] != QLatin1String("sound") && args[1] != QLatin1String("say"))) {
        std::fprintf(stderr, "usage: desktop-probe sound draw|hit|miss | say TEXT\n");
        return 64;
    }
    // If neither branch ends the loop within a minute, the probe exits with 3.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });

    quorsa::platform::SoundChime chime;
    quorsa::platform::SpeechAnnouncer announcer;
    if (args[1] == QLatin1String("sound")) {
        // Any name other than hit or miss plays the Info sound, so "draw" and unknown names sound
        // the same.
        const NoticeKind kind = args[2] == QLatin1String("hit")    ? NoticeKind::Hit
                                : args[2] == QLatin1String("miss") ? NoticeKind::Miss
                                                                   : NoticeKind::Info;
        chime.play(kind);
        const QSoundEffect* effect = chime.effect(kind);
        // The effect may already be playing before the handler is connected; started records that,
        // so the later stop still counts as the end.
        bool started = effect->isPlaying();
        // Exits with 0 only on a stop that follows a start, so a not-playing state before playback
        // begins is not taken as done; started lives in main until the loop returns.
        QObject::connect(effect, &QSoundEffect::playingChanged, &app, [&started, effect] {
            if (effect->isPlaying())
                started = true;
            else if (started)
                QCoreApplication::exit(0);
        });
        // A load error ends the probe with 2 whenever it appears.
        QObject::connect(effect, &QSoundEffect::statusChanged, &app, [effect] {
            if (effect->status() == QSoundEffect::Error) {
                std::fprintf(stderr, "desktop-probe: the sound could not be loaded\n");
                QCoreApplication::exit(2);
            }
        });
    } else {
        announcer.say(args[2]);
        const QTextToSpeech* speech = announcer.engine();
        // Checked right after say, so an engine that failed to come up is reported before any
        // waiting.
        if (speech == nullptr || speech->state() == QTextToSpeech::Error) {
            std::fprintf(stderr, "desktop-probe: no speech engine: %s\n",
                         speech != nullptr ? qPrintable(speech->errorString()) : "none");
            return 2;
        }
        std::printf("speaking with %s (%s)\n", qPrintable(speech->voice().name()),
                    qPrintable(speech->locale().name()));
        // Flushed at once so a caller reading the output sees the voice while speech is still
        // going.
        std::fflush(stdout);
        // Same start-then-stop logic as for sounds: Ready counts as the end only after Speaking
        // has been seen.
        bool started = speech->state() == QTextToSpeech::Speaking;
        QObject::connect(speech, &QTextToSpeech::stateChanged, &app,
                         [&started](QTextToSpeech::State state) {
                             if (state == QTextToSpeech::Speaking)
                                 started = true;
                             else if (state == QTextToSpeech::Ready && started)
                                 QCoreApplication::exit(0);
                             else if (state == QTextToSpeech::Error)
                                 QCoreApplication::exit(2);
                         });
    }
    return app.exec();
}
