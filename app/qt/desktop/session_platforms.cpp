/*
 * Turns the QT_QPA_PLATFORM environment variable into an ordered list of platform entries, and
 * collects the platform names that the plugins on disk declare. Both sides lowercase their names,
 * so an entry's name can be looked up directly in the installed set, and the desktop test expects
 * that same lowercase form. Nothing is cached: a new call reads the environment again, and the
 * plugin search its folders too.
 */
#include "app/qt/desktop/session_platforms.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace infusotto::qt {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::vector<PlatformEntry> platforms_to_try() {
    std::vector<PlatformEntry> entries;
    const char* value = std::getenv("QT_QPA_PLATFORM");
    const std::string requested = value == nullptr ? std::string() : std::string(value);
    // Where no semicolon follows, min turns npos into the size, and the step past it ends the
    // loop. "Wayland;;xcb:a" gives "Wayland" named "wayland" and "xcb:a" named "xcb"; the empty
    // piece between them is dropped.
    for (std::size_t from = 0; from <= requested.size();) {
        const std::size_t end = std::min(requested.find(';', from), requested.size());
        const std::string text = requested.substr(from, end - from);
        if (!text.empty()) entries.push_back({text, lower(text.substr(0, text.find(':')))});
        from = end + 1;
    }
    // A value of semicolons alone leaves no entries and gets the defaults, as an unset one does.
    if (!entries.empty()) return entries;
    entries.push_back({"xcb", "xcb"});
    if (set("WAYLAND_DISPLAY") || set("WAYLAND_SOCKET")) entries.push_back({"wayland", "wayland"});
    return entries;
}

bool desktop_platform(const std::string& name) {
    return name == "xcb" || name == "wayland" || name.starts_with("wayland-");
}

bool plugin_may_be_missing(const std::string& name) { return name != "xcb"; }

std::set<std::string> installed_platforms() {
    QStringList folders;
    if (const QString direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !direct.isEmpty())
        folders << direct;
    for (const QString& path :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    // The link is resolved, which gives the folder of the program's own executable.
    folders << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/platforms");

    std::set<std::string> keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // Judged by the file name alone, so other files are not opened for metadata.
            if (!QLibrary::isLibrary(file)) continue;
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            if (meta.value(QStringLiteral("IID")).toString() !=
                QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3"))
                continue;
            const QJsonArray names =
                meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const auto& key : names) keys.insert(key.toString().toLower().toStdString());
        }
    }
    return keys;
}

}  // namespace infusotto::qt
