// The page inside a study's page (an iframe, as the jsPsych plugin makes it, with ?embed=1): the
// study hands over the protocol before the program starts, and gets each table's rows as the
// program writes them, and word when it ends.
// Linked with --js-library beside the page's own scripts (js/).
//
// Messages, each an object whose `type` begins with "zorvandeliskas:":
//   page -> study  ready                        (once the page listens; it carries nothing)
//   study -> page  start {protocol, blocks, history, resume}
//                  (the protocol's JSON text; only the first counts; blocks, when given: "2,3",
//                  the blocks of it to play, as --blocks takes them; history, when given: rows of
//                  the results history under its header, the boards the study kept from before a
//                  reload, which the program adds to its own history to see where the run stands;
//                  resume, when given: "ask", "resume" or "restart", as --resume takes it)
//   page -> study  rows {tables: [{table, header, rows}]}
//                  (what the program wrote at once: a board's rectangles when it is built, each
//                  press as it is made (a dialog's row, and what follows it, once the dialog
//                  closes), its pointer path and its row when it ends; CSV text with CRLF, as the
//                  files get it)
//   page -> study  ended {code, message}
//   study -> page  taken {boards, all}
//                  (the study keeps this page's first `boards` board rows, with what came before
//                  them, where a reload finds them: the journal the page keeps of them goes; with
//                  `all`, everything the page handed over is kept: all of its journals go)
//   page -> study  forgotten {boards, all}   (once the journal went as far as `taken` said)
// The page takes a start only from the window that frames it, and from then on speaks only to
// that window's origin.

var ZvEmbed = {
  $ZVEmbed__deps: ['$FS'],  // and ZVJ (journal.js), which the page's storage brings
  $ZVEmbed__postset: 'ZVEmbed.install();',
  $ZVEmbed: {
    prefix: 'zorvandeliskas:',
    protocolPath: '/embed/protocol.json',
    historyPath: '/embed/rezultatai.csv',  // app/web_main.cpp merges it into the page's history
    embedded: false,
    origin: null,  // the study's origin, once it has started the program
    pending: [],   // tables told since the program last waited
    boardsEnded: 0,  // board rows handed to the study so far

    install: function() {
      if (typeof window === 'undefined' || window.parent === window) return;
      if (!new URLSearchParams(location.search).has('embed')) return;
      ZVEmbed.embedded = true;
      addRunDependency('zv-embed-protocol');
      window.addEventListener('message', ZVEmbed.onMessage);
      ZVEmbed.hideTools();
      ZVEmbed.fullscreenOnFirstTap();
      window.parent.postMessage({type: ZVEmbed.prefix + 'ready'}, '*');
    },

    // The study's page has its own controls: the page's links go, and without a touch screen
    // the column beside the game too, so the game fills the frame.
    hideTools: function() {
      var style = document.createElement('style');
      style.textContent =
          '#zv-page.zv-embedded:not(.zv-touch) { --side: 0px; --below: 0px; }' +
          '#zv-page.zv-embedded:not(.zv-touch) #zv-tools { display: none; }' +
          '#zv-page.zv-embedded #zv-links, #zv-page.zv-embedded #zv-turn { display: none !important; }' +
          '#zv-page.zv-no-letters #zv-pad-toggle, #zv-page.zv-no-letters #zv-pad { display: none !important; }';
      document.head.appendChild(style);
      var page = document.getElementById('zv-page');
      if (page) page.classList.add('zv-embedded');
    },

    // On a touch screen the frame is the participant's whole screen, as a study's fullscreen
    // step would make it: the first tap asks for fullscreen where the browser allows it (a tap's
    // end is a gesture that may), and a phone is then turned to landscape, where its board is
    // larger. Refused, the frame still fills the window (the plugin sizes it so).
    fullscreenOnFirstTap: function() {
      var root = document.documentElement;
      if (!document.fullscreenEnabled || !root.requestFullscreen) return;
      var once = function() {
        window.removeEventListener('touchend', once, true);
        if (document.fullscreenElement) return;
        root.requestFullscreen().then(function() {
          var phone = Math.min(screen.width, screen.height) < 600;
          if (phone && screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(function() {});
        }, function() {});
      };
      window.addEventListener('touchend', once, true);
    },

    // The key bar holds the keys the blocks played need: without the hint key in any of them,
    // no letter pad. (The program reads the protocol itself; one it refuses ends the page.)
    keysFor: function(text, blocks) {
      var all;
      try {
        all = JSON.parse(text.replace(/^\uFEFF/, '')).blocks;
      } catch (err) {
        return;
      }
      if (!Array.isArray(all)) return;
      var played = typeof blocks === 'string' && blocks !== ''
          ? blocks.split(',').map(function(n) { return all[Number(n) - 1]; }) : all;
      var hint = played.some(function(b) { return !b || typeof b !== 'object' || b.hint !== false; });
      var page = document.getElementById('zv-page');
      if (page && !hint) page.classList.add('zv-no-letters');
    },

    onMessage: function(e) {
      if (e.source !== window.parent) return;
      var m = e.data;
      if (ZVEmbed.origin !== null) {
        if (e.origin === ZVEmbed.origin && m && m.type === ZVEmbed.prefix + 'taken') ZVEmbed.taken(m);
        return;
      }
      if (!m || m.type !== ZVEmbed.prefix + 'start' || typeof m.protocol !== 'string') return;
      ZVEmbed.origin = e.origin;
      ZVEmbed.keysFor(m.protocol, m.blocks);
      // The file system takes files once the program's memory is there, before main.
      addOnPreRun(function() {
        FS.mkdirTree('/embed');
        FS.writeFile(ZVEmbed.protocolPath, m.protocol);
        if (typeof m.history === 'string' && m.history !== '') FS.writeFile(ZVEmbed.historyPath, m.history);
      });
      arguments_.push('--protocol', ZVEmbed.protocolPath);
      if (typeof m.blocks === 'string' && m.blocks !== '') arguments_.push('--blocks', m.blocks);
      if (m.resume === 'ask' || m.resume === 'resume' || m.resume === 'restart') arguments_.push('--resume', m.resume);
      window.focus();
      removeRunDependency('zv-embed-protocol');
    },

    taken: function(m) {
      var boards = Number.isInteger(m.boards) ? m.boards : 0;
      ZVJ.taken(boards, m.all === true);
      ZVEmbed.post({type: 'forgotten', boards: boards, all: m.all === true});
    },

    flush: function() {
      var tables = ZVEmbed.pending;
      if (!tables.length) return;
      ZVEmbed.pending = [];
      ZVEmbed.post({type: 'rows', tables: tables});
    },

    post: function(message) {
      if (!ZVEmbed.embedded || ZVEmbed.origin === null) return;
      message.type = ZVEmbed.prefix + message.type;
      window.parent.postMessage(message, ZVEmbed.origin);
    },
  },

  // The tables of one write are told one after another with no wait between: they go as one
  // message once the program gives the page its turn.
  zvweb_rows__deps: ['$ZVEmbed'],
  zvweb_rows: function(table, header, rows, boardRows) {
    if (!ZVEmbed.embedded) return;
    ZVEmbed.boardsEnded += boardRows;
    var pending = ZVEmbed.pending;
    pending.push({table: UTF8ToString(table), header: UTF8ToString(header), rows: UTF8ToString(rows)});
    if (pending.length === 1) queueMicrotask(ZVEmbed.flush);
  },

  zvweb_embed_ended__deps: ['$ZVEmbed'],
  zvweb_embed_ended: function(code, message) {
    ZVEmbed.flush();  // the last board's rows come before the end
    ZVEmbed.post({type: 'ended', code: code, message: UTF8ToString(message)});
  },
};

mergeInto(LibraryManager.library, ZvEmbed);
