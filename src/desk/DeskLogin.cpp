#include "desk/DeskLogin.h"

#include "common/ConfigReader.h"
#include "errors/ErrorText.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int StatementLimitSeconds = 60;

} // namespace

DeskLogin::DeskLogin(const QString& given) : m_path(given)
{
    if (m_path.isEmpty()) {
        const QString own =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath(QStringLiteral("lingotak/admin.xml"));
        m_path = QFileInfo::exists(own) ? own : QStringLiteral("/etc/lingotak/admin.xml");
    }
}

std::unique_ptr<Database> DeskLogin::open() const
{
    AppSettings settings;
    ConnectionParams params;
    try {
        settings = readConfig(m_path);
        params = connectionParams(settings);
    } catch (const LtError& e) {
        throw ConfigInvalid(QStringLiteral("Problem mit den Einstellungen der Lehrkräfte (%1): %2")
                                .arg(m_path, standardErrorText(e)));
    }
    params.timeoutSeconds = StatementLimitSeconds + 5;
    auto db = std::make_unique<Database>(QStringLiteral("lingotak-lehrer"));
    db->setParams(params);
    try {
        db->open();
        db->exec(QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
                 {QStringLiteral("%1s").arg(StatementLimitSeconds)});
    } catch (const LtError& e) {
        throw DbConnectionError(QStringLiteral("Keine Verbindung zur Datenbank %1 auf %2:%3: %4")
                                    .arg(params.database, params.host)
                                    .arg(params.port)
                                    .arg(standardErrorText(e)));
    }
    return db;
}
