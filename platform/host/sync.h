// Putting written bytes where they last: what the window's and the page's hosts each do
// (platform/host/posix/, platform/host/web/).
#pragma once

namespace zv {

// After a table, a whole file or a directory's entries were written: 0, or -1 with errno set.
// The window syncs the descriptor; the page asks its own save queue, which merges what other tabs
// saved, to put its files into the browser's storage.
int syncToDisk(int fd);

// The same for a session record's log, whose file alone changed.
int syncRecordLog(int fd);

}  // namespace zv
