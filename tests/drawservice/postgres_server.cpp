/*
 * Starts one throw-away PostgreSQL cluster for the test process on a loopback port and hands out
 * databases in it. The constructor picks the server binaries in the directory that sorts last
 * under /usr/lib/postgresql, runs initdb with trust authentication and the superuser draws,
 * appends port, socket and logging settings to postgresql.conf, then starts the server with pg_ctl
 * and waits for it. get() keeps the server as a function-local static, so it starts on first use,
 * and the destructor stops it with an immediate shutdown at exit. run opens a new libpq connection
 * for each call and returns "" or the server's error text.
 */
#include "postgres_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace quorsa::drawservice::testing {
namespace {

// Binds to port 0 so the kernel picks an unused loopback port, reads the chosen port back with
// getsockname, then closes the socket so PostgreSQL can bind that port itself.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// PostgreSQL refuses to run as root.
std::string asOwner(const std::string& command) {
    // As root, the command runs as the postgres account through runuser; otherwise it runs as the
    // current user unchanged.
    return ::geteuid() == 0 ? "runuser -u postgres -- " + command : command;
}

bool shell(const std::string& command) {
    // Counts as success only when the shell's status is exactly 0; any non-zero status or failure
    // to launch counts as failure.
    return std::system(command.c_str()) == 0;
}

}  // namespace

PostgresServer& PostgresServer::get() {
    static PostgresServer server;
    return server;
}

PostgresServer::PostgresServer() {
    std::filesystem::path bin;
    std::error_code ec;
    // Runs the install script only when no PostgreSQL directory exists yet; its output goes to
    // stderr so it shows in the test log.
    if (!std::filesystem::exists("/usr/lib/postgresql", ec)) {
        shell("bash '" QUORSA_SOURCE_DIR "/scripts/install-deps.sh' postgresql >&2");
    }
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        // Newest version first: "15" sorts after "13".
        if (bin.empty() || entry.path().filename().string() > bin.parent_path().filename().string()) {
            bin = entry.path() / "bin";
        }
    }
    m_bin = bin.string();
    m_data = m_dir.file("pg");
    m_port = freePort();
    // Opens the temporary directory to everyone so the postgres account can reach the data
    // directory when the tests run as root.
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms::all, ec);
    std::filesystem::create_directories(m_data);
    if (::geteuid() == 0) {
        shell("chown postgres: '" + m_data + "'");
    }
    // Trust authentication means no password is needed in any URL, and -U sets the superuser name
    // that url() uses by default.
    const bool made = shell(asOwner(m_bin + "/initdb -D '" + m_data +
                                    "' -A trust -U draws >'" + m_dir.file("initdb.log") + "' 2>&1"));
    {
        // Settings appended at the end override earlier ones in the same file. The socket goes in
        // the data directory, %a prefixes each log line with the client's application name, which
        // dataLog readers match on, and fsync is off so test writes do not wait for the disk.
        std::ofstream conf(m_data + "/postgresql.conf", std::ios::app);
        conf << "port = " << m_port << "\n"
             << "listen_addresses = '127.0.0.1'\n"
             << "unix_socket_directories = '" << m_data << "'\n"
             << "log_line_prefix = '%a '\n"
             << "fsync = off\n";
    }
    // With -w, pg_ctl returns only once the server accepts connections, so the first run() after
    // get() finds it ready.
    if (!made || !shell(asOwner(m_bin + "/pg_ctl -D '" + m_data + "' -l '" + m_data +
                                "/server.log' -w start >/dev/null"))) {
        ADD_FAILURE() << "PostgreSQL did not start: " << fileText(m_dir.file("initdb.log"))
                      << fileText(m_data + "/server.log");
        // Aborts the whole test binary, because every later test would use a cluster that is not
        // running.
        std::abort();
    }
}

PostgresServer::~PostgresServer() {
    shell(asOwner(m_bin + "/pg_ctl -D '" + m_data + "' -m immediate stop >/dev/null 2>&1"));
}

std::string PostgresServer::newDatabase() {
    // Names run test1, test2, ... in order of the calls; the counter lives in the single instance,
    // so names never repeat within one run.
    const std::string name = "test" + std::to_string(++m_databases);
    // CREATE DATABASE is sent over a connection to the built-in postgres database, since the new
    // database does not exist yet.
    const std::string error = run("postgres", "CREATE DATABASE " + name);
    EXPECT_EQ(error, "");
    return name;
}

std::string PostgresServer::url(const std::string& database, const std::string& user) const {
    return "postgresql://" + user + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

std::string PostgresServer::run(const std::string& database, const std::string& sql) const {
    // PQfinish runs on every return path, including a failed connection, because the unique_ptr
    // owns the handle.
    const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url(database).c_str()),
                                                            &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        return PQerrorMessage(conn.get());
    }
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()),
                                                               &PQclear);
    const auto status = PQresultStatus(result.get());
    // COMMAND_OK covers statements that return no rows and TUPLES_OK covers queries. When sql
    // holds several statements, PQexec reports the status of the last one, and it stops at the
    // first error.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? ""
                                                                    : PQerrorMessage(conn.get());
}

}  // namespace quorsa::drawservice::testing
