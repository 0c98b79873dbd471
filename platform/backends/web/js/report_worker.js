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
    var html = UTF8ToString(ptr);
    Module['_free'](ptr);
    return asPng(html).then(function(page) {
      var blob = new Blob([page], {type: 'text/html'});
      if (request.done) request.done(blob);
      else postMessage({id: request.id, page: blob});
    });
  }
  // One report at a time: the files of the next go into /handed once this one is made.
  var queue = Promise.resolve();
  function start(request) { queue = queue.catch(function() {}).then(function() { return make(request); }); }
  Module['onRuntimeInitialized'] = function() {
    ready = true;
    waiting.splice(0).forEach(start);
  };
  function take(request) {
    if (ready) start(request);
    else waiting.push(request);
  }
  if (inWorker) self.onmessage = function(e) { take(e.data); };
  else self.zvReportHere = function(request, done) { take({participant: request.participant, files: request.files, done: done}); };
})();
