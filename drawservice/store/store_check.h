#pragma once

#include <string>

#include "drawservice/store/draw_store.h"

// Whether a store may be used as a command means to, before anything is
// written: real draws and simulated ones never meet in one store.
namespace quorsa::drawservice {

enum class StoreUse {
    ServeSimulated,  // draw-service
    ServeReal,       // draw-service --no-simulate
    AddReal,         // import, publish
};

// True when the store holds (or, set up now, will hold) the kind of draws
// `use` serves or adds. A store that records no kind yet is set up for it
// when the command may (a file, not a shared database: that one takes
// `draw-service init-db`); `note` then says so. Otherwise false and a
// one-line `error` saying why and what to do. `name` names the store in
// messages (a file's path, "the database").
bool checkStoreFor(DrawStore& store, StoreUse use, const std::string& name, std::string& error,
                   std::string& note);

// `draw-service init-db`: creates what is missing and records `kind` unless
// the store records one; false and `error` when it records the other.
// `message` says what the store holds now.
bool initStore(DrawStore& store, DrawsKind kind, const std::string& name, std::string& error,
               std::string& message);

}  // namespace quorsa::drawservice
