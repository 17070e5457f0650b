#include "shell/TfrmZorvUserMain.h"

#include "ui_TfrmZorvUserMain.h"

#include "accounts/LoginController.h"
#include "audio/QtMp3Player.h"
#include "common/ConfigReader.h"
#include "common/ErrorReport.h"
#include "common/MessageService.h"
#include "common/Pictures.h"
#include "common/Wait.h"
#include "common/WindowFrame.h"
#include "common/libZorv.h"
#include "contact/ContactController.h"
#include "errors/ErrorText.h"
#include "exercise/ExerciseSelection.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "shell/Centring.h"
#include "shell/LocalData.h"
#include "shell/SingleInstance.h"
#include "shell/TfrmZorvUserSplash.h"
#include "statistics/TfrmZorvUserStatistic.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

TfrmZorvUserMain* frmZorvUserMain = nullptr;

namespace {

const QString ConfigProblem = QStringLiteral("Problem mit der config.xml");
const QString UnsafeMarker =
    QStringLiteral("Die Sperre gegen einen zweiten Start lässt sich nicht sicher setzen:\n");
const QString NoLocalData =
    QStringLiteral("Übungsergebnisse werden auf diesem Rechner nicht zwischengespeichert.");

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Sizes in pixels, so that a screen of another resolution changes nothing.
void setPixelFont(QWidget* widget, int pixels, bool bold = false)
{
    // Where Tahoma is missing (as on Linux desktops), a face of similar width keeps
    // the captions within their places.
    static const bool standIn = [] {
        QFont::insertSubstitutions(
            QStringLiteral("Tahoma"),
            {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans")});
        return true;
    }();
    Q_UNUSED(standIn);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

TfrmZorvUserMain::TfrmZorvUserMain(QWidget* parent, const QString& localFolder)
    : QWidget(parent), ui(new Ui::TfrmZorvUserMain)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui->txtCode->setValidator(nullptr);
    for (QWidget* box : {ui->grpBoxLogin, ui->grpBoxCode, ui->GrpBoxStatistik, ui->GrpBoxKontakt})
        setPixelFont(box, 11, true);
    for (QWidget* label : {ui->lblUsername, ui->lblPassword, ui->Label1, ui->Label3, ui->Label2,
                           ui->Label4, ui->Label5}) {
        setPixelFont(label, 13, true);
        label->adjustSize(); // placed by their left and top only
    }
    for (QWidget* field : {ui->txtUserFirstName, ui->txtUserLastName, ui->txtCode, ui->txtKunde,
                           ui->txtEmail, ui->txtText})
        setPixelFont(field, 13);
    for (QWidget* button : {ui->btnLogin, ui->bBtnStart, ui->BBtnSend})
        setPixelFont(button, 11);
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
    // The caption keeps its size; the label grows to hold it.
    setPixelFont(ui->ABtnStatistik, 27);
    ui->ABtnStatistik->resize(ui->ABtnStatistik->sizeHint().expandedTo(ui->ABtnStatistik->size()));
    // A focused button takes Enter as on a dialog, so Enter in the code field and a
    // second Enter start the exercise. The picture buttons never take the focus:
    // Tab passes them by and Space cannot press them.
    for (QPushButton* button : {ui->btnLogin, ui->bBtnStart, ui->BBtnSend})
        button->setAutoDefault(true);
    for (QWidget* picture : std::initializer_list<QWidget*>{
             ui->ABtnBeenden, ui->ABtnDemo, ui->ABtnInfo, ui->AdvGDIPPicture1, ui->PicQTX})
        picture->setFocusPolicy(Qt::NoFocus);

    m_widgets.window = this;
    m_widgets.grpBoxLogin = ui->grpBoxLogin;
    m_widgets.txtUserFirstName = ui->txtUserFirstName;
    m_widgets.txtUserLastName = ui->txtUserLastName;
    m_widgets.btnLogin = ui->btnLogin;
    m_widgets.ABtnDemo = ui->ABtnDemo;
    m_widgets.ABtnInfo = ui->ABtnInfo;
    m_widgets.ABtnBeenden = ui->ABtnBeenden;
    m_widgets.grpBoxCode = ui->grpBoxCode;
    m_widgets.txtCode = ui->txtCode;
    m_widgets.bBtnStart = ui->bBtnStart;
    m_widgets.GrpBoxStatistik = ui->GrpBoxStatistik;
    m_widgets.AdvGDIPPicture1 = ui->AdvGDIPPicture1;
    m_widgets.GrpBoxKontakt = ui->GrpBoxKontakt;
    m_widgets.txtKunde = ui->txtKunde;
    m_widgets.txtEmail = ui->txtEmail;
    m_widgets.txtText = ui->txtText;
    m_widgets.BBtnSend = ui->BBtnSend;
    m_widgets.memotext = ui->memotext;

    m_player = new QtMp3Player(this);
    ctx.mp3player = m_player;
    m_login = new LoginController(ctx, m_widgets, this);
    m_exercise = new ExerciseSelection(ctx, m_widgets, this);
    m_contact = new ContactController(ctx, m_widgets, this);

    connect(ui->ABtnBeenden, &QAbstractButton::clicked, this,
            guarded([this] { ABtnBeendenClick(); }));
    connect(ui->btnLogin, &QAbstractButton::clicked, this,
            guarded([this] { m_login->btnLoginClick(); }));
    connect(ui->ABtnDemo, &QAbstractButton::clicked, this,
            guarded([this] { m_login->ABtnDemoClick(); }));
    connect(ui->bBtnStart, &QAbstractButton::clicked, this,
            guarded([this] { m_exercise->bBtnStartClick(); }));
    connect(ui->AdvGDIPPicture1, &QAbstractButton::clicked, this,
            guarded([this] { AdvGDIPPicture1Click(); }));
    connect(ui->ABtnInfo, &QAbstractButton::clicked, this,
            guarded([this] { m_contact->ABtnInfoClick(); }));
    connect(ui->BBtnSend, &QAbstractButton::clicked, this,
            guarded([this] { m_contact->BBtnSendClick(); }));
    // The code field shows and sends every letter in upper case.
    connect(ui->txtCode, &QLineEdit::textEdited, this, guarded([this] {
                const QString text = ui->txtCode->text();
                const QString upper = text.toUpper();
                if (upper != text) {
                    const int cursor = ui->txtCode->cursorPosition();
                    ui->txtCode->setText(upper);
                    ui->txtCode->setCursorPosition(cursor);
                }
            }));

    ui->PicQTX->installEventFilter(this);
    ui->txtUserLastName->installEventFilter(this);
    for (QLineEdit* field : {ui->txtCode, ui->txtKunde, ui->txtEmail, ui->txtText})
        field->installEventFilter(this);

    FormCreate(localFolder);
}

TfrmZorvUserMain::~TfrmZorvUserMain()
{
    delete ui;
}

void TfrmZorvUserMain::FormCreate(const QString& localFolder)
{
    ctx.session.strDataPath = QCoreApplication::applicationDirPath() + u'/';

    m_marker = std::make_unique<SingleInstanceMarker>(QStringLiteral("ZV_LT-Trainer"), localFolder);
    switch (m_marker->state()) {
    case SingleInstanceMarker::State::HeldElsewhere:
        showWarning(
            QStringLiteral("Fehler: 0x00000010\n\rMeldung: Der ZV_Trainer ist bereits aktiv!"
                           "\n\r\n\rSie können maximal eine Instanz dieser Anwendung auf "
                           "Ihrem Rechner verwenden.\n\rDiese Instanz wird nach dem "
                           "Ladevorgang automatisch beendet."));
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case SingleInstanceMarker::State::Unsafe:
        // Without the marker two runs could share the local data: the run goes on
        // without it, and says so.
        showWarning(UnsafeMarker + m_marker->problem() + u'\n' + NoLocalData);
        break;
    case SingleInstanceMarker::State::Held: {
        QString problem;
        ctx.localData = localDataFolder(
            localFolder.isEmpty() ? QString() : localFolder + QStringLiteral("/data"), problem);
        if (ctx.localData.isEmpty()) {
            reportLocalDataProblem(problem);
            break;
        }
        try {
            m_records = new PracticeRecords(
                ctx.ZConn, std::make_unique<Outbox>(Outbox::fileIn(ctx.localData)), this);
            ctx.records = m_records;
        } catch (const OutboxError& e) {
            // The records then go straight to the database, as without an outbox.
            reportLocalDataProblem(e.message());
        }
        break;
    }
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
    showWarning(NoLocalData + u'\n' + problem);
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

    const QString xmlPath = s.strDataPath + QStringLiteral("config.xml");
    if (!QFileInfo(xmlPath).isFile()) {
        showMessage(ConfigProblem);
        terminateApplication();
        return;
    }
    AppSettings settings;
    try {
        settings = readConfig(xmlPath);
        ctx.ZConn.close();
    } catch (const ConfigInvalid&) {
        showMessage(ConfigProblem);
        terminateApplication();
        return;
    }
    ctx.settings = settings;
    applyTlsSettings(settings);

    try {
        ctx.ZConn.close();
        ConnectionParams params;
        params.host = settings.strDBServer;
        params.database = settings.strDBName;
        params.user = settings.strDBUser;
        params.password = settings.strDBPass;
        params.port = parsePort(settings.strDBPort);
        params.timeoutSeconds = settings.DBTimeout;
        ctx.ZConn.setParams(params);
        if (!isLocalMode(settings.strDBMode)) {
            showMessage(ConfigProblem);
            return;
        }
        connectDatabase();
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("Keine Datenverbindung möglich\r\nException class name = ") +
                    errorClassName(e) + QStringLiteral("\r\n177-Exception message = ") +
                    errorMessage(e));
        processMessages();
        terminateApplication();
        return;
    }

    // Records that an earlier run could not send go first.
    if (ctx.records && ctx.ZConn.isOpen())
        ctx.records->flush();

    s.SoundPfad = GetSpecialFolder(CSIDL_COMMON_APPDATA) + QStringLiteral("/Zorvik-LT/Sound/");
    if (!QFileInfo(s.SoundPfad).isDir())
        showMessage(QStringLiteral("Keine Sounddateien gefunden"));
}

void TfrmZorvUserMain::connectDatabase()
{
    m_failedAttempts = 0;
    while (!ctx.ZConn.isOpen() && m_failedAttempts < MaxConnectAttempts) {
        processMessages();
        try {
            processMessages();
            ctx.ZConn.open();
            processMessages();
            ui->txtUserFirstName->setFocus();
            break;
        } catch (const DbError&) {
            ctx.ZConn.close();
            ++m_failedAttempts;
            processMessages();
        }
    }
}

void TfrmZorvUserMain::ABtnBeendenClick()
{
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

bool TfrmZorvUserMain::txtCodeKeyPress(QKeyEvent* event)
{
    if (!isEnter(event))
        return false;
    if (ui->bBtnStart->isVisible() && ui->bBtnStart->isEnabled())
        ui->bBtnStart->setFocus();
    return true;
}

void TfrmZorvUserMain::closeEvent(QCloseEvent* event)
{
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
    if (event->type() == QEvent::MouseButtonRelease && watched == ui->PicQTX) {
        guarded([this] { PicQTXClick(); })();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    bool consumed = false;
    guarded([&] {
        if (watched == ui->txtUserLastName)
            consumed = m_login->txtUserLastNameKeyPress(key);
        else if (watched == ui->txtCode || watched == ui->txtKunde || watched == ui->txtEmail ||
                 watched == ui->txtText)
            consumed = txtCodeKeyPress(key);
    })();
    return consumed || QWidget::eventFilter(watched, event);
}
