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
// The page takes a start only from the window that frames it, and from then on speaks only to
// that window's origin.

var ZvEmbed = {
  $ZVEmbed__deps: ['$FS'],
  $ZVEmbed__postset: 'ZVEmbed.install();',
  $ZVEmbed: {
    prefix: 'zorvandeliskas:',
    protocolPath: '/embed/protocol.json',
    historyPath: '/embed/rezultatai.csv',  // app/web_main.cpp merges it into the page's history
    embedded: false,
    origin: null,  // the study's origin, once it has started the program
    pending: [],   // tables told since the program last waited

    install: function() {
      if (typeof window === 'undefined' || window.parent === window) return;
      if (!new URLSearchParams(location.search).has('embed')) return;
      ZVEmbed.embedded = true;
      addRunDependency('zv-embed-protocol');
      window.addEventListener('message', ZVEmbed.onMessage);
      ZVEmbed.hideTools();
      window.parent.postMessage({type: ZVEmbed.prefix + 'ready'}, '*');
    },

    // The study's page has its own controls: the page's links go, and without a touch screen
    // the column beside the game too, so the game fills the frame.
    hideTools: function() {
      var style = document.createElement('style');
      style.textContent =
          '#zv-page.zv-embedded:not(.zv-touch) { --side: 0px; --below: 0px; }' +
          '#zv-page.zv-embedded:not(.zv-touch) #zv-tools { display: none; }' +
          '#zv-page.zv-embedded #zv-links, #zv-page.zv-embedded #zv-turn { display: none !important; }';
      document.head.appendChild(style);
      var page = document.getElementById('zv-page');
      if (page) page.classList.add('zv-embedded');
    },

    onMessage: function(e) {
      if (e.source !== window.parent || ZVEmbed.origin !== null) return;
      var m = e.data;
      if (!m || m.type !== ZVEmbed.prefix + 'start' || typeof m.protocol !== 'string') return;
      ZVEmbed.origin = e.origin;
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
  zvweb_rows: function(table, header, rows) {
    if (!ZVEmbed.embedded) return;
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
