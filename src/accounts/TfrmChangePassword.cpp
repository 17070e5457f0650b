/*
 * Lets a pupil choose a user name and password and stores them through AccountStore. Each edit is
 * trimmed on the spot, and a save checks the fields, calls setUp and acts on its outcome. After a
 * successful save the form shows its indication, waits on Timer1's ticks while events are still
 * handled, and then accepts itself. m_showingSaved links that wait with reject, so the form cannot
 * be cancelled in the meantime.
 */
#include "accounts/TfrmChangePassword.h"

#include "ui_TfrmChangePassword.h"

#include "accounts/AccountStore.h"
#include "common/ErrorReport.h"
#include "common/MessageService.h"
#include "core/Session.h"
#include "core/Text.h"
#include "core/Wait.h"

#include <QDateTime>
#include <QTimer>

OnFirstUse<TfrmChangePassword> frmChangePassword;

namespace {

// Leading and trailing blanks and control characters are removed as they are typed.
void trimField(QLineEdit* field)
{
    // setText emits textChanged and so leads back here; the comparison ends that loop, as the
    // second pass finds nothing left to trim.
    const QString trimmed = trimControls(field->text());
    if (trimmed != field->text())
        field->setText(trimmed);
}

} // namespace

TfrmChangePassword::TfrmChangePassword(Database& conn, const Session& session, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_session(session), ui(new Ui::TfrmChangePassword),
      Timer1(new QTimer(this))
{
    ui->setupUi(this);
    setFixedSize(336, 242);
    // One tick a second, so secTimer counts seconds once the save has started the timer.
    Timer1->setInterval(1000);

    connect(ui->txtNick, &QLineEdit::textChanged, this, guarded([this] { txtNickChange(); }));
    connect(ui->txtPassword, &QLineEdit::textChanged, this,
            guarded([this] { txtPasswordChange(); }));
    connect(ui->BBtnGespeichert, &QAbstractButton::clicked, this,
            guarded([this] { BBtnGespeichertClick(); }));
    connect(ui->BbtnCancel, &QAbstractButton::clicked, this,
            guarded([this] { BbtnCancelClick(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
}

TfrmChangePassword::~TfrmChangePassword()
{
    delete ui;
}

// Runs at each showing, not just the first, so a form that is shown again starts with the
// indication hidden.
void TfrmChangePassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmChangePassword::FormShow()
{
    // What was typed before a cancel stays in the fields.
    ui->BitBtnSave->hide();
}

void TfrmChangePassword::txtNickChange()
{
    trimField(ui->txtNick);
}

void TfrmChangePassword::txtPasswordChange()
{
    trimField(ui->txtPassword);
}

void TfrmChangePassword::BBtnGespeichertClick()
{
    const QString userName = ui->txtNick->text();
    const QString password = ui->txtPassword->text();
    if (trimControls(userName).isEmpty()) {
        showMessage(QStringLiteral("Sie müssen einen Anmeldenamen eintragen"));
        return;
    }
    if (trimControls(password).isEmpty()) {
        showMessage(QStringLiteral("Sie müssen ein Passwort eintragen"));
        return;
    }

    // The server checks the name against every other active account and writes in
    // one transaction, serialised on the name, so no two pupils can end up with one
    // name; it refuses an empty password as this form does.
    switch (AccountStore(m_conn).setUp(userName, password, QDateTime::currentDateTime())) {
    case AccountStore::SetUp::NameTaken:
        showMessage(QStringLiteral("Der Ammeldename ist schon vergeben. Wähle einen anderen."));
        return;
    case AccountStore::SetUp::Empty:
        showMessage(QStringLiteral("Sie müssen ein Passwort eintragen"));
        return;
    // Nothing was saved and no message appears; the form stays open with its fields as typed.
    case AccountStore::SetUp::Inactive:
        return;
    case AccountStore::SetUp::Saved:
        break;
    }
    ui->BitBtnSave->show();

    // Ticks arrive only while events are processed, so none can be counted before secTimer is
    // reset on the next line.
    Timer1->start();
    secTimer = 0;
    ui->txtNick->clear();
    ui->txtPassword->clear();
    m_showingSaved = true;
    // Normally ends at the second tick, after about two seconds; the deadline of 4000 ms ends it
    // if the ticks fail to come.
    waitUntil(QDeadlineTimer(4000), WaitPolicy::PaintingAndInput, [this] { return secTimer >= 2; });
    m_showingSaved = false;

    ui->BitBtnSave->hide();
    Timer1->stop();
    accept();
}

void TfrmChangePassword::BbtnCancelClick()
{
    reject();
}

void TfrmChangePassword::reject()
{
    // QDialog sends Escape and the window's close button through reject as well, so this one check
    // covers them and BbtnCancelClick. Without it the dialog could finish as rejected during the
    // wait, although the account was saved.
    if (m_showingSaved)
        return;
    QDialog::reject();
}

void TfrmChangePassword::Timer1Timer()
{
    ++secTimer;
}
