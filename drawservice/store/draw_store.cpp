/*
 * Opens the draw store chosen by the location's form and provides small helpers. These give the
 * name a process writes into a lease row and the text form of a store's kind of draws.
 */
#include "drawservice/store/draw_store.h"

#include <unistd.h>

#include "drawservice/secure_random.h"
#include "drawservice/store/sqlite_draw_store.h"
#ifdef QUORSA_HAVE_POSTGRESQL
#include "drawservice/store/postgres_draw_store.h"
#endif

namespace quorsa::drawservice {

bool DrawStore::isDatabaseUrl(const std::string& location) {
    // `rfind(prefix, 0) == 0` is a starts-with test. It matches only at position 0.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<DrawStore> DrawStore::open(const std::string& location, std::string& error) {
    // A database URL in a build without PostgreSQL fails here with an error rather than being
    // opened as a file name.
    if (isDatabaseUrl(location)) {
#ifdef QUORSA_HAVE_POSTGRESQL
        return PostgresDrawStore::open(location, error);
#else
        error = "this draw-service was built without PostgreSQL";
        return nullptr;
#endif
    }
    return SqliteDrawStore::open(location, error);
}

std::string leaseHolderName() {
    char host[256] = {};
    // The size passed is one less than the buffer, so the zeroed last byte always stays a
    // terminator even when the name is truncated. A failing or empty host name becomes "?".
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        host[0] = '?';
    }
    const auto random = randomCallKey();
    // When `randomCallKey` yields nothing, "0" is used instead. Otherwise at most its first eight
    // characters are kept.
    return std::string(host) + " " + std::to_string(::getpid()) + " " +
           random.value_or("0").substr(0, 8);
}

const char* kindName(DrawsKind kind) {
    return kind == DrawsKind::Real ? "real" : "simulated";
}

std::optional<DrawsKind> kindFromName(const std::string& name) {
    if (name == "real") {
        return DrawsKind::Real;
    }
    if (name == "simulated") {
        return DrawsKind::Simulated;
    }
    return std::nullopt;
}

}  // namespace quorsa::drawservice
