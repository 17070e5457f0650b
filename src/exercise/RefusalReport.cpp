#include "exercise/RefusalReport.h"

#include "common/MessageService.h"
#include "common/libZorv.h"
#include "exercise/RecordQueue.h"

#include <QUuid>

RefusalReport::RefusalReport(Database& db) : m_db(db) {}

QString RefusalReport::messageFor(PracticeRecord::Kind kind)
{
    switch (kind) {
    case PracticeRecord::Kind::Start:
        return QStringLiteral("WorkStart meldet ein Problem");
    case PracticeRecord::Kind::StageEnd:
        return QStringLiteral("End-Problem");
    case PracticeRecord::Kind::WrongAnswer:
        break;
    }
    return QStringLiteral("Result-Problem");
}

void RefusalReport::showOnce(const QString& message)
{
    if (m_messageShown)
        return;
    m_messageShown = true;
    showMessage(message);
}

void RefusalReport::noteFileFault(const QString& what)
{
    if (!what.isEmpty())
        m_fileFaults.append(what);
}

void RefusalReport::report(RecordQueue& queue, int usrDataId)
{
    while (!m_fileFaults.isEmpty() && !m_errorLogFailed) {
        if (!SaveQORErrors(m_db, m_fileFaults.first(), OutboxErrorNumber, usrDataId, true))
            m_errorLogFailed = true;
        m_fileFaults.removeFirst();
    }
    try {
        if (Outbox* file = queue.file())
            reportRefusalsOf(*file, false);
        reportRefusalsOf(queue.memory(), true);
    } catch (const OutboxError&) {
        // reported at a later try
    }
}

void RefusalReport::reportRefusalsOf(Outbox& box, bool showMessage)
{
    for (const RefusedRecord& refused : box.unreportedRefusals()) {
        const PracticeRecord& r = refused.record;
        // A record from memory has no other trace: the pupil hears of it as of any
        // record that did not reach the server.
        if (showMessage)
            showOnce(messageFor(r.kind));
        if (m_errorLogFailed) {
            // The file keeps it for the next run; memory has nowhere to keep it.
            if (!box.isInMemory())
                return;
            box.markReported(r.seq);
            continue;
        }
        const QString kind = r.kind == PracticeRecord::Kind::Start ? QStringLiteral("Start")
                             : r.kind == PracticeRecord::Kind::StageEnd
                                 ? QStringLiteral("Stufenende")
                                 : QStringLiteral("Fehler");
        const QString description =
            QStringLiteral("Übungseintrag abgelehnt und %1 (%2, Beleg %3, Anmeldung %4, Übung "
                           "%5): %6")
                .arg(box.isInMemory() ? QStringLiteral("verworfen")
                                      : QStringLiteral("lokal aufbewahrt"),
                     kind, r.receipt.toString(QUuid::WithoutBraces))
                .arg(r.usrLoginId)
                .arg(r.exerciseId)
                .arg(refused.error);
        if (!SaveQORErrors(m_db, description, RefusedErrorNumber, r.usrDataId, true)) {
            // Its own message has been shown; not again in this run.
            m_errorLogFailed = true;
            if (!box.isInMemory())
                return; // the file keeps it for the next run
        }
        box.markReported(r.seq);
    }
}
