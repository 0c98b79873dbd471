// Built into the test page only (--post-js): what the browser test reads of the page, as
// window.zvGame. The page the players get has none of it.
(function() {
  // The shown canvas's `W` x `H` device pixels (RGBA words) from the frame's, as the page's script
  // worked them out before the program did: the same arithmetic, kept here as the reference.
  function referenceView(frame, W, H) {
    var n = Math.min(8, Math.max(1, Math.ceil(W / ZV.width - 1e-6)));
    function axis(device, frame, n) {
      var from = new Int32Array(device), to = new Int32Array(device), share = new Int32Array(device);
      var scaled = frame * n, step = scaled / device;
      for (var d = 0; d < device; ++d) {
        var u = (d + 0.5) * step - 0.5, u0 = Math.floor(u);
        var a = Math.min(scaled - 1, Math.max(0, u0)), b = Math.min(scaled - 1, Math.max(0, u0 + 1));
        from[d] = Math.floor(a / n);
        to[d] = Math.floor(b / n);
        share[d] = from[d] === to[d] ? 0 : Math.round((u - u0) * 256);
        if (share[d] === 0) to[d] = from[d];
      }
      return {from: from, to: to, share: share};
    }
    function blend(p, q, share) {
      var keep = 256 - share;
      var rb = (((p & 0xFF00FF) * keep + (q & 0xFF00FF) * share) >>> 8) & 0xFF00FF;
      var ga = ((((p >>> 8) & 0xFF00FF) * keep + ((q >>> 8) & 0xFF00FF) * share) >>> 8) & 0xFF00FF;
      return (rb | (ga << 8)) >>> 0;
    }
    var cols = axis(W, ZV.width, n), rows = axis(H, ZV.height, n), FW = ZV.width;
    var across = new Uint32Array(ZV.height * W), out = new Uint32Array(W * H);
    for (var r = 0; r < ZV.height; ++r) {
      for (var x = 0; x < W; ++x) {
        var rx = cols.share[x];
        across[r * W + x] = rx ? blend(frame[r * FW + cols.from[x]], frame[r * FW + cols.to[x]], rx) : frame[r * FW + cols.from[x]];
      }
    }
    for (var y = 0; y < H; ++y) {
      var o0 = rows.from[y] * W, o1 = rows.to[y] * W, ry = rows.share[y];
      for (var x2 = 0; x2 < W; ++x2) out[y * W + x2] = ry ? blend(across[o0 + x2], across[o1 + x2], ry) : across[o0 + x2];
    }
    return out;
  }

  var game = {
    ended: null,
    toneRequests: 0,
    // The first tones as scheduled on the audio clock: {hz, start, seconds}.
    scheduled: [],
    scheduledLimit: 256,
    frames: function() { return ZV.attachedOnce ? Module['_zv_test_frames']() : 0; },
    // The attributes (0-15) of the frame last shown, row by row, or null before the first.
    attributes: function() {
      if (!ZV.attachedOnce) return null;
      var ptr = Module['_zv_test_attributes']();
      return ptr ? HEAPU8.slice(ptr, ptr + ZV.width * ZV.height) : null;
    },
    // Its palette: 16 x red, green, blue (0-63).
    palette: function() {
      if (!ZV.attachedOnce) return null;
      var ptr = Module['_zv_test_palette']();
      return HEAPU8.slice(ptr, ptr + 48);
    },
    // The first frame shown with more than one colour: {attributes, palette} as above, or null.
    firstFrame: function() {
      if (!ZV.attachedOnce) return null;
      var ptr = Module['_zv_test_first_attributes']();
      if (!ptr) return null;
      var p = Module['_zv_test_first_palette']();
      return {attributes: HEAPU8.slice(ptr, ptr + ZV.width * ZV.height), palette: HEAPU8.slice(p, p + 48)};
    },
    // How many pixels of the shown canvas, drawn frame by frame from the areas that changed,
    // differ from the frame drawn whole by the page's earlier script (referenceView).
    viewDifferences: function() {
      var v = ZVLayout.view, c = ZVLayout.viewCtx;
      var drawn = c.getImageData(0, 0, v.width, v.height).data;
      var whole = new Uint8Array(referenceView(new Uint32Array(ZV.frame().slice().buffer), v.width, v.height).buffer);
      var n = 0;
      for (var i = 0; i < drawn.length; i += 4) {
        if (drawn[i] !== whole[i] || drawn[i + 1] !== whole[i + 1] || drawn[i + 2] !== whole[i + 2]) ++n;
      }
      return n;
    },
    // The volume the tones sound at now, or null before the page may play.
    soundLevel: function() { return ZVSound.gain ? ZVSound.gain.gain.value : null; },
    // A file of the game directory as the program sees it, or null.
    savedFile: function(name) { return ZVStorage.read(name); },
    // Puts a file into the game directory, as the program would write it.
    writeFile: function(name, bytes) { FS.writeFile(ZVStorage.path + '/' + name, bytes); },
    // Whether a save is running or waiting, and how many were started, queued, done, merged, and
    // saved without reading the stored tables first (this tab's save was the last).
    saveState: function() {
      var s = ZVStorage.stats;
      return {busy: ZVStorage.syncing || ZVStorage.pending, started: s.started, queued: s.queued, done: s.done, merged: s.merged,
        unread: s.unread};
    },
  };
  // The keys the program took, as the page handed them over.
  game.keys = [];
  var send = ZVInput.sendKey;
  ZVInput.sendKey = function(key, mods, at) {
    var taken = send(key, mods, at);
    if (taken) game.keys.push(key);
    return taken;
  };
  ZV.endedListeners.push(function(ended) { game.ended = ended; });
  ZVSound.listeners.push(function(hz, start, seconds) {
    game.toneRequests++;
    if (start >= 0 && game.scheduled.length < game.scheduledLimit) game.scheduled.push({hz: hz, start: start, seconds: seconds});
  });
  window.zvGame = game;
})();
