#include "exercise/ExerciseSelection.h"

#include "common/AppContext.h"
#include "common/MessageService.h"
#include "common/Text.h"
#include "exercise/ExerciseStore.h"
#include "exercise/TfrmZorvUserLettro.h"

#include <QLineEdit>

ExerciseSelection::ExerciseSelection(AppContext& ctx, const MainWidgets& w, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_w(w)
{
}

void ExerciseSelection::WordsSearch()
{
    Session& s = m_ctx.session;
    ExerciseStore store(m_ctx.ZConn);

    // The code is searched as typed, blanks included; the field shows upper case only.
    const QString code = m_w.txtCode->text();
    const std::optional<int> exercise = code.isEmpty() ? std::nullopt : store.findExercise(code);
    if (!exercise) {
        if (!trimControls(code).isEmpty())
            showMessage(QStringLiteral("Unbekannter Code! Bitte neu eingeben"));
        m_w.txtCode->setFocus();
        return;
    }

    s.intCode = *exercise;
    // Without a login-history row (demonstration account) this changes nothing.
    store.recordSelection(s.usr_login_id, s.intCode);

    s.exercise_done = false;
    s.exercise_done = store.exerciseDone(s.usr_data_id, s.intCode);

    // The trainer drills at most this many words; longer exercises are cut. Entries
    // above the new word count keep what an earlier exercise left there.
    const QList<WordEntry> words = store.loadWords(s.intCode, Trainer::MaxWords);
    s.WorteGesamt = int(words.size());
    for (int i = 0; i < words.size(); ++i)
        s.STRActiveWord[i + 1] = words.at(i);

    if (s.WorteGesamt == 0) {
        showMessage(QStringLiteral("Diese Übung enthält keine Wörter."));
        m_w.txtCode->setFocus();
        return;
    }
    if (m_openTrainer)
        m_openTrainer();
    else if (frmZorvUserLettro)
        frmZorvUserLettro->exec();
}
