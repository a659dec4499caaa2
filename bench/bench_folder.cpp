// SPDX-License-Identifier: GPL-3.0-or-later
// The picture chooser's reading of a large folder beside Qt's own listing with the same filters
// and order.

#include "Folder.h"
#include "PictureChooser.h"
#include "Wildcard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace pagoro;

namespace {

// 10,000 files, half of them pictures by the mask, some with upper-case extensions.
const QString& pictureFolder()
{
    // Static, so both benchmarks list the same files; the folder is removed when the process
    // exits.
    static QTemporaryDir dir(QStringLiteral("/var/tmp/pagoro-bench-XXXXXX"));
    // Runs once, at the first call; a throw leaves it unset, so a later call would try again.
    static const bool filled = [] {
        const char* extensions[] = {".jpg", ".gif", ".JPG", ".png", ".html"};
        // Paired by index with the extensions: 2000 .jpg + 2000 .gif + 1000 .JPG give the 5000
        // names both benchmarks expect.
        const int counts[] = {2000, 2000, 1000, 2500, 2500};
        for (int kind = 0; kind < 5; ++kind)
            for (int i = 0; i < counts[kind]; ++i) {
                // Numbering restarts for each extension, so "Bild 0.jpg" and "Bild 0.JPG" both
                // occur and need a case-sensitive file system to stay two files.
                QFile file(dir.filePath(QStringLiteral("Bild %1%2").arg(i).arg(extensions[kind])));
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot create the picture folder");
            }
        return true;
    }();
    static const QString path = filled ? dir.path() : QString();
    return path;
}

void readFolderOfChooser(benchmark::State& state)
{
    const FileMask mask(PictureChooser::kMask);
    for (auto _ : state) {
        const FolderListing listing = ReadFolder(QFile::encodeName(pictureFolder()), mask);
        if (listing.files.size() != 5000)
            state.SkipWithError("wrong number of pictures");
    }
}

void entryListOfQt(benchmark::State& state)
{
    const QDir folder(pictureFolder());
    // Without QDir::CaseSensitive these patterns also match .JPG.
    const QStringList filters{QStringLiteral("*.jpg"), QStringLiteral("*.gif")};
    for (auto _ : state) {
        // AllDirs lists folders whatever their names; the folder has no subfolders, so the count
        // stays 5000.
        const QStringList names =
            folder.entryList(filters, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                             QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        if (names.size() != 5000)
            state.SkipWithError("wrong number of pictures");
    }
}

} // namespace

// Wall time also counts waiting for the file system, which CPU time would leave out.
BENCHMARK(readFolderOfChooser)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(entryListOfQt)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
