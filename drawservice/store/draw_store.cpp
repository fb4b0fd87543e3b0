#include "drawservice/store/draw_store.h"

#include "drawservice/store/sqlite_draw_store.h"
#ifdef QUORSA_HAVE_POSTGRESQL
#include "drawservice/store/postgres_draw_store.h"
#endif

namespace quorsa::drawservice {

bool DrawStore::isDatabaseUrl(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<DrawStore> DrawStore::open(const std::string& location, std::string& error) {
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

}  // namespace quorsa::drawservice
