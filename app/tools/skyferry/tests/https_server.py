#!/usr/bin/python3
"""A loopback HTTPS server for installer tests and benchmarks: a throwaway certificate for
127.0.0.1 written to CERT_FILE, then the port on standard output.
Paths: /install.sh serves SCRIPT_FILE, /moved redirects there, /hang never answers, others 404.
Usage: https_server.py SCRIPT_FILE CERT_FILE"""

import datetime
import http.server
import ipaddress
import ssl
import sys
import tempfile
import time

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

script_file, cert_file = sys.argv[1], sys.argv[2]

key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
now = datetime.datetime.now(datetime.timezone.utc)
cert = (
    x509.CertificateBuilder()
    .subject_name(name)
    .issuer_name(name)
    .public_key(key.public_key())
    .serial_number(x509.random_serial_number())
    .not_valid_before(now - datetime.timedelta(minutes=5))
    .not_valid_after(now + datetime.timedelta(days=1))
    .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
    .add_extension(x509.BasicConstraints(ca=True, path_length=None), True)
    .sign(key, hashes.SHA256())
)
with open(cert_file, "wb") as out:
    out.write(cert.public_bytes(serialization.Encoding.PEM))
with tempfile.NamedTemporaryFile(suffix=".pem") as key_file:
    key_file.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                     serialization.NoEncryption()))
    key_file.flush()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file.name)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/install.sh":
            with open(script_file, "rb") as served:
                body = served.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/moved":
            self.send_response(302)
            self.send_header("Location", "/install.sh")
            self.end_headers()
        elif self.path == "/hang":
            time.sleep(120)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
