// SPDX-License-Identifier: MIT
#pragma once
// UUCP lock files: how serial programs on Linux tell each other that a device is in use. A
// file "LCK..<device>" in the lock directory holds the pid of the program that uses the
// device, as ten characters and a newline.
#include "platform/failure.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The lock file's name for a device: "LCK.." and the device's name under /dev, each '/'
// replaced by '_' (/dev/ttyUSB0 gives LCK..ttyUSB0, /dev/pts/3 gives LCK..pts_3); a device
// elsewhere gives its base name. A symbolic link gives a name of its own, not its device's:
// terminal programs name their lock after the path they were given.
std::string lockFileName(const std::string& devicePath);

// /run/lock, or /var/lock where there is none.
std::string systemLockDirectory();

// Whether the lock keeps the device from us, and who holds it: none when there is no lock,
// only one whose process has ended, or one that holds our own pid. A lock that cannot be
// read, names no process or is no regular file (a symbolic link, wherever it leads; a fifo;
// a device) counts as held. A link is never followed, and no terminal becomes ours by it.
std::optional<Failure> foreignLock(const std::string& lockPath);

enum class OwnLock { Created, NotPossible, HeldByAnother };

// Creates our own lock, in place of one whose process has ended or that holds our pid.
// Another program may have created one since we looked, even in place of the one we remove;
// then its holder decides. HeldByAnother: why names the holder. NotPossible: why tells what
// stopped us (a directory we may not write or none at all, a stale lock we may not remove:
// another user's in a directory that keeps each user's files).
OwnLock createOwnLock(const std::string& lockPath, Failure& why);

// Removes the lock only while it still holds our pid. Another program may have removed
// ours meanwhile and put its own there, even between our look and the removal.
void removeOwnLock(const std::string& lockPath);

// For tests: runs each time a lock has been found to give way (stale, or ours) and is about
// to be removed, where another program may put its own in its place.
void setBeforeLockRemoval(std::function<void(const std::string& lockPath)> hook);

}  // namespace platform
