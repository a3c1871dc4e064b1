#!/usr/bin/env python3
"""Answers every GET with 204 No Content, as the connectivity check's server does on an open network.

    python3 bench/no_content_server.py ADDRESS PORT

Prints "listening" once it accepts connections.
"""

import http.server
import sys


class NoContent(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *_):
        pass


def main(argv):
    server = http.server.ThreadingHTTPServer((argv[1], int(argv[2])), NoContent)
    print("listening", flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
