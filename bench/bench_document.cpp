// What a user waits for with a large page: appends through the whole stack, loading and saving,
// each beside what Qt itself needs to show the same text.

#include "Application.h"
#include "DocumentFile.h"
#include "Markup.h"
#include "Memo.h"
#include "Shell.h"
#include "Unit1.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace pagoro;

namespace {

// An HTML page of table rows, about `bytes` long.
std::string page(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 100);
    for (int row = 0; text.size() < bytes; ++row)
        text += "<tr><td border=1 width=50 height=100>Zelle " + std::to_string(row) + "</td></tr>\r\n";
    return text;
}

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

std::string fileOf(std::size_t bytes)
{
    const std::string path = scratch().filePath(QString::number(bytes)).toStdString();
    std::ofstream(path, std::ios::binary) << page(bytes);
    return path;
}

void setPlainTextOfQt(benchmark::State& state)
{
    const QString text = QString::fromLatin1(page(std::size_t(state.range(0))));
    QPlainTextEdit editor;
    for (auto _ : state) {
        editor.setPlainText(text);
        state.PauseTiming();
        editor.clear();
        state.ResumeTiming();
    }
}

template <void (TForm1::*handler)()>
void appendThroughTheMainWindow(benchmark::State& state)
{
    Form1->Document().SetText(page(std::size_t(state.range(0))));
    for (auto _ : state)
        (Form1->*handler)();
    Form1->Document().Clear();
}

void appendStyledText(benchmark::State& state)
{
    Form1->Document().SetText(page(std::size_t(state.range(0))));
    for (auto _ : state)
        StyledText(Form1->Document(), TextStyle::Normal, "Ein Absatz\r\nmit zwei Zeilen");
    Form1->Document().Clear();
}

void loadDocument(benchmark::State& state)
{
    const std::string path = fileOf(std::size_t(state.range(0)));
    for (auto _ : state) {
        LoadDocument(Form1->Document(), path);
        state.PauseTiming();
        Form1->Document().Clear();
        state.ResumeTiming();
    }
}

void saveDocument(benchmark::State& state)
{
    Form1->Document().SetText(page(std::size_t(state.range(0))));
    const std::string path = scratch().filePath(QStringLiteral("saved")).toStdString();
    for (auto _ : state)
        SaveDocument(Form1->Document(), path);
    Form1->Document().Clear();
}

constexpr std::int64_t KB = 1000;
constexpr std::int64_t MB = 1000 * KB;

} // namespace

BENCHMARK(setPlainTextOfQt)->Arg(100 * KB)->Arg(MB)->Arg(10 * MB)->Arg(50 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(appendThroughTheMainWindow<&TForm1::Button9Click>)->Name("appendLineBreakTag")->Arg(100 * KB)->Arg(MB)->Arg(10 * MB)->Arg(50 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(appendThroughTheMainWindow<&TForm1::Button14Click>)->Name("appendRowStart")->Arg(100 * KB)->Arg(MB)->Arg(10 * MB)->Arg(50 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(appendStyledText)->Arg(100 * KB)->Arg(MB)->Arg(10 * MB)->Arg(50 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadDocument)->Arg(MB)->Arg(10 * MB)->Arg(50 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveDocument)->Arg(MB)->Arg(10 * MB)->Arg(50 * MB)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplication(app);
    CreateForms();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyForms();
    return 0;
}
