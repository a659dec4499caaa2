// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Shell.h"
#include "Unit1.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace pagoro::bench {

inline std::size_t sizeOf(const benchmark::State& state) { return std::size_t(state.range(0)); }

// The scratch folder is on the same file system as the user's files would be, never a tmpfs.
inline QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QStringLiteral("/var/tmp/pagoro-bench-XXXXXX"));
    return dir;
}

// The main window's document holds a page of about `bytes`; what earlier repetitions appended
// stays, so that the page is laid out once per size, not once per repetition.
inline void holdPage(std::size_t bytes, std::string (*makePage)(std::size_t))
{
    static std::size_t held = 0;
    if (held != bytes)
        Form1->Document().SetText(makePage(bytes));
    held = bytes;
}

} // namespace pagoro::bench
