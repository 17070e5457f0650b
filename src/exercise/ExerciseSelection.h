#pragma once

#include <QObject>

class CodeBox;
class Database;
class QKeyEvent;
struct Session;

// The code box's behaviour: looks an exercise up by its code and loads its words
// into the session's word list; then asks for the trainer.
class ExerciseSelection : public QObject
{
    Q_OBJECT
public:
    ExerciseSelection(CodeBox& box, Database& db, Session& session, QObject* parent = nullptr);

    // The exercise code the demonstration account works with.
    static constexpr const char* DemoCode = "7K3QD";

    // Shows the box after a login; the demonstration account gets its code, fixed.
    void open(bool demo);
    void bBtnStartClick() { WordsSearch(); }
    // Returns after the trainer has been closed when the code was accepted.
    void WordsSearch();
    // Enter in the code field (and the contact fields) moves the focus to Start when
    // Start can take it; returns true when the key is consumed.
    bool txtCodeKeyPress(QKeyEvent* event);

signals:
    // The session's word list holds the chosen exercise: the trainer is to run it.
    // The main window runs it before this signal returns.
    void trainerWanted();

private:
    CodeBox& m_box;
    Database& m_db;
    Session& m_session;
};
