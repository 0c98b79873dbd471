#include "platform/host/sync.h"

#include <emscripten.h>

namespace zv {

namespace {

// The page keeps its files in IndexedDB. A system sync there would write the whole directory at
// once, over what another tab of the page saved; the page's own save queue (which merges those
// rows first) is asked instead, at once.
EM_JS(void, zvweb_request_save, (), {
  if (typeof ZVStorage !== 'undefined') ZVStorage.saveIfChanged();
});
// As for the tables: the page's own save queue puts the files into IndexedDB.
EM_JS(void, zvweb_request_record_save, (), {
  if (typeof ZV !== 'undefined' && ZV.saveIfChanged) ZV.saveIfChanged();
});

}  // namespace

int syncToDisk(int) {
  zvweb_request_save();
  return 0;
}

int syncRecordLog(int) {
  zvweb_request_record_save();
  return 0;
}

}  // namespace zv
