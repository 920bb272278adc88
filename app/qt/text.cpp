#include "app/qt/text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringDecoder>
#include <QTranslator>

namespace infusotto::qt {

std::optional<QString> from_cp1252(std::string_view bytes) {
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

void speak_italian() {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Lives as long as the application; Qt keeps only a pointer to it.
    static QTranslator catalogue;
    if (catalogue.load(QStringLiteral(":/i18n/qtbase_it.qm"))) QCoreApplication::installTranslator(&catalogue);
}

QIcon program_icon() {
    QIcon icon;
    // The sizes a title bar and a window switcher draw; every window carries them all to the
    // X server, so the larger ones are left to the desktop entry's theme icon.
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/infusotto-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace infusotto::qt
