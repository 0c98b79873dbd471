#!/usr/bin/env python3
"""Serves a built page on 127.0.0.1, gzip-compressed for browsers that take it.

    python3 scripts/serve_web.py DIR PORT

Each file is compressed once (again when it changes) and kept in memory. Every request is
logged on one line: the request, the status and the bytes of body sent.
"""
import email.utils
import gzip
import http.server
import io
import os
import sys
import threading

COMPRESSED = {'.html', '.js', '.wasm', '.data', '.webmanifest', '.json', '.css', '.svg', '.txt'}


def takes_gzip(accept_encoding):
    for part in accept_encoding.split(','):
        name, _, params = part.strip().partition(';')
        if name.strip().lower() not in ('gzip', '*'):
            continue
        q = params.strip()
        if q.startswith('q='):
            try:
                return float(q[2:]) > 0
            except ValueError:
                return False
        return True
    return False


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.js': 'text/javascript',
        '.wasm': 'application/wasm',
        '.webmanifest': 'application/manifest+json',
    }
    compressed = {}  # path -> (mtime_ns, size, gzip bytes)
    lock = threading.Lock()

    def gzipped(self, path, stat):
        key = (stat.st_mtime_ns, stat.st_size)
        with self.lock:
            hit = self.compressed.get(path)
            if hit and hit[0] == key:
                return hit[1]
        with open(path, 'rb') as f:
            body = gzip.compress(f.read(), compresslevel=9, mtime=0)
        with self.lock:
            self.compressed[path] = (key, body)
        return body

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split('?', 1)[0].endswith('/'):
            index = os.path.join(path, 'index.html')
            if os.path.isfile(index):
                path = index
        if (not os.path.isfile(path) or os.path.splitext(path)[1] not in COMPRESSED
                or not takes_gzip(self.headers.get('Accept-Encoding', ''))):
            return super().send_head()
        stat = os.stat(path)
        since = self.headers.get('If-Modified-Since')
        if since and 'If-None-Match' not in self.headers:
            try:
                if int(stat.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.send_response(http.HTTPStatus.NOT_MODIFIED)
                    self.send_header('Vary', 'Accept-Encoding')
                    self.end_headers()
                    return None
            except (TypeError, ValueError, IndexError, OverflowError):
                pass
        body = self.gzipped(path, stat)
        self.send_response(http.HTTPStatus.OK)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Last-Modified', self.date_time_string(stat.st_mtime))
        self.end_headers()
        return io.BytesIO(body)

    def send_response(self, code, message=None):
        self.status = int(code)
        super().send_response(code, message)

    def log_request(self, code='-', size='-'):
        pass  # one line per request once its body is sent: see serve()

    def serve(self, body):
        self.status = 0
        f = self.send_head()
        sent = 0
        if f:
            try:
                if body:
                    while chunk := f.read(64 * 1024):
                        self.wfile.write(chunk)
                        sent += len(chunk)
            finally:
                f.close()
        self.log_message('"%s" %s %d', self.requestline, self.status, sent)

    def do_GET(self):
        self.serve(True)

    def do_HEAD(self):
        self.serve(False)


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: serve_web.py DIR PORT')
    directory, port = sys.argv[1], int(sys.argv[2])
    handler = lambda *a, **k: Handler(*a, directory=directory, **k)
    with http.server.ThreadingHTTPServer(('127.0.0.1', port), handler) as server:
        server.serve_forever()


if __name__ == '__main__':
    main()
