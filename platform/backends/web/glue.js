// The page's side of the web backend: the canvas and the program's pointer over it, keyboard,
// mouse and touch handlers, the key bar and the page's buttons, Web Audio square waves, the
// waits, the saved files in IndexedDB, the end.
// Linked with --js-library; the program calls the zvweb_* functions.

var ZvGlue = {
  $ZV__deps: ['$FS', '$IDBFS', '$ZVJ'],
  $ZV__postset: 'ZV.install();',
  $ZV: {
    width: 640,
    height: 480,
    attached: false,
    attachedOnce: false,
    early: [],           // input that came before the program was ready for it
    earlyLimit: 64,
    waker: null,
    touchId: null,
    touchInput: false,  // the last press was a finger: the pointer is not drawn over it
    shownPointer: {visible: false, x: 0, y: 0},
    // The key bar's letter pad: the hint letters, the start screen's letters and levels, "?".
    padKeys: 'abcdefghijklmnopqrstuvwxyz1234567890?',
    yielders: [],
    channel: null,
    audio: null,
    audioAllowed: false,
    audioRestMs: 2000,
    restTimer: null,
    gain: null,
    toneEnd: 0,
    toneVolume: 0.08,    // a square wave at full scale is harsh
    scheduledLimit: 256, // tones kept in zvGame.scheduled for the page's test
    savePath: null,
    savedSignature: '',
    syncing: false,
    savePending: false,  // a save asked for while one was running: it runs next, never dropped
    saveStats: {started: 0, queued: 0, done: 0, merged: 0},
    saveIntervalMs: 1000,
    reportUrl: null,
    saveLockName: 'zorvandeliskas-save',
    resultFiles: ['rezultatai.csv', 'paspaudimai.csv', 'lentos.csv'],

    install: function() {
      if (typeof document === 'undefined') return;
      ZV.canvas = document.getElementById('zv-screen');
      var results = document.getElementById('zv-results');
      if (results) results.addEventListener('click', function(e) { e.preventDefault(); ZV.downloadResults(); });
      ZV.pointer = document.getElementById('zv-pointer');
      ZV.endedBox = document.getElementById('zv-ended');
      if (ZV.canvas) ZV.ctx = ZV.canvas.getContext('2d', {alpha: false});
      window.addEventListener('keydown', ZV.onKeyDown);
      if (ZV.canvas) {
        ZV.canvas.addEventListener('mousedown', function(e) {
          ZV.leaveControls();
          ZV.onMouse(1, e);
          e.preventDefault();
        });
        ZV.canvas.addEventListener('mousemove', function(e) {
          ZV.setTouchInput(false);
          ZV.onMouse(0, e);
        });
        ZV.canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
        // A touch is a left press that lasts as long as the finger stays; the mouse events a
        // browser makes up after a tap would press and release at once.
        ZV.canvas.addEventListener('touchstart', function(e) { ZV.onTouch(1, e); }, {passive: false});
        ZV.canvas.addEventListener('touchmove', function(e) { ZV.onTouch(0, e); }, {passive: false});
        ZV.canvas.addEventListener('touchend', function(e) { ZV.onTouch(2, e); }, {passive: false});
        ZV.canvas.addEventListener('touchcancel', function(e) { ZV.onTouch(2, e); }, {passive: false});
      }
      // A release anywhere counts, or a button let go off the canvas would stay down.
      window.addEventListener('mouseup', function(e) { ZV.onMouse(2, e); });
      ['keydown', 'mousedown', 'touchstart', 'touchend', 'click'].forEach(function(type) {
        window.addEventListener(type, ZV.unlockAudio, true);
      });
      var report = document.getElementById('zv-report');
      if (report) report.addEventListener('click', ZV.openReport);
      window.addEventListener('pagehide', function() { ZV.saveIfChanged(); });
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') ZV.saveIfChanged();
      });
      ZV.installControls();
      window.zvGame = {
        ended: null,
        toneRequests: 0,
        // The first tones as scheduled on the audio clock: {hz, start, seconds}.
        scheduled: [],
        frames: function() { return ZV.attachedOnce ? Module['_zv_web_frames']() : 0; },
        // The attributes (0-15) of the frame last shown, row by row, or null before the first.
        attributes: function() {
          if (!ZV.attachedOnce) return null;
          var ptr = Module['_zv_web_attributes']();
          return ptr ? HEAPU8.slice(ptr, ptr + ZV.width * ZV.height) : null;
        },
        // Its palette: 16 x red, green, blue (0-63).
        palette: function() {
          if (!ZV.attachedOnce) return null;
          var ptr = Module['_zv_web_palette']();
          return HEAPU8.slice(ptr, ptr + 48);
        },
        // A file of the game directory as the program sees it, or null.
        savedFile: function(name) {
          if (!ZV.savePath) return null;
          try {
            return FS.readFile(ZV.savePath + '/' + name);
          } catch (err) {
            return null;
          }
        },
        // Whether a save is running or waiting, and how many were started, queued, done, merged.
        saveState: function() {
          return {busy: ZV.syncing || ZV.savePending, started: ZV.saveStats.started, queued: ZV.saveStats.queued,
                  done: ZV.saveStats.done, merged: ZV.saveStats.merged};
        },
      };
    },

    // Input goes to the program once it is attached; before that it waits in `early`, where
    // only the last of a run of moves is kept.
    deliver: function(send, isMove) {
      if (ZV.attached) return send();
      if (ZV.attachedOnce) return 0;
      var early = ZV.early;
      if (isMove && early.length && early[early.length - 1].isMove) early.pop();
      if (early.length < ZV.earlyLimit) {
        send.isMove = isMove;
        early.push(send);
      }
      return 0;
    },

    sendKey: function(key, mods) {
      var sp = stackSave();
      var size = lengthBytesUTF8(key) + 1;
      var ptr = stackAlloc(size);
      stringToUTF8(key, ptr, size);
      var taken = Module['_zv_web_key'](ptr, mods);
      stackRestore(sp);
      ZV.wake();
      return taken;
    },

    // A key for the program, from the keyboard or the key bar alike; true when it took it.
    pressKey: function(key, mods) {
      return ZV.deliver(function() { return ZV.sendKey(key, mods); });
    },

    onKeyDown: function(e) {
      var mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0);
      var key = e.key;
      if (typeof key !== 'string' || key.length === 0) return;
      // Tab moves between the page's controls, and a focused control or the open question keeps
      // its own keys: nobody is trapped in the game by the keyboard.
      if (key === 'Tab' || (ZV.confirmBox && ZV.confirmBox.open)) return;
      if ((key === 'Enter' || key === ' ') && ZV.isControl(e.target)) return;
      if (ZV.pressKey(key, mods)) e.preventDefault();
    },

    isControl: function(el) {
      return !!(el && el.closest && el.closest('#zv-tools, #zv-confirm'));
    },

    // A press on the game gives the keyboard back to it.
    leaveControls: function() {
      var el = document.activeElement;
      if (ZV.isControl(el)) el.blur();
    },

    // While the last input was a finger the program's pointer is not drawn; the next mouse move
    // brings it back.
    setTouchInput: function(touch) {
      if (ZV.touchInput === touch) return;
      ZV.touchInput = touch;
      ZV.drawPointer();
      if (touch) ZV.showTouchControls();
    },

    drawPointer: function() {
      if (!ZV.pointer) return;
      var p = ZV.shownPointer;
      ZV.pointer.style.display = p.visible && !ZV.touchInput && !(window.zvGame && window.zvGame.ended) ? 'block' : 'none';
      ZV.pointer.style.left = (p.x * 100 / ZV.width) + '%';
      ZV.pointer.style.top = (p.y * 100 / ZV.height) + '%';
    },

    // The key bar, the letter pad, the fullscreen button, the question before Ctrl+X and the hint
    // to turn the phone.
    installControls: function() {
      ZV.page = document.getElementById('zv-page');
      ZV.keyBar = document.getElementById('zv-keys');
      ZV.confirmBox = document.getElementById('zv-confirm');
      ZV.turnHint = document.getElementById('zv-turn');
      if (!ZV.page || !ZV.keyBar) return;
      var pad = document.getElementById('zv-pad');
      ZV.padKeys.split('').forEach(function(key) {
        var b = document.createElement('button');
        b.type = 'button';
        b.textContent = key.toUpperCase();
        b.setAttribute('data-key', key);
        b.setAttribute('aria-label', key === '?' ? 'Klaustukas' : key.toUpperCase());
        pad.appendChild(b);
      });
      // A finger on the bar is touch input as much as on the screen.
      ZV.keyBar.addEventListener('touchstart', function() { ZV.setTouchInput(true); }, {passive: true});
      ZV.keyBar.addEventListener('click', function(e) {
        var b = e.target.closest('button[data-key]');
        if (b) ZV.pressKey(b.getAttribute('data-key'), 0);
      });
      // A tap on the bar keeps the focus where it was, so a keyboard's Enter still goes to the game.
      document.getElementById('zv-tools').addEventListener('mousedown', function(e) {
        if (e.target.closest('#zv-keys button')) e.preventDefault();
      });
      var yes = document.getElementById('zv-confirm-yes');
      var no = document.getElementById('zv-confirm-no');
      document.getElementById('zv-quit').addEventListener('click', function() {
        if (ZV.confirmBox.showModal) ZV.confirmBox.showModal();
        else if (window.confirm(document.getElementById('zv-confirm-text').textContent)) ZV.pressKey('x', 1);
      });
      yes.addEventListener('click', function() {
        ZV.confirmBox.close();
        ZV.pressKey('x', 1);
      });
      no.addEventListener('click', function() { ZV.confirmBox.close(); });

      var full = document.getElementById('zv-fullscreen');
      if (document.fullscreenEnabled && document.documentElement.requestFullscreen) {
        full.hidden = false;
        full.addEventListener('click', function() {
          if (document.fullscreenElement) {
            document.exitFullscreen().catch(function() {});
            return;
          }
          document.documentElement.requestFullscreen().then(function() {
            // Phones turn to landscape where the browser allows it in fullscreen.
            if (ZV.touchUi && screen.orientation && screen.orientation.lock) {
              screen.orientation.lock('landscape').catch(function() {});
            }
          }, function() {});
        });
        document.addEventListener('fullscreenchange', function() {
          full.textContent = document.fullscreenElement ? 'Iseiti is viso ekrano' : 'Visas ekranas';
        });
      }

      var coarse = window.matchMedia && window.matchMedia('(any-pointer: coarse)').matches;
      if (coarse || navigator.maxTouchPoints > 0) ZV.showTouchControls();
      window.addEventListener('touchstart', function() { ZV.showTouchControls(); }, {capture: true, passive: true});
      window.addEventListener('resize', ZV.placeTurnHint);
      ZV.placeTurnHint();
    },

    // A keyboard without touch needs no key bar; a touch anywhere shows it.
    showTouchControls: function() {
      if (ZV.touchUi || !ZV.keyBar) return;
      ZV.touchUi = true;
      ZV.keyBar.hidden = false;
      ZV.page.classList.add('zv-touch');
      ZV.placeTurnHint();
    },

    // In portrait, says so when turning the phone would show the screen larger.
    placeTurnHint: function() {
      if (!ZV.turnHint || !ZV.page) return;
      var w = window.innerWidth, h = window.innerHeight;
      var style = getComputedStyle(ZV.page);
      var side = parseFloat(style.getPropertyValue('--side')) || 0;
      var below = parseFloat(style.getPropertyValue('--below')) || 0;
      var portraitWidth = Math.min(w, (h - below) * 4 / 3);
      var landscapeWidth = Math.min(h - side, w * 4 / 3);
      ZV.turnHint.hidden = !(ZV.touchUi && h > w && landscapeWidth > portraitWidth * 1.05);
    },

    // kind: 0 move, 1 press, 2 release; at a point of the page; touch when a finger made it.
    pointerAt: function(kind, button, clientX, clientY, touch) {
      if (!ZV.canvas) return;
      var r = ZV.canvas.getBoundingClientRect();
      var x = clientX - r.left, y = clientY - r.top, w = r.width, h = r.height;
      ZV.deliver(function() {
        Module['_zv_web_mouse'](kind, button, x, y, w, h, touch ? 1 : 0);
        ZV.wake();
        return 1;
      }, kind === 0);
    },

    onMouse: function(kind, e) {
      ZV.pointerAt(kind, e.button, e.clientX, e.clientY);
    },

    // Only the first finger down counts, until it is lifted.
    onTouch: function(kind, e) {
      e.preventDefault();
      if (kind === 1) {
        ZV.leaveControls();
        ZV.setTouchInput(true);
      }
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var t = e.changedTouches[i];
        if (kind === 1 && ZV.touchId === null) ZV.touchId = t.identifier;
        if (t.identifier !== ZV.touchId) continue;
        ZV.pointerAt(kind, 0, t.clientX, t.clientY, true);
        if (kind === 2) ZV.touchId = null;
      }
    },

    // Resolves after `ms` milliseconds, or sooner when input arrives; 0 only hands the page a
    // turn (a message, which timers would stretch to 4 ms).
    wait: function(ms) {
      return new Promise(function(resolve) {
        if (ms <= 0) {
          if (!ZV.channel) {
            ZV.channel = new MessageChannel();
            ZV.channel.port1.onmessage = function() { var r = ZV.yielders.shift(); if (r) r(); };
          }
          ZV.yielders.push(resolve);
          ZV.channel.port2.postMessage(0);
          return;
        }
        var timer = setTimeout(function() { ZV.waker = null; resolve(); }, ms);
        ZV.waker = function() { clearTimeout(timer); ZV.waker = null; resolve(); };
      });
    },

    wake: function() {
      if (ZV.waker) ZV.waker();
    },

    // On the first key or click the page may play: the audio starts then, and rests (costing
    // nothing) whenever no tone has sounded for a while.
    unlockAudio: function() {
      if (ZV.audioAllowed) return;
      try {
        if (!ZV.audio) {
          var Context = window.AudioContext || window.webkitAudioContext;
          if (!Context) return;
          ZV.audio = new Context();
          ZV.gain = ZV.audio.createGain();
          ZV.gain.gain.value = ZV.toneVolume;
          ZV.gain.connect(ZV.audio.destination);
        }
        ZV.audio.resume().then(function() {
          ZV.audioAllowed = true;
          ZV.restAudioLater();
        }, function() {});
      } catch (err) {
        ZV.audio = null;  // no audio: the game stays silent
      }
    },

    restAudioLater: function() {
      var ctx = ZV.audio;
      clearTimeout(ZV.restTimer);
      var ms = Math.max(0, (ZV.toneEnd - ctx.currentTime) * 1000) + ZV.audioRestMs;
      ZV.restTimer = setTimeout(function() {
        if (ctx.state === 'running' && ctx.currentTime >= ZV.toneEnd) ctx.suspend();
      }, ms);
    },

    // Square waves at the start times the program computed on the audio clock, so that each
    // tone begins where the one before it ends; nothing sounds before the page may play.
    tone: function(hz, start, seconds) {
      window.zvGame.toneRequests++;
      var ctx = ZV.audio;
      if (!ctx || !ZV.audioAllowed || start < 0) return;
      // A resting context holds its clock: what is scheduled now sounds as soon as it wakes.
      if (ctx.state !== 'running') ctx.resume().catch(function() {});
      ZV.toneEnd = Math.max(ZV.toneEnd, start + seconds);
      var scheduled = window.zvGame.scheduled;
      if (scheduled.length < ZV.scheduledLimit) scheduled.push({hz: hz, start: start, seconds: seconds});
      if (hz > 0) {
        var osc = ctx.createOscillator();
        osc.type = 'square';
        osc.frequency.value = hz;
        osc.connect(ZV.gain);
        osc.start(start);
        osc.stop(start + seconds);
      }
      ZV.restAudioLater();
    },

    // The link's new tab gets the results report, made by the program from the saved files.
    openReport: function(e) {
      var html;
      try {
        html = UTF8ToString(Module['_zv_web_report']());
      } catch (err) {  // the program is not running yet
        e.preventDefault();
        return;
      }
      if (ZV.reportUrl) URL.revokeObjectURL(ZV.reportUrl);
      ZV.reportUrl = URL.createObjectURL(new Blob([html], {type: 'text/html'}));
      e.currentTarget.href = ZV.reportUrl;
    },

    // The audio clock in seconds, or -1 while the page may not play.
    audioClock: function() {
      return ZV.audio && ZV.audioAllowed ? ZV.audio.currentTime : -1;
    },

    mountSave: function(path) {
      FS.mkdirTree(path);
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
          ZV.savePath = path;
          ZV.savedSignature = ZV.signature();
          // The journals of closed tabs (journal.js), for the program to take in at its start.
          ZVJ.install();
          ZVJ.find().then(function() { resolve(1); });
        });
      });
    },

    // Names, sizes and change times of the saved files: a change means a write.
    signature: function() {
      return FS.readdir(ZV.savePath).filter(function(n) { return n !== '.' && n !== '..'; }).sort()
          .map(function(n) {
            var st = FS.stat(ZV.savePath + '/' + n);
            return n + ':' + st.size + ':' + st.mtime.getTime();
          }).join('|');
    },

    // Saves run one at a time: one asked for during another runs after it. Across the tabs of
    // the page they take turns under a lock, each first merging in what the others saved.
    saveIfChanged: function() {
      if (!ZV.savePath) return;
      if (ZV.syncing) {
        if (!ZV.savePending) ZV.saveStats.queued++;
        ZV.savePending = true;
        return;
      }
      ZV.savePending = false;
      if (ZV.signature() === ZV.savedSignature) {
        if (ZV.journalSaved) ZV.journalSaved(ZV.saveStats.started + 1);
        return;
      }
      ZV.syncing = true;
      var generation = ++ZV.saveStats.started;
      ZV.underSaveLock(function(unlock) {
        ZV.mergeStored(function() {
          var now = ZV.signature();
          FS.syncfs(false, function(err) {
            if (err) console.warn('zorvandeliskas: saved files not written: ' + err);
            else ZV.savedSignature = now;
            if (!err && ZV.journalSaved) ZV.journalSaved(generation);
            ZV.saveStats.done++;
            ZV.syncing = false;
            unlock();
            if (ZV.savePending) ZV.saveIfChanged();
          });
        });
      });
    },

    underSaveLock: function(run) {
      var locks = typeof navigator !== 'undefined' && navigator.locks;
      if (!locks) return run(function() {});
      locks.request(ZV.saveLockName, function() {
        return new Promise(function(resolve) { run(resolve); });
      }).catch(function(err) { console.warn('zorvandeliskas: ' + err); });
    },

    // The results tables only grow: rows another tab of this page saved are merged in, never lost.
    isMerged: function(name) { return /\.csv$/i.test(name); },

    // Lines of a text, each with its line end.
    lines: function(text) {
      var out = text.match(/[^\n]*\n|[^\n]+$/g);
      return out || [];
    },

    // Brings into the page's files what other tabs saved since: results files this tab does not
    // have, and the rows of a results file that this tab's copy lacks (appended at its end).
    mergeStored: function(done) {
      var finish = function() { try { done(); } catch (err) { console.warn('zorvandeliskas: ' + err); } };
      var open;
      try {
        open = indexedDB.open(ZV.savePath);
      } catch (err) {
        return finish();
      }
      open.onerror = finish;
      open.onsuccess = function() {
        var db = open.result;
        if (!db.objectStoreNames.contains('FILE_DATA')) {
          db.close();
          return finish();
        }
        var stored = {};
        var cursor = db.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor();
        cursor.onerror = function() { db.close(); finish(); };
        cursor.onsuccess = function(e) {
          var c = e.target.result;
          if (c) {
            var key = String(c.key), prefix = ZV.savePath + '/';
            var name = key.slice(prefix.length);
            if (key.indexOf(prefix) === 0 && name.indexOf('/') < 0 && ZV.isMerged(name) && c.value.contents)
              stored[name] = c.value.contents;
            return c.continue();
          }
          db.close();
          try {
            Object.keys(stored).forEach(function(name) { ZV.mergeFile(name, stored[name]); });
          } catch (err) {
            console.warn('zorvandeliskas: saved rows not merged: ' + err);
          }
          finish();
        };
      };
    },

    mergeFile: function(name, storedBytes) {
      var path = ZV.savePath + '/' + name;
      var local = null;
      try { local = FS.readFile(path); } catch (err) { local = null; }
      var decoder = new TextDecoder();
      var theirs = decoder.decode(storedBytes);
      if (local === null) {
        FS.writeFile(path, storedBytes);
        ZV.saveStats.merged++;
        return;
      }
      var ours = decoder.decode(local);
      if (ours === theirs) return;
      var have = {};
      ZV.lines(ours).forEach(function(l) { have[l] = (have[l] || 0) + 1; });
      var missing = '';
      ZV.lines(theirs).forEach(function(l) {
        if (have[l]) have[l]--;
        else missing += /\n$/.test(l) ? l : l + '\r\n';
      });
      if (!missing) return;
      if (ours.length && !/\n$/.test(ours)) ours += '\r\n';
      FS.writeFile(path, ours + missing);
      ZV.saveStats.merged++;
    },

    // The participant's code: of the session now playing (study.js), else of the page's address
    // when it is one the program takes.
    participant: function() {
      if (Module['zvStudy'] && Module['zvStudy'].participant) return Module['zvStudy'].participant;
      var code = new URLSearchParams(location.search).get('participant');
      return code && /^[A-Za-z0-9._-]{1,64}$/.test(code) ? code : '';
    },

    // Each results table as a download, named with the participant's code and the date.
    downloadResults: function() {
      if (!ZV.savePath) return;
      var d = new Date();
      var pad = function(n) { return (n < 10 ? '0' : '') + n; };
      var date = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
      var who = ZV.participant();
      ZV.resultFiles.forEach(function(name) {
        var bytes;
        try { bytes = FS.readFile(ZV.savePath + '/' + name); } catch (err) { return; }
        var base = name.replace(/\.csv$/, '');
        var a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob([bytes], {type: 'text/csv'}));
        a.download = base + (who ? '-' + who : '') + '-' + date + '.csv';
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function() { URL.revokeObjectURL(a.href); }, 60000);
      });
    },
  },

  zvweb_attach__deps: ['$ZV'],
  zvweb_attach: function() {
    ZV.attached = ZV.attachedOnce = true;
    var early = ZV.early;
    ZV.early = [];
    early.forEach(function(send) { send(); });
  },

  zvweb_detach__deps: ['$ZV'],
  zvweb_detach: function() {
    ZV.attached = false;
    ZV.waker = null;
  },

  // The pointer's picture comes from the program, the same arrow as the window's; the overlay
  // takes its size in screen pixels.
  zvweb_set_pointer__deps: ['$ZV'],
  zvweb_set_pointer: function(ptr, width, height) {
    if (!ZV.pointer) return;
    ZV.pointer.width = width;
    ZV.pointer.height = height;
    ZV.pointer.style.width = (width * 100 / ZV.width) + '%';
    ZV.pointer.style.height = (height * 100 / ZV.height) + '%';
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, ptr, width * height * 4);
    ZV.pointer.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
  },

  zvweb_put_frame__deps: ['$ZV'],
  zvweb_put_frame: function(ptr) {
    if (!ZV.ctx) return;
    var data = new Uint8ClampedArray(HEAPU8.buffer, ptr, ZV.width * ZV.height * 4);
    ZV.ctx.putImageData(new ImageData(data, ZV.width, ZV.height), 0, 0);
  },

  zvweb_show_pointer__deps: ['$ZV'],
  zvweb_show_pointer: function(visible, x, y) {
    ZV.shownPointer = {visible: !!visible, x: x, y: y};
    ZV.drawPointer();
  },

  zvweb_audio_clock__deps: ['$ZV'],
  zvweb_audio_clock: function() { return ZV.audioClock(); },

  zvweb_tone__deps: ['$ZV'],
  zvweb_tone: function(hz, start, seconds) { ZV.tone(hz, start, seconds); },

  zvweb_watch_save__deps: ['$ZV'],
  zvweb_watch_save: function() {
    if (!ZV.savePath) return;
    setInterval(ZV.saveIfChanged, ZV.saveIntervalMs);
  },

  zvweb_ended__deps: ['$ZV'],
  zvweb_ended: function(code, message) {
    var text = UTF8ToString(message);
    if (ZV.pointer) ZV.pointer.style.display = 'none';
    if (ZV.endedBox) {
      ZV.endedBox.textContent = text ? 'Programa baigta: ' + text : 'Programa baigta';
      ZV.endedBox.hidden = false;
    }
    window.zvGame.ended = {code: code, message: text};
    ZV.saveIfChanged();
  },
};

mergeInto(LibraryManager.library, ZvGlue);
