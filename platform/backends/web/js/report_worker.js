// The report worker's side of the page (--pre-js of zv-report.js): takes the saved files the page
// sends, has the program make the report from them and sends its HTML back. In a page's frame
// (where the page could not start a worker) the page calls zvReportHere instead of posting.
var Module = Module || {};
(function() {
  var ready = false, waiting = [];
  var inWorker = typeof WorkerGlobalScope !== 'undefined';
  function make(request) {
    var dir = '/handed';
    try { FS.mkdir(dir); } catch (err) { /* there from the last report */ }
    FS.readdir(dir).forEach(function(n) { if (n !== '.' && n !== '..') FS.unlink(dir + '/' + n); });
    Object.keys(request.files).forEach(function(name) { FS.writeFile(dir + '/' + name, new Uint8Array(request.files[name])); });
    var ptr = Module['ccall']('zv_worker_report', 'number', ['string'], [request.participant]);
    var html = UTF8ToString(ptr);
    Module['_free'](ptr);
    if (request.done) request.done(html);
    else postMessage({id: request.id, html: html});
  }
  // A question of the page's report (kind "boards" or "path"), from files of its own folder.
  function answer(request) {
    var dir = '/asked';
    try { FS.mkdir(dir); } catch (err) { /* there from the last question */ }
    FS.readdir(dir).forEach(function(n) { if (n !== '.' && n !== '..') FS.unlink(dir + '/' + n); });
    Object.keys(request.files).forEach(function(name) { FS.writeFile(dir + '/' + name, new Uint8Array(request.files[name])); });
    var ptr = request.kind === 'boards'
      ? Module['ccall']('zv_worker_boards', 'number', ['string'], [request.participant])
      : Module['ccall']('zv_worker_path', 'number', ['string', 'string'], [request.participant, request.board]);
    var text = UTF8ToString(ptr);
    Module['_free'](ptr);
    if (request.done) request.done(text);
    else postMessage({id: request.id, text: text});
  }
  Module['onRuntimeInitialized'] = function() {
    ready = true;
    waiting.splice(0).forEach(take);
  };
  function take(request) {
    if (!ready) waiting.push(request);
    else if (request.kind) answer(request);
    else make(request);
  }
  if (inWorker) self.onmessage = function(e) { take(e.data); };
  else self.zvReportHere = function(request, done) { take({participant: request.participant, files: request.files, done: done}); };
  if (!inWorker) self.zvAskHere = function(request, done) { request.done = done; take(request); };
})();
