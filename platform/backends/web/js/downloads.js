// What the player takes away from the page: the results as one zip file (fflate, bundled into
// the page at build time) and the report in a new tab, for one participant or for all. The
// program says which files and names these are.

mergeInto(LibraryManager.library, {
  $ZVDownloads__deps: ['$FS', '$ZV', '$ZVStorage'],
  $ZVDownloads: {
    reportUrl: null,
    noteMs: 6000,
    noteTimer: null,
    folder: '/download',

    install: function() {
      var results = document.getElementById('zv-results');
      if (results) results.addEventListener('click', function(e) { e.preventDefault(); ZVDownloads.downloadResults(); });
      var report = document.getElementById('zv-report');
      if (report) report.addEventListener('click', ZVDownloads.openReport);
      ZVDownloads.scope = document.getElementById('zv-scope');
      if (ZVDownloads.scope) ZVDownloads.scope.addEventListener('focus', ZVDownloads.fillScope);
      ZVDownloads.note = document.getElementById('zv-note');
    },

    running: function() { return !!ZVStorage.path && typeof Module['_zv_web_results'] === 'function'; },

    today: function() {
      var d = new Date();
      var pad = function(n) { return (n < 10 ? '0' : '') + n; };
      return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
    },

    // Whose results: the choice beside the links once the history names more than one
    // participant; else the participant playing now, or everyone when none was given.
    chosenParticipant: function() {
      var s = ZVDownloads.scope;
      if (s && !s.hidden && s.value !== '*') return s.value;
      if (s && !s.hidden) return '';
      return ZV.takeString(Module['_zv_web_participant']());
    },

    // The choice lists the history's participants; it shows only when there is a choice.
    fillScope: function() {
      var s = ZVDownloads.scope;
      if (!s || !ZVDownloads.running()) return;
      var codes = ZV.takeString(Module['_zv_web_participants']()).split('\n').filter(Boolean);
      var now = ZV.takeString(Module['_zv_web_participant']());
      var many = codes.length > 1 || (codes.length === 1 && now && codes[0] !== now);
      s.hidden = !many;
      if (!many) return;
      var keep = s.value || (now ? now : '*');
      s.textContent = '';
      var all = document.createElement('option');
      all.value = '*';
      all.textContent = 'Visi dalyviai';
      s.appendChild(all);
      codes.forEach(function(c) {
        var o = document.createElement('option');
        o.value = c;
        o.textContent = c;
        s.appendChild(o);
      });
      s.value = codes.indexOf(keep) >= 0 ? keep : '*';
    },

    say: function(text) {
      if (!ZVDownloads.note) return;
      ZVDownloads.note.textContent = text;
      ZVDownloads.note.hidden = false;
      clearTimeout(ZVDownloads.noteTimer);
      ZVDownloads.noteTimer = setTimeout(function() { ZVDownloads.note.hidden = true; }, ZVDownloads.noteMs);
    },

    // One zip file of the tables and a note on whose and when, named as the program names it.
    downloadResults: function() {
      if (!ZVDownloads.running()) return ZVDownloads.say('Zaidimas dar kraunamas.');
      ZVDownloads.fillScope();
      var who = ZVDownloads.chosenParticipant();
      var name = ZV.takeString(ZV.callWithStrings('zv_web_results', [who, ZVDownloads.today()]));
      if (!name) return ZVDownloads.say('Rezultatu dar nera: jie bus cia, kai baigsite pirma lenta.');
      var files = {};
      FS.readdir(ZVDownloads.folder).forEach(function(n) {
        if (n !== '.' && n !== '..') files[n] = FS.readFile(ZVDownloads.folder + '/' + n);
      });
      var zipped = fflate.zipSync(files, {level: 6, mtime: new Date()});
      var a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([zipped], {type: 'application/zip'}));
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 60000);
    },

    // The link's new tab gets the results report, made by the program from the saved files.
    openReport: function(e) {
      if (!ZVDownloads.running()) {  // the program is not running yet
        e.preventDefault();
        return;
      }
      ZVDownloads.fillScope();
      var html = ZV.takeString(ZV.callWithStrings('zv_web_report', [ZVDownloads.chosenParticipant()]));
      if (ZVDownloads.reportUrl) URL.revokeObjectURL(ZVDownloads.reportUrl);
      ZVDownloads.reportUrl = URL.createObjectURL(new Blob([html], {type: 'text/html'}));
      e.currentTarget.href = ZVDownloads.reportUrl;
    },
  },
});
