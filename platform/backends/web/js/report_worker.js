// The report worker's side of the page (--pre-js of zv-report.js): takes the saved files the page
// sends, has the program make the report from them, makes its BMP pictures PNG and sends the
// page back as a Blob, so the page's main thread has no string of it to build or copy. In a
// page's frame (where the page could not start a worker) the page calls zvReportHere instead.
var Module = Module || {};
(function() {
  var ready = false, waiting = [];
  var inWorker = typeof WorkerGlobalScope !== 'undefined';

  // The page with each BMP picture made a PNG; a picture the browser cannot convert stays.
  function asPng(html) {
    if (typeof OffscreenCanvas === 'undefined' || typeof createImageBitmap === 'undefined') return Promise.resolve(html);
    var uris = html.match(/data:image\/bmp;base64,[A-Za-z0-9+\/=]+/g) || [];
    return Promise.all(uris.map(function(uri) {
      return fetch(uri).then(function(r) { return r.blob(); }).then(createImageBitmap).then(function(bitmap) {
        var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        canvas.getContext('2d').drawImage(bitmap, 0, 0);
        return canvas.convertToBlob({type: 'image/png'});
      }).then(function(png) {
        return new Promise(function(resolve) {
          var reader = new FileReader();
          reader.onload = function() { resolve(reader.result); };
          reader.onerror = function() { resolve(uri); };
          reader.readAsDataURL(png);
        });
      }).catch(function() { return uri; });
    })).then(function(pngs) {
      uris.forEach(function(uri, i) { html = html.split(uri).join(pngs[i]); });
      return html;
    });
  }

  function make(request) {
    var dir = '/handed';
    try { FS.mkdir(dir); } catch (err) { /* there from the last report */ }
    FS.readdir(dir).forEach(function(n) { if (n !== '.' && n !== '..') FS.unlink(dir + '/' + n); });
    Object.keys(request.files).forEach(function(name) { FS.writeFile(dir + '/' + name, new Uint8Array(request.files[name])); });
    var ptr = Module['ccall']('zv_worker_report', 'number', ['string'], [request.participant]);
    var html = pngPictures(UTF8ToString(ptr));
    Module['_free'](ptr);
    return asPng(html).then(function(page) {
      var blob = new Blob([page], {type: 'text/html'});
      if (request.done) request.done(blob);
      else postMessage({id: request.id, page: blob});
    });
  }
  // The program's pictures come as run-length coded 16-colour BMP; they go into the report as 4-bit
  // PNG with the same palette, deflated by fflate: a third of the size of the browser's own PNG of
  // them, which keeps the report of a long history small.
  function pngPictures(html) {
    if (typeof fflate === 'undefined') return html;
    return html.replace(/data:image\/bmp;base64,([A-Za-z0-9+\/=]+)/g, function(uri, b64) {
      try { return 'data:image/png;base64,' + toBase64(pngOfBmp(fromBase64(b64))); } catch (err) { return uri; }
    });
  }
  function fromBase64(b64) {
    var text = atob(b64), bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  function toBase64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    return btoa(parts.join(''));
  }
  var crcTable = null;
  function crc32(bytes) {
    if (!crcTable) {
      crcTable = new Int32Array(256);
      for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c;
      }
    }
    var crc = -1;
    for (var i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 255] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
  }
  function pngOfBmp(bmp) {
    var v = new DataView(bmp.buffer, bmp.byteOffset, bmp.byteLength);
    var start = v.getUint32(10, true), w = v.getInt32(18, true), h = v.getInt32(22, true);
    if (bmp[0] !== 66 || bmp[1] !== 77 || v.getUint16(28, true) !== 4 || v.getUint32(30, true) !== 2 || w <= 0 || h <= 0) {
      throw new Error('not a 4-bit run-length BMP');
    }
    // The pixels from the bottom row up: runs of one or two alternating colours, or absolute ones.
    var px = new Uint8Array(w * h), x = 0, y = 0, i = start;
    var put = function(c) { if (x < w && y < h) px[(h - 1 - y) * w + x] = c; ++x; };
    while (i + 1 < bmp.length) {
      var n = bmp[i++], b = bmp[i++], k;
      if (n) for (k = 0; k < n; ++k) put(k % 2 ? b & 15 : b >> 4);
      else if (b === 0) { x = 0; ++y; }
      else if (b === 1) break;
      else if (b === 2) { x += bmp[i++]; y += bmp[i++]; }
      else {
        for (k = 0; k < b; ++k) put(k % 2 ? bmp[i + (k >> 1)] & 15 : bmp[i + (k >> 1)] >> 4);
        i += ((b + 1) >> 1) + (((b + 1) >> 1) % 2);
      }
    }
    var rowBytes = (w + 1) >> 1, raw = new Uint8Array(h * (1 + rowBytes));
    for (y = 0; y < h; ++y) {
      for (x = 0; x < w; ++x) raw[y * (1 + rowBytes) + 1 + (x >> 1)] |= x % 2 ? px[y * w + x] : px[y * w + x] << 4;
    }
    var palette = new Uint8Array(48);
    for (k = 0; k < 16; ++k) {
      palette[3 * k] = bmp[54 + 4 * k + 2];
      palette[3 * k + 1] = bmp[54 + 4 * k + 1];
      palette[3 * k + 2] = bmp[54 + 4 * k];
    }
    var header = new Uint8Array(13), hv = new DataView(header.buffer);
    hv.setUint32(0, w);
    hv.setUint32(4, h);
    header.set([4, 3, 0, 0, 0], 8);  // 4 bits a pixel, palette colours
    var chunks = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])];
    [['IHDR', header], ['PLTE', palette], ['IDAT', fflate.zlibSync(raw, {level: 9})], ['IEND', new Uint8Array(0)]].forEach(function(c) {
      var body = new Uint8Array(4 + c[1].length), bv;
      for (k = 0; k < 4; ++k) body[k] = c[0].charCodeAt(k);
      body.set(c[1], 4);
      var chunk = new Uint8Array(12 + c[1].length);
      bv = new DataView(chunk.buffer);
      bv.setUint32(0, c[1].length);
      chunk.set(body, 4);
      bv.setUint32(8 + c[1].length, crc32(body));
      chunks.push(chunk);
    });
    var size = chunks.reduce(function(s, c) { return s + c.length; }, 0), out = new Uint8Array(size), at = 0;
    chunks.forEach(function(c) { out.set(c, at); at += c.length; });
    return out;
  }
  // A question of the page's report (kind "boards" or "path"), or the download's Psych-DS dataset
  // (kind "psychds"), from files of its own folder.
  function answer(request) {
    var dir = '/asked';
    try { FS.mkdir(dir); } catch (err) { /* there from the last question */ }
    FS.readdir(dir).forEach(function(n) { if (n !== '.' && n !== '..') FS.unlink(dir + '/' + n); });
    Object.keys(request.files).forEach(function(name) { FS.writeFile(dir + '/' + name, new Uint8Array(request.files[name])); });
    if (request.kind === 'psychds') {
      var made = psychDs(request);
      if (request.done) request.done(made);
      else postMessage({id: request.id, dataset: made}, made.bytes ? [made.bytes.buffer] : []);
      return;
    }
    var ptr = request.kind === 'boards'
      ? Module['ccall']('zv_worker_boards', 'number', ['string'], [request.participant])
      : Module['ccall']('zv_worker_path', 'number', ['string', 'string'], [request.participant, request.board]);
    var text = UTF8ToString(ptr);
    Module['_free'](ptr);
    if (request.done) request.done(text);
    else postMessage({id: request.id, text: text});
  }
  // The dataset the program writes into /psychds, zipped here (entries by their paths in it), so
  // that the page's main thread only hands the file over. The protocol the page plays, when it
  // plays one, is named in the dataset as the window's --protocol names it.
  function psychDs(request) {
    var ptr = Module['ccall']('zv_worker_psychds', 'number', ['string', 'string', 'string'],
      [request.participant, request.date, request.protocol || '']);
    var made = JSON.parse(UTF8ToString(ptr));
    Module['_free'](ptr);
    if (!made.zip || made.problem) return made;
    var files = {};
    (function walk(dir, prefix) {
      FS.readdir(dir).forEach(function(n) {
        if (n === '.' || n === '..') return;
        var path = dir + '/' + n;
        if (FS.isDir(FS.stat(path).mode)) walk(path, prefix + n + '/');
        else files[prefix + n] = FS.readFile(path);
      });
    })('/psychds', '');
    made.bytes = fflate.zipSync(files, {level: 6, mtime: new Date()});
    return made;
  }
  // One report at a time: the files of the next go into /handed once this one is made.
  var queue = Promise.resolve();
  function start(request) { queue = queue.catch(function() {}).then(function() { return make(request); }); }
  Module['onRuntimeInitialized'] = function() {
    ready = true;
    waiting.splice(0).forEach(take);
  };
  function take(request) {
    if (!ready) waiting.push(request);
    else if (request.kind) answer(request);
    else start(request);
  }
  if (inWorker) self.onmessage = function(e) { take(e.data); };
  else self.zvReportHere = function(request, done) { take({participant: request.participant, files: request.files, done: done}); };
  if (!inWorker) self.zvAskHere = function(request, done) { request.done = done; take(request); };
})();
