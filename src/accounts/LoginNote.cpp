#include "accounts/LoginNote.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Local wall-clock time to the millisecond, as the row holds it.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

} // namespace

LoginNote::LoginNote(const QString& folder)
{
    if (!folder.isEmpty())
        m_path = folder + QStringLiteral("/login-note");
}

std::optional<LoginNote::Entry> LoginNote::read() const
{
    if (m_path.isEmpty())
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.read(512).trimmed().split(' ');
    if (fields.size() != 3 && fields.size() != 4)
        return std::nullopt;
    bool dataOk = false;
    bool loginOk = false;
    const Entry entry{fields[0].toInt(&dataOk), fields[1].toInt(&loginOk),
                      QDateTime::fromString(QString::fromLatin1(fields[2]), TimeFormat)};
    if (!dataOk || !loginOk || entry.usrLoginId < 0 || !entry.loginTime.isValid())
        return std::nullopt;
    Entry withClaim = entry;
    if (fields.size() == 4)
        withClaim.claim = fields[3];
    return withClaim;
}

bool LoginNote::write(const Entry& entry)
{
    if (m_path.isEmpty())
        return false;
    // Written aside and renamed, so a crash leaves the old note or the new one.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(entry.usrDataId) + ' ' + QByteArray::number(entry.usrLoginId) +
               ' ' + entry.loginTime.toString(TimeFormat).toLatin1() +
               (entry.claim.isEmpty() ? QByteArray() : ' ' + entry.claim) + '\n');
    return file.commit();
}

void LoginNote::remove()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}
