// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Windows.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Runs a tool to its end; its standard output, or nothing if it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(u' ')
                             << "failed:" << process.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The number of pixels in the icon that the program gave its window, as a window manager
// reads it for the title bar and the task bar.
std::uint32_t windowIconSize(std::uint32_t window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_WM_ICON";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name),
                              nullptr),
        &std::free);
    std::uint32_t size = 0;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> icon(
            xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 2),
                nullptr),
            &std::free);
        if (icon && xcb_get_property_value_length(icon.get()) == 8) {
            const auto* widthAndHeight =
                static_cast<const std::uint32_t*>(xcb_get_property_value(icon.get()));
            size = widthAndHeight[0] * widthAndHeight[1];
        }
    }
    xcb_disconnect(connection);
    return size;
}

} // namespace

// The Debian package as a user gets it: unpacked into a scratch root, its files in the places
// the desktop looks for them, and the installed program started from there.
class TestInstalled : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QFileInfoList packages = QDir(QStringLiteral(PAGORO_PACKAGE_DIR))
                                           .entryInfoList({QStringLiteral("pagoro_*.deb")});
        QCOMPARE(packages.size(), 1);
        package_ = packages.first().absoluteFilePath();
        QVERIFY(root_.isValid());
        QVERIFY(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package_, root_.path()}));
        // Xvfb resets when its last client leaves, refusing connections meanwhile: one client
        // stays between the tests that start the program.
        keepServer_ = std::make_unique<X11Windows>();
    }

    void packageIsNamedPagoroAndDependsOnWhatItLoads_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("contains");
        QTest::newRow("name") << "Package"
                              << "pagoro";
        QTest::newRow("widgets library, found in the program") << "Depends"
                                                               << "libqt6widgets6";
        QTest::newRow("C++ library, found in the program") << "Depends"
                                                           << "libstdc++6";
        QTest::newRow("HTML Tidy, found in the page check's program") << "Depends"
                                                                      << "libtidy5deb1";
        QTest::newRow("SVG icon engine, a plugin") << "Depends"
                                                   << "libqt6svg6";
    }

    void packageIsNamedPagoroAndDependsOnWhatItLoads()
    {
        QFETCH(QString, field);
        QFETCH(QString, contains);
        const QString value =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package_, field})
                .value_or(QString());
        QVERIFY2(value.contains(contains), qPrintable(value));
    }

    void installsWhereTheDesktopLooks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "usr/bin/pagoro";
        QTest::newRow("menu entry") << "usr/share/applications/dev.pagoro.Pagoro.desktop";
        QTest::newRow("icon") << "usr/share/icons/hicolor/scalable/apps/dev.pagoro.Pagoro.svg";
        QTest::newRow("software centre entry")
            << "usr/share/metainfo/dev.pagoro.Pagoro.metainfo.xml";
    }

    void installsWhereTheDesktopLooks()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo::exists(root_.filePath(path)), qPrintable(path));
    }

    // The metainfo, the menu entry it launches and the icon that entry names, checked together.
    void installedTreeIsValidMetadata()
    {
        QVERIFY(run(QStringLiteral("appstreamcli"),
                    {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), root_.path()}));
    }

    void installedProgramShowsItsMainWindowWithIconAndEnds()
    {
        X11Windows windows;
        QProcess pagoro;
        std::optional<std::uint32_t> main;
        startInstalled(pagoro, windows, main);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(windows.mappedCaptions(), QStringList{QStringLiteral("Pagoro 1.1")});
        QVERIFY(windowIconSize(*main) > 0);

        windows.pressCloseBox(*main);
        QVERIFY(pagoro.waitForFinished(10000));
        QCOMPARE(pagoro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pagoro.exitCode(), 0);
    }

    // The page check's child, started ahead by the installed program, is the installed checker.
    void installedProgramStartsItsChecker()
    {
        X11Windows windows;
        QProcess pagoro;
        std::optional<std::uint32_t> main;
        startInstalled(pagoro, windows, main);
        if (QTest::currentTestFailed())
            return;
        const QString checker =
            QFileInfo(root_.filePath(QStringLiteral("usr/libexec/pagoro/pagoro-check")))
                .canonicalFilePath();
        QVERIFY(!checker.isEmpty());
        const auto childPrograms = [&pagoro] {
            QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pagoro.processId()));
            QStringList programs;
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray& id : children.readAll().split(' '))
                    if (!id.trimmed().isEmpty())
                        programs << QFileInfo(QStringLiteral("/proc/%1/exe")
                                                  .arg(QString::fromLatin1(id.trimmed())))
                                        .canonicalFilePath();
            return programs;
        };
        QTRY_VERIFY_WITH_TIMEOUT(childPrograms().contains(checker), 20000);

        windows.pressCloseBox(*main);
        QVERIFY(pagoro.waitForFinished(10000));
        QCOMPARE(pagoro.exitCode(), 0);
    }

private:
    // Starts the installed program and waits until its main window is mapped.
    void startInstalled(QProcess& pagoro, X11Windows& windows, std::optional<std::uint32_t>& main)
    {
        pagoro.start(root_.filePath(QStringLiteral("usr/bin/pagoro")), {});
        QVERIFY(pagoro.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT((main = windows.mappedWindow(QStringLiteral("Pagoro 1.1"))),
                                 20000);
    }

    std::unique_ptr<X11Windows> keepServer_;
    QString package_;
    QTemporaryDir root_;
};

QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
