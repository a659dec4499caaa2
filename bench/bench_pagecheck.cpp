// SPDX-License-Identifier: GPL-3.0-or-later
// "Seite prüfen" against a plain tidyParseString of the same bytes, in the same run: the whole
// check as the window sees it (the page through the pipe of the child that waits for it, Tidy,
// the result back and decoded), and the check inside one process. The child is the program's own
// checker, pagoro-check.
//
// checkAgainstTidyAlone holds the goal: measured in turn with a plain parse, the whole check takes
// at most 1.3 times as long, for a typical 20 KB page and for 10 MB, and a 20 KB page's result
// comes within 100 ms. The bench prints the figures per size after its run and exits with 3 when
// a goal fails (scripts/bench goes on then; report.py holds the same goals).
#include "PageCheckRunner.h"
#include "TidyCheck.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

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

// The baseline: Tidy's parse as a program would call it plainly, its messages in a buffer.
void parseWithTidyAlone(const std::string& text)
{
    TidyDoc doc = tidyCreate();
    TidyBuffer errors;
    tidyBufInit(&errors);
    tidySetErrorBuffer(doc, &errors);
    tidySetInCharEncoding(doc, "win1252");
    benchmark::DoNotOptimize(tidyParseString(doc, text.c_str()));
    tidyBufFree(&errors);
    tidyRelease(doc);
}

void plainTidyParseString(benchmark::State& state)
{
    const std::string text = page(std::size_t(state.range(0)));
    for (auto _ : state)
        parseWithTidyAlone(text);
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

double threadCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

// The CPU time a process has had so far.
double processCpuMs(qint64 id)
{
    std::ifstream file("/proc/" + std::to_string(id) + "/schedstat");
    double nanoseconds = 0;
    file >> nanoseconds;
    return nanoseconds / 1e6;
}

struct Measured {
    double wallMs = 0;
    double cpuMs = 0;      // both processes
    double childCpuMs = 0; // the child's share
};

Measured measureTidyAlone(const std::string& text)
{
    const double cpu = threadCpuMs();
    const auto begin = std::chrono::steady_clock::now();
    parseWithTidyAlone(text);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - begin).count(), threadCpuMs() - cpu};
}

// From the request to the decoded result; the CPU of both processes in between: the child's from
// its end, less what it used before the request (its start and warming up).
std::optional<Measured> measureCheck(pagoro::PageCheckRunner& runner, const std::string& text)
{
    if (!waitForIdleChild(runner))
        return std::nullopt;
    const qint64 child = runner.waitingChildId();
    const double childBefore = processCpuMs(child);
    const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
    const double cpu = threadCpuMs();
    QEventLoop loop;
    bool ok = false;
    double selfMs = 0;
    std::chrono::steady_clock::time_point end;
    const auto finished = QObject::connect(&runner, &pagoro::PageCheckRunner::finished, &loop,
                                           [&](const pagoro::PageCheckResult&) {
                                               end = std::chrono::steady_clock::now();
                                               selfMs = threadCpuMs() - cpu;
                                               ok = true;
                                               loop.quit();
                                           });
    const auto failed =
        QObject::connect(&runner, &pagoro::PageCheckRunner::failed, &loop, &QEventLoop::quit);
    const auto begin = std::chrono::steady_clock::now();
    runner.start(text, pagoro::Encoding::Windows1252);
    loop.exec();
    QObject::disconnect(finished);
    QObject::disconnect(failed);
    if (!ok)
        return std::nullopt;
    // Reaped, its CPU time is among the children's.
    for (int tries = 0; tries < 10000 && std::filesystem::exists("/proc/" + std::to_string(child));
         ++tries) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double childMs = cpuMs(RUSAGE_CHILDREN) - childrenBefore - childBefore;
    return Measured{std::chrono::duration<double, std::milli>(end - begin).count(),
                    selfMs + childMs, childMs};
}

struct Pair {
    Measured tidy;
    Measured check;
};

// Every pair measured, by page size, over all repetitions.
std::map<long, std::vector<Pair>>& pairsBySize()
{
    static std::map<long, std::vector<Pair>> pairs;
    return pairs;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

template <class Value> double medianOf(const std::vector<Pair>& pairs, Value value)
{
    std::vector<double> values;
    for (const Pair& pair : pairs)
        values.push_back(value(pair));
    return median(values);
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one;
}

// The plain parse and the whole check in turn, each after the child waits idle, the order changed
// from one pair to the next: whatever else the machine does falls on both alike. The ratio is
// taken per pair.
void checkAgainstTidyAlone(benchmark::State& state)
{
    const std::string text = page(std::size_t(state.range(0)));
    pagoro::PageCheckRunner runner;
    std::vector<Pair>& pairs = pairsBySize()[long(state.range(0))];
    const std::size_t first = pairs.size();
    for (auto _ : state) {
        Pair pair;
        const auto checkNow = [&] {
            const auto check = measureCheck(runner, text);
            if (check)
                pair.check = *check;
            return bool(check);
        };
        const bool tidyFirst = pairs.size() % 2 == 1;
        if (tidyFirst && !waitForIdleChild(runner)) {
            state.SkipWithError("no child waits");
            break;
        }
        if (tidyFirst)
            pair.tidy = measureTidyAlone(text);
        if (!checkNow()) {
            state.SkipWithError("the check failed");
            break;
        }
        if (!tidyFirst) {
            if (!waitForIdleChild(runner)) {
                state.SkipWithError("no child waits");
                break;
            }
            pair.tidy = measureTidyAlone(text);
        }
        state.SetIterationTime(pair.check.wallMs / 1e3);
        pairs.push_back(pair);
    }
    const std::vector<Pair> these(pairs.begin() + long(first), pairs.end());
    state.counters["tidy_ms"] = medianOf(these, [](const Pair& p) { return p.tidy.wallMs; });
    state.counters["check_ms"] = medianOf(these, [](const Pair& p) { return p.check.wallMs; });
    state.counters["ratio"] =
        medianOf(these, [](const Pair& p) { return p.check.wallMs / p.tidy.wallMs; });
    state.counters["cpu_ratio"] =
        medianOf(these, [](const Pair& p) { return p.check.cpuMs / p.tidy.cpuMs; });
    state.counters["tidy_cpu_ms"] = medianOf(these, [](const Pair& p) { return p.tidy.cpuMs; });
    state.counters["check_cpu_ms"] = medianOf(these, [](const Pair& p) { return p.check.cpuMs; });
    state.counters["child_cpu_ms"] =
        medianOf(these, [](const Pair& p) { return p.check.childCpuMs; });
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

constexpr double kMaxRatio = 1.3;
constexpr double kResultMs = 100;

// The figures per size over all pairs, and whether the goals hold.
bool reportGoals(const std::string& loadBefore)
{
    bool held = true;
    std::printf("\nThe whole check against a plain tidyParseString, medians of pairs in turn "
                "(load %s before, %s after):\n",
                loadBefore.c_str(), loadAverage().c_str());
    std::printf("%10s %6s %12s %12s %8s %9s %10s  %s\n", "page", "pairs", "tidy ms", "check ms",
                "ratio", "cpu ratio", "limit", "held");
    for (const auto& [size, pairs] : pairsBySize()) {
        if (pairs.empty())
            continue;
        const double ratio =
            medianOf(pairs, [](const Pair& p) { return p.check.wallMs / p.tidy.wallMs; });
        const double checkMs = medianOf(pairs, [](const Pair& p) { return p.check.wallMs; });
        bool ok = ratio <= kMaxRatio;
        if (size == 20 * KB)
            ok = ok && checkMs <= kResultMs;
        held = held && ok;
        std::printf("%10ld %6zu %12.2f %12.2f %8.3f %9.3f %10s  %s\n", size, pairs.size(),
                    medianOf(pairs, [](const Pair& p) { return p.tidy.wallMs; }), checkMs, ratio,
                    medianOf(pairs, [](const Pair& p) { return p.check.cpuMs / p.tidy.cpuMs; }),
                    size == 20 * KB ? "1.3x,100ms" : "1.3x", ok ? "yes" : "NO");
    }
    return held;
}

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
BENCHMARK(checkAgainstTidyAlone)
    ->Arg(20 * KB)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(checkAgainstTidyAlone)
    ->Arg(10 * MB)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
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
    const std::string loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return reportGoals(loadBefore) ? 0 : 3;
}
