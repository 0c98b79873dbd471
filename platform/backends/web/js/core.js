// The page's side of the web backend, split by concern: here the screen, the program's pointer
// over it, the program's waits and its end; layout.js (the screen's size, and the shown canvas
// the program draws), input.js (keyboard, mouse, touch, the key bar and the page's buttons),
// sound.js, storage.js (the saved files) and downloads.js (the results and the report) do the
// rest. Each is linked with --js-library; the program calls zvweb_*.

mergeInto(LibraryManager.library, {
  $ZV__deps: ['$ZVInput', '$ZVLayout', '$ZVSound', '$ZVStorage', '$ZVDownloads', 'free'],
  $ZV__postset: 'ZV.install();',
  $ZV: {
    width: 640,
    height: 480,
    attached: false,
    paintAsked: false,   // an animation frame is asked for, to time what was put
    attachedOnce: false,
    early: [],           // input that came before the program was ready for it
    earlyLimit: 64,
    waker: null,
    yielders: [],
    channel: null,
    shownPointer: {visible: false, x: 0, y: 0},
    ended: null,         // {code, message} once the program has ended
    endedListeners: [],

    // A text of the page's in its language (shell.html's zvLang), {name}s filled from `values`.
    text: function(key, values) {
      return typeof window !== 'undefined' && window.zvLang ? window.zvLang.text(key, values) : key;
    },

    install: function() {
      if (typeof document === 'undefined') return;
      ZV.canvas = document.getElementById('zv-screen');
      ZV.pointer = document.getElementById('zv-pointer');
      ZV.endedBox = document.getElementById('zv-ended');
      var again = document.getElementById('zv-again');
      if (again) again.addEventListener('click', function() { location.reload(); });
      ZVLayout.install();
      ZVInput.install();
      ZVSound.install();
      ZVStorage.install();
      ZVDownloads.install();
      // Fitted: a touch screen's page may show now (shell.html keeps it unseen until then).
      var page = document.getElementById('zv-page');
      if (page) page.classList.add('zv-laid');
    },

    // Ended or not, the page's key bar and its hint to turn the screen go with the program.
    markEnded: function(ended) {
      var page = document.getElementById('zv-page');
      if (!page || page.classList.contains('zv-ended') === ended) return;
      page.classList.toggle('zv-ended', ended);
      ZVLayout.fit();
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

    // The frame last shown, 640x480 RGBA bytes: a view of the program's memory, to be read at
    // once. Null before the program runs.
    frame: function() {
      if (!ZV.attachedOnce) return null;
      return new Uint8ClampedArray(HEAPU8.buffer, Module['_zv_web_frame'](), ZV.width * ZV.height * 4);
    },

    drawPointer: function() {
      if (!ZV.pointer) return;
      var p = ZV.shownPointer;
      ZV.pointer.style.display = p.visible && !ZVInput.touchInput && !ZV.ended ? 'block' : 'none';
      ZV.pointer.style.left = (p.x * 100 / ZV.width) + '%';
      ZV.pointer.style.top = (p.y * 100 / ZV.height) + '%';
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

    // A C string of the program's as a JavaScript string, freeing it.
    takeString: function(ptr) {
      var text = UTF8ToString(ptr);
      _free(ptr);
      return text;
    },

    // Calls the program's `name` with string arguments; returns its number.
    callWithStrings: function(name, args) {
      var sp = stackSave();
      var ptrs = args.map(function(s) {
        var size = lengthBytesUTF8(s) + 1;
        var ptr = stackAlloc(size);
        stringToUTF8(s, ptr, size);
        return ptr;
      });
      var result = Module['_' + name].apply(null, ptrs.concat(Array.prototype.slice.call(arguments, 2)));
      stackRestore(sp);
      return result;
    },

    showEnded: function(code, text) {
      if (ZV.pointer) ZV.pointer.style.display = 'none';
      ZV.ended = {code: code, message: text};
      if (ZV.endedBox) {
        ZV.endedBox.textContent = text ? ZV.text('page.ended.why', {message: text}) : ZV.text('page.ended');
        ZV.endedBox.hidden = false;
        // Over the board's last frame, a backdrop and a way to play again.
        var end = document.getElementById('zv-end');
        if (end) end.hidden = false;
      }
      ZV.markEnded(true);
      ZV.endedListeners.forEach(function(f) { f(ZV.ended); });
    },

    // A new session starts (the next participant): what the page said about the last one goes.
    clearEnded: function() {
      ZV.ended = null;
      if (ZV.endedBox) ZV.endedBox.hidden = true;
      var end = document.getElementById('zv-end');
      if (end) end.hidden = true;
      ZV.markEnded(false);
      ZV.endedListeners.forEach(function(f) { f(null); });
      ZV.drawPointer();
    },
  },

  zvweb_attach__deps: ['$ZV'],
  zvweb_attach: function() {
    ZV.attached = ZV.attachedOnce = true;
    ZVLayout.sizeView();  // the program draws the shown canvas from now on: it needs its size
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

  // The shown canvas's device pixels (`width` x `height` RGBA bytes at `ptr`), of which only
  // `count` areas (x, y, width, height at `areas`) changed: only those are put.
  zvweb_put_view__deps: ['$ZV'],
  zvweb_put_view: function(ptr, width, height, areas, count) {
    ZVLayout.put(ptr, width, height, areas, count);
    // The next animation frame shows what was put: the moment its callback runs, just before
    // the browser paints it, is that frame's onset. (The callback's own timestamp is when the
    // frame began, which may be before the put.)
    if (ZV.paintAsked) return;
    ZV.paintAsked = true;
    requestAnimationFrame(function() {
      ZV.paintAsked = false;
      Module['_zv_web_painted'](performance.now());
    });
  },

  zvweb_show_pointer__deps: ['$ZV'],
  zvweb_show_pointer: function(visible, x, y) {
    ZV.shownPointer = {visible: !!visible, x: x, y: y};
    ZV.drawPointer();
  },

  zvweb_ended__deps: ['$ZV'],
  zvweb_ended: function(code, message) {
    ZV.showEnded(code, UTF8ToString(message));
    ZVStorage.saveIfChanged();
  },
});
