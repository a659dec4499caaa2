// SPDX-License-Identifier: GPL-3.0-or-later
// "Seite prüfen" against a plain tidyParseString of the same bytes, in the same run: the whole
// check as the window sees it (the page through the pipe of the child that waits for it, Tidy,
// the result back and decoded), and the check inside one process. The child is the program's own
// checker, pagoro-check.
#include "PageCheck.h"
#include "PageCheckRunner.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

double milliseconds(const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; }

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

std::string procFile(qint64 id, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(id) + "/" + name);
    std::string text;
    std::getline(file, text);
    return text;
}

// As a user's check finds it: the waiting child has started and blocks reading its page.
bool waitForIdleChild(const pagoro::PageCheckRunner& runner)
{
    const std::string checker = std::filesystem::canonical(PAGORO_CHECK_PROGRAM);
    for (int tries = 0; tries < 10000; ++tries) {
        QCoreApplication::processEvents();
        if (const qint64 id = runner.waitingChildId()) {
            std::error_code error;
            const auto exe =
                std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
            const std::string stat = procFile(id, "stat");
            const auto state = stat.find(") ");
            if (!error && exe == checker && state != std::string::npos && stat[state + 2] == 'S' &&
                procFile(id, "syscall").starts_with("0 "))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Wall time from the request to the result; CPU per check of the program and of its children,
// each child's start included, since every check uses up one.
void checkPageInChild(benchmark::State& state)
{
    const std::string text = page(std::size_t(state.range(0)));
    pagoro::PageCheckRunner runner;
    std::size_t findings = 0;
    const double selfBefore = cpuMs(RUSAGE_SELF);
    const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
    for (auto _ : state) {
        if (!waitForIdleChild(runner)) {
            state.SkipWithError("no child waits");
            break;
        }
        QEventLoop loop;
        bool ok = false;
        std::chrono::steady_clock::time_point end;
        QObject::connect(&runner, &pagoro::PageCheckRunner::finished, &loop,
                         [&](const pagoro::PageCheckResult& result) {
                             end = std::chrono::steady_clock::now();
                             ok = true;
                             findings = result.total;
                             loop.quit();
                         });
        QObject::connect(&runner, &pagoro::PageCheckRunner::failed, &loop, &QEventLoop::quit);
        const auto begin = std::chrono::steady_clock::now();
        runner.start(text, pagoro::Encoding::Windows1252);
        loop.exec();
        if (!ok) {
            state.SkipWithError("the check failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.counters["findings"] = double(findings);
    // The benchmark's own CPU time leaves out the children's and the waiting in between.
    state.counters["self_cpu_ms"] =
        benchmark::Counter(cpuMs(RUSAGE_SELF) - selfBefore, benchmark::Counter::kAvgIterations);
    state.counters["child_cpu_ms"] = benchmark::Counter(cpuMs(RUSAGE_CHILDREN) - childrenBefore,
                                                        benchmark::Counter::kAvgIterations);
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
// The smallest page shows what a check costs beyond Tidy's work: the child's start and the pipes.
BENCHMARK(checkPageInChild)
    ->Arg(0)
    ->Arg(20 * KB)
    ->Arg(10 * MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char** argv)
{
    pagoro::PageCheckRunner::SetChildProgram(QStringLiteral(PAGORO_CHECK_PROGRAM));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
