// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wildcard.h"

namespace pagoro {

namespace {

// Greedy matching that returns only to the last "*": on a mismatch, that star takes one more
// character and matching resumes behind it. Both texts come case-folded as whole strings, so
// that letters outside the Basic Multilingual Plane, written as surrogate pairs, are folded too.
bool MatchesWildcard(QStringView foldedPattern, QStringView foldedName)
{
    if (foldedPattern.isEmpty())
        return false;
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < foldedName.size()) {
        if (p < foldedPattern.size() && foldedPattern[p] == u'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < foldedPattern.size() &&
                   (foldedPattern[p] == u'?' || foldedPattern[p] == foldedName[n])) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < foldedPattern.size() && foldedPattern[p] == u'*')
        ++p;
    return p == foldedPattern.size();
}

} // namespace

FileMask::FileMask(const QString& mask)
{
    for (const QString& pattern : mask.split(u';'))
        patterns_.append(pattern.toCaseFolded());
}

int FileMask::matchCount(QStringView name) const
{
    const QString foldedName = name.toString().toCaseFolded();
    int count = 0;
    for (const QString& pattern : patterns_)
        if (MatchesWildcard(pattern, foldedName))
            ++count;
    return count;
}

} // namespace pagoro
