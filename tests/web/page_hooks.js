// Built into the test page only (--post-js): what the browser test reads of the page, as
// window.zvGame. The page the players get has none of it.
(function() {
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
    // differ from what drawing the frame whole gives (which it then shows).
    viewDifferences: function() {
      var v = ZVLayout.view, c = ZVLayout.viewCtx;
      var drawn = c.getImageData(0, 0, v.width, v.height).data;
      ZVLayout.draw();
      var whole = c.getImageData(0, 0, v.width, v.height).data;
      var n = 0;
      for (var i = 0; i < drawn.length; i += 4) {
        if (drawn[i] !== whole[i] || drawn[i + 1] !== whole[i + 1] || drawn[i + 2] !== whole[i + 2]) ++n;
      }
      return n;
    },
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
  ZVInput.sendKey = function(key, mods) {
    var taken = send(key, mods);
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
