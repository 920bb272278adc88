// The session's checks before Qt starts, unit by unit: the scales Qt can use and how the
// lines on stderr say them, and the descriptors the program keeps free for Qt.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>

#include "app/qt/desktop/session_environment.h"
#include "app/qt/desktop/session_limits.h"

using namespace infusotto::qt;

namespace {

long open_descriptors_now() {
    long count = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

// limits_problem() in a child whose descriptor limit leaves `free` descriptors: whether it
// refused (the child's exit code 1) or not (0).
int refused_with_free(long free) {
    const pid_t child = fork();
    if (child == 0) {
        const rlim_t limit = static_cast<rlim_t>(open_descriptors_now() + free);
        const rlimit files{limit, limit};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(2);
        _exit(limits_problem().has_value() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

class SessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scales_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("usable");
        QTest::newRow("the lowest") << QByteArray("0.5") << true;
        QTest::newRow("just below it") << QByteArray("0.49") << false;
        QTest::newRow("the highest") << QByteArray("8") << true;
        QTest::newRow("just above it") << QByteArray("8.01") << false;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("not a number") << QByteArray("nan") << false;
    }
    void scales() {
        QFETCH(QByteArray, value);
        QFETCH(bool, usable);
        QCOMPARE(usable_scale(value), usable);
        QCOMPARE(usable_screen_scales("DP-1=" + value + ";HDMI-1=1"), usable);
    }

    void fontDpisFollowTheScales_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("usable");
        QTest::newRow("0.5 of 96") << QByteArray("48") << true;
        QTest::newRow("below") << QByteArray("47") << false;
        QTest::newRow("8 of 96") << QByteArray("768") << true;
        QTest::newRow("above") << QByteArray("769") << false;
        QTest::newRow("as Qt reads hex") << QByteArray("0x60") << true;
    }
    void fontDpisFollowTheScales() {
        QFETCH(QByteArray, value);
        QFETCH(bool, usable);
        QCOMPARE(usable_font_dpi(value), usable);
    }

    // The lines say the ranges the checks use, in Italian numbers.
    void rangesAsTheLinesSayThem() {
        QCOMPARE(QString::fromStdString(scale_range()), QStringLiteral("da 0,5 a 8"));
        QCOMPARE(QString::fromStdString(font_dpi_range()), QStringLiteral("da 48 a 768"));
    }

    // A whole run of Qt's needs 64 descriptors beside those already open: one fewer is
    // refused, before Qt fails deep inside for want of one.
    void descriptorHeadroom() {
        QCOMPARE(refused_with_free(64), 0);
        QCOMPARE(refused_with_free(63), 1);
    }
};

QTEST_APPLESS_MAIN(SessionTest)
#include "session_test.moc"
