// The page's journal: each results row the program writes goes into localStorage at once, since
// the tab may be closed before the files reach IndexedDB. A tab holds a Web Lock on its journal
// while it lives; at the next start the journals of closed tabs are handed to the program, which
// puts what they hold into the tables, and each is forgotten once those tables are saved.
// Embedded in a study's page that keeps the rows itself, no file is saved: the journal is then the
// only copy in the browser, and each part of it goes once the study page says the boards it holds
// are kept (`taken`, from embed.js), not on a save.
// Linked with --js-library beside js/storage.js, which saves the tables; the program calls
// ZV.journal* through EM_JS.

var ZvJournal = {
  $ZVJ__deps: ['$ZV', '$ZVStorage', '$ZVEmbed'],
  $ZVJ: {
    prefix: 'zorvandeliskas-zurnalas:',
    lockPrefix: 'zorvandeliskas-zurnalas:',
    left: [],          // {name, text} of closed tabs, found before the program started
    held: {},          // this tab's journals: name -> true once its lock was asked for
    forget: {},        // name -> the save count after which it may go
    trims: {},         // own journal name -> length it may lose once the next save is done
    untilTaken: false, // the study page keeps the rows: what the journal held goes once it says so

    storage: function() {
      try { return window.localStorage; } catch (err) { return null; }
    },

    install: function() {
      ZV.journalAppend = ZVJ.append;
      ZV.journalClear = ZVJ.clear;
      ZV.journalRecovered = ZVJ.recovered;
      ZV.journalLeftText = function() {
        return ZVJ.left.map(function(j) { return j.name + '\x1f' + j.text; }).join('\x1e');
      };
      ZV.journalFind = ZVJ.find;
      ZV.journalSaved = ZVJ.saved;
    },

    append: function(name, text) {
      // A refusal is told to the program (0), which then keeps the board's row in the tables
      // from its start, and to the person on the page.
      var s = ZVJ.storage();
      if (!s) return ZVJ.refused();
      try {
        s.setItem(ZVJ.prefix + name, (s.getItem(ZVJ.prefix + name) || '') + text);
      } catch (err) {
        return ZVJ.refused();
      }
      ZVStorage.refused('journal', false);
      if (!ZVJ.held[name]) {
        ZVJ.held[name] = true;
        var locks = typeof navigator !== 'undefined' && navigator.locks;
        if (locks) locks.request(ZVJ.lockPrefix + name, function() { return new Promise(function() {}); });
      }
      return 1;
    },

    refused: function() {
      ZVStorage.refused('journal', true);
      return 0;
    },

    // What the journal holds now is in the files: it goes once they are saved.
    clear: function(name) {
      var s = ZVJ.storage();
      if (!s) return;
      // Embedded, the rows it holds are kept once the study page has the boards ended so far.
      ZVJ.trims[name] = {length: (s.getItem(ZVJ.prefix + name) || '').length, after: ZVStorage.stats.started,
                         boards: ZVEmbed.boardsEnded};
      ZVStorage.saveIfChanged();
    },

    recovered: function(name) {
      ZVJ.forget[name] = ZVStorage.stats.started;
      ZVStorage.saveIfChanged();
    },

    // The study page keeps this page's first `boards` boards (embedded, nothing saved): the
    // journal goes as far as it held those; a journal of a closed tab taken in goes too (its rows
    // are in this page's tables, the board in play one of them). With `all` the study keeps
    // everything: every journal this page held or took in goes.
    taken: function(boards, all) {
      var s = ZVJ.storage();
      if (!s || !ZVJ.untilTaken) return;
      if (all) return ZVJ.forgetAll();
      Object.keys(ZVJ.forget).forEach(function(name) { s.removeItem(ZVJ.prefix + name); });
      ZVJ.forget = {};
      Object.keys(ZVJ.trims).forEach(function(name) {
        var t = ZVJ.trims[name];
        if (t.boards > boards) return;
        ZVJ.trim(s, name, t.length);
        delete ZVJ.trims[name];
      });
    },

    trim: function(s, name, length) {
      var text = s.getItem(ZVJ.prefix + name) || '';
      if (text.length <= length) s.removeItem(ZVJ.prefix + name);
      else s.setItem(ZVJ.prefix + name, text.slice(length));
    },

    // A save that started after the request is done: the rows are in IndexedDB.
    saved: function(startedBefore) {
      var s = ZVJ.storage();
      if (!s || ZVJ.untilTaken) return;
      Object.keys(ZVJ.forget).forEach(function(name) {
        if (ZVJ.forget[name] < startedBefore) {
          s.removeItem(ZVJ.prefix + name);
          delete ZVJ.forget[name];
        }
      });
      Object.keys(ZVJ.trims).forEach(function(name) {
        var t = ZVJ.trims[name];
        if (t.after >= startedBefore) return;
        ZVJ.trim(s, name, t.length);
        delete ZVJ.trims[name];
      });
    },

    // The lab took the rows: this tab's journals, and those of closed tabs it took in, go.
    forgetAll: function() {
      var s = ZVJ.storage();
      if (!s) return;
      Object.keys(ZVJ.held).concat(ZVJ.left.map(function(j) { return j.name; })).forEach(function(name) {
        s.removeItem(ZVJ.prefix + name);
      });
      ZVJ.left = [];
      ZVJ.forget = {};
      ZVJ.trims = {};
    },

    // Before the program starts: the journals that no open tab holds.
    find: function() {
      var s = ZVJ.storage();
      if (!s) return Promise.resolve();
      var names = [];
      for (var i = 0; i < s.length; i++) {
        var key = s.key(i);
        if (key && key.indexOf(ZVJ.prefix) === 0) names.push(key.slice(ZVJ.prefix.length));
      }
      if (!names.length) return Promise.resolve();
      var locks = typeof navigator !== 'undefined' && navigator.locks;
      var query = locks ? locks.query() : Promise.resolve({held: []});
      return query.then(function(state) {
        var live = {};
        (state.held || []).forEach(function(l) { live[l.name] = true; });
        ZVJ.left = names.filter(function(n) { return !live[ZVJ.lockPrefix + n]; })
            .map(function(n) { return {name: n, text: s.getItem(ZVJ.prefix + n) || ''}; });
      }).catch(function() {});
    },
  },
};

mergeInto(LibraryManager.library, ZvJournal);
