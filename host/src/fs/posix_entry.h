// What one directory record of a POSIX enumeration says, with as few system calls as it takes.
#pragma once

#include "fs/fs.h"

namespace pellory::fs {

// Fills `entry` for the record `name` (d_type `d_type`) of the folder open as `dirfd`. The
// record's type decides first; one fstatat is made only for a wanted plain file (its size) or when
// the file system leaves the type unknown. False when it cannot be examined, with
// errno telling why (ENOENT: it vanished in between; EACCES: the folder cannot be searched).
bool describe_entry(int dirfd, const char* name, unsigned char d_type, bool on_fuse,
                    const WantsDetails& wants_details, DirEntry& entry);

}  // namespace pellory::fs
