#include "app/qt/icon_and_catalogue.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

namespace infusotto::qt {

void speak_italian() {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Lives as long as the application; Qt keeps only a pointer to it.
    static QTranslator catalogue;
    if (catalogue.load(QStringLiteral(":/i18n/qtbase_it.qm"))) QCoreApplication::installTranslator(&catalogue);
}

QIcon program_icon() {
    QIcon icon;
    // The title bar's and the window switcher's sizes; every window carries them to the X
    // server, so the larger ones are left to the desktop entry's theme icon. The format is
    // named, so no image plugin is loaded to guess it.
    for (int size : {16, 32}) {
        QImageReader reader(QStringLiteral(":/icons/infusotto-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace infusotto::qt
