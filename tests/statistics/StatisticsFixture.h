#pragma once

// Progress and wrong-answer rows of the statistics tests.
//
// Pupil 1 (Lena Fischer), by day and login; "done" means exercise_done true:
//   Day1  login 10  done, 10 words        wrong: st1 hause/house x2, gardn/garden; st2 xyz/(deleted
//   word 4) Day2  login 11  done, 10 and 4 words  wrong: st1 hause/house, mose/mouse;
//                    (two exercises)             st3 mose/mouse, hous/house, hous/mouse,
//                    <b>Haus</b> & "q"/garden
//   Day3  login 12  done, 0 words
//   Day4  login 13  done, edit_words NULL
//   Day5  login 14  not done, 10 words     wrong: st2 gardenn/garden
//   Day6  login 15  done, 6 words          no wrong answers
//   Day7  login 16  done, 8 words          wrong: st2 housse/house
//   today login 17  done, 5 words          wrong: st1 hause/house
// Pupil 2, whose rows must never show for pupil 1:
//   Day1  login 20  done, 99 words         wrong: st1 x5
//   a wrong answer in pupil 1's login 10 (st1 fremd/house)
//   Late  login 21  done, 7 words (after Day7)
// Demonstration account 3: 2015-01-01, login 0, done, 4 words, wrong: st1 x1, st2 x2, st3 x1.
// Words: 1 house, 2 garden, 3 mouse; word 4 does not exist.
#include <QDate>

class TestDatabase;

namespace Fixture {

constexpr int Pupil = 1;
constexpr int OtherPupil = 2;
constexpr int Demo = 3;

inline const QDate Day1{2024, 3, 4};
inline const QDate Day2{2024, 3, 6};
inline const QDate Day3{2024, 3, 8};
inline const QDate Day4{2024, 3, 9};
inline const QDate Day5{2024, 3, 11};
inline const QDate Day6{2024, 3, 12};
inline const QDate Day7{2024, 3, 15};
inline const QDate Late{2024, 3, 20};
inline const QDate DemoDay{2015, 1, 1};

const char* const Markup = "<b>Haus</b> & \"q\"";

// Empties every table and writes the rows above; "today" is the client's date.
void load(TestDatabase& db);

} // namespace Fixture
