/*
 * Decides, before anything is written, whether a store may serve or take one kind of draws, and
 * records that kind when the store has none yet. Both functions read the store's state first and
 * refuse a recorded kind that differs. They then call setUp and compare the kind it reports back,
 * because that can differ from the kind asked for. kindFor and mismatch turn the command's use
 * into the wanted kind and the refusal message.
 */
#include "drawservice/store/store_check.h"

namespace quorsa::drawservice {
namespace {

// ServeReal and AddReal both want real draws; only ServeSimulated wants simulated ones.
DrawsKind kindFor(StoreUse use) {
    return use == StoreUse::ServeSimulated ? DrawsKind::Simulated : DrawsKind::Real;
}

std::string initCommand(DrawsKind kind) {
    // For example, Real gives "draw-service init-db --no-simulate" and Simulated gives the bare
    // command.
    return std::string("draw-service init-db") + (kind == DrawsKind::Real ? " --no-simulate" : "");
}

// Called only when the recorded kind is the opposite of the wanted one. AddReal leaves the switch
// and reaches the last return, whose message assumes simulated draws.
std::string mismatch(StoreUse use, const std::string& name) {
    switch (use) {
    case StoreUse::ServeSimulated:
        return name + " holds real draws: serve them with --no-simulate; simulated draws need a "
                      "store of their own";
    case StoreUse::ServeReal:
        return name + " holds simulated draws: a --no-simulate instance serves real draws only; "
                      "give it a store of its own";
    case StoreUse::AddReal:
        break;
    }
    return name + " holds simulated draws, which the service invents: real draws are not mixed "
                  "with them; add them to a store made for real draws (--no-simulate)";
}

}  // namespace

bool checkStoreFor(DrawStore& store, StoreUse use, const std::string& name, std::string& error,
                   std::string& note) {
    StoreState state;
    if (!store.state(state, error)) {
        error = "cannot read " + name + ": " + error;
        return false;
    }
    const DrawsKind wanted = kindFor(use);
    if (state.kind && *state.kind != wanted) {
        error = mismatch(use, name);
        return false;
    }
    // The kind already matches (checked above), so a store that is also set up needs no write.
    if (state.kind && state.setUp) {
        return true;
    }
    // A store that does not set itself up when serving has to be prepared by init-db first, and
    // the message names the command for the wanted kind.
    if (!store.setsUpWhenServing()) {
        error = name + " is not set up for this version: run " + initCommand(wanted) +
                " --database URL with the database owner's rights first";
        return false;
    }
    // An older version's file records no kind: a service that ran on it
    // knows what it served; a command adding real draws cannot tell.
    if (!state.kind && state.hasDraws && use == StoreUse::AddReal) {
        error = name + " holds draws of an unrecorded kind (made by an older version): record it "
                       "with draw-service init-db --data FILE, adding --no-simulate if they are real";
        return false;
    }
    // Starts as wanted; setUp overwrites it with the kind the store ends up recording.
    DrawsKind recorded = wanted;
    if (!store.setUp(wanted, recorded, error)) {
        return false;
    }
    // Refused with the same message as the first check, now judged on what setUp reports.
    if (recorded != wanted) {
        error = mismatch(use, name);
        return false;
    }
    // The note appears only for existing draws that had no recorded kind; a new, empty store is
    // set up silently.
    if (!state.kind && state.hasDraws) {
        note = name + " now records that it holds " + kindName(recorded) + " draws";
    }
    return true;
}

bool initStore(DrawStore& store, DrawsKind kind, const std::string& name, std::string& error,
               std::string& message) {
    StoreState state;
    if (!store.state(state, error)) {
        error = "cannot read " + name + ": " + error;
        return false;
    }
    // Unlike checkStoreFor, this ignores setsUpWhenServing and calls setUp even on a store that is
    // already set up.
    if (state.kind && *state.kind != kind) {
        error = name + " holds " + kindName(*state.kind) + " draws already; it stays so";
        return false;
    }
    DrawsKind recorded = kind;
    if (!store.setUp(kind, recorded, error)) {
        return false;
    }
    if (recorded != kind) {
        error = name + " holds " + kindName(recorded) + " draws already; it stays so";
        return false;
    }
    message = name + " is set up for " + kindName(recorded) + " draws";
    return true;
}

}  // namespace quorsa::drawservice
