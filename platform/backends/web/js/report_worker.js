// The report worker's side of the page (--pre-js of zv-report.js): takes the saved files the page
// sends, has the program make the report from them and sends its HTML back.
var Module = Module || {};
(function() {
  var ready = false, waiting = [];
  function make(request) {
    var dir = '/handed';
    try { FS.mkdir(dir); } catch (err) { /* there from the last report */ }
    FS.readdir(dir).forEach(function(n) { if (n !== '.' && n !== '..') FS.unlink(dir + '/' + n); });
    Object.keys(request.files).forEach(function(name) { FS.writeFile(dir + '/' + name, new Uint8Array(request.files[name])); });
    var ptr = Module['ccall']('zv_worker_report', 'number', ['string'], [request.participant]);
    var html = UTF8ToString(ptr);
    Module['_free'](ptr);
    postMessage({id: request.id, html: html});
  }
  Module['onRuntimeInitialized'] = function() {
    ready = true;
    waiting.splice(0).forEach(make);
  };
  self.onmessage = function(e) {
    if (ready) make(e.data);
    else waiting.push(e.data);
  };
})();
