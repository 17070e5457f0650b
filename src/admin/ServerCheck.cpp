/*
 * Checks the pupils' logins and the database objects they depend on, and resets what can be reset
 * by SQL. findings() and repair() both walk over pupilLogins() and take the limit from
 * wantedConnectionLimit(), so the value that is tested is the value that is set. findings() goes
 * through each login first and then looks once at the state of the scripts. The findings about the
 * scripts are marked as not repairable, because repair() only alters logins and database rights.
 */
#include "admin/ServerCheck.h"

#include "store/Database.h"

namespace {

// The row rules roles.sql makes for the pupils' login, by table.
constexpr int PupilRules = 9;

} // namespace

// Membership in lingotak_client counts whether it is direct or through another role. Superusers
// are left out because PostgreSQL treats them as members of every role, and roles that cannot log
// in have no sessions to check.
QStringList ServerCheck::pupilLogins()
{
    Rows rows = m_db.exec(
        QStringLiteral("SELECT r.rolname FROM pg_roles r WHERE r.rolcanlogin AND NOT r.rolsuper "
                       "AND pg_has_role(r.oid, 'lingotak_client', 'MEMBER') ORDER BY r.rolname"));
    QStringList logins;
    for (rows.first(); !rows.atEnd(); rows.next())
        logins << rows.text(QStringLiteral("rolname"));
    return logins;
}

// With max_connections 100 and 3 reserved connections the limit is 100 - 3 - 10 = 87. On a tiny
// server with 12 connections the sum would be -1, which PostgreSQL reads as no limit at all, so
// greatest() raises it to 1.
int ServerCheck::wantedConnectionLimit()
{
    return m_db
        .exec(
            QStringLiteral("SELECT greatest(1, current_setting('max_connections')::integer - "
                           "current_setting('superuser_reserved_connections')::integer - 10) AS n"))
        .integer(QStringLiteral("n"));
}

QList<ServerCheck::Finding> ServerCheck::findings()
{
    QList<Finding> found;
    const int limit = wantedConnectionLimit();
    for (const QString& login : pupilLogins()) {
        // setdatabase 0 stands for defaults that hold in every database. A login can thus give two
        // rows, one general and one for this database; these are the two places that repair()
        // resets. Defaults for other databases are ignored.
        Rows settings =
            m_db.exec(QStringLiteral("SELECT array_to_string(s.setconfig, ', ') AS config, "
                                     "s.setdatabase <> 0 AS here FROM pg_db_role_setting s "
                                     "JOIN pg_roles r ON r.oid = s.setrole WHERE r.rolname = ? "
                                     "AND s.setdatabase IN (0, (SELECT oid FROM pg_database "
                                     "WHERE datname = current_database()))"),
                      {login});
        // Both texts go in through one arg() call, so a percent sign within the login or the
        // settings is not taken for a place marker.
        for (settings.first(); !settings.atEnd(); settings.next())
            found.append({QStringLiteral("Die Schüleranmeldung %1 hat eigene Voreinstellungen "
                                         "(%2): eine davon kann jede Sitzung stören.")
                              .arg(login, settings.text(QStringLiteral("config"))),
                          true});
        const int own = m_db.exec(QStringLiteral("SELECT rolconnlimit FROM pg_roles "
                                                 "WHERE rolname = ?"),
                                  {login})
                            .integer(QStringLiteral("rolconnlimit"));
        // A negative rolconnlimit means unlimited. A limit equal to the wanted one or below it is
        // accepted here.
        if (own < 0 || own > limit)
            found.append({QStringLiteral("Die Schüleranmeldung %1 hat keine Verbindungsgrenze "
                                         "unter %2: sie kann alle Verbindungen des Servers "
                                         "belegen, auch die der Lehrkräfte.")
                              .arg(login)
                              .arg(limit),
                          true});
        // The privilege also counts when it comes through PUBLIC, to which PostgreSQL grants
        // TEMPORARY on a new database by default.
        if (m_db.exec(QStringLiteral("SELECT has_database_privilege(?, current_database(), "
                                     "'TEMPORARY') AS temp"),
                      {login})
                .boolean(QStringLiteral("temp")))
            found.append({QStringLiteral("Die Schüleranmeldung %1 darf temporäre Tabellen "
                                         "anlegen: damit kann ein Schüler hinter dem Pooler "
                                         "die Anweisungen anderer umlenken.")
                              .arg(login),
                          true});
    }
    // The to_reg functions give NULL for a missing object instead of an error, so this query also
    // works where the script was never run. The backslashes make LIKE take the underscores
    // literally.
    const Rows state = m_db.exec(QStringLiteral(
        "SELECT (SELECT count(*) FROM pg_policies WHERE schemaname = 'public' "
        "AND policyname LIKE 'lt\\_v2\\_%') AS rules, "
        "to_regprocedure('public.lt_login_check(text, text)') IS NOT NULL AS login_check, "
        "to_regprocedure('public.lt_login(text, text)') IS NOT NULL AS old_login, "
        "to_regclass('public.lt_claim_key') IS NOT NULL AS key_table"));
    // The number of rules must match exactly, so a rule added under this prefix needs PupilRules
    // raised too. The old login function must be gone, the other two objects present. The key is
    // asked for only when all this holds, since calling a function the server lacks would be an
    // error.
    if (state.integer(QStringLiteral("rules")) != PupilRules ||
        !state.boolean(QStringLiteral("login_check")) ||
        state.boolean(QStringLiteral("old_login")) || !state.boolean(QStringLiteral("key_table")))
        found.append({QStringLiteral("db/roles.sql dieser Version ist nicht (vollständig) "
                                     "eingespielt: bitte als Superuser mit psql -f db/roles.sql "
                                     "ausführen."),
                      false});
    else if (!m_db.exec(QStringLiteral("SELECT lt_claim_key_ready() AS ready"))
                  .boolean(QStringLiteral("ready")))
        found.append({QStringLiteral("Es gibt keinen Schlüssel für die Anmeldungen "
                                     "(lt_claim_key): bitte db/schema.sql erneut ausführen."),
                      false});
    return found;
}

// Treats each pupil login alike, whether or not findings() reported it; a connection limit set
// lower than the wanted one is therefore raised to it.
QStringList ServerCheck::repair()
{
    QStringList done;
    const int limit = wantedConnectionLimit();
    // The statements name the login through format(%I), so no name can change what
    // they do.
    const auto run = [&](const QString& pattern, const QString& login) {
        const QString sql =
            m_db.exec(QStringLiteral("SELECT format(?, ?::text, current_database()) AS sql"),
                      {pattern, login})
                .text(QStringLiteral("sql"));
        m_db.exec(sql);
    };
    for (const QString& login : pupilLogins()) {
        run(QStringLiteral("ALTER ROLE %1$I RESET ALL"), login);
        run(QStringLiteral("ALTER ROLE %1$I IN DATABASE %2$I RESET ALL"), login);
        run(QStringLiteral("ALTER ROLE %1$I CONNECTION LIMIT ") + QString::number(limit), login);
        // Revoking from the login alone would leave the right it has through PUBLIC. This also
        // takes temporary tables from other roles that had them only through PUBLIC.
        run(QStringLiteral("REVOKE TEMPORARY ON DATABASE %2$I FROM PUBLIC, %1$I"), login);
        done << QStringLiteral("%1: Voreinstellungen gelöscht, höchstens %2 Verbindungen, "
                               "keine temporären Tabellen.")
                    .arg(login)
                    .arg(limit);
    }
    return done;
}
