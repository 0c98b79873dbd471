// The page's side of watching a session again: the records the page keeps (irasas-<session>.zvr
// in its saved files, written by the program as each session is played) listed beside the screen,
// and one of them played back: ?replay=NAME starts the page as its replay. Linked with --pre-js,
// so it runs before the program starts.

Module['arguments'] = Module['arguments'] || [];
Module['preRun'] = [].concat(Module['preRun'] || []);

Module['zvReplay'] = (function() {
  var replay = {
    savePath: '/save',
    // Only a record's own name is taken from the address: nothing else of the saved files, and
    // no path, can be named there.
    namePattern: /^irasas-[0-9a-f]{32}\.zvr$/,
    playing: null,  // the record being replayed, or null
  };

  function element(id) { return typeof document === 'undefined' ? null : document.getElementById(id); }

  // The name the address gives, or null.
  function addressed() {
    if (typeof location === 'undefined') return null;
    return new URLSearchParams(location.search).get('replay');
  }
  var named = addressed();
  replay.playing = named !== null && replay.namePattern.test(named) ? named : null;

  replay.fromAddress = function() {
    if (named === null) return;
    // Any other name too goes to the program, which refuses it on the page and plays nothing.
    Module['arguments'].push('--replay', replay.savePath + '/' + named);
    if (!replay.playing) return;
    var speed = new URLSearchParams(location.search).get('speed');
    if (speed !== null && /^[0-9]{1,3}(\.[0-9]{1,3})?$/.test(speed)) Module['arguments'].push('--speed', speed);
    // A replay's rows are the record's, not a participant's: they go into no journal, and the
    // journals that closed tabs left stay for the next game to take in.
    ZVJ.append = function() { return 1; };
    ZVJ.clear = ZVJ.recovered = function() {};
    ZVJ.find = function() { return Promise.resolve(); };
  };

  // What a saved record is, as the program's own record reader reads it: {name, participant,
  // version, date, bytes}; dated by its first reading of the date, else when the file was last
  // written (a record cut short before one, or no record at all).
  replay.describe = function(name) {
    var path = replay.savePath + '/' + name, stat;
    try {
      stat = FS.stat(path);
    } catch (err) {
      return null;
    }
    var read = JSON.parse(ZV.takeString(ZV.callWithStrings('zv_web_record_about', [path]))) || {};
    return {
      name: name,
      participant: read.participant || '',
      version: read.version || '',
      date: new Date(typeof read.date === 'number' ? read.date : stat.mtime),
      bytes: stat.size,
    };
  };

  // The saved records, newest first.
  replay.list = function() {
    var names;
    try {
      names = FS.readdir(replay.savePath);
    } catch (err) {
      return [];
    }
    return names.filter(function(n) { return replay.namePattern.test(n); })
        .map(replay.describe).filter(Boolean)
        .sort(function(a, b) { return b.date - a.date; });
  };

  function label(about) {
    var pad = function(n) { return (n < 10 ? '0' : '') + n; };
    var d = about.date;
    var when = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' + pad(d.getHours()) + ':' +
        pad(d.getMinutes());
    return when + (about.participant ? ' ' + about.participant : '') + ' (' + Math.round(about.bytes / 1024) + ' KB)';
  }

  replay.fill = function() {
    var select = element('zv-record-list'), none = element('zv-record-none'), watch = element('zv-record-watch');
    if (!select) return;
    select.textContent = '';
    var records = replay.list();
    records.forEach(function(about) {
      var option = document.createElement('option');
      option.value = about.name;
      option.textContent = label(about);
      select.appendChild(option);
    });
    none.hidden = records.length > 0;
    select.hidden = watch.hidden = records.length === 0;
  };

  // The page again, as its replay of `name` (or, with null, as the game).
  replay.open = function(name) {
    var query = new URLSearchParams(location.search);
    query.delete('replay');
    query.delete('speed');
    if (name) query.set('replay', name);
    var speed = element('zv-record-speed');
    if (name && speed && speed.value !== '1') query.set('speed', speed.value);
    var search = query.toString();
    location.search = search ? '?' + search : '';
  };

  replay.install = function() {
    var toggle = element('zv-records'), panel = element('zv-record-panel');
    if (!toggle || !panel) return;
    if (replay.playing) {
      var page = element('zv-page');
      if (page) page.classList.add('zv-replay');
      var text = function(key) { return window.zvLang ? window.zvLang.text(key) : key; };
      toggle.textContent = text('page.records.play');
      toggle.title = text('page.records.play.title');
      toggle.addEventListener('click', function() { replay.open(null); });
      return;
    }
    // Nothing typed or clicked in the panel is a key of the game.
    panel.addEventListener('keydown', function(e) { e.stopPropagation(); });
    toggle.addEventListener('click', function() {
      panel.hidden = !panel.hidden;
      if (!panel.hidden) replay.fill();
    });
    // Watching a record leaves the page: during a board, the session ends first, as "Naujas
    // dalyvis" ends it (the board recorded `closed`, with what was found), once the lab says so.
    var ask = element('zv-watch-confirm'), chosen = null;
    var watch = function(name) {
      Module['zvStudy'].endSession().then(function() { replay.open(name); });
    };
    element('zv-record-watch').addEventListener('click', function() {
      var select = element('zv-record-list');
      if (!select.value || (window.zvLab && !window.zvLab.allowed())) return;
      if (!Module['zvStudy'].boardInPlay()) return replay.open(select.value);
      chosen = select.value;
      if (ask && ask.showModal) ask.showModal();
      else if (window.confirm(element('zv-watch-text').textContent)) watch(chosen);
    });
    if (!ask) return;
    ask.addEventListener('keydown', function(e) { e.stopPropagation(); });
    element('zv-watch-yes').addEventListener('click', function() {
      ask.close();
      watch(chosen);
    });
    element('zv-watch-no').addEventListener('click', function() { ask.close(); });
  };

  return replay;
})();

Module['preRun'].push(Module['zvReplay'].fromAddress);
Module['zvReplay'].install();
