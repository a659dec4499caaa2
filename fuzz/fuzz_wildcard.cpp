// SPDX-License-Identifier: GPL-3.0-or-later
// The file-list mask against a model that matches by dynamic programming over the whole
// case-folded pattern and name: "*" any run, "?" one character, ";" between patterns.
#include "FuzzModel.h"
#include "Wildcard.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool ModelMatches(const QString& pattern, const QString& name)
{
    if (pattern.isEmpty())
        return false;
    const QString p = pattern.toCaseFolded();
    const QString n = name.toCaseFolded();
    // matches[j]: the pattern read so far matches the first j characters of the name.
    std::vector<bool> matches(std::size_t(n.size()) + 1, false);
    matches[0] = true;
    for (const QChar c : p) {
        std::vector<bool> next(matches.size(), false);
        for (std::size_t j = 0; j < matches.size(); ++j) {
            if (c == u'*')
                next[j] = matches[j] || (j > 0 && next[j - 1]);
            else if (j > 0)
                next[j] = matches[j - 1] && (c == u'?' || c == n[qsizetype(j - 1)]);
        }
        matches = std::move(next);
    }
    return matches.back();
}

int ModelCount(const QString& mask, const QString& name)
{
    int count = 0;
    for (const QString& pattern : mask.split(u';'))
        count += ModelMatches(pattern, name) ? 1 : 0;
    return count;
}

} // namespace

// The input is the mask, a NUL byte, then the name, both UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString mask = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString name = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));
    FUZZ_CHECK(pagoro::FileMask(mask).matchCount(name) == ModelCount(mask, name));
    return 0;
}
