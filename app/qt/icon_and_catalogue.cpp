#include "app/qt/icon_and_catalogue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

namespace infusotto::qt {

namespace {

QByteArray raw(std::span<const std::uint8_t> bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

void speak_program_language(const AppIdentity& identity) {
    if (!identity.locale.empty())
        QLocale::setDefault(QLocale(QString::fromLatin1(identity.locale.data(), static_cast<qsizetype>(identity.locale.size()))));
    if (identity.catalogue.empty()) return;
    // Lives as long as the application; Qt keeps only a pointer to it, and the catalogue
    // reads the program's bytes where they are.
    static QTranslator catalogue;
    if (catalogue.load(identity.catalogue.data(), static_cast<int>(identity.catalogue.size())))
        QCoreApplication::installTranslator(&catalogue);
}

QIcon program_icon(const AppIdentity& identity) {
    QIcon icon;
    // Every window carries these sizes to the X server, so the program gives only the small
    // ones. The format is named, so no image plugin is loaded to guess it.
    for (std::span<const std::uint8_t> png : identity.icon_png) {
        QByteArray bytes = raw(png);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace infusotto::qt
