// The screen's place and sharpness on the page. With the key bar shown, the screen gets what
// the tools beside it (or below it, upright) leave: the least room in which every key is
// inside the window, keys made smaller only when that gives the screen much more. The frame is
// shown "sharp bilinear" (platform/pc/sharp_bilinear.h): the program works out the shown
// canvas's device pixels, and only those that changed are put.

mergeInto(LibraryManager.library, {
  $ZVLayout__deps: ['$ZV'],
  $ZVLayout: {
    keySizes: [40, 36, 32, 28],  // CSS px, largest first
    keepShare: 0.8,              // a larger key is kept while the screen keeps this share of its area

    install: function() {
      ZVLayout.page = document.getElementById('zv-page');
      ZVLayout.tools = document.getElementById('zv-tools');
      ZVLayout.view = document.getElementById('zv-view');
      if (ZVLayout.view) {
        ZVLayout.viewCtx = ZVLayout.view.getContext('2d', {alpha: false});
        ZVLayout.sizeView();
        if (window.ResizeObserver) new ResizeObserver(function() { ZVLayout.sizeView(); }).observe(ZVLayout.view);
      }
    },

    landscape: function() { return window.matchMedia('(orientation: landscape)').matches; },

    // Whether the tools show whole: nothing scrolls in their column, every key inside the window
    // with its name inside it.
    toolsFit: function() {
      var t = ZVLayout.tools;
      if (t.scrollHeight > t.clientHeight + 0.5 || t.scrollWidth > t.clientWidth + 0.5) return false;
      var w = window.innerWidth, h = window.innerHeight;
      var keys = t.querySelectorAll('button, a, select');
      for (var i = 0; i < keys.length; ++i) {
        var r = keys[i].getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue;  // hidden
        if (r.left < -0.5 || r.top < -0.5 || r.right > w + 0.5 || r.bottom > h + 0.5) return false;
        if (keys[i].scrollWidth > keys[i].clientWidth + 0.5) return false;  // its name cut
      }
      return true;
    },

    // The screen's area with `room` px kept for the tools.
    stageArea: function(room) {
      var w = window.innerWidth, h = window.innerHeight;
      var width = ZVLayout.landscape() ? Math.min(h * 4 / 3, w - room) : Math.min(w, (h - room) * 4 / 3);
      return width > 0 ? width * width * 3 / 4 : 0;
    },

    apply: function(key, room) {
      var s = ZVLayout.page.style;
      s.setProperty('--key', key + 'px');
      s.setProperty(ZVLayout.landscape() ? '--side' : '--below', room + 'px');
      s.removeProperty(ZVLayout.landscape() ? '--below' : '--side');
    },

    // The least room (whole px) in which the tools fit with keys of `key` px, or -1.
    leastRoom: function(key) {
      var most = Math.floor((ZVLayout.landscape() ? window.innerWidth : window.innerHeight) * 0.75);
      ZVLayout.apply(key, most);
      if (!ZVLayout.toolsFit()) return -1;
      var lo = 0, hi = most;
      while (lo < hi) {
        var mid = (lo + hi) >> 1;
        ZVLayout.apply(key, mid);
        if (ZVLayout.toolsFit()) hi = mid; else lo = mid + 1;
      }
      return lo;
    },

    fit: function() {
      var page = ZVLayout.page;
      if (!page || !ZVLayout.tools || !page.classList.contains('zv-touch')) return;
      page.classList.add('zv-fitting');
      var found = ZVLayout.keySizes.map(function(key) {
        var room = ZVLayout.leastRoom(key);
        return {key: key, room: room, area: room < 0 ? -1 : ZVLayout.stageArea(room)};
      });
      var most = Math.max.apply(null, found.map(function(f) { return f.area; }));
      var pick = found.filter(function(f) { return f.area >= 0 && f.area >= ZVLayout.keepShare * most; })[0];
      if (pick) ZVLayout.apply(pick.key, pick.room);
      else ZVLayout.apply(ZVLayout.keySizes[ZVLayout.keySizes.length - 1], Math.floor(window.innerWidth * 0.75));
      page.classList.remove('zv-fitting');
      ZVLayout.sizeView();
    },

    // The shown canvas has the device's pixels, each of them worked out by the program from the
    // frame: a browser smoothing a big canvas each frame costs more than the whole game. A new
    // size is drawn again whole.
    sizeView: function() {
      var view = ZVLayout.view;
      if (!view) return;
      var box = view.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
      var w = Math.max(1, Math.round(box.width * dpr)), h = Math.max(1, Math.round(box.height * dpr));
      if (w !== view.width || h !== view.height) {
        view.width = w;
        view.height = h;
      }
      if (ZV.attachedOnce) Module['_zv_web_view_size'](w, h);
    },

    // Puts `count` areas ({x, y, w, h} as four 32-bit numbers at `areas`) of the device pixels
    // the program drew (`width` x `height` RGBA bytes at `ptr`).
    put: function(ptr, width, height, areas, count) {
      var view = ZVLayout.view, ctx = ZVLayout.viewCtx;
      if (!ctx || view.width !== width || view.height !== height) return;
      var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, width * height * 4), width, height);
      for (var i = 0, a = areas >> 2; i < count; ++i, a += 4) ctx.putImageData(image, 0, 0, HEAP32[a], HEAP32[a + 1], HEAP32[a + 2], HEAP32[a + 3]);
    },
  },
});
