#!/usr/bin/python3
"""An FTP server for the database backup's tests: Debian's python3-pyftpdlib
on 127.0.0.1, a root directory given by the caller, one user, and faults the
test chooses.

    ftp_peer.py --root DIR --user NAME --password TEXT [--log FILE]
                [--tls off|offered|required --cert FILE]
                [--refuse-login] [--drop-stor N] [--drop-retr N]
                [--full-stor N] [--refuse-dele] [--refuse-rnto]
                [--trickle-retr N] [--refuse-size]
    ftp_peer.py --make-cert DIR     writes DIR/cert.pem (certificate and key
                                    for 127.0.0.1 and localhost) and exits

--trickle-retr sends a fetched file at N bytes a second; --refuse-size
answers SIZE with 502, so that a client learns a file's size only from the
bytes it gets. With TLS the control connection is encrypted and PROT P is refused (534):
the data goes in clear. Once listening it prints "PORT <n>" on standard
output. The log holds one
line per command received ("STOR datos.zip.part"), the password never: PASS
is logged as "PASS ***"; a fetch that ended before the file's end (the
client broke it off, or --drop-retr) adds "RETR cut short".
"""

import argparse
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer, AuthenticationFailed
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def make_cert(directory):
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = "localhost"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-3600)
    cert.gmtime_adj_notAfter(3600 * 24 * 365)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"DNS:localhost,IP:127.0.0.1"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    path = os.path.join(directory, "cert.pem")
    with open(path, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
    print(path, flush=True)


class Authorizer(DummyAuthorizer):
    refuse = False

    def validate_authentication(self, username, password, handler):
        if self.refuse:
            raise AuthenticationFailed("Authentication failed.")
        return DummyAuthorizer.validate_authentication(self, username, password, handler)


def faulty_dtp(base, options):
    class Dtp(base):
        # pyftpdlib reads through handle_read_event, an alias of its own
        # handle_read.
        def handle_read_event(self):
            base.handle_read_event(self)
            if self._closed or not self.receive:
                return
            got = self.tot_bytes_received
            if options.full_stor is not None and got >= options.full_stor:
                self._resp = ("452 Insufficient storage space.", logging.info)
                self.close()
            elif options.drop_stor is not None and got >= options.drop_stor:
                self._resp = ("426 Connection closed; transfer aborted.", logging.info)
                self.close()

        def send(self, data):
            if options.trickle_retr is not None and not self.receive:
                # The whole server waits with it: it serves one client.
                time.sleep(1.0)
                data = data[:options.trickle_retr]
            if options.drop_retr is not None and not self.receive:
                room = options.drop_retr - self.tot_bytes_sent
                if room <= 0:
                    self._resp = ("426 Connection closed; transfer aborted.", logging.info)
                    self.close()
                    return 0
                data = data[:room]
            return base.send(self, data)

    return Dtp


def handler_class(options):
    tls = options.tls != "off"
    base = TLS_FTPHandler if tls else FTPHandler
    log_path = options.log

    class Handler(base):
        use_sendfile = False

        def pre_process_command(self, line, cmd, arg):
            if log_path:
                shown = "PASS ***" if cmd == "PASS" else line
                with open(log_path, "a") as f:
                    f.write(shown + "\n")
            return base.pre_process_command(self, line, cmd, arg)

        def on_incomplete_file_sent(self, file):
            # A fetch that ended before the file's end.
            if log_path:
                with open(log_path, "a") as f:
                    f.write("RETR cut short\n")
            return base.on_incomplete_file_sent(self, file)

        def ftp_DELE(self, path):
            if options.refuse_dele:
                self.respond("550 Not enough privileges.")
                return
            return base.ftp_DELE(self, path)

        def ftp_SIZE(self, path):
            if options.refuse_size:
                self.respond("502 Command not implemented.")
                return
            return base.ftp_SIZE(self, path)

        def ftp_RNTO(self, path):
            if options.refuse_rnto:
                self._rnfr = None
                self.respond("550 Not enough privileges.")
                return
            return base.ftp_RNTO(self, path)

    if tls:
        def ftp_PROT(self, line):
            # Debian 12's pyftpdlib drops a TLS data connection from curl at
            # its handshake; the control connection (log-in and commands)
            # is encrypted, the data goes in clear.
            if line.strip().upper() == "P":
                self.respond("534 Data channel protection is not offered.")
                return
            return base.ftp_PROT(self, line)

        Handler.ftp_PROT = ftp_PROT
    Handler.dtp_handler = faulty_dtp(TLS_DTPHandler if tls else DTPHandler, options)
    if tls:
        from OpenSSL import SSL

        # pyftpdlib's TLS layer loses answers under TLS 1.3 (its session
        # tickets arrive while it waits for the next command), so 1.2.
        context = SSL.Context(SSL.TLS_SERVER_METHOD)
        context.set_options(SSL.OP_NO_TLSv1_3)
        context.use_certificate_chain_file(options.cert)
        context.use_privatekey_file(options.cert)
        Handler.ssl_context = context
        Handler.certfile = options.cert
        Handler.tls_control_required = options.tls == "required"
        Handler.tls_data_required = options.tls == "required"
    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--make-cert")
    p.add_argument("--root")
    p.add_argument("--user", default="user")
    p.add_argument("--password", default="")
    p.add_argument("--log")
    p.add_argument("--tls", choices=["off", "offered", "required"], default="off")
    p.add_argument("--cert")
    p.add_argument("--refuse-login", action="store_true")
    p.add_argument("--drop-stor", type=int)
    p.add_argument("--drop-retr", type=int)
    p.add_argument("--full-stor", type=int)
    p.add_argument("--refuse-dele", action="store_true")
    p.add_argument("--refuse-rnto", action="store_true")
    p.add_argument("--trickle-retr", type=int)
    p.add_argument("--refuse-size", action="store_true")
    options = p.parse_args()
    if options.make_cert:
        make_cert(options.make_cert)
        return 0
    if not options.root or (options.tls != "off" and not options.cert):
        p.error("--root, and --cert with TLS, are needed")
    logging.basicConfig(level=logging.WARNING)
    authorizer = Authorizer()
    authorizer.refuse = options.refuse_login
    authorizer.add_user(options.user, options.password, options.root, perm="elradfmwMT")
    handler = handler_class(options)
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
