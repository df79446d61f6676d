#!/usr/bin/env python3
"""The HTTPS receiver of the end-to-end tests, with certificates of the test's own.

    tls_receiver.py FOLDER

Makes, with the `openssl` program, a test CA and four server certificates in FOLDER:
  trusted    issued by the test CA for 127.0.0.1 and localhost, valid now
  expired    issued by the test CA for the same names, valid only in 2020
  wronghost  issued by the test CA, valid now, for wrong.example only
  unknownca  issued for 127.0.0.1 and localhost by another CA that nobody trusts
and writes the test CA as ca.der with its SHA-1 in hex (ca.sha1), for the test to put into its
Wine prefix's trusted roots. Then it serves HTTPS on 127.0.0.1, one port per certificate, and
writes "<name> <port>" lines to ports.txt (then an empty file "ready"). Every POST is answered
with 200 and its Idempotency-Key appended as a line to <name>.keys. It ends when a file "stop"
appears in FOLDER, or after ten minutes. Nothing of the host's trust store is used or changed.
"""

import hashlib
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

NAMES = ("trusted", "expired", "wronghost", "unknownca")


def openssl(folder, *args):
    subprocess.run(("openssl",) + args, cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(folder, name, subject):
    openssl(folder, "req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-sha256",
            "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "30", "-subj", subject,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    # The little database that `openssl ca` keeps for the CA.
    os.makedirs(os.path.join(folder, f"{name}-issued"), exist_ok=True)
    open(os.path.join(folder, f"{name}-index.txt"), "w").close()
    with open(os.path.join(folder, f"{name}.cnf"), "w") as config:
        config.write(f"""[ca]
default_ca = this
[this]
database = {name}-index.txt
new_certs_dir = {name}-issued
serial = {name}-serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[server]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $ENV::TAVO_SAN
""")
    with open(os.path.join(folder, f"{name}-serial"), "w") as serial:
        serial.write("1000\n")


def issue(folder, ca, name, common_name, san, start, end):
    openssl(folder, "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
            "-out", f"{name}.csr", "-subj", f"/CN={common_name}")
    env = dict(os.environ, TAVO_SAN=san)
    subprocess.run(("openssl", "ca", "-batch", "-notext", "-config", f"{ca}.cnf",
                    "-extensions", "server", "-cert", f"{ca}.pem", "-keyfile", f"{ca}.key",
                    "-in", f"{name}.csr", "-out", f"{name}.pem",
                    "-startdate", start, "-enddate", end),
                   cwd=folder, check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    yesterday = time.strftime("%Y%m%d%H%M%SZ", time.gmtime(time.time() - 86400))
    next_year = time.strftime("%Y%m%d%H%M%SZ", time.gmtime(time.time() + 365 * 86400))
    local = "IP:127.0.0.1,DNS:localhost"
    make_ca(folder, "ca", "/CN=tavoCamera test CA")
    make_ca(folder, "otherca", "/CN=tavoCamera unknown CA")
    issue(folder, "ca", "trusted", "127.0.0.1", local, yesterday, next_year)
    issue(folder, "ca", "expired", "127.0.0.1", local, "20200101000000Z", "20201231000000Z")
    issue(folder, "ca", "wronghost", "wrong.example", "DNS:wrong.example", yesterday, next_year)
    issue(folder, "otherca", "unknownca", "127.0.0.1", local, yesterday, next_year)
    openssl(folder, "x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")
    with open(os.path.join(folder, "ca.der"), "rb") as der:
        digest = hashlib.sha1(der.read()).hexdigest().upper()
    with open(os.path.join(folder, "ca.sha1"), "w") as sha1:
        sha1.write(digest)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        with self.server.lock:
            with open(self.server.keys_path, "a") as keys:
                keys.write(self.headers.get("Idempotency-Key", "") + "\n")
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()

    def log_message(self, *args):
        pass


def serve(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, f"{name}.pem"),
                            os.path.join(folder, f"{name}.key"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.keys_path = os.path.join(folder, f"{name}.keys")
    server.lock = threading.Lock()
    open(server.keys_path, "w").close()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    # Started from Wine, the search path may be Wine's own.
    os.environ["PATH"] = os.environ.get("PATH", "") + os.pathsep + "/usr/bin" + os.pathsep + "/bin"
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    try:
        make_certificates(folder)
    except subprocess.CalledProcessError as error:
        with open(os.path.join(folder, "failed"), "w") as failed:
            failed.write(f"{error.cmd}: {error.stderr.decode(errors='replace')}")
        return 1
    servers = {name: serve(folder, name) for name in NAMES}
    with open(os.path.join(folder, "ports.txt"), "w") as ports:
        for name, server in servers.items():
            ports.write(f"{name} {server.server_address[1]}\n")
    open(os.path.join(folder, "ready"), "w").close()
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline and not os.path.exists(os.path.join(folder, "stop")):
        time.sleep(0.1)
    for server in servers.values():
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
