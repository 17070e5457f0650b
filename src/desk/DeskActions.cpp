/*
 * Wraps the library's calls in plain functions that take their input as values and return a
 * complete result or throw. The two loops that can take long, speaking words and reading mistakes,
 * ask the JobControl before each item and leave with JobCancelled, so the caller never gets a
 * partial list. readClassList turns refused input into data, whereas importClass passes its errors
 * on, if need be after handing over the card paths.
 */
#include "desk/DeskActions.h"

#include "admin/AdminError.h"
#include "admin/ClassImport.h"
#include "admin/Csv.h"
#include "admin/PasswordCard.h"
#include "admin/Speech.h"
#include "desk/BackgroundJob.h"
#include "store/DbError.h"

#include <QDateTime>
#include <QDir>

namespace DeskActions {

QList<PreviewSound> speakPreview(const QList<NewWord>& words, JobControl& job)
{
    QList<PreviewSound> sounds;
    for (int i = 0; i < words.size(); ++i) {
        if (job.cancelled())
            throw JobCancelled();
        // Progress counts finished words: three words report 0, 1 and 2 here and 3 of 3 after the
        // loop.
        job.progress(i, int(words.size()));
        const NewWord& w = words.at(i);
        sounds.append({spokenMp3(w.english),
                       spokenMp3(sentenceFor(w.beforeEnglish, w.english, w.nextEnglish))});
    }
    job.progress(int(words.size()), int(words.size()));
    return sounds;
}

CreatedExercise saveExercise(Database& db, const QList<NewWord>& words, const QString& title,
                             const QString& soundRoot)
{
    // The milliseconds keep two saves within the same second, such as the parts of a split list,
    // from getting the same folder name.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss-zzz"));
    const QString folder = QDir(soundRoot).filePath(QStringLiteral("Klänge-") + stamp);
    return ExerciseCreator(db).create(words, title, folder);
}

ClassListPreview readClassList(const QString& path, const QString& classOption)
{
    ClassListPreview preview;
    const CsvTable table = readCsvFile(path);
    preview.records = table.records;
    preview.notice = table.notice;
    // Records and notice are already set, so they survive a refusal and can be shown beside the
    // problems. Only InputRejected becomes data; other exceptions leave the function.
    try {
        preview.pupils = parseClassList(table.records, classOption, &preview.ignored);
    } catch (const InputRejected& e) {
        preview.problems = sortProblems(e.problems());
    }
    return preview;
}

QList<PupilAccount> importClass(Database& db, const QList<Pupil>& pupils, const QString& folder,
                                QStringList* cardFiles)
{
    // Declared outside the try so that the catch block can still read the sheets filled in before
    // the exception.
    QList<ClassSheet> sheets;
    try {
        const QList<PupilAccount> made = createAccountsWithSheets(db, pupils, folder, &sheets);
        if (cardFiles)
            for (const ClassSheet& sheet : sheets)
                cardFiles->append(sheet.html);
        return made;
    } catch (const DbCommitUnknownError&) {
        // Perhaps stored: these cards may hold the only copy of the passwords.
        if (cardFiles)
            for (const ClassSheet& sheet : sheets)
                cardFiles->append(sheet.html);
        // The caller still has to learn that the outcome is unknown. Other exceptions skip this
        // block and leave cardFiles as it was.
        throw;
    }
}

QString resetPassword(Database& db, const AccountInfo& account, const QString& folder,
                      QString* cardFile)
{
    return resetPasswordWithCard(db, account, folder, cardFile);
}

QList<ExerciseMistakes> loadMistakes(Database& db, const QStringList& codes, const QDate& from,
                                     const QDate& to, JobControl& job, const MistakeScope& scope)
{
    QList<ExerciseMistakes> reports;
    MistakeReport reader(db);
    for (int i = 0; i < codes.size(); ++i) {
        if (job.cancelled())
            throw JobCancelled();
        job.progress(i, int(codes.size()));
        reports.append(reader.load(codes.at(i), from, to, scope));
    }
    job.progress(int(codes.size()), int(codes.size()));
    return reports;
}

QList<int> wrongAnswersPerStage(const QList<ExerciseMistakes>& reports)
{
    // Index 0 holds stage 1. Two words with wrong answers 1, 0, 2 and 0, 3, 1 add up to 1, 3, 3;
    // no reports give three zeros.
    QList<int> stages{0, 0, 0};
    for (const ExerciseMistakes& r : reports)
        for (const WordMistakes& w : r.words)
            for (int s = 0; s < 3; ++s)
                stages[s] += w.wrongAnswers[s];
    return stages;
}

QList<int> wrongAnswersPerStage(const ClassProgress& report)
{
    QList<int> stages{0, 0, 0};
    for (const PupilProgress& p : report.pupils)
        for (const PupilExercise& e : p.exercises)
            for (int s = 0; s < 3; ++s)
                stages[s] += e.wrong[s];
    return stages;
}

QString handoutHtml(const QString& code, const QString& title, const QList<NewWord>& words)
{
    // Both values go into one arg call, which replaces the markers in a single pass: a title that
    // contains "%2" stays as typed instead of receiving the code.
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                                  "<h2>%1</h2><p>Code für Lingotak:</p>"
                                  "<p style=\"font-size:40pt; font-family:monospace\"><b>%2</b></p>"
                                  "<table border=\"1\" cellpadding=\"6\" cellspacing=\"0\">"
                                  "<tr><th>Deutsch</th><th>Englisch</th></tr>")
                       .arg(title.isEmpty() ? QStringLiteral("Neue Übung") : title.toHtmlEscaped(),
                            code.toHtmlEscaped());
    for (const NewWord& w : words)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(w.german.toHtmlEscaped(), w.english.toHtmlEscaped());
    html += QStringLiteral("</table></body></html>");
    return html;
}

} // namespace DeskActions
