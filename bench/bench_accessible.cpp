// SPDX-License-Identifier: GPL-3.0-or-later
// A large page with an assistive technology on (Qt's AT-SPI bridge up on a private accessibility
// bus, as for a screen reader's user) or off: opening, appending a tag and a keystroke at the end,
// and a keystroke at the end of a 1 MB line of table cells, each as CPU time. Qt decides once per
// process whether its bridge is on: run it both ways, alternately, and compare in the same round:
//   for i in 1 2 3; do bench_accessible --bridge=off; bench_accessible --bridge=on; done
// The benchmarks' names end in "WithBridge" or "WithoutBridge".

#include "AccessibilityBus.h"
#include "Application.h"
#include "DocumentFile.h"
#include "Form.h"
#include "MainWindowPage.h"
#include "Memo.h"
#include "Shell.h"
#include "Unit1.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>

using namespace pagoro;
using bench::scratch;
using bench::sizeOf;

namespace {

// Lines of about 60 bytes of text and tags, with umlauts.
std::string page(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 100);
    for (int row = 0; text.size() < bytes; ++row)
        text += "<p>Zeile " + std::to_string(row) +
                ": Gr\xfc\xdf"
                "e aus M\xfcnchen, <b>sch\xf6ne</b> Tage</p>\r\n";
    return text;
}

void holdPage(std::size_t bytes) { bench::holdPage(bytes, page); }

void openPage(benchmark::State& state)
{
    const std::string path = scratch().filePath(QString::number(sizeOf(state))).toStdString();
    if (!std::ifstream(path))
        std::ofstream(path, std::ios::binary) << page(sizeOf(state));
    for (auto _ : state) {
        LoadDocument(Form1->Document(), path);
        Form1->HPQT->repaint();
        state.PauseTiming();
        Form1->Document().Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    Form1->Document().Clear();
}

// "<br>" adds no line break; a new line now and then, untimed, keeps the last line short.
void appendLineBreakTag(benchmark::State& state)
{
    holdPage(sizeOf(state));
    int sinceLineBreak = 0;
    for (auto _ : state) {
        Form1->Button9Click();
        Form1->HPQT->repaint();
        QCoreApplication::processEvents();
        if (++sinceLineBreak == 64) {
            state.PauseTiming();
            Form1->Document().AppendLine("");
            sinceLineBreak = 0;
            state.ResumeTiming();
        }
    }
}

void press(int key, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(Form1->HPQT, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(Form1->HPQT, &up);
}

// One typed character at the end of the page with its repaint and its announcement; untimed,
// Backspace takes it out.
void typeAtTheEnd(benchmark::State& state)
{
    Form1->HPQT->setFocus();
    Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    Form1->HPQT->repaint();
    for (auto _ : state) {
        press(Qt::Key_X, QStringLiteral("x"));
        Form1->HPQT->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        press(Qt::Key_Backspace);
        Form1->HPQT->repaint();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void keystrokeAtTheEnd(benchmark::State& state)
{
    holdPage(sizeOf(state));
    typeAtTheEnd(state);
}

// A page of one line: "<td>Zelle äöü</td>" repeated.
std::string lineOfCells(std::size_t bytes)
{
    const std::string cell = "<td>Zelle \xe4\xf6\xfc</td>";
    std::string text;
    text.reserve(bytes + cell.size());
    while (text.size() < bytes)
        text += cell;
    return text;
}

// As keystrokeAtTheEnd, at the end of that line: every key lays out and counts within it.
void keystrokeInALineOfCells(benchmark::State& state)
{
    Form1->Document().SetText(lineOfCells(sizeOf(state)));
    typeAtTheEnd(state);
    Form1->Document().Clear();
}

constexpr std::int64_t MB = 1000 * 1000;

// Each name says whether the bridge is on, so that the figures of both runs can stand side by
// side in one table (scripts/bench), beside other benchmarks of the same names.
void registerBenchmarks(bool bridge)
{
    const std::string with = bridge ? "WithBridge" : "WithoutBridge";
    using Run = void (*)(benchmark::State&);
    const std::pair<const char*, Run> atTenMegabytes[] = {
        {"openPage", openPage},
        {"appendLineBreakTag", appendLineBreakTag},
        {"keystrokeAtTheEnd", keystrokeAtTheEnd}};
    for (const auto& [name, run] : atTenMegabytes)
        benchmark::RegisterBenchmark((name + with).c_str(), run)
            ->Arg(10 * MB)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark(("keystrokeInALineOfCells" + with).c_str(),
                                 keystrokeInALineOfCells)
        ->Arg(MB)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
}

} // namespace

int main(int argc, char** argv)
{
    bool bridge = true;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--bridge=off")
            bridge = false;
    if (!bridge)
        unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    AccessibilityBus bus;
    std::string error;
    if (bridge && !bus.Start(error)) {
        std::fprintf(stderr, "No accessibility bus: %s\n", error.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    SetUpApplication(app);
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch().path()));
    CreateForms();
    ShowDialog(Form1);
    // The bridge comes up once it has found the bus.
    for (int i = 0; bridge && i < 1000 && !QAccessible::isActive(); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (QAccessible::isActive() != bridge) {
        std::fprintf(stderr, "The accessibility bridge is not %s\n", bridge ? "on" : "off");
        return 1;
    }
    std::printf("Accessibility bridge %s\n", bridge ? "on" : "off");
    registerBenchmarks(bridge);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyForms();
    return 0;
}
