/*
 * Flushes with fsync, or fdatasync, which skips metadata such as timestamps.
 */
#include "platform/host/sync.h"

#include <unistd.h>

namespace zv {

int syncToDisk(int fd) { return ::fsync(fd); }

int syncRecordLog(int fd) { return ::fdatasync(fd); }

}  // namespace zv
