#include "common/Pictures.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>
#include <functional>
#include <future>
#include <memory>

namespace {

qreal screenRatio()
{
    return std::max<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
}

QImage drawn(const QString& name, const QSize& size, qreal pixelRatio)
{
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/pictures/%1.svg").arg(name));
    if (svg.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    }
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

// A picture drawn aside from the window's thread while the window is being built and
// shown; its widget takes it when it is first painted, waiting only if the drawing
// has not ended by then. Belongs to the widget; a widget that goes first waits for
// its drawing, so that none outlives the program's windows.
class PictureAside : public QObject
{
public:
    PictureAside(QWidget* widget, const QString& name, std::function<void(const QPixmap&)> show)
        : QObject(widget), m_show(std::move(show))
    {
        auto promise = std::make_shared<std::promise<QImage>>();
        m_drawing = promise->get_future();
        QThreadPool::globalInstance()->start(
            [promise, name, size = widget->size(), ratio = screenRatio()] {
                promise->set_value(drawn(name, size, ratio));
            });
        widget->installEventFilter(this);
    }
    ~PictureAside() override
    {
        if (m_drawing.valid())
            m_drawing.wait();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_drawing.valid()) {
            watched->removeEventFilter(this);
            m_show(QPixmap::fromImage(m_drawing.get()));
        }
        return false;
    }

private:
    std::function<void(const QPixmap&)> m_show;
    std::future<QImage> m_drawing;
};

} // namespace

QPixmap picture(const QString& name, const QSize& size, qreal pixelRatio)
{
    return QPixmap::fromImage(drawn(name, size, pixelRatio));
}

void showPicture(QLabel* label, const QString& name)
{
    label->setText(QString());
    label->setScaledContents(false);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    new PictureAside(label, name, [label](const QPixmap& pixmap) { label->setPixmap(pixmap); });
}

void showPicture(QAbstractButton* button, const QString& name, const QString& hint)
{
    const QSize size = button->size();
    button->setText(QString());
    button->setIconSize(size);
    button->setCursor(Qt::PointingHandCursor);
    // The picture is the whole button: nothing of the style's own frame around it.
    button->setStyleSheet(QStringLiteral("border: none; background: transparent; padding: 0;"));
    if (!hint.isEmpty())
        button->setToolTip(hint);
    // Drawn once, for the screen's ratio; the icon scales it where another screen needs it.
    new PictureAside(button, name,
                     [button](const QPixmap& pixmap) { button->setIcon(QIcon(pixmap)); });
}
