// SPDX-License-Identifier: GPL-3.0-or-later
// What a user waits for with a large page: appends through the whole stack, opening (with the
// first paint), typing and saving, each beside what Qt or the machine needs for the same text:
// laying it out in a plain-text editor, copying it in memory, copying its file with cp.

#include "Application.h"
#include "DocumentFile.h"
#include "Form.h"
#include "MainWindowPage.h"
#include "Memo.h"
#include "PageKeeper.h"
#include "PageSearch.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit3.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pagoro;
using bench::scratch;
using bench::sizeOf;

namespace {

// An HTML page of table rows, about `bytes` long.
std::string page(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 100);
    for (int row = 0; text.size() < bytes; ++row)
        text +=
            "<tr><td border=1 width=50 height=100>Zelle " + std::to_string(row) + "</td></tr>\r\n";
    return text;
}

std::string scratchPath(const QString& name) { return scratch().filePath(name).toStdString(); }

std::string fileOf(std::size_t bytes)
{
    const std::string path = scratchPath(QString::number(bytes));
    std::ofstream(path, std::ios::binary) << page(bytes);
    return path;
}

void holdPage(std::size_t bytes) { bench::holdPage(bytes, page); }

void setPlainTextOfQt(benchmark::State& state)
{
    const QString text = QString::fromLatin1(page(sizeOf(state)));
    // Laid out like the main window's editor: same size, font and lines without wrapping.
    QPlainTextEdit editor;
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.setFont(Form1->HPQT->font());
    editor.resize(Form1->HPQT->size());
    editor.show();
    for (auto _ : state) {
        editor.setPlainText(text);
        editor.repaint();
        state.PauseTiming();
        editor.clear();
        state.ResumeTiming();
    }
}

void copyInMemory(benchmark::State& state)
{
    const std::string text = page(sizeOf(state));
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

// "<br>" adds no line break, and Qt lays out the whole of the line that grows. A user starts a new
// line now and then: so does the benchmark, untimed, after every 64 appends.
// After a pause, as between a user's clicks, the page editor holds no bytes beside its widget.
enum class Clicks { InARow, AfterAPause };
template <void (TForm1::*handler)(), Clicks clicks = Clicks::InARow>
void appendThroughTheMainWindow(benchmark::State& state)
{
    holdPage(sizeOf(state));
    int sinceLineBreak = 0;
    for (auto _ : state) {
        (Form1->*handler)();
        if (++sinceLineBreak == 64 || clicks == Clicks::AfterAPause) {
            state.PauseTiming();
            if (sinceLineBreak == 64)
                Form1->Document().AppendLine("");
            sinceLineBreak %= 64;
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
}

// The composer's "Text akzeptieren" with a block of two lines, as normal text.
void appendComposedText(benchmark::State& state)
{
    holdPage(sizeOf(state));
    Form3->Composed().SetText(
        "Ein Absatz mit <b>fetten</b> W\xF6rtern,<br>\r\nund eine zweite Zeile.");
    for (auto _ : state)
        Form3->Button2Click();
}

// How long keeping a changed page in the recovery folder holds up the window at once: the first
// slices read for the writer's thread. The rest is read a slice at a time as the writer takes
// them, between events; that and the writing are untimed, and so is the change of the page.
void keepChangedPage(benchmark::State& state)
{
    holdPage(sizeOf(state));
    auto* keeper = Form1->findChild<PageKeeper*>();
    for (auto _ : state) {
        state.PauseTiming();
        keeper->Flush();
        Form1->Document().AppendRaw("x");
        Form1->Document().GetText();
        state.ResumeTiming();
        keeper->KeepNow();
    }
    keeper->Flush();
}

// The find window's search for a word near the end of the page, from its start, beside
// QScintilla's own search over the same text.
const QString kFarWord = QStringLiteral("Fundstelle");

void holdPageWithAFarWord(std::size_t bytes)
{
    holdPage(bytes);
    if (Form1->Document().GetText().find("Fundstelle") == std::string::npos)
        Form1->Document().AppendLine("<p>Fundstelle</p>");
}

void findNearTheEnd(benchmark::State& state)
{
    holdPageWithAFarWord(sizeOf(state));
    Memo& memo = *Form1->HPQT;
    for (auto _ : state) {
        memo.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
        if (FindText(memo, kFarWord, {}, false) != Found::Ahead)
            throw std::runtime_error("word not found");
    }
}

void searchInTargetOfScintilla(benchmark::State& state)
{
    holdPageWithAFarWord(sizeOf(state));
    Memo& memo = *Form1->HPQT;
    const QByteArray word = kFarWord.toUtf8();
    for (auto _ : state) {
        memo.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0);
        memo.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0,
                           memo.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        if (memo.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, std::size_t(word.size()),
                               word.constData()) < 0)
            throw std::runtime_error("word not found");
    }
}

void loadDocument(benchmark::State& state)
{
    const std::string path = fileOf(sizeOf(state));
    for (auto _ : state) {
        LoadDocument(Form1->Document(), path);
        Form1->HPQT->repaint();
        state.PauseTiming();
        Form1->Document().Clear();
        state.ResumeTiming();
    }
}

// A page of one line, cells without line breaks.
std::string singleLine(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 100);
    for (int cell = 0; text.size() < bytes; ++cell)
        text += "<td>Zelle " + std::to_string(cell) + "</td>";
    return text;
}

void press(int key, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(Form1->HPQT, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(Form1->HPQT, &up);
}

// One typed character and the repaint that shows it, with the caret at the end, in the middle
// of the page or of a page that is one long line; untimed, Backspace takes it out again.
enum class Where { End, Middle, LongLine };
template <Where where> void keystroke(benchmark::State& state)
{
    static std::size_t heldLine = 0;
    if (where == Where::LongLine) {
        if (heldLine != sizeOf(state))
            Form1->Document().SetText(singleLine(sizeOf(state)));
        heldLine = sizeOf(state);
    } else {
        holdPage(sizeOf(state));
        heldLine = 0;
    }
    const long length = Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    Form1->HPQT->setFocus();
    Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                               where == Where::End ? length : length / 2);
    Form1->HPQT->repaint();
    for (auto _ : state) {
        press(Qt::Key_X, QStringLiteral("x"));
        Form1->HPQT->repaint();
        state.PauseTiming();
        press(Qt::Key_Backspace);
        Form1->HPQT->repaint();
        state.ResumeTiming();
    }
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU the idle window takes in a second, with the caret blinking in a 1 MB line.
void idleWithALongLine(benchmark::State& state)
{
    Form1->Document().SetText(singleLine(sizeOf(state)));
    Form1->HPQT->setFocus();
    Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    for (auto _ : state) {
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        const double before = cpuSeconds();
        QEventLoop second;
        QTimer::singleShot(1000, &second, &QEventLoop::quit);
        second.exec();
        state.counters["idle_cpu_ms"] = 1000 * (cpuSeconds() - before);
    }
    Form1->Document().Clear();
}

void saveDocument(benchmark::State& state)
{
    holdPage(sizeOf(state));
    const std::string path = scratchPath(QStringLiteral("saved"));
    for (auto _ : state)
        SaveDocument(Form1->Document(), path);
}

void runCp(const std::string& from, const std::string& to)
{
    const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0)
        throw std::runtime_error("cp failed");
}

void syncFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        throw std::runtime_error("fsync failed");
    ::close(fd);
}

// The coreutils program as a process (it copies with copy_file_range); with `sync`, the copy
// and its folder are made durable the way a save makes its file durable.
template <bool sync> void copyFileWithCp(benchmark::State& state)
{
    const std::string from = fileOf(sizeOf(state));
    const std::string to = scratchPath(QStringLiteral("copied"));
    for (auto _ : state) {
        runCp(from, to);
        if (sync) {
            syncFile(to, O_RDONLY);
            syncFile(scratch().path().toStdString(), O_RDONLY | O_DIRECTORY);
        }
    }
}

constexpr std::int64_t KB = 1000;
constexpr std::int64_t MB = 1000 * KB;

void documentSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100 * KB)
        ->Arg(MB)
        ->Arg(10 * MB)
        ->Arg(50 * MB)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void fileSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(MB)->Arg(10 * MB)->Arg(50 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(setPlainTextOfQt)->Apply(documentSizes);
BENCHMARK(copyInMemory)->Apply(documentSizes);
BENCHMARK(appendThroughTheMainWindow<&TForm1::Button9Click>)
    ->Name("appendLineBreakTag")
    ->Apply(documentSizes);
BENCHMARK(appendThroughTheMainWindow<&TForm1::Button9Click, Clicks::AfterAPause>)
    ->Name("appendLineBreakTagAfterAPause")
    ->Apply(documentSizes);
BENCHMARK(appendThroughTheMainWindow<&TForm1::Button14Click>)
    ->Name("appendRowStart")
    ->Apply(documentSizes);
BENCHMARK(appendComposedText)->Apply(documentSizes);
BENCHMARK(keepChangedPage)->Apply(documentSizes);
BENCHMARK(loadDocument)->Apply(fileSizes);
BENCHMARK(findNearTheEnd)->Arg(10 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(searchInTargetOfScintilla)->Arg(10 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keystroke<Where::End>)
    ->Name("keystrokeAtTheEnd")
    ->Arg(10 * MB)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(keystroke<Where::Middle>)
    ->Name("keystrokeInTheMiddle")
    ->Arg(10 * MB)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(keystroke<Where::LongLine>)
    ->Name("keystrokeInALongLine")
    ->Arg(MB)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(idleWithALongLine)->Arg(MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(saveDocument)->Apply(fileSizes);
BENCHMARK(copyFileWithCp<false>)->Name("copyFileWithCp")->Apply(fileSizes);
BENCHMARK(copyFileWithCp<true>)->Name("copyFileWithCpAndFsync")->Apply(fileSizes);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplication(app);
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch().path()));
    CreateForms();
    ShowDialog(Form1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyForms();
    return 0;
}
