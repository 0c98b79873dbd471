// The page's side of a study: the protocol named by ?protocol=NAME, the participant's code asked
// for in a form beside the canvas, and "Naujas dalyvis" (the next participant). Linked with
// --pre-js, so it runs before the program starts; the program calls Module.zvStudy.
//
// How a protocol reaches the program, from this page and from an embedding one alike: its text
// is written into the Emscripten file system before main runs, and "--protocol PATH" is among
// main's arguments, as on the window's command line. An embedding page sets, before index.js:
//   var Module = {
//     arguments: ['--protocol', '/protocol/studija.json', '--participant', 'P01'],
//     preRun: [function() {
//       FS.mkdirTree('/protocol');
//       FS.writeFile('/protocol/studija.json', protocolText);
//     }],
//   };
// The program reads and checks the file itself, with the window's reader.

Module['arguments'] = Module['arguments'] || [];
Module['preRun'] = [].concat(Module['preRun'] || []);

Module['zvStudy'] = (function() {
  var study = {
    participant: '',     // the code of the participant now playing, or ''
    protocolDir: '/protocol',
    nextWaiters: [],     // the program, ended, waits here for "Naujas dalyvis"
  };

  function element(id) { return typeof document === 'undefined' ? null : document.getElementById(id); }

  // ?protocol=NAME fetches NAME.json beside the page. NAME is only a file name (letters, digits,
  // '-', '_', '.'), so an address cannot point the page at a file elsewhere.
  study.protocolFromAddress = function() {
    if (typeof location === 'undefined') return;
    var name = new URLSearchParams(location.search).get('protocol');
    if (name === null) return;
    var safe = /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}$/.test(name);
    var path = study.protocolDir + '/' + (safe ? name : name.replace(/[^A-Za-z0-9._-]/g, '_')) + '.json';
    // Without a file there the program says it cannot read it, and nothing starts.
    Module['arguments'].push('--protocol', path);
    if (!safe) {
      console.warn('zorvandeliskas: protocol=' + name + ': a protocol is named by letters, digits, - _ .');
      return;
    }
    addRunDependency('zv-protocol');
    fetch(name + '.json', {cache: 'no-cache'}).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function(bytes) {
      FS.mkdirTree(study.protocolDir);
      FS.writeFile(path, new Uint8Array(bytes));  // the bytes as served: their sha256 names the protocol
    }).catch(function(err) {
      console.warn('zorvandeliskas: ' + name + '.json: ' + err);
    }).finally(function() {
      removeRunDependency('zv-protocol');
    });
  };

  study.setParticipant = function(code) { study.participant = code; };

  function page() { return element('zv-page'); }

  // Shows the form until a code is sent; `problem` says what was wrong with the last one. While
  // it is asked for, the form is the one way on: "Pradeti is naujo" does not show, and the last
  // board stays dimmed until the program takes a code (accepted()).
  study.askParticipant = function(problem) {
    return new Promise(function(resolve) {
      var form = element('zv-participant'), input = element('zv-code'), said = element('zv-code-problem');
      if (!form || !input) return resolve('');
      if (page()) page().classList.add('zv-asking');
      said.textContent = problem || '';
      said.hidden = !problem;
      form.hidden = false;
      input.focus();
      form.onsubmit = function(e) {
        e.preventDefault();
        form.onsubmit = null;
        form.hidden = true;
        var code = input.value.trim();
        input.value = '';
        resolve(code);
      };
    });
  };

  // The program took the code: the next session starts, and what the page said about the last
  // one goes, the lab's tools with it unless the address asked for them.
  study.accepted = function() {
    if (page()) page().classList.remove('zv-asking');
    if (typeof ZV !== 'undefined') ZV.clearEnded();
    if (window.zvLab) window.zvLab.participantStarted();
  };

  study.waitForNext = function() {
    return new Promise(function(resolve) { study.nextWaiters.push(resolve); });
  };

  // The current session ends (as a closed window ends it), or, when the program has ended
  // already, the program goes on to the next code.
  study.next = function() {
    var form = element('zv-participant');
    if (form && !form.hidden) return;  // the next code is being asked for already
    var waiting = study.nextWaiters.splice(0);
    if (waiting.length) return waiting.forEach(function(resolve) { resolve(); });
    if (Module['_zv_web_next_participant']) Module['_zv_web_next_participant']();
    if (typeof ZV !== 'undefined') ZV.wake();
  };

  // Whether a participant's session is being played now (not ended, not waiting for a code).
  study.sessionRunning = function() {
    return !!(Module['_zv_web_session_running'] && Module['_zv_web_session_running']());
  };

  // Whether a board of that session is in play: leaving the page now would cut it short.
  study.boardInPlay = function() {
    return !!(Module['_zv_web_board_in_play'] && Module['_zv_web_board_in_play']());
  };

  // Ends the session now playing as "Naujas dalyvis" does (a board on it is recorded `closed`,
  // with what was found), without asking for the next code; resolves once its rows are saved.
  study.endSession = function() {
    if (!study.sessionRunning()) return Promise.resolve();
    return new Promise(function(resolve) {
      var done = false;
      ZV.endedListeners.push(function once(ended) {
        if (!ended || done) return;
        done = true;
        // Not taken out while the listeners are being called.
        setTimeout(function() { ZV.endedListeners.splice(ZV.endedListeners.indexOf(once), 1); }, 0);
        ZVStorage.whenSaved().then(resolve);
      });
      Module['_zv_web_end_session']();
      ZV.wake();
    });
  };

  study.install = function() {
    var button = element('zv-next'), ask = element('zv-next-confirm');
    var form = element('zv-participant');
    // What is typed into the form is never a key of the game.
    if (form) form.addEventListener('keydown', function(e) { e.stopPropagation(); });
    if (ask) ask.addEventListener('keydown', function(e) { e.stopPropagation(); });
    if (!button) return;
    button.addEventListener('click', function() {
      if (window.zvLab && !window.zvLab.allowed()) return;
      if (ask && ask.showModal) ask.showModal();
      else if (window.confirm(element('zv-next-text').textContent)) study.next();
    });
    if (!ask) return;
    element('zv-next-yes').addEventListener('click', function() {
      ask.close();
      study.next();
    });
    element('zv-next-no').addEventListener('click', function() { ask.close(); });
  };

  return study;
})();

Module['preRun'].push(Module['zvStudy'].protocolFromAddress);
Module['zvStudy'].install();
