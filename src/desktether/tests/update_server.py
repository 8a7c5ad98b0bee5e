#!/usr/bin/python3
"""The update server the plug-in's tests talk to, on 127.0.0.1.

    update_server.py LOG REPLY [--tls CERT KEY]

Prints its port on the first line of standard output, then serves until
it is terminated. Every request is appended to LOG as one line: the
method, the path and the form of the body as urllib.parse.parse_qsl reads
it, the pairs as KEY=VALUE separated by tabs. The answer is read from the
file REPLY at each request: its first line is the HTTP status, the rest
the body; a REPLY that reads "stall" takes the request and answers never.
With --tls it speaks https with the certificate CERT and its key KEY.
"""

import http.server
import ssl
import sys
import threading
import urllib.parse


def main():
    log_path, reply_path = sys.argv[1], sys.argv[2]
    lock = threading.Lock()
    stop = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8", "replace")
            pairs = urllib.parse.parse_qsl(body, keep_blank_values=True)
            with lock, open(log_path, "a") as log:
                log.write("POST %s %s\n" % (self.path, "\t".join("%s=%s" % p for p in pairs)))
            with open(reply_path) as f:
                reply = f.read()
            if reply.strip() == "stall":
                stop.wait()
                return
            status, _, text = reply.partition("\n")
            data = text.encode("utf-8")
            self.send_response(int(status))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 6 and sys.argv[3] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        stop.set()


if __name__ == "__main__":
    main()
