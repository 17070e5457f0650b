#include "shell/TfrmZorvUserMain.h"

#include "ui_TfrmZorvUserMain.h"

#include "accounts/LoginController.h"
#include "audio/QtMp3Player.h"
#include "common/ErrorReport.h"
#include "common/KeyPresses.h"
#include "common/MessageService.h"
#include "common/Pictures.h"
#include "common/PixelFont.h"
#include "common/WindowFrame.h"
#include "common/libZorv.h"
#include "contact/ContactController.h"
#include "core/HeldActions.h"
#include "core/Wait.h"
#include "errors/ErrorText.h"
#include "exercise/ExerciseSelection.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/TfrmZorvUserLettro.h"
#include "shell/Connection.h"
#include "shell/LocalData.h"
#include "shell/MainPanel.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserSplash.h"
#include "statistics/TfrmZorvUserStatistic.h"
#include "store/DbError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <utility>

TfrmZorvUserMain* frmZorvUserMain = nullptr;

namespace {

const QString ConfigProblem = QStringLiteral("Problem mit der config.xml");

// The window's look in one style sheet, set before its controls are made: each control
// is then styled once, when it is first shown, instead of again for every sheet set
// on a control above it. The boxes and the pictures bring their own.
const QString Look = QStringLiteral(
    "QWidget#TfrmZorvUserMain, QWidget#GrpBoxHimmel { background-color: #87ceeb; }"
    "QWidget#JvgGrpBoxMain { background: transparent; }"
    "QWidget#JGrpBoxUebungen, QWidget#JGrpBoxUebungen QWidget { background: transparent; }"
    "QLabel#lblLingotak, QLabel#ABtnStatistik { color: navy; background: transparent; }"
    "QGroupBox#GrpBoxStatistik { background-color: #87ceeb; border: 1px solid #6a9fd4; "
    "margin-top: 8px; }"
    "QGroupBox#GrpBoxStatistik::title { subcontrol-origin: margin; left: 6px; color: navy; }");

} // namespace

TfrmZorvUserMain::TfrmZorvUserMain(Database& db, Connection& connection, LocalStorage local,
                                   QWidget* parent)
    : QWidget(parent), ctx(db), ui(new Ui::TfrmZorvUserMain), m_connection(connection)
{
    // Flags and look before the controls: set later, either goes through them all again.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setStyleSheet(Look);
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, true);
    setPixelFont(ui->GrpBoxStatistik, 11, true);
    showPicture(ui->PicQTX, QStringLiteral("developer"));
    showPicture(ui->AGPZorvLogo, QStringLiteral("logo"));
    showPicture(ui->AdvGDIPPicture4, QStringLiteral("product"));
    showPicture(ui->ABtnBeenden, QStringLiteral("exit"));
    showPicture(ui->ABtnDemo, QStringLiteral("demo"), QStringLiteral("Demoübung starten"));
    showPicture(ui->ABtnInfo, QStringLiteral("info"), QStringLiteral("Demoübung starten"));
    showPicture(ui->AdvGDIPPicture1, QStringLiteral("statistics"),
                QStringLiteral("Statistik ansehen"));
    ui->PicQTX->setCursor(Qt::PointingHandCursor);
    setPixelFont(ui->lblLingotak, 60, true);
    // The statistics box is hidden until a login; its caption is set when it is first
    // shown (eventFilter).
    ui->ABtnStatistik->installEventFilter(this);
    // The picture buttons never take the focus: Tab passes them by and Space cannot
    // press them.
    for (QWidget* picture : std::initializer_list<QWidget*>{
             ui->ABtnBeenden, ui->ABtnDemo, ui->ABtnInfo, ui->AdvGDIPPicture1, ui->PicQTX})
        picture->setFocusPolicy(Qt::NoFocus);
    // Tab runs through the boxes in the order login, code, contact.
    const QList<QWidget*> tabOrder = {
        ui->grpBoxLogin->txtUserFirstName(), ui->grpBoxLogin->txtUserLastName(),
        ui->grpBoxLogin->btnLogin(),         ui->grpBoxCode->txtCode(),
        ui->grpBoxCode->bBtnStart(),         ui->GrpBoxKontakt->txtKunde(),
        ui->GrpBoxKontakt->txtEmail(),       ui->GrpBoxKontakt->BBtnSend(),
        ui->GrpBoxKontakt->txtText()};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    m_player = new QtMp3Player(this);
    ctx.mp3player = m_player;
    m_login = new LoginController(*ui->grpBoxLogin, ctx.ZConn, ctx.session, ctx.settings,
                                  ctx.localData, this);
    m_exercise = new ExerciseSelection(*ui->grpBoxCode, ctx.ZConn, ctx.session, this);
    m_contact =
        new ContactController(*ui->GrpBoxKontakt, *ui->ABtnInfo, *ui->memotext, ctx.settings, this);
    wireBoxes();

    connect(ui->ABtnBeenden, &QAbstractButton::clicked, this,
            guarded([this] { ABtnBeendenClick(); }));
    connect(ui->ABtnDemo, &QAbstractButton::clicked, this,
            guarded([this] { m_login->ABtnDemoClick(); }));
    connect(ui->AdvGDIPPicture1, &QAbstractButton::clicked, this,
            guarded([this] { AdvGDIPPicture1Click(); }));
    ui->PicQTX->installEventFilter(this);

    // Below the login box: why a click waits while the connection is being made.
    m_connectingNotice = new QLabel(ui->grpBoxLogin->parentWidget());
    m_connectingNotice->setObjectName(QStringLiteral("lblConnecting"));
    m_connectingNotice->setWordWrap(true);
    m_connectingNotice->setText(
        QStringLiteral("Die Verbindung zur Datenbank wird noch hergestellt. "
                       "Einen Moment bitte, es geht gleich von selbst weiter."));
    const QRect box = ui->grpBoxLogin->geometry();
    m_connectingNotice->setGeometry(box.left(), box.bottom() + 6, box.width() - 90, 40);
    m_connectingNotice->hide();
    // The way out of that wait: the tries end, and the click goes on to its message.
    m_cancelConnecting =
        new QPushButton(QStringLiteral("Abbrechen"), ui->grpBoxLogin->parentWidget());
    m_cancelConnecting->setObjectName(QStringLiteral("btnCancelConnecting"));
    m_cancelConnecting->setGeometry(box.right() - 84, box.bottom() + 10, 84, 26);
    m_cancelConnecting->hide();
    connect(m_cancelConnecting, &QPushButton::clicked, this, [this] { m_connection.cancel(); });
    connect(&m_connection, &Connection::finished, this, [this](bool open) { connected(open); });
    if (m_connection.connecting())
        holdWhileConnecting();

    FormCreate(std::move(local));
}

void TfrmZorvUserMain::wireBoxes()
{
    connect(m_login, &LoginController::demonstrationChosen, m_contact,
            &ContactController::offerInfo);
    // A pupil's own account closes the demonstration's offers.
    connect(m_login, &LoginController::passwordAccepted, this, [this](bool demo) {
        if (demo)
            return;
        ui->GrpBoxKontakt->hide();
        ui->ABtnDemo->setEnabled(false);
    });
    connect(m_login, &LoginController::loggedIn, this, [this](bool demo) {
        if (m_records)
            m_records->pupilLoggedIn(ctx.session.usr_data_id);
        m_exercise->open(demo);
        ui->GrpBoxStatistik->show();
    });
    connect(m_login, &LoginController::loggedOut, this, [this] {
        ui->grpBoxCode->hide();
        ui->GrpBoxStatistik->hide();
    });
    // A statement turned away because the login's claim has ended or was withdrawn
    // (a new password, a deactivation) ends the login, not the program.
    setErrorInterceptor([this](const std::exception& error) {
        if (!m_startupWait.isEmpty() && dynamic_cast<const DbConnectionError*>(&error)) {
            showError(std::exchange(m_startupWait, QString()) + standardErrorText(error));
            return true;
        }
        m_startupWait.clear();
        const auto* refused = dynamic_cast<const DbError*>(&error);
        if (!refused || refused->sqlState() != "28000" || !ctx.session.boolLoginSuccess)
            return false;
        m_login->signInEnded();
        return true;
    });
    connect(m_login, &LoginController::downloadOffered, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    connect(m_login, &LoginController::programMustEnd, this, [this] { terminateApplication(); });
    connect(m_exercise, &ExerciseSelection::trainerWanted, this, [] {
        if (frmZorvUserLettro)
            frmZorvUserLettro->exec();
    });
    // Enter in a contact field moves on to the code box's Start, as in the code field.
    for (QLineEdit* field : {ui->GrpBoxKontakt->txtKunde(), ui->GrpBoxKontakt->txtEmail(),
                             ui->GrpBoxKontakt->txtText()})
        routeKeyPresses(field,
                        [this](QKeyEvent* event) { return m_exercise->txtCodeKeyPress(event); });
}

TfrmZorvUserMain::~TfrmZorvUserMain()
{
    setErrorInterceptor({});
    if (!m_connectionSettled) {
        HeldActions::setOnHeld({});
        HeldActions::setLetThrough({});
    }
    delete ui;
}

void TfrmZorvUserMain::FormCreate(LocalStorage local)
{
    ctx.session.strDataPath =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();

    m_marker = std::move(local.marker);
    if (m_marker->state() == SingleInstanceMarker::State::HeldElsewhere) {
        showWarning(
            QStringLiteral("Fehler: 0x00000010\n\rMeldung: Der ZV_Trainer ist bereits aktiv!"
                           "\n\r\n\rSie können maximal eine Instanz dieser Anwendung auf "
                           "Ihrem Rechner verwenden.\n\rDiese Instanz wird nach dem "
                           "Ladevorgang automatisch beendet."));
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else {
        ctx.localData = local.folder;
        // One path for the records: through the outbox, or in memory without one.
        m_records = new PracticeRecords(ctx.ZConn, std::move(local.outbox), this);
        ctx.records = m_records;
        if (!local.warning.isEmpty())
            reportLocalDataProblem(local.warning);
    }

    const QList<QScreen*> screens = QGuiApplication::screens();
    const QSize monitor = screens.isEmpty() ? QSize(1024, 768) : screens.first()->geometry().size();
    ui->GrpBoxHimmel->setGeometry(3, 0, monitor.width(), monitor.height());
    // Maximised with a fixed border: the work area of the first screen.
    fixToFirstScreen(this);
    const QPoint origin = centredPanelOrigin(monitor);
    ui->JvgGrpBoxMain->move(origin);
}

void TfrmZorvUserMain::reportLocalDataProblem(const QString& problem)
{
    if (m_localDataProblemShown)
        return;
    m_localDataProblemShown = true;
    showWarning(problem);
}

void TfrmZorvUserMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    QTimer::singleShot(0, this, [this] { fixToFirstScreen(this); });
    if (m_runFormShowOnShow)
        QTimer::singleShot(0, this, guarded([this] { FormShow(); }));
}

void TfrmZorvUserMain::terminateApplication()
{
    m_terminationRequested = true;
    ::terminateApplication();
}

void TfrmZorvUserMain::FormShow()
{
    Session& s = ctx.session;
    s.Programmversion = 3;
    s.boolLoginSuccess = false;
    ui->grpBoxCode->hide();
    ui->ABtnBeenden->show();

    QString folder = s.strDataPath;
    while (folder.endsWith(QDir::separator()) && folder.size() > 1)
        folder.chop(1);
    const Connection::Setup setup = m_connection.begin(folder);
    switch (setup) {
    case Connection::Setup::NoFile:
    case Connection::Setup::Invalid:
        showMessage(ConfigProblem);
        terminateApplication();
        return;
    case Connection::Setup::BadValue:
        ctx.settings = m_connection.settings();
        showMessage(QStringLiteral("Keine Datenverbindung möglich\r\n") + m_connection.problem());
        processMessages();
        terminateApplication();
        return;
    case Connection::Setup::NotLocal:
        ctx.settings = m_connection.settings();
        showMessage(ConfigProblem);
        return;
    case Connection::Setup::Connecting:
        ctx.settings = m_connection.settings();
        break;
    }
    if (m_connection.connecting())
        holdWhileConnecting();
    else if (!m_connectionSettled)
        connected(ctx.ZConn.isOpen());

    const QChar separator = QDir::separator();
    s.SoundPfad = GetSpecialFolder(CSIDL_COMMON_APPDATA) + separator + QStringLiteral("Zorvik-LT") +
                  separator + QStringLiteral("Sound") + separator;
    if (!QFileInfo(s.SoundPfad).isDir())
        showMessage(QStringLiteral("Keine Sounddateien gefunden"));
}

void TfrmZorvUserMain::holdWhileConnecting()
{
    HeldActions::setOnHeld([this] { showConnectingNotice(); });
    // Ending the program needs no connection: Beenden, and the close it asks of the
    // window (a window system event), are never held.
    HeldActions::setLetThrough([this](const QObject* target) {
        return target == ui->ABtnBeenden || target == m_cancelConnecting ||
               (target->isWindowType() && target == windowHandle());
    });
}

void TfrmZorvUserMain::showConnectingNotice()
{
    if (m_connection.connecting()) {
        m_connectingNotice->show();
        m_cancelConnecting->show();
    }
}

void TfrmZorvUserMain::connected(bool open)
{
    m_connectionSettled = true;
    HeldActions::setOnHeld({});
    HeldActions::setLetThrough({});
    // A click that waited for the tries learns how long they took, with the first
    // message of a connection that fails.
    if (!open && m_connectingNotice->isVisible())
        m_startupWait = QStringLiteral("Beim Programmstart kam in %1 Sekunden (%2 Versuche) keine "
                                       "Verbindung zur Datenbank zustande.\n")
                            .arg(m_connection.waitedSeconds())
                            .arg(m_connection.failedAttempts());
    m_connectingNotice->hide();
    m_cancelConnecting->hide();
    // Records that an earlier run could not send go first, aside from the window;
    // when the server did not answer at the start, the replay's own tries and their
    // pauses go on through the run.
    if (ctx.records)
        ctx.records->replaySoon();
    if (!open)
        return;
    // Unless the pupil has started typing somewhere meanwhile.
    if (!qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        ui->grpBoxLogin->txtUserFirstName()->setFocus();
}

int TfrmZorvUserMain::failedConnectAttempts() const
{
    return m_connection.failedAttempts();
}

bool TfrmZorvUserMain::connecting() const
{
    return m_connection.connecting();
}

bool TfrmZorvUserMain::mayEnd()
{
    if (!m_records || m_records->onlyInMemory() == 0)
        return true;
    // One more try with the server before anything is given up.
    m_records->flush();
    const qint64 left = m_records->onlyInMemory();
    if (left == 0)
        return true;
    return askYesNo(
        QStringLiteral("%1 Übungsergebnis(se) konnten weder an die Datenbank gesendet noch auf "
                       "diesem Rechner gespeichert werden. Wenn das Programm jetzt endet, gehen "
                       "sie verloren. Trotzdem beenden?")
            .arg(left));
}

void TfrmZorvUserMain::ABtnBeendenClick()
{
    if (!mayEnd())
        return;
    m_endConfirmed = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    terminateApplication();
}

void TfrmZorvUserMain::PicQTXClick()
{
    if (frmZorvUserSplash)
        frmZorvUserSplash->exec();
}

void TfrmZorvUserMain::AdvGDIPPicture1Click()
{
    if (frmZorvUserStatistic)
        frmZorvUserStatistic->exec();
}

void TfrmZorvUserMain::closeEvent(QCloseEvent* event)
{
    if (!m_endConfirmed && !m_terminationRequested && !mayEnd()) {
        event->ignore();
        return;
    }
    // The logout record; when it fails the window stays open and a further close retries.
    try {
        m_login->FormClose();
        event->accept();
    } catch (const std::exception& e) {
        event->ignore();
        showErrorReport(e);
    }
}

bool TfrmZorvUserMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched == ui->ABtnStatistik) {
        ui->ABtnStatistik->removeEventFilter(this);
        // The caption keeps its size; the label grows to hold it.
        setPixelFont(ui->ABtnStatistik, 27);
        ui->ABtnStatistik->resize(
            ui->ABtnStatistik->sizeHint().expandedTo(ui->ABtnStatistik->size()));
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == ui->PicQTX) {
        guarded([this] { PicQTXClick(); })();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
