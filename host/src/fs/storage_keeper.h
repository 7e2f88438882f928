// Keeps the web view's local storage (the page's settings record) through a full disk.
//
// The web view keeps each origin's local storage in one SQLite file, "<origin>.localstorage",
// in the "localstorage" folder of its data directory. When the disk is full at start it cannot
// open that file: it reads nothing, and when it shuts the storage down it takes the file it
// could not open for an empty one and deletes it. A second name for the same file (a hard link,
// which needs no room on the disk) keeps the record through that, and at the next start the
// record gets its own name back and is read again. No byte of the record is copied or written.
//
// Linux only; called once at start, in the first instance, before any web view exists.
#pragma once

#include <string>

namespace pellory::fs {

// For every "<name>.localstorage" in `folder`: makes "<name>.localstorage.kept" a second name of
// it. For every "<name>.localstorage.kept" whose "<name>.localstorage" is gone and that is still
// an SQLite file: gives it that name again (after removing journal files left without their
// database, which SQLite would otherwise apply to it). Failures leave things as they were.
void keep_local_storage(const std::string& folder);

}  // namespace pellory::fs
