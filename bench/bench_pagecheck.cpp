// SPDX-License-Identifier: GPL-3.0-or-later
// "Seite prüfen" against a plain tidyParseString of the same bytes, in the same run: the whole
// check as the window sees it (start of the child process, the page through its pipe, Tidy, the
// result back and decoded), and the check inside one process. The child is this program, as it
// is the program itself in Pagoro.
#include "PageCheck.h"
#include "PageCheckRunner.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <string>

#include <sys/resource.h>

namespace {

// A typical hand-written page: paragraphs, emphasis, links, pictures and small tables, with a
// few of the faults the check finds.
std::string page(std::size_t size)
{
    std::string text = "<html>\r\n<head><title>Verein</title></head>\r\n<body>\r\n";
    for (int row = 0; text.size() < size; ++row) {
        text += "<h4>Termine</h4>\r\n<tt>Training ist <b>heute</b> um <i>18 Uhr</i></tt>\r\n"
                "<a href=\"heim.html\">Zum Vereinsheim</a><br>\r\n<img src=\"bild.jpg\">\r\n"
                "<table border=1 width= height=>\r\n<tr>\r\n<td border=0 width=50% height=>\r\n"
                "<tt>Montag</tt>\r\n</td><td border=0 width= height=>\r\nDienstag</td></tr>\r\n"
                "</table>\r\n";
        if (row % 50 == 0)
            text += "<p>Preis &euor; 5</span></p>\r\n";
    }
    return text + "</body>\r\n</html>";
}

void plainTidyParseString(benchmark::State& state)
{
    const std::string text = page(std::size_t(state.range(0)));
    for (auto _ : state) {
        TidyDoc doc = tidyCreate();
        TidyBuffer errors;
        tidyBufInit(&errors);
        tidySetErrorBuffer(doc, &errors);
        tidySetInCharEncoding(doc, "win1252");
        benchmark::DoNotOptimize(tidyParseString(doc, text.c_str()));
        tidyBufFree(&errors);
        tidyRelease(doc);
    }
}

void checkPageInProcess(benchmark::State& state)
{
    const std::string text = page(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(pagoro::CheckPage(text, pagoro::Encoding::Windows1252));
}

double childCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
           usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

void checkPageInChild(benchmark::State& state)
{
    const std::string text = page(std::size_t(state.range(0)));
    pagoro::PageCheckRunner runner;
    std::size_t findings = 0;
    const double before = childCpuMs();
    for (auto _ : state) {
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&runner, &pagoro::PageCheckRunner::finished, &loop,
                         [&](const pagoro::PageCheckResult& result) {
                             ok = true;
                             findings = result.total;
                             loop.quit();
                         });
        QObject::connect(&runner, &pagoro::PageCheckRunner::failed, &loop, &QEventLoop::quit);
        runner.start(text, pagoro::Encoding::Windows1252);
        loop.exec();
        if (!ok) {
            state.SkipWithError("the check failed");
            break;
        }
    }
    state.counters["findings"] = double(findings);
    // The benchmark's own CPU time leaves out the child's.
    state.counters["child_cpu_ms"] =
        benchmark::Counter(childCpuMs() - before, benchmark::Counter::kAvgIterations);
}

constexpr int KB = 1000;
constexpr int MB = 1000 * KB;

} // namespace

BENCHMARK(plainTidyParseString)
    ->Arg(20 * KB)
    ->Arg(10 * MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(checkPageInProcess)
    ->Arg(20 * KB)
    ->Arg(10 * MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(checkPageInChild)
    ->Arg(20 * KB)
    ->Arg(10 * MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    if (const auto encoding = pagoro::PageCheckRequest(argc, argv))
        return pagoro::ServePageCheck(0, 1, *encoding);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
