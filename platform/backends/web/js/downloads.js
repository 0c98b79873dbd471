// What the player takes away from the page: the results as one zip file (fflate, bundled into
// the page at build time), the same tables as a Psych-DS dataset, and the report in a new tab,
// for one participant or for all. The program says which files and names these are.

mergeInto(LibraryManager.library, {
  $ZVDownloads__deps: ['$FS', '$ZV', '$ZVStorage'],
  $ZVDownloads: {
    reportUrl: null,
    noteMs: 6000,
    noteTimer: null,
    folder: '/download',

    // The lab's tools act only where the page shows them (shell.html's zvLab).
    allowed: function() { return !window.zvLab || window.zvLab.allowed(); },

    install: function() {
      ZVDownloads.installForget();
      var results = document.getElementById('zv-results');
      if (results) results.addEventListener('click', function(e) { e.preventDefault(); ZVDownloads.downloadResults(); });
      var dataset = document.getElementById('zv-psychds');
      if (dataset) dataset.addEventListener('click', function(e) { e.preventDefault(); ZVDownloads.downloadPsychDs(dataset); });
      var report = document.getElementById('zv-report');
      if (report) report.addEventListener('click', ZVDownloads.openReport);
      ZVDownloads.scope = document.getElementById('zv-scope');
      if (ZVDownloads.scope) ZVDownloads.scope.addEventListener('focus', ZVDownloads.fillScope);
      ZVDownloads.note = document.getElementById('zv-note');
      ZVDownloads.listenToReports();
    },

    // The page's language, for the report's words (the report program reads request.language).
    language: function() { return window.zvLang ? window.zvLang.code : 'default'; },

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
      all.textContent = ZV.text('page.scope.all');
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
    // A study's page that does not keep the rows hands over all it holds (every participant's
    // rows and session records), and once the lab says the file is kept, removes them.
    downloadResults: function() {
      if (!ZVDownloads.allowed()) return;
      if (!ZVDownloads.running()) return ZVDownloads.say(ZV.text('page.downloads.loading'));
      ZVDownloads.fillScope();
      var forgets = ZVStorage.forgets;
      var who = forgets ? '' : ZVDownloads.chosenParticipant();
      var name = ZV.takeString(ZV.callWithStrings('zv_web_results', [who, ZVDownloads.today()]));
      if (!name) return ZVDownloads.say(ZV.text('page.downloads.none'));
      var files = {};
      FS.readdir(ZVDownloads.folder).forEach(function(n) {
        if (n !== '.' && n !== '..') files[n] = FS.readFile(ZVDownloads.folder + '/' + n);
      });
      if (forgets) {
        ZVStorage.participantFiles().filter(ZVStorage.isRecord).forEach(function(n) {
          files[n] = FS.readFile(ZVStorage.path + '/' + n);
        });
      }
      var zipped = fflate.zipSync(files, {level: 6, mtime: new Date()});
      ZVDownloads.hand(name, zipped);
      if (forgets) ZVDownloads.offerForget();
    },

    // The zip's bytes handed to the browser as a download named `name`.
    hand: function(name, zipped) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([zipped], {type: 'application/zip'}));
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 60000);
    },

    // The protocol the program plays (the last "--protocol PATH" among main's arguments, as the
    // program takes it), as the program describes it: its file, study and sha256; '' without one.
    playedProtocol: function() {
      var args = typeof arguments_ !== 'undefined' ? arguments_ : (Module['arguments'] || []);
      var at = args.lastIndexOf('--protocol');
      if (at < 0 || at + 1 >= args.length) return '';
      return ZV.takeString(ZV.callWithStrings('zv_web_protocol', [String(args[at + 1])]));
    },

    // The tables "Rezultatai" would give, as the Psych-DS dataset the window's --export psych-ds
    // makes of them: made and zipped by the report's worker, so the page's main thread only
    // hands the file over. A study's page hands over all it holds, as "Rezultatai" does, but
    // offers to forget nothing: the dataset leaves out the session records.
    downloadPsychDs: function(link) {
      if (!ZVDownloads.allowed()) return;
      if (!ZVDownloads.running()) return ZVDownloads.say(ZV.text('page.downloads.loading'));
      if (ZVDownloads.makingDataset) return;  // one at a time: the click before is still being made
      ZVDownloads.fillScope();
      var who = ZVStorage.forgets ? '' : ZVDownloads.chosenParticipant();
      ZVDownloads.makingDataset = true;
      if (link) link.setAttribute('aria-busy', 'true');
      var request = {kind: 'psychds', participant: who, date: ZVDownloads.today(), protocol: ZVDownloads.playedProtocol()};
      ZVDownloads.askReportWorker(request).catch(function(err) {
        return {problem: String(err && err.message || err)};
      }).then(function(made) {
        ZVDownloads.makingDataset = false;
        if (link) link.removeAttribute('aria-busy');
        if (!made || made.problem) return ZVDownloads.say(ZV.text('page.downloads.psychds-failed', {problem: made ? made.problem : ''}));
        if (!made.zip) return ZVDownloads.say(ZV.text('page.downloads.none'));
        ZVDownloads.hand(made.zip, made.bytes);
      });
    },

    // After a study's download: the rows leave the browser once the lab says the file is kept.
    // While a participant plays they stay (the program is writing them), to be taken again after.
    offerForget: function() {
      var study = Module['zvStudy'];
      if (study && study.sessionRunning()) {
        return ZVDownloads.say(ZV.text('page.downloads.playing'));
      }
      var ask = document.getElementById('zv-forget-confirm');
      if (ask && ask.showModal) ask.showModal();
      else if (window.confirm(document.getElementById('zv-forget-text').textContent)) ZVDownloads.forget();
    },

    forget: function() {
      var study = Module['zvStudy'];
      if (study && study.sessionRunning()) return;  // a session started meanwhile: its rows stay
      ZVStorage.forget(function(ok) {
        ZVDownloads.say(ZV.text(ok ? 'page.downloads.forgotten' : 'page.downloads.not-forgotten'));
      });
    },

    installForget: function() {
      var ask = document.getElementById('zv-forget-confirm');
      if (!ask) return;
      ask.addEventListener('keydown', function(e) { e.stopPropagation(); });
      document.getElementById('zv-forget-yes').addEventListener('click', function() {
        ask.close();
        ZVDownloads.forget();
      });
      document.getElementById('zv-forget-no').addEventListener('click', function() { ask.close(); });
    },

    // The link's new tab gets the results report, made from the saved files by the program in a
    // worker (zv-report.js), pictures and all, so the page's main thread is not held up. The tab
    // is the link's own, opened by the click with noopener: the browser gives it a process of its
    // own, where the report is parsed and laid out away from the game. It shows a page that
    // waits on a BroadcastChannel for the report's address. Without BroadcastChannel the tab is
    // opened here and shares the page's process.
    openReport: function(e) {
      if (!ZVDownloads.allowed()) return e.preventDefault();
      var link = e.currentTarget;
      if (!ZVDownloads.running() || !link || typeof BroadcastChannel === 'undefined') e.preventDefault();
      if (!ZVDownloads.running()) return;  // the program is not running yet
      var show = e.defaultPrevented ? ZVDownloads.openedTab() : ZVDownloads.linkTab(link);
      ZVDownloads.fillScope();
      ZVDownloads.makeReport(ZVDownloads.chosenParticipant()).then(function(page) {
        if (ZVDownloads.reportUrl) URL.revokeObjectURL(ZVDownloads.reportUrl);
        ZVDownloads.reportUrl = URL.createObjectURL(typeof page === 'string' ? new Blob([page], {type: 'text/html'}) : page);
        show(ZVDownloads.reportUrl);
      });
    },

    tabs: 0,

    // The click goes on to open the link, now a page that waits in its new tab and goes on to
    // the report's address when told it; the link is put back once the click is done.
    linkTab: function(link) {
      var name = 'zv-report-' + Date.now() + '-' + (++ZVDownloads.tabs);
      var channel = new BroadcastChannel(name);
      var escape = function(t) { return t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;'); };
      var waiting = '<!doctype html><html lang="' + escape(ZV.text('page.html-lang')) + '"><meta charset="utf-8"><title>' +
        escape(ZV.text('page.report')) + '</title><script>' +
        'var c = new BroadcastChannel(' + JSON.stringify(name) + ');' +
        'c.onmessage = function(e) { c.close(); location.replace(e.data); };' +
        'c.postMessage("ready");</' + 'script>';
      var waitUrl = URL.createObjectURL(new Blob([waiting], {type: 'text/html'}));
      var kept = ['href', 'rel', 'target'].map(function(name) { return [name, link.getAttribute(name)]; });
      link.href = waitUrl;
      link.rel = 'noopener';
      link.target = '_blank';
      setTimeout(function() {
        kept.forEach(function(a) {
          if (a[1] === null) link.removeAttribute(a[0]);
          else link.setAttribute(a[0], a[1]);
        });
      }, 0);
      var opened = new Promise(function(resolve) {
        channel.onmessage = function(m) { if (m.data === 'ready') resolve(); };
      });
      return function(url) {
        opened.then(function() {
          channel.postMessage(url);
          channel.close();
          URL.revokeObjectURL(waitUrl);
        });
      };
    },

    // A tab opened from the click and sent to the report; where the browser kept it from
    // opening, the report takes the page's place.
    openedTab: function() {
      var tab = window.open('', '_blank');
      return function(url) {
        if (tab) tab.location.href = url;
        else location.href = url;
      };
    },

    requests: 0,
    pending: {},

    // The saved files the report is made from, by name.
    savedFiles: function() {
      var dir = ZVStorage.path, files = {};
      FS.readdir(dir).forEach(function(n) {
        if (n === '.' || n === '..' || !FS.isFile(FS.stat(dir + '/' + n).mode)) return;
        if (/\.zvr$/.test(n)) return;  // the session records: the report reads none of them
        files[n] = FS.readFile(dir + '/' + n).buffer;
      });
      return files;
    },

    // The hidden frame the report program runs in where no worker can start, loaded once.
    reportFrame: function() {
      if (!ZVDownloads.frame) {
        ZVDownloads.frame = new Promise(function(resolve, reject) {
          var frame = document.createElement('iframe');
          frame.style.display = 'none';
          frame.setAttribute('aria-hidden', 'true');
          document.body.appendChild(frame);
          var script = frame.contentDocument.createElement('script');
          script.src = new URL('zv-report.js', location.href).href;
          script.onload = function() { resolve(frame.contentWindow); };
          script.onerror = function() { ZVDownloads.frame = null; frame.remove(); reject(new Error('zv-report.js')); };
          frame.contentDocument.head.appendChild(script);
        });
      }
      return ZVDownloads.frame;
    },

    // Where the page cannot start a worker, the same report program runs in a hidden frame of
    // its own (its globals apart from the page's); the page's program links no report code.
    inFrame: function(participant) {
      var files = ZVDownloads.savedFiles();
      return ZVDownloads.reportFrame().then(function(w) {
        return new Promise(function(resolve) { w.zvReportHere({participant: participant, language: ZVDownloads.language(), files: files}, resolve); });
      });
    },

    // The report's HTML: from the worker, or from the frame where the page cannot start one.
    makeReport: function(participant) {
      var here = function() { return ZVDownloads.inFrame(participant); };
      if (!ZVDownloads.worker) {
        try {
          ZVDownloads.worker = new Worker('zv-report.js');
          ZVDownloads.worker.onmessage = function(e) {
            var done = ZVDownloads.pending[e.data.id];
            delete ZVDownloads.pending[e.data.id];
            if (done) done(e.data.page);
          };
          ZVDownloads.worker.onerror = function() {
            var waiting = ZVDownloads.pending;
            ZVDownloads.pending = {};
            ZVDownloads.worker = false;
            Object.keys(waiting).forEach(function(id) { waiting[id](here()); });
          };
        } catch (err) {
          ZVDownloads.worker = false;
        }
      }
      if (!ZVDownloads.worker) return here();
      var files = ZVDownloads.savedFiles(), transfer = Object.keys(files).map(function(n) { return files[n]; });
      var id = ++ZVDownloads.requests;
      return new Promise(function(resolve) {
        ZVDownloads.pending[id] = resolve;
        ZVDownloads.worker.postMessage({id: id, participant: participant, language: ZVDownloads.language(), files: files}, transfer);
      });
    },

    // The reports this page made ask it (a channel of the page's own origin, which a report in a
    // blob: tab shares without a handle on its opener) for the participant's boards and for the
    // chart of the one chosen, which a worker makes from the saved files. A question is taken at
    // once, so that a report can tell a page that is gone from one that is busy.
    listenToReports: function() {
      if (typeof BroadcastChannel !== 'function') return;
      var channel = new BroadcastChannel('zv-report');
      channel.onmessage = function(e) {
        var m = e.data;
        if (!m || (m.ask !== 'boards' && m.ask !== 'path') || !ZVDownloads.running()) return;
        channel.postMessage({answer: 'ack', tab: m.tab, id: m.id});
        ZVDownloads.askReportWorker({kind: m.ask, participant: String(m.participant || ''), board: String(m.board || '')})
          .catch(function() { return ''; })
          .then(function(text) { channel.postMessage({answer: m.ask, tab: m.tab, id: m.id, text: text}); });
      };
    },

    asked: 0,
    answers: {},

    // A report's question answered by a worker of its own (or the report's frame where no worker
    // can start), handed the saved files as the report's is.
    askReportWorker: function(request) {
      request.files = ZVDownloads.savedFiles();
      if (ZVDownloads.asker === undefined) {
        try {
          ZVDownloads.asker = new Worker('zv-report.js');
          ZVDownloads.asker.onmessage = function(e) {
            var waiting = ZVDownloads.answers[e.data.id];
            delete ZVDownloads.answers[e.data.id];
            if (waiting) waiting.resolve('dataset' in e.data ? e.data.dataset : e.data.text);
          };
          ZVDownloads.asker.onerror = function() {
            var waiting = ZVDownloads.answers;
            ZVDownloads.answers = {};
            ZVDownloads.asker = false;
            Object.keys(waiting).forEach(function(id) {
              var r = waiting[id].request;
              r.files = null;  // handed to the worker: read again
              waiting[id].resolve(ZVDownloads.askFrame(r));
            });
          };
        } catch (err) {
          ZVDownloads.asker = false;
        }
      }
      if (!ZVDownloads.asker) return ZVDownloads.askFrame(request);
      var transfer = Object.keys(request.files).map(function(n) { return request.files[n]; });
      request.id = ++ZVDownloads.asked;
      return new Promise(function(resolve) {
        ZVDownloads.answers[request.id] = {resolve: resolve, request: request};
        ZVDownloads.asker.postMessage(request, transfer);
      });
    },

    // The report program's frame (the one the report is made in where workers cannot start).
    askFrame: function(request) {
      if (!request.files) request.files = ZVDownloads.savedFiles();
      return ZVDownloads.reportFrame().then(function(w) {
        return new Promise(function(resolve) { w.zvAskHere(request, resolve); });
      });
    },

  },
});
