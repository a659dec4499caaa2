// SPDX-License-Identifier: GPL-3.0-or-later
// A long single line pasted by Ctrl+V from the real clipboard into a field and into the page
// editor, each beside the same paste into the bare Qt widget. The time is the wall time from the
// key to the first paint showing the text; "busy_cpu_ms" the CPU time per second the window
// takes in the two seconds after it; "peak_mb" and "held_mb" the resident memory above the
// start at its peak and at the end, beside "text_mb", the text as the page keeps it. A field
// refuses a line longer than it holds with an error box, which is closed at once; "refused" counts
// such boxes.

#include "LineEdit.h"
#include "Memo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <Qsci/qsciscintilla.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <sys/resource.h>

using namespace pagoro;

namespace {

constexpr int MB = 1'000'000;

// One line, or lines of 80 characters, of words of six letters.
QString textOf(int length, bool lines)
{
    QString text(length, u'a');
    for (int i = 0; i < text.size(); i += 7)
        text[i] = u' ';
    for (int i = 80; lines && i + 1 < text.size(); i += 82) {
        text[i] = u'\r';
        text[i + 1] = u'\n';
    }
    return text;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident and peak resident memory in kB; writing 5 to clear_refs starts a new peak.
long statusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

enum class Widget { BareField, Field, BareEditor, PageEditor };

std::unique_ptr<QWidget> make(Widget kind)
{
    switch (kind) {
    case Widget::BareField: {
        auto field = std::make_unique<QLineEdit>();
        field->setMaxLength(std::numeric_limits<int>::max());
        return field;
    }
    case Widget::Field: return std::make_unique<LineEdit>();
    case Widget::BareEditor: return std::make_unique<QsciScintilla>();
    case Widget::PageEditor: return std::make_unique<Memo>();
    }
    return {};
}

template <Widget kind> void pasteALine(benchmark::State& state)
{
    const QString text = textOf(int(state.range(0)), state.range(1) != 0);
    QGuiApplication::clipboard()->setText(text);
    QTest::qWait(100);
    double busy = 0;
    double peak = 0;
    double held = 0;
    int refused = 0;
    for (auto _ : state) {
        auto widget = make(kind);
        widget->resize(400, kind == Widget::BareField || kind == Widget::Field ? 24 : 300);
        widget->show();
        widget->activateWindow();
        widget->setFocus();
        if (!QTest::qWaitForWindowActive(widget.get()))
            state.SkipWithError("window not active");
        QApplication::processEvents();
        const long before = statusKb("VmRSS:");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        QWidget* target = kind == Widget::BareEditor || kind == Widget::PageEditor
                              ? static_cast<QAbstractScrollArea*>(widget.get())->viewport()
                              : widget.get();
        QTimer boxCloser;
        QObject::connect(&boxCloser, &QTimer::timeout, [&refused] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++refused;
                box->buttons().constFirst()->click();
            }
        });
        boxCloser.start(10);
        QTest::keyClick(widget.get(), Qt::Key_V, Qt::ControlModifier);
        target->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const double cpu = cpuSeconds();
        QTest::qWait(2000);
        busy = (cpuSeconds() - cpu) * 1000.0 / 2.0;
        peak = double(statusKb("VmHWM:") - before) / 1000.0;
        held = double(statusKb("VmRSS:") - before) / 1000.0;
    }
    state.counters["busy_cpu_ms"] = busy;
    state.counters["peak_mb"] = peak;
    state.counters["held_mb"] = held;
    state.counters["text_mb"] = double(text.size()) / 1e6;
    state.counters["refused"] = refused;
}

// Each paste beside the same paste into the bare widget, one after the other, so that the ratios
// come from the same load.
void registerPairs()
{
    struct Pair {
        const char* bare;
        benchmark::internal::Function* bareRun;
        const char* ours;
        benchmark::internal::Function* oursRun;
        int length;
        bool lines;
    };
    const Pair pairs[] = {
        {"pasteIntoBareQLineEdit", pasteALine<Widget::BareField>, "pasteIntoField",
         pasteALine<Widget::Field>, MB, false},
        {"pasteIntoBareQLineEdit", pasteALine<Widget::BareField>, "pasteIntoField",
         pasteALine<Widget::Field>, 5 * MB, false},
        {"pasteIntoBareQsciScintilla", pasteALine<Widget::BareEditor>, "pasteIntoPageEditor",
         pasteALine<Widget::PageEditor>, 10 * MB, false},
        {"pasteIntoBareQsciScintilla", pasteALine<Widget::BareEditor>, "pasteIntoPageEditor",
         pasteALine<Widget::PageEditor>, 10 * MB, true},
        {"pasteIntoBareQsciScintilla", pasteALine<Widget::BareEditor>, "pasteIntoPageEditor",
         pasteALine<Widget::PageEditor>, 50 * MB, true},
    };
    for (const Pair& pair : pairs)
        for (auto [name, run] : {std::pair{pair.bare, pair.bareRun}, {pair.ours, pair.oursRun}})
            benchmark::RegisterBenchmark(name, run)
                ->Args({pair.length, pair.lines ? 1 : 0})
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerPairs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
