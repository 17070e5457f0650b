#include "exercise/ExerciseSelection.h"

#include "common/ErrorReport.h"
#include "common/KeyPresses.h"
#include "common/MessageService.h"
#include "core/Session.h"
#include "core/Text.h"
#include "exercise/CodeBox.h"
#include "exercise/ExerciseStore.h"
#include "trainer/Trainer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

ExerciseSelection::ExerciseSelection(CodeBox& box, Database& db, Session& session, QObject* parent)
    : QObject(parent), m_box(box), m_db(db), m_session(session)
{
    connect(m_box.bBtnStart(), &QAbstractButton::clicked, this,
            guarded([this] { bBtnStartClick(); }));
    routeKeyPresses(m_box.txtCode(), [this](QKeyEvent* event) { return txtCodeKeyPress(event); });
}

void ExerciseSelection::open(bool demo)
{
    m_box.show();
    if (demo)
        m_box.txtCode()->setText(QString::fromLatin1(DemoCode));
    m_box.txtCode()->setReadOnly(demo);
}

void ExerciseSelection::WordsSearch()
{
    Session& s = m_session;
    ExerciseStore store(m_db);
    QLineEdit* codeField = m_box.txtCode();

    // The code is searched as typed, blanks included; the field shows upper case only.
    const QString code = codeField->text();
    const std::optional<int> exercise = code.isEmpty() ? std::nullopt : store.findExercise(code);
    if (!exercise) {
        if (!trimControls(code).isEmpty())
            showMessage(QStringLiteral("Unbekannter Code! Bitte neu eingeben"));
        codeField->setFocus();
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
        codeField->setFocus();
        return;
    }
    emit trainerWanted();
}

bool ExerciseSelection::txtCodeKeyPress(QKeyEvent* event)
{
    if (!isEnterKey(event))
        return false;
    QPushButton* start = m_box.bBtnStart();
    if (start->isVisible() && start->isEnabled())
        start->setFocus();
    return true;
}
