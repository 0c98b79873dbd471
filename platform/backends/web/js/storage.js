// The game directory kept between visits: Emscripten's IndexedDB file system under the saved
// files, written back whenever they change, and merged with what other tabs of the page saved.
// Reached through the FS and IDBFS interfaces only.

mergeInto(LibraryManager.library, {
  $ZVStorage__deps: ['$FS', '$IDBFS', '$ZV', '$ZVJ', '$ZVEmbed'],
  $ZVStorage: {
    path: null,
    // The study whose files these are ('' without a protocol). Under one origin each study keeps
    // its files apart: an IndexedDB database, a journal and a save mark of its own, so a study's
    // page loads nothing of the page without a protocol or of another study, and the other way
    // round.
    study: '',
    studyPrefix: 'zorvandeliskas-studija:',
    // Whether a participant's rows go from the browser once they are taken: downloaded by the
    // lab and the lab says the file is kept (a study's own page), or handed to the study's page
    // as they are written (embedded: then they are never stored at all).
    forgets: false,
    databases: {},      // mount point -> its IndexedDB database's name, where not the mount point
    savedSignature: '',
    syncing: false,
    pending: false,     // a save asked for while one was running: it runs next, never dropped
    stats: {started: 0, queued: 0, done: 0, merged: 0, unread: 0},
    intervalMs: 1000,
    lockName: 'zorvandeliskas-save',
    tables: null,       // the results tables' file names, as the program names them
    // Which save was the last, across the tabs: each save marks itself there before it writes. A
    // tab whose own mark is still there, and whose tables IndexedDB holds as it saved them (the
    // same change times: a tab of an older page marks nothing), knows no other tab saved since,
    // and does not read the stored tables again: megabytes in a long history, every second of
    // a board, when the session record changes.
    markKey: 'zorvandeliskas-paskutinis-saugojimas',
    tab: Date.now().toString(36) + '-' + Math.random().toString(36).slice(2),
    ownMark: null,      // this tab's last mark; none at first: its first save reads them all
    savedTimes: {},     // path -> change time of each table as this tab's last save wrote it
    // path -> change time of each session record as this tab last took it from IndexedDB or
    // saved it. A save mirrors the tab's own files, so every other tab's record must be in them:
    // one changed since is this tab's own and is saved; one unchanged is another tab's, and is
    // taken again from IndexedDB whenever it was saved there since, so no save writes it back
    // older or removes it.
    recordTimes: {},

    // What the browser's storage refuses is said on the page at once, while the person can still
    // take the results away: 'journal' (localStorage: a tab closed mid-board may lose its last
    // presses) or 'saves' (IndexedDB: nothing is kept). The worse shows until it is mended.
    refusals: {journal: false, saves: false},
    refusalTexts: {journal: 'page.storage.journal', saves: 'page.storage.saves'},

    refused: function(what, refusing) {
      if (!refusing && !ZVStorage.refusals[what]) return;
      ZVStorage.refusals[what] = refusing;
      var note = document.getElementById('zv-note');
      if (!note) return;
      var r = ZVStorage.refusals, texts = {journal: ZV.text(ZVStorage.refusalTexts.journal), saves: ZV.text(ZVStorage.refusalTexts.saves)};
      var text = r.saves ? texts.saves : r.journal ? texts.journal : '';
      if (text) {
        note.textContent = text;
        note.hidden = false;
      } else if (note.textContent === texts.saves || note.textContent === texts.journal) {
        note.hidden = true;
      }
    },

    install: function() {
      window.addEventListener('pagehide', function() { ZVStorage.saveIfChanged(); });
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') ZVStorage.saveIfChanged();
      });
    },

    // The database a study's files are kept in ("/save" and the like without a study, as ever).
    databaseName: function(path, study) { return study ? ZVStorage.studyPrefix + study : path; },

    // IDBFS names a mount's database after its mount point; a study's takes the study's name.
    nameDatabases: function() {
      if (ZVStorage.namedDatabases) return;
      ZVStorage.namedDatabases = true;
      var open = IDBFS.getDB;
      IDBFS.getDB = function(name, callback) { return open(ZVStorage.databases[name] || name, callback); };
    },

    // Mounts `path` on IndexedDB, in `study`'s database ('' for the page without a protocol), and
    // loads what earlier visits saved there; 1 when it did. A study whose rows go to the page
    // embedding it, and that does not keep them (`keep`), stores nothing: 2, the files then in
    // memory only, as long as the page lives.
    mount: function(path, study, keep) {
      study = study || '';
      ZVStorage.study = study;
      ZVStorage.forgets = !!study && !keep;
      if (study) {
        var own = ZVStorage.studyPrefix + study + ':';
        ZVStorage.markKey = own + 'paskutinis-saugojimas';
        ZVStorage.lockName = own + 'saugojimas';
        ZVJ.prefix = ZVJ.lockPrefix = own + 'zurnalas:';
      }
      FS.mkdirTree(path);
      if (ZVStorage.forgets && ZVEmbed.embedded) {
        // The rows are the study page's as they are written: no journal, nothing saved.
        ZVJ.install();
        ZV.journalAppend = function() { return 1; };
        ZV.journalLeftText = function() { return ''; };
        return Promise.resolve(2);
      }
      ZVStorage.databases[path] = ZVStorage.databaseName(path, study);
      ZVStorage.nameDatabases();
      try {
        FS.mount(IDBFS, {}, path);
      } catch (err) {
        return Promise.resolve(0);
      }
      return new Promise(function(resolve) {
        FS.syncfs(true, function(err) {
          if (err) {
            console.warn('zorvandeliskas: saved files not loaded: ' + err);
            return resolve(0);
          }
          ZVStorage.path = path;
          ZVStorage.savedSignature = ZVStorage.signature();
          ZVStorage.recordTimes = ZVStorage.localRecordTimes();
          // The journals of closed tabs (journal.js), for the program to take in at its start.
          ZVJ.install();
          ZVJ.find().then(function() { resolve(1); });
        });
      });
    },

    watch: function() {
      if (ZVStorage.path) setInterval(ZVStorage.saveIfChanged, ZVStorage.intervalMs);
    },

    // A file of the game directory as the program sees it, or null.
    read: function(name) {
      if (!ZVStorage.path) return null;
      try {
        return FS.readFile(ZVStorage.path + '/' + name);
      } catch (err) {
        return null;
      }
    },

    // The results tables, whose rows only grow: the program says which files they are.
    tableNames: function() {
      if (!ZVStorage.tables) ZVStorage.tables = ZV.takeString(Module['_zv_web_table_files']()).split('\n').filter(Boolean);
      return ZVStorage.tables;
    },

    isTable: function(name) {
      var lower = name.toLowerCase();
      return ZVStorage.tableNames().some(function(t) { return t.toLowerCase() === lower; });
    },

    // Names, sizes and change times of the saved files: a change means a write.
    signature: function() {
      var dir = ZVStorage.path;
      return FS.readdir(dir).filter(function(n) { return n !== '.' && n !== '..'; }).sort()
          .map(function(n) {
            var st = FS.stat(dir + '/' + n);
            return n + ':' + st.size + ':' + st.mtime.getTime();
          }).join('|');
    },

    // Saves run one at a time: one asked for during another runs after it. Across the tabs of
    // the page they take turns under a lock, each first merging in what the others saved.
    saveIfChanged: function() {
      if (!ZVStorage.path) return;
      var stats = ZVStorage.stats;
      if (ZVStorage.syncing) {
        if (!ZVStorage.pending) stats.queued++;
        ZVStorage.pending = true;
        return;
      }
      ZVStorage.pending = false;
      if (ZVStorage.signature() === ZVStorage.savedSignature) {
        if (ZV.journalSaved) ZV.journalSaved(stats.started + 1);
        return ZVStorage.idle();
      }
      ZVStorage.syncing = true;
      var generation = ++stats.started;
      ZVStorage.underLock(function(unlock, locked) {
        var lastWasMine = locked && ZVStorage.ownMark !== null && ZVStorage.readMark() === ZVStorage.ownMark;
        ZVStorage.mergeStored(lastWasMine, function() {
          var now = ZVStorage.signature(), times = ZVStorage.tableTimes();
          // Marked before the write: a tab that dies writing still makes the others read.
          ZVStorage.ownMark = ZVStorage.writeMark(ZVStorage.tab + ':' + generation);
          var records = ZVStorage.localRecordTimes();
          FS.syncfs(false, function(err) {
            if (err) console.warn('zorvandeliskas: saved files not written: ' + err);
            else ZVStorage.savedSignature = now;
            ZVStorage.refused('saves', !!err);
            ZVStorage.savedTimes = err ? {} : times;
            if (!err) Object.assign(ZVStorage.recordTimes, records);
            if (!err && ZV.journalSaved) ZV.journalSaved(generation);
            stats.done++;
            ZVStorage.syncing = false;
            unlock();
            if (ZVStorage.pending) ZVStorage.saveIfChanged();
            else ZVStorage.idle();
          });
        });
      });
    },

    idleWaiters: [],

    // Runs `f` once no save is running or waiting.
    whenIdle: function(f) {
      if (!ZVStorage.syncing && !ZVStorage.pending) return f();
      ZVStorage.idleWaiters.push(f);
    },

    idle: function() {
      var waiting = ZVStorage.idleWaiters.splice(0);
      waiting.forEach(function(f) { f(); });
    },

    // Resolves once the files as they are now are in IndexedDB (or, should the browser refuse
    // them, after a few seconds: the journal then still holds the rows).
    whenSaved: function() {
      var until = Date.now() + 5000;
      return new Promise(function(resolve) {
        (function look() {
          if (!ZVStorage.path || Date.now() > until) return resolve();
          if (!ZVStorage.syncing && !ZVStorage.pending && ZVStorage.signature() === ZVStorage.savedSignature) return resolve();
          if (!ZVStorage.syncing) ZVStorage.saveIfChanged();
          setTimeout(look, 50);
        })();
      });
    },

    // The participants' files: the results tables and the session records.
    participantFiles: function() {
      if (!ZVStorage.path) return [];
      return FS.readdir(ZVStorage.path).filter(function(n) {
        return n !== '.' && n !== '..' && (ZVStorage.isTable(n) || ZVStorage.isRecord(n));
      });
    },

    // Removes the participants' files from the page and from IndexedDB, and this study's
    // journals from localStorage: what the lab has taken. Only between sessions (the program
    // holds no table then). Calls `done(ok)` once IndexedDB holds them no more.
    forget: function(done) {
      if (!ZVStorage.path) return done(false);
      ZVStorage.whenIdle(function() {
        ZVStorage.syncing = true;
        ZVStorage.underLock(function(unlock) {
          var dir = ZVStorage.path;
          ZVStorage.participantFiles().forEach(function(n) {
            try { FS.unlink(dir + '/' + n); } catch (err) {}
          });
          ZVJ.forgetAll();
          var now = ZVStorage.signature();
          // Straight to IndexedDB, with no merge first: a merge would bring the stored rows back.
          ZVStorage.ownMark = ZVStorage.writeMark(ZVStorage.tab + ':forget');
          FS.syncfs(false, function(err) {
            if (err) console.warn('zorvandeliskas: saved files not removed: ' + err);
            else ZVStorage.savedSignature = now;
            ZVStorage.savedTimes = {};
            ZVStorage.syncing = false;
            unlock();
            if (ZVStorage.pending) ZVStorage.saveIfChanged();
            else ZVStorage.idle();
            done(!err);
          });
        });
      });
    },

    // Runs `run(unlock, locked)` under the lock across the tabs, or without it (`locked` false)
    // where the browser has none.
    underLock: function(run) {
      var locks = typeof navigator !== 'undefined' && navigator.locks;
      if (!locks) return run(function() {}, false);
      locks.request(ZVStorage.lockName, function() {
        return new Promise(function(resolve) { run(resolve, true); });
      }).catch(function(err) { console.warn('zorvandeliskas: ' + err); });
    },

    // The last save's mark, or null where localStorage cannot be read.
    readMark: function() {
      try { return window.localStorage.getItem(ZVStorage.markKey); } catch (err) { return null; }
    },

    // Marks a save as the last; `mark`, or null where it could not be written.
    writeMark: function(mark) {
      try {
        window.localStorage.setItem(ZVStorage.markKey, mark);
        return mark;
      } catch (err) {
        return null;
      }
    },

    // A session record's name, by the rule the replay lists them with.
    isRecord: function(name) {
      var replay = Module['zvReplay'];
      return !!(replay && replay.namePattern.test(name));
    },

    // The change time of each session record in the game directory, by path.
    localRecordTimes: function() {
      var times = {}, dir = ZVStorage.path;
      FS.readdir(dir).forEach(function(n) {
        if (ZVStorage.isRecord(n)) times[dir + '/' + n] = FS.stat(dir + '/' + n).mtime.getTime();
      });
      return times;
    },

    // Whether the stored copy of a record at `path` is another tab's newer one: this tab has not
    // changed its own copy since it last took or saved it (or never had one).
    takesStoredRecord: function(path, storedTime) {
      var seen = ZVStorage.recordTimes[path], local = null;
      try { local = FS.stat(path).mtime.getTime(); } catch (err) {}
      if (local === null) return seen === undefined;  // a record this tab removed stays removed
      return local === seen && storedTime !== local;
    },

    // The change time of each results table in the game directory, by path.
    tableTimes: function() {
      var times = {}, dir = ZVStorage.path;
      FS.readdir(dir).forEach(function(n) {
        if (n !== '.' && n !== '..' && ZVStorage.isTable(n)) times[dir + '/' + n] = FS.stat(dir + '/' + n).mtime.getTime();
      });
      return times;
    },

    // Brings into the page's files what other tabs saved since: tables this tab does not have,
    // the rows of a table that this tab's copy lacks (appended at its end), and the other tabs'
    // session records as they stored them. The stored copies come through IDBFS's own reading
    // of its store. With `lastWasMine`, a table stored with the change time this tab's last save
    // gave it is this tab's own, and is not read.
    mergeStored: function(lastWasMine, done) {
      var finish = function() { try { done(); } catch (err) { console.warn('zorvandeliskas: ' + err); } };
      var mount;
      try {
        mount = FS.lookupPath(ZVStorage.path).node.mount;
      } catch (err) {
        return finish();
      }
      IDBFS.getRemoteSet(mount, function(err, remote) {
        if (err) return finish();
        var prefix = ZVStorage.path + '/';
        var paths = Object.keys(remote.entries).filter(function(p) {
          var name = p.slice(prefix.length);
          if (p.indexOf(prefix) !== 0 || name.indexOf('/') >= 0 || !ZVStorage.isTable(name)) return false;
          return !(lastWasMine && remote.entries[p].timestamp.getTime() === ZVStorage.savedTimes[p]);
        });
        var records = Object.keys(remote.entries).filter(function(p) {
          var name = p.slice(prefix.length);
          return p.indexOf(prefix) === 0 && ZVStorage.isRecord(name) && ZVStorage.takesStoredRecord(p, remote.entries[p].timestamp.getTime());
        });
        if (!paths.length) {
          if (lastWasMine) ZVStorage.stats.unread++;
          if (!records.length) return finish();
        }
        paths = paths.concat(records);
        var store;
        try {
          store = remote.db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
        } catch (e) {
          return finish();
        }
        var stored = {}, left = paths.length;
        paths.forEach(function(p) {
          IDBFS.loadRemoteEntry(store, p, function(e, entry) {
            if (!e && entry && entry.contents) stored[p.slice(prefix.length)] = entry.contents;
            if (--left) return;
            try {
              Object.keys(stored).forEach(function(name) {
                var path = prefix + name;
                if (!ZVStorage.isRecord(name)) return ZVStorage.mergeFile(name, stored[name]);
                // The stored copy whole, with its change time: the save then leaves it as it is.
                var time = remote.entries[path].timestamp.getTime();
                FS.writeFile(path, stored[name]);
                FS.utime(path, time, time);
                ZVStorage.recordTimes[path] = time;
              });
            } catch (e2) {
              console.warn('zorvandeliskas: saved rows not merged: ' + e2);
            }
            finish();
          });
        });
      });
    },

    // A stored table into the page's own: the program merges them, row by row as it reads them.
    mergeFile: function(name, storedBytes) {
      var path = ZVStorage.path + '/' + name;
      if (ZVStorage.read(name) === null) {
        FS.writeFile(path, storedBytes);
        ZVStorage.stats.merged++;
        return;
      }
      var scratch = '/tmp/zv-stored-table';
      FS.writeFile(scratch, storedBytes);
      try {
        if (ZV.callWithStrings('zv_web_merge_table', [path, scratch])) ZVStorage.stats.merged++;
      } finally {
        try { FS.unlink(scratch); } catch (e) {}
      }
    },
  },

  zvweb_watch_save__deps: ['$ZVStorage'],
  zvweb_watch_save: function() { ZVStorage.watch(); },
});
