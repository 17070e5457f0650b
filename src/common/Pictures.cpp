#include "common/Pictures.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace {

qreal screenRatio()
{
    return std::max<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
}

} // namespace

QPixmap picture(const QString& name, const QSize& size, qreal pixelRatio)
{
    QSvgRenderer svg(QStringLiteral(":/pictures/%1.svg").arg(name));
    QPixmap pixmap(size * pixelRatio);
    pixmap.fill(Qt::transparent);
    if (svg.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    }
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

void showPicture(QLabel* label, const QString& name)
{
    label->setText(QString());
    label->setScaledContents(false);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    label->setPixmap(picture(name, label->size(), screenRatio()));
}

void showPicture(QAbstractButton* button, const QString& name, const QString& hint)
{
    const QSize size = button->size();
    // Drawn once, for the screen's ratio; the icon scales it where another screen needs it.
    const QIcon icon(picture(name, size, screenRatio()));
    button->setText(QString());
    button->setIcon(icon);
    button->setIconSize(size);
    button->setCursor(Qt::PointingHandCursor);
    // The picture is the whole button: nothing of the style's own frame around it.
    button->setStyleSheet(QStringLiteral("border: none; background: transparent; padding: 0;"));
    if (!hint.isEmpty())
        button->setToolTip(hint);
}
