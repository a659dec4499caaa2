// SPDX-License-Identifier: GPL-3.0-or-later
#include "Volumes.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>

namespace pagoro {

namespace {

// Lists the mounted volumes with their captions and finds the one that holds a path.
// MountedVolumes builds and sorts the list, and VolumeHolding tests a path against each entry
// through IsAtOrBelow. The result is an index, good only for the list that was passed in.
bool IsNetworkFileSystem(const QByteArray& type)
{
    static const QByteArrayList kNetworkTypes = {
        "nfs", "nfs4", "cifs",      "smb3",       "smbfs", "ncpfs", "afs",
        "9p",  "ceph", "glusterfs", "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2"};
    return kNetworkTypes.contains(type);
}

QString Caption(const QStorageInfo& volume)
{
    const QString detail = IsNetworkFileSystem(volume.fileSystemType())
                               ? QString::fromLocal8Bit(volume.device())
                               : volume.name();
    if (detail.isEmpty())
        return volume.rootPath();
    return volume.rootPath() + QStringLiteral(" [") + detail + u']';
}

} // namespace

QList<Volume> MountedVolumes()
{
    QList<Volume> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // A later mount on the same point hides the earlier one.
        const Volume entry{volume.rootPath(), Caption(volume),
                           QFile::encodeName(volume.rootPath())};
        auto same = std::find_if(volumes.begin(), volumes.end(),
                                 [&](const Volume& v) { return v.mountPoint == entry.mountPoint; });
        // Replacing the entry in place keeps each mount point in the list once.
        if (same != volumes.end())
            *same = entry;
        else
            volumes.append(entry);
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    return volumes;
}

bool IsAtOrBelow(const QString& path, const QString& mountPoint)
{
    if (!path.startsWith(mountPoint))
        return false;
    // The prefix must end at a level boundary: /mnt/usb holds /mnt/usb/a but not /mnt/usb2. The
    // root already ends in a slash, so any absolute path passes there. The size test comes first
    // and keeps the index within the path.
    return path.size() == mountPoint.size() || mountPoint.endsWith(u'/') ||
           path[mountPoint.size()] == u'/';
}

qsizetype VolumeHolding(const QList<Volume>& volumes, const QString& path)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < volumes.size(); ++i)
        if (IsAtOrBelow(path, volumes[i].mountPoint) &&
            (best < 0 || volumes[i].mountPoint.size() > volumes[best].mountPoint.size()))
            best = i;
    return best;
}

} // namespace pagoro
