#include "Wildcard.h"

namespace pagoro {

namespace {

// Greedy matching that returns only to the last "*": on a mismatch, that star takes one more
// character and matching resumes behind it.
bool MatchesWildcard(QStringView foldedPattern, QStringView name)
{
    if (foldedPattern.isEmpty())
        return false;
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < foldedPattern.size() && foldedPattern[p] == u'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < foldedPattern.size() &&
                   (foldedPattern[p] == u'?' || foldedPattern[p] == name[n].toCaseFolded())) {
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
    int count = 0;
    for (const QString& pattern : patterns_)
        if (MatchesWildcard(pattern, name))
            ++count;
    return count;
}

} // namespace pagoro
