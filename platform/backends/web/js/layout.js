// The screen's place and sharpness on the page. With the key bar shown, the screen gets what
// the tools beside it (or below it, upright) leave: the least room in which every key is
// inside the window, keys made smaller only when that gives the screen much more. The frame is
// shown "sharp bilinear": as if scaled by a whole factor at or above the device's pixels with no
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

    // The shown canvas has the device's pixels; each of them is worked out here from the frame,
    // as scaling it by the whole factor at or above them (no smoothing) and smoothing that down
    // would give. Only what changed is worked out and put: a browser smoothing a big canvas
    // each frame costs more than the whole game.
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
      ZVLayout.columns = ZVLayout.axis(w, ZV.width, n);
      ZVLayout.rows = ZVLayout.axis(h, ZV.height, n);
      ZVLayout.image = ZVLayout.viewCtx.createImageData(w, h);
      ZVLayout.shown = new Uint32Array(ZVLayout.image.data.buffer);
      ZVLayout.across = new Uint32Array(ZV.height * w);
      ZVLayout.draw();
    },

    // For each device pixel along one axis of `device` pixels: the two frame pixels its sample
    // falls between (`from`, `to`) and the share of `to` in 256ths, where the frame's `frame`
    // pixels are first made `n` times as many; and for each frame pixel the first and last
    // device pixel that reads it.
    axis: function(device, frame, n) {
      var from = new Int32Array(device), to = new Int32Array(device), share = new Int32Array(device);
      var first = new Int32Array(frame).fill(device), last = new Int32Array(frame).fill(-1);
      var scaled = frame * n, step = scaled / device;
      for (var d = 0; d < device; ++d) {
        var u = (d + 0.5) * step - 0.5, u0 = Math.floor(u);
        var a = Math.min(scaled - 1, Math.max(0, u0)), b = Math.min(scaled - 1, Math.max(0, u0 + 1));
        from[d] = Math.floor(a / n);
        to[d] = Math.floor(b / n);
        share[d] = from[d] === to[d] ? 0 : Math.round((u - u0) * 256);
        if (share[d] === 0) to[d] = from[d];
        first[from[d]] = Math.min(first[from[d]], d);
        first[to[d]] = Math.min(first[to[d]], d);
        last[from[d]] = Math.max(last[from[d]], d);
        last[to[d]] = Math.max(last[to[d]], d);
      }
      // A frame pixel no device pixel reads (a screen smaller than the frame) takes its
      // neighbours' reach, so an area starting or ending on it still finds what to draw.
      for (var c = frame - 2; c >= 0; --c) first[c] = Math.min(first[c], first[c + 1]);
      for (var c2 = 1; c2 < frame; ++c2) last[c2] = Math.max(last[c2], last[c2 - 1]);
      return {from: from, to: to, share: share, first: first, last: last};
    },

    // Draws the `areas` of the frame ({x, y, w, h} in screen pixels) that changed, reading the
    // frame's RGBA words from `frame`; all of it, as the screen canvas holds it, without them.
    // Each frame row an area reads is first scaled across into `across` (one row of the device's
    // width for each frame row), then each device row is that row or two of them mixed.
    draw: function(areas, frame) {
      var ctx = ZVLayout.viewCtx;
      if (!ctx || !ZV.ctx || !ZVLayout.shown) return;
      if (!areas) {
        areas = [{x: 0, y: 0, w: ZV.width, h: ZV.height}];
        frame = new Uint32Array(ZV.ctx.getImageData(0, 0, ZV.width, ZV.height).data.buffer);
      }
      var cols = ZVLayout.columns, rows = ZVLayout.rows, out = ZVLayout.shown, W = ZVLayout.view.width;
      var across = ZVLayout.across, blend = ZVLayout.blend, FW = ZV.width;
      for (var i = 0; i < areas.length; ++i) {
        var a = areas[i];
        var left = cols.first[a.x], right = cols.last[a.x + a.w - 1] + 1;
        var top = rows.first[a.y], bottom = rows.last[a.y + a.h - 1] + 1;
        if (right <= left || bottom <= top) continue;
        for (var r = rows.from[top], lastRow = rows.to[bottom - 1]; r <= lastRow; ++r) {
          var f = r * FW, o = r * W;
          for (var x = left; x < right; ++x) {
            var rx = cols.share[x];
            across[o + x] = rx ? blend(frame[f + cols.from[x]], frame[f + cols.to[x]], rx) : frame[f + cols.from[x]];
          }
        }
        for (var y = top; y < bottom; ++y) {
          var o0 = rows.from[y] * W, ry = rows.share[y], d = y * W;
          if (!ry) {
            out.set(across.subarray(o0 + left, o0 + right), d + left);
            continue;
          }
          var o1 = rows.to[y] * W;
          for (var x2 = left; x2 < right; ++x2) out[d + x2] = blend(across[o0 + x2], across[o1 + x2], ry);
        }
        ctx.putImageData(ZVLayout.image, 0, 0, left, top, right - left, bottom - top);
      }
    },

    // `p` and `q` (RGBA words) mixed with `share` 256ths of `q`, two channels at a time.
    blend: function(p, q, share) {
      var keep = 256 - share;
      var rb = (((p & 0xFF00FF) * keep + (q & 0xFF00FF) * share) >>> 8) & 0xFF00FF;
      var ga = ((((p >>> 8) & 0xFF00FF) * keep + ((q >>> 8) & 0xFF00FF) * share) >>> 8) & 0xFF00FF;
      return (rb | (ga << 8)) >>> 0;
    },
  },
});
