#pragma once

#include <string>

#include "support.h"

// A throw-away PostgreSQL cluster on loopback for the tests of this binary:
// started on first use (installed from Debian when missing), stopped at exit.
// Its superuser is "draws"; every test takes a database of its own.
namespace quorsa::drawservice::testing {

class PostgresServer {
public:
    // The one cluster; fails the test (and aborts) when it cannot start.
    static PostgresServer& get();
    ~PostgresServer();

    // A new, empty database; its name.
    std::string newDatabase();
    std::string url(const std::string& database, const std::string& user = "draws") const;
    // Runs `sql` (any number of statements) as the superuser; "" or the error.
    std::string run(const std::string& database, const std::string& sql) const;
    // The server's log file; each line starts with the client's application name.
    std::string dataLog() const { return m_data + "/server.log"; }

private:
    PostgresServer();

    TempDir m_dir;
    std::string m_bin;
    std::string m_data;
    int m_port = 0;
    int m_databases = 0;
};

}  // namespace quorsa::drawservice::testing
