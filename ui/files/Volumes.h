// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace pagoro {

// A mounted volume as the drive selector shows it.
struct Volume {
    QString mountPoint;
    QString caption; // the mount point, then the label or a network volume's source in brackets
    QByteArray path = {}; // the mount point as the system names it
};

// The volumes a user would browse, in order of their mount points; pseudo file systems are left
// out. Listing reads the mount table and the disk labels and asks each mounted file system for its
// size; no device is opened, and a drive without a medium is not mounted, so nothing waits for one.
QList<Volume> MountedVolumes();

// The volume whose mount point holds the path (the longest one that does), or -1.
qsizetype VolumeHolding(const QList<Volume>& volumes, const QString& path);

// Whether the folder lies at or below the mount point.
bool IsAtOrBelow(const QString& path, const QString& mountPoint);

} // namespace pagoro
