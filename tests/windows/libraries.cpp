// The toolchain's libraries as the Windows build of Lingotak uses them, run under
// Wine by `scripts/windows libraries`: libpq logs in over TLS with a password and
// gets a bound UTF-8 value back unchanged, libsodium starts, SQLite keeps UTF-8,
// libcurl has Windows' own TLS, and a thread runs. Exit code 0 when all hold.
#include <curl/curl.h>
#include <libpq-fe.h>
#include <sodium.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

int failures = 0;

void check(bool ok, const char* what, const std::string& detail = {})
{
    std::printf("%s %s%s%s\n", ok ? "ok    " : "FAILED", what, detail.empty() ? "" : ": ",
                detail.c_str());
    failures += ok ? 0 : 1;
}

const char* const Word = "Grüße, Straße";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: libraries.exe CONNINFO\n");
        return 2;
    }
    PGconn* conn = PQconnectdb(argv[1]);
    check(PQstatus(conn) == CONNECTION_OK, "libpq login", PQerrorMessage(conn));
    if (PQstatus(conn) == CONNECTION_OK) {
        check(PQsslInUse(conn) == 1, "libpq over TLS");
        const char* values[] = {Word};
        PGresult* result =
            PQexecParams(conn, "SELECT $1::text", 1, nullptr, values, nullptr, nullptr, 0);
        const bool answered = PQresultStatus(result) == PGRES_TUPLES_OK;
        check(answered && std::strcmp(PQgetvalue(result, 0, 0), Word) == 0,
              "libpq bound UTF-8 value", answered ? PQgetvalue(result, 0, 0) : "no answer");
        PQclear(result);
    }
    PQfinish(conn);

    check(sodium_init() >= 0, "libsodium");

    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    const bool opened = sqlite3_open(":memory:", &db) == SQLITE_OK &&
                        sqlite3_prepare_v2(db, "SELECT ?", -1, &statement, nullptr) == SQLITE_OK;
    if (opened) {
        sqlite3_bind_text(statement, 1, Word, -1, SQLITE_STATIC);
        check(sqlite3_step(statement) == SQLITE_ROW &&
                  std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                              Word) == 0,
              "SQLite UTF-8", sqlite3_libversion());
    } else {
        check(false, "SQLite", db ? sqlite3_errmsg(db) : "");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);

    const std::string curl = curl_version();
    check(curl.find("Schannel") != std::string::npos, "libcurl with Schannel", curl);

    bool ran = false;
    std::thread([&ran] { ran = true; }).join();
    check(ran, "POSIX threads");
    return failures == 0 ? 0 : 1;
}
