#!/usr/bin/env python3
"""A small FTP server whose misbehaviour a test chooses, for what no real server does on request.

Usage: scripted_ftp_server.py ROOT SCRIPT

Serves the folder ROOT (plain FTP, passive mode, any user and password) on 127.0.0.1 and a free port,
prints "PORT <n>" once listening and "CMD <line>" for every command line it receives. Exits when its
standard input closes (the test has ended).

SCRIPT is a JSON object:
  "listing": "unix" (default) or "dos" (the IIS form: dates first, "<DIR>" or a size, then the name)
  "clock_offset": seconds added to every date a listing shows
  "marker_offset": seconds added to the dates of names beginning with ".wd" (the clock marker)
  "receive_buffer": the size the kernel is given for each data connection's receive buffer
  "rules": a list of {"verb": ..., "nth": n, "session": s, ...}; the rule applies to the n-th command of
      that verb (counted from 1 in each session; without "nth", to every one), in the s-th session
      (counted from 1 by the order of connecting; without "session", in every one). It replaces the
      normal handling:
      "reply": a reply line sent instead of the normal one (without CR LF)
      "close": true closes the control connection after the reply (and any data connection)
      "drop": true closes every connection at once, without a reply
      "cut_after": for STOR, RETR or LIST: that many data bytes pass, then every connection closes
          without a final reply
      "wait_until": the command is handled, as it would be without the rule, only once this path
          exists (a server slow to answer one command)
      "hold_until": for STOR: once the data has arrived, the file is written and the final reply sent
          only when this path exists (a slow server, whose file appears after the client has gone);
          prints "HELD STOR <name> <bytes>" once the data has arrived
      "read_rate": for STOR: the data is read at about that many bytes a second and written to the
          file as it comes, and the control connection is not read meanwhile (a slow host that takes
          an upload to its end, as many servers do); prints "END STOR <name> <how> <bytes>" when the
          data ends, how being "complete" at the client's orderly close and "broken" at a reset
      "mode": for LIST: "huge" ("lines" lines of listing, sent at once), "trickle" (the normal
          listing, one byte every "interval_ms" milliseconds, default 500, repeated without end) or
          "endless" (listing lines without end, as fast as the client takes them)
"""
import datetime
import json
import os
import socket
import sys
import threading
import time

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
print_lock = threading.Lock()


def log(text):
    with print_lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def unix_line(name, is_dir, size, when):
    now = datetime.datetime.now()
    kind = "drwxr-xr-x" if is_dir else "-rw-r--r--"
    month = MONTHS[when.month - 1]
    # As ls does: the time for the last half year (a client places it in the right year), else the year.
    if (now - when).days < 180 and (when <= now or when.year == now.year):
        stamp = "%s %2d %02d:%02d" % (month, when.day, when.hour, when.minute)
    else:
        stamp = "%s %2d  %4d" % (month, when.day, when.year)
    return "%s 1 owner group %d %s %s" % (kind, size, stamp, name)


def dos_line(name, is_dir, size, when):
    hour = when.hour % 12 or 12
    mark = "PM" if when.hour >= 12 else "AM"
    stamp = "%02d-%02d-%02d  %02d:%02d%s" % (when.month, when.day, when.year % 100, hour, when.minute, mark)
    column = "       <DIR>          " if is_dir else " %20d " % size
    return stamp + column + name


class Session:
    def __init__(self, server, conn, number):
        self.server = server
        self.number = number
        self.conn = conn
        self.cwd = "/"
        self.counts = {}
        self.passive = None
        self.rename_from = None
        self.buffer = b""

    # --- helpers ---------------------------------------------------------------------------------

    def send(self, line):
        self.conn.sendall(line.encode("utf-8", "surrogateescape") + b"\r\n")

    def real(self, path):
        """The local path of a remote one; None when it would leave the root."""
        if not path.startswith("/"):
            path = self.cwd.rstrip("/") + "/" + path
        parts = []
        for part in path.split("/"):
            if part in ("", "."):
                continue
            if part == "..":
                if parts:
                    parts.pop()
                continue
            parts.append(part)
        remote = "/" + "/".join(parts)
        return os.path.join(self.server.root, *parts) if parts else self.server.root, remote

    def close_all(self):
        if self.passive:
            try:
                self.passive.close()
            except OSError:
                pass
            self.passive = None
        try:
            self.conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.conn.close()

    def accept_data(self):
        if not self.passive:
            return None
        self.passive.settimeout(10)
        try:
            data, _ = self.passive.accept()
        except OSError:
            return None
        finally:
            self.passive.close()
            self.passive = None
        return data

    def listing_text(self, folder, all_files):
        script = self.server.script
        lines = []
        try:
            names = sorted(os.listdir(folder))
        except OSError:
            return None
        for name in names:
            if name.startswith(".") and not all_files:
                continue
            full = os.path.join(folder, name)
            try:
                info = os.stat(full)
            except OSError:
                continue
            seconds = info.st_mtime + script.get("clock_offset", 0)
            if name.startswith(".wd"):
                seconds += script.get("marker_offset", 0)
            try:
                when = datetime.datetime.fromtimestamp(seconds)
            except (OverflowError, OSError, ValueError):
                when = datetime.datetime(1970, 1, 1)
            is_dir = os.path.isdir(full)
            size = 0 if is_dir else info.st_size
            make = dos_line if script.get("listing") == "dos" else unix_line
            lines.append(make(name, is_dir, size, when))
        return "".join(line + "\r\n" for line in lines).encode("utf-8", "surrogateescape")

    # --- the session -----------------------------------------------------------------------------

    def run(self):
        self.send("220 Scripted FTP server ready")
        while True:
            while b"\r\n" not in self.buffer:
                try:
                    chunk = self.conn.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    self.close_all()
                    return
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\r\n", 1)
            line = raw.decode("utf-8", "surrogateescape")
            log("CMD " + line)
            verb, _, argument = line.partition(" ")
            verb = verb.upper()
            self.counts[verb] = self.counts.get(verb, 0) + 1
            try:
                if not self.handle(verb, argument):
                    return
            except OSError:
                self.close_all()
                return

    def rule_for(self, verb):
        for rule in self.server.script.get("rules", []):
            if rule.get("verb", "").upper() != verb:
                continue
            if "nth" in rule and rule["nth"] != self.counts[verb]:
                continue
            if "session" in rule and rule["session"] != self.number:
                continue
            return rule
        return None

    def handle(self, verb, argument):
        rule = self.rule_for(verb)
        wait = rule.get("wait_until") if rule else None
        while wait and not os.path.exists(wait):
            time.sleep(0.05)
        if rule:
            if rule.get("drop"):
                self.close_all()
                return False
            if "reply" in rule:
                self.send(rule["reply"])
                if rule.get("close"):
                    self.close_all()
                    return False
                return True
        method = getattr(self, "do_" + verb, None)
        if method is None:
            self.send("502 Command not implemented")
            return True
        result = method(argument, rule or {})
        return result is not False

    def do_USER(self, argument, rule):
        self.send("331 Password please")

    def do_PASS(self, argument, rule):
        self.send("230 Logged in")

    def do_SYST(self, argument, rule):
        self.send("215 UNIX Type: L8")

    def do_NOOP(self, argument, rule):
        self.send("200 OK")

    def do_TYPE(self, argument, rule):
        self.send("200 Type set")

    def do_QUIT(self, argument, rule):
        self.send("221 Bye")
        self.close_all()
        return False

    def do_PWD(self, argument, rule):
        self.send('257 "%s" is the current directory' % self.cwd.replace('"', '""'))

    def do_CWD(self, argument, rule):
        local, remote = self.real(argument)
        if os.path.isdir(local):
            self.cwd = remote
            self.send("250 Directory changed")
        else:
            self.send("550 No such directory")

    def do_CDUP(self, argument, rule):
        return self.do_CWD("..", rule)

    def do_MKD(self, argument, rule):
        local, remote = self.real(argument)
        try:
            os.mkdir(local)
        except OSError:
            self.send("550 Cannot create")
            return
        self.send('257 "%s" created' % remote.replace('"', '""'))

    def do_DELE(self, argument, rule):
        local, _ = self.real(argument)
        try:
            os.remove(local)
        except OSError:
            self.send("550 Cannot delete")
            return
        self.send("250 Deleted")

    def do_SIZE(self, argument, rule):
        local, _ = self.real(argument)
        if os.path.isfile(local):
            self.send("213 %d" % os.path.getsize(local))
        else:
            self.send("550 No such file")

    def do_RNFR(self, argument, rule):
        local, _ = self.real(argument)
        if not os.path.exists(local):
            self.send("550 No such file")
            return
        self.rename_from = local
        self.send("350 Ready for RNTO")

    def do_RNTO(self, argument, rule):
        local, _ = self.real(argument)
        if not self.rename_from:
            self.send("503 RNFR first")
            return
        try:
            os.replace(self.rename_from, local)
        except OSError:
            self.send("550 Cannot rename")
            return
        finally:
            self.rename_from = None
        self.send("250 Renamed")

    def do_PASV(self, argument, rule):
        if self.passive:
            self.passive.close()
        self.passive = socket.socket()
        if "receive_buffer" in self.server.script:
            # Set before listening, so that the accepted connection has it from its start.
            self.passive.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, self.server.script["receive_buffer"])
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        port = self.passive.getsockname()[1]
        self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))

    def do_LIST(self, argument, rule):
        words = [word for word in argument.split(" ") if word]
        all_files = any(word.startswith("-") and "a" in word for word in words)
        paths = [word for word in argument.split(" ") if word and not word.startswith("-")]
        local, _ = self.real(" ".join(paths)) if paths else self.real(self.cwd)
        mode = rule.get("mode")
        text = b"" if mode == "endless" else self.listing_text(local, all_files)
        if mode == "huge":
            line = unix_line("file%07d.html", False, 1234, datetime.datetime.now())
            text = "".join((line % i) + "\r\n" for i in range(rule.get("lines", 100000))).encode()
        if text is None:
            self.send("550 No such directory")
            return
        self.send("150 Here comes the listing")
        data = self.accept_data()
        if data is None:
            self.send("425 No data connection")
            return
        try:
            if mode == "trickle":
                interval = rule.get("interval_ms", 500) / 1000.0
                source = text or b"-"
                while True:
                    for byte in source:
                        data.sendall(bytes([byte]))
                        time.sleep(interval)
            if mode == "endless":
                count = 0
                while True:
                    block = "".join(unix_line("endless%09d.html" % (count + i), False, 1, datetime.datetime.now())
                                    + "\r\n" for i in range(1000))
                    data.sendall(block.encode())
                    count += 1000
            if "cut_after" in rule:
                data.sendall(text[:rule["cut_after"]])
                data.close()
                self.close_all()
                return False
            data.sendall(text)
        except OSError:
            data.close()
            self.close_all()
            return False
        data.close()
        self.send("226 Listing sent")

    def do_NLST(self, argument, rule):
        self.send("502 Not here")

    def do_RETR(self, argument, rule):
        local, _ = self.real(argument)
        if not os.path.isfile(local):
            self.send("550 No such file")
            return
        with open(local, "rb") as f:
            content = f.read()
        self.send("150 Sending")
        data = self.accept_data()
        if data is None:
            self.send("425 No data connection")
            return
        if "cut_after" in rule:
            data.sendall(content[:rule["cut_after"]])
            data.close()
            self.close_all()
            return False
        data.sendall(content)
        data.close()
        self.send("226 Sent")

    def do_STOR(self, argument, rule):
        local, _ = self.real(argument)
        self.send("150 Ready for data")
        data = self.accept_data()
        if data is None:
            self.send("425 No data connection")
            return
        if "read_rate" in rule:
            return self.store_slowly(data, local, argument, rule["read_rate"])
        received = b""
        limit = rule.get("cut_after")
        while True:
            chunk = data.recv(65536)
            if not chunk:
                break
            received += chunk
            if limit is not None and len(received) >= limit:
                data.close()
                self.close_all()
                return False
        data.close()
        hold = rule.get("hold_until")
        if hold:
            log("HELD STOR %s %d" % (argument, len(received)))
        while hold and not os.path.exists(hold):
            time.sleep(0.05)
        try:
            with open(local, "wb") as f:
                f.write(received)
        except OSError:
            self.send("553 Cannot store")
            return
        self.send("226 Stored")


    def store_slowly(self, data, local, name, rate):
        piece = max(1, rate // 10)
        stored = 0
        how = "complete"
        with open(local, "wb") as f:
            while True:
                try:
                    chunk = data.recv(piece)
                except ConnectionResetError:
                    how = "broken"
                    break
                if not chunk:
                    break
                f.write(chunk)
                f.flush()
                stored += len(chunk)
                time.sleep(0.1)
        data.close()
        log("END STOR %s %s %d" % (name, how, stored))
        self.send("226 Stored" if how == "complete" else "426 Connection reset")


class Server:
    def __init__(self, root, script):
        self.root = root
        self.script = script
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)

    def serve(self):
        number = 0
        while True:
            conn, _ = self.listener.accept()
            number += 1
            session = Session(self, conn, number)
            threading.Thread(target=session.run, daemon=True).start()


def main():
    root, script_path = sys.argv[1:3]
    with open(script_path, encoding="utf-8") as f:
        script = json.load(f)
    server = Server(os.path.realpath(root), script)
    threading.Thread(target=server.serve, daemon=True).start()
    log("PORT %d" % server.listener.getsockname()[1])
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
