// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace pagoro {

// A file-name mask such as "*.jpg;*.gif": patterns separated by ";", each taken exactly as
// written. "*" stands for any run of characters, "?" for exactly one; letter case is ignored.
// An empty pattern matches nothing.
class FileMask {
public:
    explicit FileMask(const QString& mask);

    // How many of the patterns the name matches. A listing made pattern by pattern lists a name
    // once for each.
    int matchCount(QStringView name) const;

private:
    QStringList patterns_; // case-folded
};

} // namespace pagoro
