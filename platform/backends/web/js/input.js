// The player's input on the page: keyboard, mouse and touch on the canvas, the key bar and the
// page's own buttons (fullscreen, the question before Ctrl+X, the hint to turn the phone).

mergeInto(LibraryManager.library, {
  $ZVInput__deps: ['$ZV', '$ZVSound', '$ZVLayout'],
  $ZVInput: {
    touchId: null,
    touchInput: false,   // the last press was a finger: the pointer is not drawn over it
    touchUi: false,
    keyboardInControls: false,  // Tab brought the focus to a page control
    // The key bar's letter pad: the hint letters, the start screen's letters and levels, "?".
    padKeys: 'abcdefghijklmnopqrstuvwxyz1234567890?',

    install: function() {
      window.addEventListener('keydown', ZVInput.onKeyDown);
      var canvas = ZV.canvas;
      if (canvas) {
        canvas.addEventListener('mousedown', function(e) {
          ZVInput.leaveControls();
          ZVInput.onMouse(1, e);
          e.preventDefault();
        });
        canvas.addEventListener('mousemove', function(e) {
          ZVInput.setTouchInput(false);
          ZVInput.onMouse(0, e);
        });
        canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
        // A touch is a left press that lasts as long as the finger stays; the mouse events a
        // browser makes up after a tap would press and release at once.
        canvas.addEventListener('touchstart', function(e) { ZVInput.onTouch(1, e); }, {passive: false});
        canvas.addEventListener('touchmove', function(e) { ZVInput.onTouch(0, e); }, {passive: false});
        canvas.addEventListener('touchend', function(e) { ZVInput.onTouch(2, e); }, {passive: false});
        canvas.addEventListener('touchcancel', function(e) { ZVInput.onTouch(2, e); }, {passive: false});
      }
      // A release anywhere counts, or a button let go off the canvas would stay down.
      window.addEventListener('mouseup', function(e) { ZVInput.onMouse(2, e); });
      ['keydown', 'mousedown', 'touchstart', 'touchend', 'click'].forEach(function(type) {
        window.addEventListener(type, ZVSound.unlock, true);
      });
      // A control reached by Tab keeps its keys; one reached by a click or a tap does not.
      document.addEventListener('keydown', function(e) { if (e.key === 'Tab') ZVInput.keyboardInControls = true; }, true);
      ['mousedown', 'touchstart'].forEach(function(type) {
        document.addEventListener(type, function() { ZVInput.keyboardInControls = false; }, {capture: true, passive: true});
      });
      document.addEventListener('visibilitychange', function() {
        ZVInput.pageVisibility(document.visibilityState === 'hidden');
      });
      ZVInput.installControls();
      ZVInput.takeEarlyInput();
    },

    // What the player did while the page loaded the program (shell.html kept it), handed on in
    // order as these listeners would have; it reaches the program once it is ready for input.
    takeEarlyInput: function() {
      if (!window.zvEarlyInput) return;
      var early = window.zvEarlyInput.take();
      ZVInput.keyboardInControls = early.inControls;
      var r = ZV.canvas ? ZV.canvas.getBoundingClientRect() : {left: 0, top: 0, width: 0, height: 0};
      var point = function(p) {
        return {identifier: p.identifier, clientX: r.left + p.x * r.width, clientY: r.top + p.y * r.height};
      };
      var touchKinds = {touchstart: 1, touchmove: 0, touchend: 2, touchcancel: 2};
      early.input.forEach(function(e) {
        var at = e.at ? point(e.at) : null;
        if (at) at.button = e.button;
        if (e.type === 'key') {
          ZVInput.onKeyDown({key: e.key, ctrlKey: e.ctrlKey, altKey: e.altKey, metaKey: e.metaKey, target: document.body,
            preventDefault: function() {}});
        } else if (e.type === 'press') {
          ZVInput.leaveControls();
          ZVInput.onMouse(1, at);
        } else if (e.type === 'move') {
          ZVInput.setTouchInput(false);
          ZVInput.onMouse(0, at);
        } else if (e.type === 'release') {
          ZVInput.onMouse(2, at);
        } else {
          ZVInput.onTouch(touchKinds[e.type], {changedTouches: e.touches.map(point), preventDefault: function() {}});
        }
      });
      // A key or a click there was the player's gesture: the page may play sound after it.
      if (early.input.some(function(e) { return e.type !== 'move'; })) ZVSound.unlock();
    },

    sendKey: function(key, mods) {
      var taken = ZV.callWithStrings('zv_web_key', [key], mods);
      ZV.wake();
      return taken;
    },

    // A key for the program, from the keyboard or the key bar alike; true when it took it.
    pressKey: function(key, mods) {
      return ZV.deliver(function() { return ZVInput.sendKey(key, mods); });
    },

    // The page hidden or shown again: the program marks the time away in the board's records.
    pageVisibility: function(hidden) {
      if (!ZV.attached) return;
      Module['_zv_web_visibility'](hidden ? 1 : 0);
      ZV.wake();
    },

    // The quit button, confirmed: the program ends as a closed window does, on a board too.
    quit: function() {
      ZV.deliver(function() {
        Module['_zv_web_quit']();
        ZV.wake();
        return 1;
      });
    },

    onKeyDown: function(e) {
      var mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0);
      var key = e.key;
      if (typeof key !== 'string' || key.length === 0) return;
      // Tab moves between the page's controls, and the open question keeps its own keys: nobody
      // is trapped in the game by the keyboard.
      if (key === 'Tab' || (ZVInput.confirmBox && ZVInput.confirmBox.open)) return;
      if (ZVInput.workingControl(e.target)) return;
      if (ZVInput.pressKey(key, mods)) {
        e.preventDefault();
        // The key is the game's: a button clicked before must not take it as well.
        ZVInput.leaveControls();
      }
    },

    isControl: function(el) {
      return !!(el && el.closest && el.closest('#zv-tools, #zv-confirm, #zv-end'));
    },

    // A control keeps Enter and Space only when the player works it with the keyboard: Tab
    // brought the focus there. A button clicked a moment ago gives them to the game.
    workingControl: function(el) {
      return ZVInput.isControl(el) && ZVInput.keyboardInControls;
    },

    // A press on the game gives the keyboard back to it.
    leaveControls: function() {
      var el = document.activeElement;
      if (ZVInput.isControl(el)) el.blur();
      ZVInput.keyboardInControls = false;
    },

    // While the last input was a finger the program's pointer is not drawn; the next mouse move
    // brings it back.
    setTouchInput: function(touch) {
      if (ZVInput.touchInput === touch) return;
      ZVInput.touchInput = touch;
      ZV.drawPointer();
      if (touch) ZVInput.showTouchControls();
    },

    // The key bar, the letter pad, the fullscreen button, the question before Ctrl+X and the hint
    // to turn the phone.
    installControls: function() {
      ZVInput.page = document.getElementById('zv-page');
      ZVInput.keyBar = document.getElementById('zv-keys');
      ZVInput.confirmBox = document.getElementById('zv-confirm');
      ZVInput.turnHint = document.getElementById('zv-turn');
      if (!ZVInput.page || !ZVInput.keyBar) return;
      var pad = document.getElementById('zv-pad');
      ZVInput.padKeys.split('').forEach(function(key) {
        var b = document.createElement('button');
        b.type = 'button';
        b.textContent = key.toUpperCase();
        b.setAttribute('data-key', key);
        if (key === '?') b.title = ZV.text('page.pad.question');
        pad.appendChild(b);
      });
      // A finger on the bar is touch input as much as on the screen.
      ZVInput.keyBar.addEventListener('touchstart', function() { ZVInput.setTouchInput(true); }, {passive: true});
      ZVInput.keyBar.addEventListener('click', function(e) {
        var b = e.target.closest('button[data-key]');
        if (b) ZVInput.pressKey(b.getAttribute('data-key'), 0);
      });
      // A tap on the bar keeps the focus where it was, so a keyboard's Enter still goes to the game.
      document.getElementById('zv-tools').addEventListener('mousedown', function(e) {
        if (e.target.closest('#zv-keys button')) e.preventDefault();
      });
      var yes = document.getElementById('zv-confirm-yes');
      var no = document.getElementById('zv-confirm-no');
      document.getElementById('zv-quit').addEventListener('click', function() {
        if (ZVInput.confirmBox.showModal) ZVInput.confirmBox.showModal();
        else if (window.confirm(document.getElementById('zv-confirm-text').textContent)) ZVInput.quit();
      });
      yes.addEventListener('click', function() {
        ZVInput.confirmBox.close();
        ZVInput.quit();
      });
      no.addEventListener('click', function() { ZVInput.confirmBox.close(); });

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
            if (ZVInput.touchUi && screen.orientation && screen.orientation.lock) {
              screen.orientation.lock('landscape').catch(function() {});
            }
          }, function() {});
        });
        document.addEventListener('fullscreenchange', function() {
          full.textContent = ZV.text(document.fullscreenElement ? 'page.fullscreen.leave' : 'page.fullscreen');
          // The button was clicked, not worked with the keyboard: Space is the game's again.
          if (!ZVInput.keyboardInControls) ZVInput.leaveControls();
        });
      }

      var coarse = window.matchMedia && window.matchMedia('(any-pointer: coarse)').matches;
      if (coarse || navigator.maxTouchPoints > 0) ZVInput.showTouchControls();
      window.addEventListener('touchstart', function() { ZVInput.showTouchControls(); }, {capture: true, passive: true});
      window.addEventListener('resize', function() {
        ZVInput.placeTurnHint();
        ZVLayout.fit();
      });
      ZVInput.placeTurnHint();
    },

    // A keyboard without touch needs no key bar; a touch anywhere shows it.
    showTouchControls: function() {
      if (ZVInput.touchUi || !ZVInput.keyBar) return;
      ZVInput.touchUi = true;
      ZVInput.keyBar.hidden = false;
      ZVInput.page.classList.add('zv-touch');
      ZVInput.placeTurnHint();
      ZVLayout.fit();
    },

    // In portrait, says so when turning the phone would show the screen larger.
    placeTurnHint: function() {
      if (!ZVInput.turnHint || !ZVInput.page) return;
      var w = window.innerWidth, h = window.innerHeight;
      var style = getComputedStyle(ZVInput.page);
      var side = parseFloat(style.getPropertyValue('--side')) || 0;
      var below = parseFloat(style.getPropertyValue('--below')) || 0;
      var portraitWidth = Math.min(w, (h - below) * 4 / 3);
      var landscapeWidth = Math.min(h - side, w * 4 / 3);
      ZVInput.turnHint.hidden = !(ZVInput.touchUi && h > w && landscapeWidth > portraitWidth * 1.05);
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
      ZVInput.pointerAt(kind, e.button, e.clientX, e.clientY);
    },

    // Only the first finger down counts, until it is lifted.
    onTouch: function(kind, e) {
      e.preventDefault();
      if (kind === 1) {
        ZVInput.leaveControls();
        ZVInput.setTouchInput(true);
      }
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var t = e.changedTouches[i];
        if (kind === 1 && ZVInput.touchId === null) ZVInput.touchId = t.identifier;
        if (t.identifier !== ZVInput.touchId) continue;
        ZVInput.pointerAt(kind, 0, t.clientX, t.clientY, true);
        if (kind === 2) ZVInput.touchId = null;
      }
    },
  },
});
