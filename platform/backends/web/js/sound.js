// The game's speaker on the page: Web Audio square waves at the start times the program
// computed on the audio clock.

mergeInto(LibraryManager.library, {
  $ZVSound: {
    audio: null,
    allowed: false,
    restMs: 2000,
    restTimer: null,
    gain: null,
    toneEnd: 0,
    volume: 0.08,      // a square wave at full scale is harsh
    muted: false,      // the player's choice, kept in the browser across visits
    mutedKey: 'zorvandeliskas-muted',
    listeners: [],     // called with each tone the program asks for: (hz, start, seconds)

    // The mute button. Muted, the tones are still scheduled as ever, at no volume: the program's
    // timing and what it records stay the same.
    install: function() {
      try {
        ZVSound.muted = window.localStorage.getItem(ZVSound.mutedKey) === '1';
      } catch (err) {}  // storage refused: sound on
      var button = document.getElementById('zv-mute');
      ZVSound.button = button;
      ZVSound.setMuted(ZVSound.muted);
      if (button) button.addEventListener('click', function() { ZVSound.setMuted(!ZVSound.muted, true); });
    },

    setMuted: function(muted, keep) {
      ZVSound.muted = muted;
      if (ZVSound.gain) ZVSound.gain.gain.value = muted ? 0 : ZVSound.volume;
      if (ZVSound.button) ZVSound.button.setAttribute('aria-pressed', muted ? 'true' : 'false');
      if (!keep) return;
      try {
        if (muted) window.localStorage.setItem(ZVSound.mutedKey, '1');
        else window.localStorage.removeItem(ZVSound.mutedKey);
      } catch (err) {}
    },

    // The level the tones sound at now.
    level: function() { return ZVSound.muted ? 0 : ZVSound.volume; },

    // On the first key or click the page may play: the audio starts then, and rests (costing
    // nothing) whenever no tone has sounded for a while.
    unlock: function() {
      if (ZVSound.allowed) return;
      try {
        if (!ZVSound.audio) {
          var Context = window.AudioContext || window.webkitAudioContext;
          if (!Context) return;
          ZVSound.audio = new Context();
          ZVSound.gain = ZVSound.audio.createGain();
          ZVSound.gain.gain.value = ZVSound.level();
          ZVSound.gain.connect(ZVSound.audio.destination);
        }
        ZVSound.audio.resume().then(function() {
          ZVSound.allowed = true;
          ZVSound.restLater();
        }, function() {});
      } catch (err) {
        ZVSound.audio = null;  // no audio: the game stays silent
      }
    },

    restLater: function() {
      var ctx = ZVSound.audio;
      clearTimeout(ZVSound.restTimer);
      var ms = Math.max(0, (ZVSound.toneEnd - ctx.currentTime) * 1000) + ZVSound.restMs;
      ZVSound.restTimer = setTimeout(function() {
        if (ctx.state === 'running' && ctx.currentTime >= ZVSound.toneEnd) ctx.suspend();
      }, ms);
    },

    // Each tone begins where the program put it, so that it follows the one before without a
    // gap; nothing sounds before the page may play (start < 0).
    tone: function(hz, start, seconds) {
      var ctx = ZVSound.audio;
      var playable = ctx && ZVSound.allowed && start >= 0;
      ZVSound.listeners.forEach(function(f) { f(hz, playable ? start : -1, seconds); });
      if (!playable) return;
      // A resting context holds its clock: what is scheduled now sounds as soon as it wakes.
      if (ctx.state !== 'running') ctx.resume().catch(function() {});
      ZVSound.toneEnd = Math.max(ZVSound.toneEnd, start + seconds);
      if (hz > 0) {
        var osc = ctx.createOscillator();
        osc.type = 'square';
        osc.frequency.value = hz;
        osc.connect(ZVSound.gain);
        osc.start(start);
        osc.stop(start + seconds);
      }
      ZVSound.restLater();
    },

    // The audio clock in seconds, or -1 while the page may not play.
    clock: function() {
      return ZVSound.audio && ZVSound.allowed ? ZVSound.audio.currentTime : -1;
    },
  },

  zvweb_audio_clock__deps: ['$ZVSound'],
  zvweb_audio_clock: function() { return ZVSound.clock(); },

  zvweb_tone__deps: ['$ZVSound'],
  zvweb_tone: function(hz, start, seconds) { ZVSound.tone(hz, start, seconds); },
});
