// The screen's place and sharpness on the page. With the key bar shown, the screen gets what
// the tools beside it (or below it, upright) leave: the least room in which every key is
// inside the window, keys made smaller only when that gives the screen much more. The frame is
// shown "sharp bilinear": scaled by a whole factor at or above the device's pixels with no
// smoothing, then smoothed down to the device's pixels, so every stroke comes out the same width.

mergeInto(LibraryManager.library, {
  $ZVLayout__deps: ['$ZV'],
  $ZVLayout: {
    keySizes: [40, 36, 32, 28],  // CSS px, largest first
    keepShare: 0.8,              // a larger key is kept while the screen keeps this share of its area
    maxFactor: 8,
    factor: 0,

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

    // Whether the tools show whole: nothing scrolls in their column, every key inside the window.
    toolsFit: function() {
      var t = ZVLayout.tools;
      if (t.scrollHeight > t.clientHeight + 0.5 || t.scrollWidth > t.clientWidth + 0.5) return false;
      var w = window.innerWidth, h = window.innerHeight;
      var keys = t.querySelectorAll('button, a, select');
      for (var i = 0; i < keys.length; ++i) {
        var r = keys[i].getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue;  // hidden
        if (r.left < -0.5 || r.top < -0.5 || r.right > w + 0.5 || r.bottom > h + 0.5) return false;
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

    // The shown canvas has the device's pixels. The frame is scaled by the whole factor at or
    // above them into `scaled`, which is then smoothed down into the shown canvas; at a whole
    // factor the frame is scaled into the shown canvas itself. A shown canvas bigger than the
    // device's pixels would cost the compositor more each frame.
    sizeView: function() {
      var view = ZVLayout.view;
      if (!view) return;
      var box = view.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
      var w = Math.max(1, Math.round(box.width * dpr)), h = Math.max(1, Math.round(box.height * dpr));
      var n = Math.min(ZVLayout.maxFactor, Math.max(1, Math.ceil(w / ZV.width - 1e-6)));
      if (n === ZVLayout.factor && w === view.width && h === view.height) return;
      ZVLayout.factor = n;
      view.width = w;
      view.height = h;
      if (w === ZV.width * n && h === ZV.height * n) {
        ZVLayout.scaled = null;
      } else {
        if (!ZVLayout.scaled) ZVLayout.scaled = document.createElement('canvas');
        ZVLayout.scaled.width = ZV.width * n;
        ZVLayout.scaled.height = ZV.height * n;
        ZVLayout.scaledCtx = ZVLayout.scaled.getContext('2d', {alpha: false});
      }
      ZVLayout.draw();
    },

    // Draws the `areas` of the frame ({x, y, w, h} in screen pixels) that changed; all of it
    // without them.
    draw: function(areas) {
      var ctx = ZVLayout.viewCtx, view = ZVLayout.view, scaled = ZVLayout.scaled;
      if (!ctx || !ZV.canvas) return;
      if (!areas) areas = [{x: 0, y: 0, w: ZV.width, h: ZV.height}];
      if (!areas.length) return;
      var n = ZVLayout.factor, into = scaled ? ZVLayout.scaledCtx : ctx;
      into.imageSmoothingEnabled = false;
      areas.forEach(function(a) { into.drawImage(ZV.canvas, a.x, a.y, a.w, a.h, a.x * n, a.y * n, a.w * n, a.h * n); });
      if (!scaled) return;
      // The smoothing reaches a pixel beyond what changed; the whole image is drawn through a
      // clip of the areas, so every pixel comes out as a whole redraw makes it.
      var sx = view.width / ZV.width, sy = view.height / ZV.height;
      ctx.save();
      ctx.beginPath();
      areas.forEach(function(a) {
        var l = Math.max(0, Math.floor(a.x * sx) - 2), t = Math.max(0, Math.floor(a.y * sy) - 2);
        var r = Math.min(view.width, Math.ceil((a.x + a.w) * sx) + 2), b = Math.min(view.height, Math.ceil((a.y + a.h) * sy) + 2);
        ctx.rect(l, t, r - l, b - t);
      });
      ctx.clip();
      ctx.imageSmoothingEnabled = true;
      ctx.drawImage(scaled, 0, 0, view.width, view.height);
      ctx.restore();
    },
  },
});
