// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Windows.h"

#include <QProcess>
#include <QRect>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// An X window and the windows inside it, each placed relative to its parent. Started with
// QT_USE_NATIVE_WINDOWS, the program gives every control a window of its own, so the tree shows
// where each button, field and editor is.
struct WindowTree {
    QRect geometry;
    std::vector<WindowTree> children;
};

class WindowGeometry {
public:
    WindowGeometry() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~WindowGeometry() { xcb_disconnect(connection_); }
    WindowGeometry(const WindowGeometry&) = delete;
    WindowGeometry& operator=(const WindowGeometry&) = delete;

    WindowTree read(xcb_window_t window)
    {
        WindowTree tree;
        if (auto geometry = owned(xcb_get_geometry_reply(
                connection_, xcb_get_geometry(connection_, window), nullptr)))
            tree.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        if (auto children = owned(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr))) {
            const xcb_window_t* child = xcb_query_tree_children(children.get());
            for (int i = 0; i < xcb_query_tree_children_length(children.get()); ++i)
                tree.children.push_back(read(child[i]));
        }
        return tree;
    }

private:
    template <class Reply> static std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
    {
        return {reply, &std::free};
    }

    xcb_connection_t* connection_;
};

QRect scaled(const QRect& r, int factor)
{
    return {r.x() * factor, r.y() * factor, r.width() * factor, r.height() * factor};
}

// Every window of the scaled tree sits at factor times its unscaled place and size; a mismatch
// names the path of child indexes that leads to it.
void compareScaled(const WindowTree& unscaled, const WindowTree& scaledTree, int factor,
                   const QString& path)
{
    QVERIFY2(scaledTree.geometry == scaled(unscaled.geometry, factor),
             qPrintable(QStringLiteral("%1: %2,%3 %4x%5 at 1x")
                            .arg(path)
                            .arg(unscaled.geometry.x())
                            .arg(unscaled.geometry.y())
                            .arg(unscaled.geometry.width())
                            .arg(unscaled.geometry.height())));
    QCOMPARE(scaledTree.children.size(), unscaled.children.size());
    for (size_t i = 0; i < unscaled.children.size(); ++i) {
        compareScaled(unscaled.children[i], scaledTree.children[i], factor,
                      path + QStringLiteral("/%1").arg(i));
        if (QTest::currentTestFailed())
            return;
    }
}

int xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// The centre of "Tabelle" in the main window's button column, in unscaled pixels.
const QPoint kTabelle(70, 478);

struct Screens {
    WindowTree main;
    WindowTree table;
};

// Starts the program at the scale factor, opens the table dialog with a click on "Tabelle" and
// reads both windows before closing the program.
void runAt(int factor, X11Windows& windows, WindowGeometry& geometry, Screens& seen)
{
    QProcess pagoro;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
    environment.insert(QStringLiteral("QT_USE_NATIVE_WINDOWS"), QStringLiteral("1"));
    pagoro.setProcessEnvironment(environment);
    pagoro.start(QStringLiteral(PAGORO_BINARY), {});
    QVERIFY(pagoro.waitForStarted());

    std::optional<std::uint32_t> main;
    QTRY_VERIFY_WITH_TIMEOUT((main = windows.mappedWindow(QStringLiteral("Pagoro 1.1"))), 20000);
    seen.main = geometry.read(*main);

    // The pointer is on the button before the click, as a hand would move it: --sync returns
    // once the X server has it there.
    const QPoint click = seen.main.geometry.topLeft() + kTabelle * factor;
    QCOMPARE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                      QString::number(click.x()), QString::number(click.y())}),
             0);
    QCOMPARE(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    std::optional<std::uint32_t> table;
    QTRY_VERIFY_WITH_TIMEOUT((table = windows.mappedWindow(QStringLiteral("Tabelle"))), 10000);
    seen.table = geometry.read(*table);

    windows.pressCloseBox(*main);
    QVERIFY(pagoro.waitForFinished(10000));
    QCOMPARE(pagoro.exitCode(), 0);
}

} // namespace

// The program on a display scaled to 2, as QT_SCALE_FACTOR sets it: each window keeps its
// design, with every position and size doubled.
class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        runAt(1, windows_, geometry_, unscaled_);
        QVERIFY(!QTest::currentTestFailed());
        runAt(2, windows_, geometry_, doubled_);
    }

    void mainWindowDoublesAtItsDesignedPlace()
    {
        QCOMPARE(unscaled_.main.geometry, QRect(216, 126, 751, 574));
        QCOMPARE(doubled_.main.geometry, QRect(432, 252, 1502, 1148));
    }

    void everyControlOfTheMainWindowKeepsItsPlace()
    {
        QVERIFY(unscaled_.main.children.size() > 0);
        compareScaled(unscaled_.main, doubled_.main, 2, QStringLiteral("Pagoro 1.1"));
    }

    // Its captions fit, so the dialog keeps its designed client size.
    void tableDialogHasItsDesignedSize()
    {
        QCOMPARE(unscaled_.table.geometry.size(), QSize(137, 187));
        QCOMPARE(doubled_.table.geometry.size(), QSize(274, 374));
    }

    void everyControlOfTheTableDialogKeepsItsPlace()
    {
        compareScaled(unscaled_.table, doubled_.table, 2, QStringLiteral("Tabelle"));
    }

private:
    // Held across both runs: an X server resets when its last client leaves.
    X11Windows windows_;
    WindowGeometry geometry_;
    Screens unscaled_;
    Screens doubled_;
};

QTEST_GUILESS_MAIN(TestScaling)
#include "tst_scaling.moc"
