#!/usr/bin/env python3
"""talvo-torture: a seeded fault run of the real daemon against the simulated modem.

The run starts talvo-modemsim and talvo-smsd in a work folder, throws traffic and
faults at them in an order drawn from the seed, then lets a clean daemon drain
everything and checks that every message is accounted for.  See
docs/RELIABILITY.md.

Exit status: 0 no violation, 1 violations found (listed in the report), 2 the run
could not be set up.
"""

import argparse
import collections
import datetime
import errno
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

OWN_NUMBER = "+491700000001"
SERVICE_CENTER = "+491710760000"
SIM_SLOTS = 30
ME_SLOTS = 10
SR_SLOTS = 20
# How long the modem waits for the daemon's AT+CNMA before the network
# delivers a message again: the upper end of a real modem's wait (TR2M in
# 3GPP TS 24.011, 12 to 20 s).
CNMA_TIMEOUT_MS = 20000
SEND_TIMEOUT = 10
RETRY_INTERVAL = 15
PART_TIMEOUT = 20
POLL_INTERVAL = 5
TERM_BOUND = SEND_TIMEOUT + 40  # seconds a SIGTERM may take: a send's wait and command time-outs
CPU_BOUND = 0.5  # share of one core over any minute of the run
IDLE_CPU_BOUND = 0.05  # share of one core while idle after the drain
RSS_BOUND_KB = 64 * 1024
IDLE_LOG_BOUND = 2048  # bytes the event log may grow while idle after the drain
SPOOL_SIZE = "32m"

# GSM 7-bit default alphabet without '@' (a trailing '@' and the fill bits are
# the one ambiguity of the packing) and without the line breaks.
GSM_BASIC = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
             " .,!?$£¥èéùìòÇØøÅåÄÖÑÜ§¿äöñüàßÉÆæ_ΔΦΓΛΩΠΨΣΘΞ#%&'()*+-/:;<=>¡\"")
GSM_EXTENSION = "^{}\\[~]|€"
UCS2_CHARS = "АБВГДежзиклмнопрстуфхцчшщэюяПриветМир✓★漢字한국어ελληνικά😀🎉🚀"
LATIN1_CHARS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,!?"
                "äöüÄÖÜßéèêçñåøæ£¥§¿¡")


def units(text, alphabet):
    """Septets (GSM) or UTF-16 units (UCS-2) the text takes."""
    if alphabet == "ucs2":
        return sum(2 if ord(c) > 0xFFFF else 1 for c in text)
    return sum(2 if c in GSM_EXTENSION else 1 for c in text)


class Violation:
    def __init__(self, invariant, detail, event=None, elapsed=None):
        self.invariant = invariant
        self.detail = detail
        self.event = event
        self.elapsed = elapsed


class Torture:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.seed = args.seed
        self.bin = args.bin_dir
        self.work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="talvo-torture-"))
        self.modem_dir = os.path.join(self.work, "modem")
        self.tty = os.path.join(self.work, "tty")
        self.spool = os.path.join(self.work, "spool")
        self.settings = os.path.join(self.work, "smsconf.ini")
        self.planted_dir = os.path.join(self.spool, "torture-planted")
        self.charset = args.charset or ("utf-8" if self.seed % 2 == 0 else "latin1")
        self.root = os.geteuid() == 0
        self.mounted = []
        self.start = None
        self.event_number = 0
        self.events = []
        self.counts = collections.Counter()
        self.skipped = []
        self.out_msgs = {}  # recipient number -> outgoing message
        self.in_msgs = []
        self.reports = []
        self.reported = set()
        self.planted = {}  # path relative to the spool -> (kind, content or None)
        self.excluded_numbers = set()
        self.excluded_names = set()
        self.windows = []  # (kind, modem log line count, event number)
        self.pending = []  # (due time, description, function)
        self.rewrite_watch = []  # (name, deadline, event)
        self.daemon = None
        self.daemon_starts = 0
        self.daemon_started_at = 0.0
        self.min_uptime = 5.0
        self.daemon_out = None
        self.term_times = []
        self.unexpected_exits = collections.Counter()
        self.cpu_samples = []  # (time, total ticks over every daemon process so far)
        self.cpu_done = 0
        self.cpu_last = None
        self.rss_max = 0
        self.violations = []
        self.next_id = 1
        self.mode_flags = {}
        self.reuse_senders = ["+4916699990%02d" % k for k in range(3)]
        self.reuse_refs = {s: self.rng.randrange(256) for s in self.reuse_senders}
        self.last_incoming = 0.0
        self.ballast = None
        self.readonly = {}
        self.figures = {}
        # Direct delivery: the modem hands messages of no class over with
        # +CMT (each acknowledged with AT+CNMA), class 2 ones are stored on
        # the SIM as before; reports are handed over with +CDS or stored,
        # for the whole run, as the seed says.
        self.reports_direct = self.rng.random() < 0.5

    # ---- helpers -------------------------------------------------------
    def elapsed(self):
        return time.monotonic() - self.start if self.start else 0.0

    def event(self, kind, detail=""):
        self.event_number += 1
        self.counts[kind] += 1
        self.events.append((self.event_number, self.elapsed(), kind, detail))
        return self.event_number

    def violate(self, invariant, detail, event=None, elapsed=None):
        if event is not None and elapsed is None:
            for number, at, _, _ in self.events:
                if number == event:
                    elapsed = at
        self.violations.append(Violation(invariant, detail, event, elapsed))

    def sim(self, *words, check=True):
        result = subprocess.run([os.path.join(self.bin, "talvo-modemsim")] + list(words),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("talvo-modemsim %s: %s" % (" ".join(words), result.stderr.strip()))
        return result

    def folder(self, name):
        return os.path.join(self.spool, "folders", name)

    def modem_log_lines(self):
        try:
            with open(os.path.join(self.modem_dir, "log"), "rb") as f:
                return f.read().decode("utf-8", "replace").split("\n")
        except FileNotFoundError:
            return []

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    # ---- set-up --------------------------------------------------------
    def setup(self):
        os.makedirs(self.work, exist_ok=True)
        os.makedirs(self.spool, exist_ok=True)
        if self.root and not self.args.no_mount:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + SPOOL_SIZE, "tmpfs", self.spool],
                           check=True)
            self.mounted.append(self.spool)
        else:
            self.skipped.append("disk full: not root (or --no-mount), no size-limited file system")
        os.makedirs(self.planted_dir, exist_ok=True)
        self.planted["torture-planted"] = ("folder", None)
        with open(self.settings, "w") as f:
            f.write("[gsmDevice]\ndeviceFile = %s\nspeed = 19200\nmemorysize = %d\n"
                    "readMode = notify\npollInterval = %d\nsendPause = 0\nsendTimeout = %d\n"
                    "retryInterval = %d\ntries = 6\n"
                    "init1 = AT+CSMS=1\nnotifyCommand = AT+CNMI=2,2,0,%d,0\n"
                    "[phoneNumbers]\nserviceCenter = %s\nphoneNumber = %s\n"
                    "[directories]\nspool = %s\n"
                    "[messages]\ncharset = %s\nmaxParts = 6\npartTimeout = %d\n"
                    % (self.tty, SIM_SLOTS, POLL_INTERVAL, SEND_TIMEOUT, RETRY_INTERVAL,
                       1 if self.reports_direct else 2,
                       SERVICE_CENTER, OWN_NUMBER, self.spool, self.charset, PART_TIMEOUT))
        self.modem = subprocess.Popen(
            [os.path.join(self.bin, "talvo-modemsim"), "run", self.modem_dir, "--link", self.tty,
             "--slots", str(SIM_SLOTS), "--set", "me-slots=%d" % ME_SLOTS,
             "--set", "sr-slots=%d" % SR_SLOTS, "--set", "cnma-timeout=%d" % CNMA_TIMEOUT_MS],
            stdout=open(os.path.join(self.work, "modem.out"), "w"), stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not os.path.islink(self.tty):
            if time.monotonic() > deadline or self.modem.poll() is not None:
                raise RuntimeError("the simulated modem did not start")
            time.sleep(0.05)
        self.daemon_out = open(os.path.join(self.work, "daemon.out"), "ab")
        self.start = time.monotonic()
        self.start_daemon()
        deadline = time.monotonic() + 60
        while not os.path.isdir(self.folder("outbox")):
            if time.monotonic() > deadline:
                raise RuntimeError("the daemon did not start: see " + self.work + "/daemon.out")
            self.supervise()
            time.sleep(0.1)

    def start_daemon(self):
        self.daemon = subprocess.Popen([os.path.join(self.bin, "talvo-smsd"), self.settings],
                                       cwd=self.work, stdout=self.daemon_out,
                                       stderr=subprocess.STDOUT)
        self.daemon_starts += 1
        self.daemon_started_at = time.monotonic()
        self.cpu_last = None

    # ---- the daemon's health -------------------------------------------
    def sample(self):
        if self.daemon is None or self.daemon.poll() is not None:
            return
        try:
            with open("/proc/%d/stat" % self.daemon.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks = int(fields[11]) + int(fields[12])
            with open("/proc/%d/status" % self.daemon.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        self.rss_max = max(self.rss_max, int(line.split()[1]))
        except (OSError, IndexError, ValueError):
            return
        if self.cpu_last is not None:
            self.cpu_done += max(0, ticks - self.cpu_last)
        self.cpu_last = ticks
        self.cpu_samples.append((time.monotonic(), self.cpu_done))

    def supervise(self):
        self.sample()
        if self.daemon is not None and self.daemon.poll() is not None:
            status = self.daemon.returncode
            self.unexpected_exits[status] += 1
            self.event("daemon ended by itself", "status %d" % status)
            time.sleep(1)
            self.start_daemon()

    def stop_daemon(self, sig):
        if self.daemon is None or self.daemon.poll() is not None:
            return None
        self.sample()
        self.windows.append(("SIGKILL" if sig == signal.SIGKILL else "SIGTERM",
                             len(self.modem_log_lines()), self.event_number))
        began = time.monotonic()
        self.daemon.send_signal(sig)
        try:
            status = self.daemon.wait(TERM_BOUND)
        except subprocess.TimeoutExpired:
            self.violate("signals answered", "SIGTERM not answered within %d s" % TERM_BOUND,
                         self.event_number)
            self.daemon.kill()
            status = self.daemon.wait()
        took = time.monotonic() - began
        if sig == signal.SIGTERM:
            self.term_times.append(took)
            if status != 0:
                self.violate("signals answered", "exit status %s after SIGTERM" % status,
                             self.event_number)
        self.daemon = None
        return status

    # ---- traffic -------------------------------------------------------
    def gsm_text(self, length, extension):
        chars = []
        left = length
        while left > 0:
            if extension and left >= 2 and self.rng.random() < 0.2:
                c = self.rng.choice(GSM_EXTENSION)
            else:
                c = self.rng.choice(GSM_BASIC)
            chars.append(c)
            left -= units(c, "gsm7")
        return "".join(chars)

    def ucs2_text(self, length):
        chars = []
        left = length
        while left > 0:
            c = self.rng.choice(UCS2_CHARS)
            if units(c, "ucs2") > left:
                c = "ж"
            chars.append(c)
            left -= units(c, "ucs2")
        return "".join(chars)

    def filler(self, alphabet, length):
        if alphabet == "ucs2":
            return self.ucs2_text(length)
        return self.gsm_text(length, alphabet == "gsm7ext")

    def end_clean(self, text):
        # no trailing blank: a reader may take it for padding
        return text[:-1] + "x" if text.endswith(" ") else text

    def queue_outgoing(self):
        ident = self.new_id()
        number = "+49177%07d" % ident
        token = "Q%05d " % ident
        by_hand = self.rng.random() < 0.4
        if self.charset == "latin1":
            kind = self.rng.choice(["ascii", "latin1"])
            pool = LATIN1_CHARS if kind == "latin1" else LATIN1_CHARS[:67]
            text = token + "".join(self.rng.choice(pool) for _ in range(self.rng.randrange(1, 150)))
            parts_kind = "single"
        else:
            kind = self.rng.choice(["gsm7", "gsm7ext", "ucs2"])
            parts = self.rng.choice([1, 1, 2, 3, 4])
            single = 70 if kind == "ucs2" else 160
            each = 67 if kind == "ucs2" else 153
            if parts == 1:
                length = self.rng.randrange(1, single - len(token))
            else:
                length = self.rng.randrange(each * (parts - 1) + 5, each * parts - 8) - len(token)
            text = token + self.filler(kind, length)
            if self.rng.random() < 0.15:
                text = text[:len(token) + 3] + "\n" + text[len(token) + 3:]
            parts_kind = "single" if parts == 1 else "multi"
        text = self.end_clean(text)
        squat = by_hand and self.rng.random() < 0.2
        refused_for_good = self.rng.random() < 0.05
        if refused_for_good:
            self.sim("set", self.modem_dir, "refuse-to=" + number)
            self.counts["fault: refuse-to (permanent)"] += 1
        message = {"number": number, "text": text, "kind": kind, "parts_kind": parts_kind,
                   "by_hand": by_hand, "name": None, "refused_for_good": refused_for_good}
        if by_hand:
            name = "HAND" + "".join(self.rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(8))
            if squat:
                squatter = os.path.join("folders", "sent", name)
                content = b"squatter, not a message\n"
                self.plant_file(squatter, content)
                self.counts["hostile: name squatter in sent"] += 1
            self.write_outbox(name, number, text)
            message["name"] = name
        else:
            result = subprocess.run([os.path.join(self.bin, "talvo-sendsms"), "-c", self.settings,
                                     number, text], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            if result.returncode != 0:
                self.event("sendsms refused", result.stderr.decode("utf-8", "replace").strip())
                return
            message["name"] = result.stdout.decode().strip()
        message["event"] = self.event("outgoing %s %s %s" % (
            "by hand" if by_hand else "talvo-sendsms", kind, parts_kind),
            "%s to %s" % (message["name"], number))
        self.counts["outgoing messages"] += 1
        self.out_msgs[number] = message

    def file_text(self, text):
        if self.charset == "latin1":
            return text.encode("latin-1")
        return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").encode()

    def write_outbox(self, name, number, text, raw=None):
        outbox = self.folder("outbox")
        lock = os.path.join(outbox, name + ".lock")
        path = os.path.join(outbox, name)
        body = raw if raw is not None else b"\n" + number.encode() + b"\n" + self.file_text(text) + b"\n"
        try:
            with open(lock, "wb"):
                pass
            with open(path, "wb") as f:
                f.write(body)
                f.flush()
                os.fsync(f.fileno())
        except OSError:
            # a full disk or an unwritable outbox: the tool's own client failed too
            for leftover in (path, lock):
                try:
                    os.unlink(leftover)
                except OSError:
                    pass
            raise
        os.unlink(lock)

    def deliver_incoming(self):
        direct = self.rng.random() < 0.5
        store = "ME" if self.rng.random() < 0.2 else "SM"
        slots = ME_SLOTS if store == "ME" else SIM_SLOTS
        used = len(os.listdir(os.path.join(self.modem_dir, "me" if store == "ME" else "sim"))) \
            if os.path.isdir(os.path.join(self.modem_dir, "me" if store == "ME" else "sim")) else 0
        alphabet = self.rng.choice(["gsm7", "gsm7ext", "ucs2"])
        count = self.rng.choice([1, 1, 2, 3, 4])
        ref16 = count > 1 and self.rng.random() < 0.3
        reuse = count > 1 and not ref16 and self.rng.random() < 0.3
        ident = self.new_id()
        sender = self.rng.choice(self.reuse_senders) if reuse else "+49166%07d" % ident
        ref = self.reuse_refs[sender] if reuse else self.rng.randrange(65536 if ref16 else 256)
        # A reused reference is delivered stored: hand-overs come one at a time,
        # each after the last one's AT+CNMA, so two messages of one sender with
        # one reference and part count could overlap in the daemon's part wait,
        # which no reader can tell apart.
        direct = direct and not reuse
        if count == 1:
            single = 70 if alphabet == "ucs2" else 160
            chunks = ["I%05dp1 " % ident]
            chunks[0] = self.end_clean(chunks[0] + self.filler(alphabet, self.rng.randrange(1, single - 9)))
        else:
            each = (66 if ref16 else 67) if alphabet == "ucs2" else (152 if ref16 else 153)
            chunks = []
            for part in range(1, count + 1):
                token = "I%05dp%d " % (ident, part)
                size = each - len(token) if part < count else self.rng.randrange(12, each - len(token))
                chunk = token + self.filler(alphabet, size)
                if part < count and chunk.endswith(" "):
                    chunk = chunk[:-1] + "x"
                chunks.append(chunk if part < count else self.end_clean(chunk))
        pattern = "single" if count == 1 else self.rng.choice(
            ["in order", "out of order", "duplicated", "missing", "late"])
        order = list(range(1, count + 1))
        later = []
        if pattern == "out of order":
            while order == sorted(order):
                self.rng.shuffle(order)
        elif pattern == "duplicated":
            order.insert(self.rng.randrange(len(order) + 1), self.rng.choice(order))
        elif pattern == "missing":
            order.remove(self.rng.choice(order))
        elif pattern == "late":
            later = [self.rng.choice(order)]
            order.remove(later[0])
        if not direct and used + len(order) + len(later) > slots - 2:
            self.counts["incoming skipped: store full"] += 1
            return
        when = datetime.datetime(2026, 1, 1) + datetime.timedelta(hours=ident)
        message = {"id": ident, "sender": sender, "chunks": chunks, "alphabet": alphabet,
                   "ref": ref, "ref16": ref16, "pattern": pattern, "store": store,
                   "delivered": [], "time": when.strftime("%Y-%m-%d %H:%M:%S"), "reuse": reuse,
                   "direct": direct}
        message["event"] = self.event("incoming %s %s %d part(s) %s%s%s" % (
            alphabet, pattern, count, "16-bit ref " if ref16 else "", "reused ref " if reuse else "",
            "handed over (+CMT)" if direct else store + " (class 2)"), sender)
        if direct:
            self.counts["incoming messages handed over directly (+CMT)"] += 1
        self.counts["incoming messages"] += 1
        self.in_msgs.append(message)
        self.deliver_parts(message, order)
        if later:
            self.pending.append((time.monotonic() + PART_TIMEOUT + self.rng.uniform(3, 8),
                                 "late part", lambda m=message, l=later: self.deliver_parts(m, l)))

    def deliver_parts(self, message, parts):
        path = os.path.join(self.work, "text.tmp")
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(message["chunks"]))
        words = ["deliver", self.modem_dir, message["sender"], "--text-file", path,
                 "--ucs2" if message["alphabet"] == "ucs2" else "--gsm7",
                 "--time", message["time"], "--store", message["store"]]
        if not message.get("direct", False):
            # The SIM's class: stored and announced even while the modem
            # hands other messages over.
            words += ["--class", "2"]
        if len(message["chunks"]) > 1:
            words += ["--ref", str(message["ref"]), "--parts", ",".join(map(str, parts))]
            if message["ref16"]:
                words.append("--ref16")
        result = self.sim(*words, check=False)
        stored = len([line for line in result.stdout.split("\n") if line.strip()])
        message["delivered"] += parts[:stored]
        if result.returncode != 0:
            self.event("incoming delivery cut short", "%s: %d of %d stored" % (
                message["sender"], stored, len(parts)))
        self.last_incoming = time.monotonic()

    def report(self):
        accepted = [a for a in self.accepted_entries() if a["to"] in self.out_msgs
                    and (a["to"], a["mr"]) not in self.reported]
        if not accepted:
            self.counts["report skipped: nothing accepted to report on"] += 1
            return
        entry = self.rng.choice(accepted)
        pending = self.rng.random() < 0.15
        status = self.rng.choice([0, 0, 0, 70])
        store = "SR" if self.rng.random() < 0.3 else "SM"
        folder = os.path.join(self.modem_dir, "sr" if store == "SR" else "sim")
        used = len(os.listdir(folder)) if os.path.isdir(folder) else 0
        if not self.reports_direct and used >= (SR_SLOTS if store == "SR" else SIM_SLOTS) - 2:
            self.counts["report skipped: store full"] += 1
            return
        words = ["report", self.modem_dir, entry["to"], str(entry["mr"]), str(status), "--store", store]
        if pending:
            words.append("--pending")
        result = self.sim(*words, check=False)
        if result.returncode != 0:
            self.event("report refused by the modem", result.stderr.strip())
            return
        self.reported.add((entry["to"], entry["mr"]))
        number = self.event("report %s%s" % ("pending " if pending else "status %d " % status,
                                             "handed over (+CDS)" if self.reports_direct else store),
                            "%s mr=%d" % (entry["to"], entry["mr"]))
        self.reports.append({"number": entry["to"], "mr": entry["mr"], "status": status,
                             "pending": pending, "event": number})

    # ---- the modem's faults ----------------------------------------------
    def set_mode(self):
        flags = ["%s=%s" % (k, v) if v is not None else k for k, v in self.mode_flags.items()]
        self.sim("mode", self.modem_dir, *flags)

    def later(self, seconds, what, function):
        self.pending.append((time.monotonic() + seconds, what, function))

    def modem_fault(self):
        fault = self.rng.choice(["latency", "late answer", "unsolicited line", "refusal temporary",
                                 "refusal permanent", "refusal unknown", "slow sends", "busy SIM restart",
                                 "restart", "hang-up", "lost announcements", "not registered"])
        self.event("modem: " + fault)
        if fault == "latency":
            self.mode_flags["latency"] = self.rng.choice([50, 200, 500])
            self.set_mode()
            self.later(self.rng.uniform(3, 10), "latency off",
                       lambda: (self.mode_flags.pop("latency", None), self.set_mode()))
        elif fault == "late answer":
            command = self.rng.choice(["AT+CMGL=4", "AT+CSQ", "AT+CREG?", "AT+CPMS?", "AT"])
            self.sim("late", self.modem_dir, command, str(self.rng.choice([2000, 6000, 12000])))
        elif fault == "unsolicited line":
            text = self.rng.choice(["RING", "+CREG: 1", "+CSQ: 12,99", "^BOOT:1,0,0,0,0",
                                    "+CMTI: \"SM\",29", "NO CARRIER", "+CDSI: \"SR\",4", "+CUSD: 0"])
            self.sim("urc", self.modem_dir, text)
        elif fault.startswith("refusal"):
            code = {"refusal temporary": self.rng.choice([42, 38, 331, 41]),
                    "refusal permanent": self.rng.choice([1, 21, 96]),
                    "refusal unknown": 500}[fault]
            self.sim("set", self.modem_dir, "refuse-sends=%d" % self.rng.randrange(1, 3),
                     "refuse-error=%d" % code)
        elif fault == "slow sends":
            self.sim("set", self.modem_dir, "send-delay=%d" % self.rng.choice([1500, 4000, SEND_TIMEOUT * 1000 + 4000]))
            self.later(self.rng.uniform(5, 20), "slow sends off",
                       lambda: self.sim("set", self.modem_dir, "send-delay="))
        elif fault == "busy SIM restart":
            self.sim("set", self.modem_dir, "sim-busy=%d" % self.rng.randrange(2, 8))
            self.sim("restart", self.modem_dir)
            self.later(10, "busy SIM off", lambda: self.sim("set", self.modem_dir, "sim-busy="))
        elif fault == "restart":
            self.sim("restart", self.modem_dir)
        elif fault == "hang-up":
            self.sim("hangup", self.modem_dir, str(self.rng.choice([300, 1500, 5000])))
        elif fault == "lost announcements":
            self.mode_flags["drop-indications"] = None
            self.set_mode()
            self.later(self.rng.uniform(3, 15), "announcements back",
                       lambda: (self.mode_flags.pop("drop-indications", None), self.set_mode()))
        elif fault == "not registered":
            self.sim("set", self.modem_dir, "creg=2")
            self.later(self.rng.uniform(3, 15), "registered again",
                       lambda: self.sim("set", self.modem_dir, "creg=1"))

    # ---- the machine ----------------------------------------------------
    def machine_fault(self):
        fault = self.rng.choice(["SIGKILL", "SIGKILL", "SIGKILL", "SIGTERM", "disk full", "unwritable folder",
                                 "SIGKILL timed", "SIGKILL timed"])
        if fault == "disk full" and not any(m == self.spool for m in self.mounted):
            self.counts["skipped: disk full (no size-limited spool)"] += 1
            return
        if fault == "disk full" and self.ballast:
            return
        if fault in ("SIGKILL", "SIGTERM", "SIGKILL timed") and \
                time.monotonic() - self.daemon_started_at < self.min_uptime:
            self.counts["machine: stop postponed (daemon just started)"] += 1
            return
        if fault == "SIGKILL timed":
            self.timed_kill()
            return
        self.event("machine: " + fault)
        if fault in ("SIGKILL", "SIGTERM"):
            # Each start gets some seconds of work before the next stop, else
            # the daemon would spend the run connecting.
            self.min_uptime = self.rng.uniform(2, 12)
            self.stop_daemon(signal.SIGKILL if fault == "SIGKILL" else signal.SIGTERM)
            self.start_daemon()
        elif fault == "disk full":
            self.ballast = os.path.join(self.spool, "torture-ballast")
            self.planted["torture-ballast"] = ("ballast", None)
            try:
                with open(self.ballast, "wb") as f:
                    block = b"\0" * (1 << 20)
                    while True:
                        f.write(block)
                        f.flush()
            except OSError:
                pass
            self.later(self.rng.uniform(2, 10), "disk space back", self.free_ballast)
        else:
            folder = self.rng.choice(["sent", "inbox", "waiting", "received", "outbox", "deleted"])
            if folder in self.readonly:
                return
            self.make_readonly(folder)
            self.later(self.rng.uniform(2, 10), "folder writable", lambda f=folder: self.make_writable(f))

    def timed_kill(self):
        """A SIGKILL a few milliseconds after something the daemon files at
        once: a message dropped in the outbox, one delivered (stored or handed
        over), or a report; at several small delays, so that some land while
        the daemon writes, syncs or renames a file. What the kill left in the
        spool (a working file, a lock, an in-hand file) is counted."""
        trigger = self.rng.choice(["drop", "delivery", "delivery", "report"])
        delay_ms = self.rng.choice(KILL_DELAYS_MS[trigger])
        before = self.event_number
        {"drop": self.queue_outgoing, "delivery": self.deliver_incoming, "report": self.report}[trigger]()
        if self.event_number == before:
            return  # nothing was injected (a full store, nothing to report on)
        time.sleep(delay_ms / 1000.0)
        self.event("machine: SIGKILL timed", "%d ms after a %s" % (delay_ms, trigger))
        self.min_uptime = self.rng.uniform(2, 12)
        self.stop_daemon(signal.SIGKILL)
        self.counts["machine: SIGKILL %4d ms after a %s" % (delay_ms, trigger)] += 1
        left = self.working_files()
        for kind in sorted({kind for kind, _ in left}):
            self.counts["machine: SIGKILL timed, left a %s" % kind] += 1
        if left:
            self.event("killed mid-work", ", ".join(rel for _, rel in left))
        self.start_daemon()

    def working_files(self):
        """The daemon's working files in the spool now: (kind, path)."""
        found = []
        for top, _, names in os.walk(self.spool):
            for name in names:
                rel = os.path.relpath(os.path.join(top, name), self.spool)
                if rel in self.planted:
                    continue
                if name.startswith(".new."):
                    found.append(("file being written (.new.)", rel))
                elif name.startswith(".in-hand."):
                    found.append(("message in hand (.in-hand.)", rel))
                elif name.endswith(".lock") and not name.startswith("HOST"):
                    found.append(("lock file", rel))
        return found

    def free_ballast(self):
        if self.ballast:
            os.unlink(self.ballast)
            self.ballast = None

    def make_readonly(self, folder):
        path = self.folder(folder)
        if self.root:
            subprocess.run(["mount", "--bind", path, path], check=True)
            subprocess.run(["mount", "-o", "remount,bind,ro", path], check=True)
            self.readonly[folder] = "mount"
        else:
            self.readonly[folder] = os.stat(path).st_mode
            os.chmod(path, stat.S_IMODE(self.readonly[folder]) & ~0o222)

    def make_writable(self, folder):
        how = self.readonly.pop(folder, None)
        path = self.folder(folder)
        if how == "mount":
            subprocess.run(["umount", "-l", path], check=False)
        elif how is not None:
            os.chmod(path, stat.S_IMODE(how))

    # ---- hostile spool entries -----------------------------------------
    def plant_file(self, relative, content):
        path = os.path.join(self.spool, relative)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o640)
        try:
            if os.write(fd, content) != len(content):
                raise OSError(errno.ENOSPC, "short write", path)
        except OSError:
            os.close(fd)
            os.unlink(path)  # a full disk: nothing half-planted is left
            raise
        os.close(fd)
        self.planted[relative] = ("file", content)

    def hostile(self):
        kind = self.rng.choice(["link", "FIFO", "huge file", "in-hand squatter", "lone lock",
                                "inbox squatter", "rewritten while in hand"])
        ident = self.new_id()
        name = "HOST%s%05d" % ({"link": "L", "FIFO": "F", "huge file": "H", "in-hand squatter": "S",
                               "lone lock": "K", "inbox squatter": "I",
                               "rewritten while in hand": "R"}[kind], ident)
        number = "+49155%07d" % ident
        if kind != "rewritten while in hand":
            self.excluded_numbers.add(number)  # planted, never to be sent
        self.event("hostile: " + kind, name)
        outbox = os.path.join("folders", "outbox")
        message = b"\n" + number.encode() + b"\nplanted, never to be sent\n"
        if kind == "link":
            target = os.path.join("torture-planted", name)
            self.plant_file(target, message)
            os.symlink(os.path.join(self.spool, target), os.path.join(self.spool, outbox, name))
            self.planted[os.path.join(outbox, name)] = ("link", None)
        elif kind == "FIFO":
            os.mkfifo(os.path.join(self.spool, outbox, name))
            self.planted[os.path.join(outbox, name)] = ("fifo", None)
        elif kind == "huge file":
            limit = 65536 if self.charset == "utf-8" else 4096
            self.plant_file(os.path.join(outbox, name), message + b"x" * (limit + 10) + b"\n")
        elif kind == "in-hand squatter":
            # A second name makes it no in-hand file of the daemon's.
            target = os.path.join("torture-planted", name)
            self.plant_file(target, message)
            in_hand = self.in_hand_name(name)
            os.link(os.path.join(self.spool, target), os.path.join(self.spool, outbox, in_hand))
            self.planted[os.path.join(outbox, in_hand)] = ("hard link", message)
        elif kind == "lone lock":
            self.plant_file(os.path.join(outbox, name + ".lock"), b"")
        elif kind == "inbox squatter":
            self.plant_file(os.path.join("folders", "inbox", name), b"someone else's file\n")
        else:
            # A message queued by hand and rewritten to another recipient once the
            # daemon has it in hand: excluded from the accounting by name.
            self.excluded_names.add(name)
            self.write_outbox(name, number, "R%05d to be rewritten" % ident)
            self.rewrite_watch.append((name, time.monotonic() + 10, ident))

    def in_hand_name(self, name):
        """The name the daemon takes outbox file NAME in hand under: its
        instance (the modem's device as its lock file names it) and NAME."""
        device = os.path.realpath(self.tty)
        if device.startswith("/dev/"):
            device = device[len("/dev/"):]
        instance = "".join(c if c.isalnum() or c in "._-" else "_" for c in device.lstrip("/").replace("/", "_"))
        return ".in-hand." + instance + "@" + name

    @staticmethod
    def is_in_hand_of(entry_name, name):
        """Whether ENTRY_NAME is NAME in hand, under any instance or none."""
        if not entry_name.startswith(".in-hand."):
            return False
        tail = entry_name[len(".in-hand."):]
        return tail == name or ("@" in tail and tail.split("@", 1)[1] == name)

    def watch_rewrites(self):
        keep = []
        for name, deadline, ident in self.rewrite_watch:
            path = os.path.join(self.folder("outbox"), self.in_hand_name(name))
            try:
                fd = os.open(path, os.O_WRONLY | os.O_TRUNC | os.O_NOFOLLOW | os.O_NONBLOCK)
                number = "+49156%07d" % ident
                os.write(fd, b"\n" + number.encode() + b"\nrewritten while in hand\n")
                os.close(fd)
                self.counts["hostile: rewrites done"] += 1
                continue
            except OSError:
                pass
            if time.monotonic() < deadline:
                keep.append((name, deadline, ident))
            else:
                self.counts["hostile: rewrites missed (not seen in hand)"] += 1
        self.rewrite_watch = keep

    # ---- the run --------------------------------------------------------
    def run_pending(self, everything=False):
        now = time.monotonic()
        due = [p for p in self.pending if everything or p[0] <= now]
        self.pending = [p for p in self.pending if not (everything or p[0] <= now)]
        for _, what, function in sorted(due, key=lambda p: p[0]):
            function()

    def torture(self):
        end = self.start + self.args.minutes * 60
        actions = [(self.queue_outgoing, 30), (self.deliver_incoming, 22), (self.report, 12),
                   (self.modem_fault, 15), (self.machine_fault, 8), (self.hostile, 5)]
        total = sum(w for _, w in actions)
        while time.monotonic() < end:
            self.run_pending()
            self.supervise()
            self.watch_rewrites()
            pick = self.rng.uniform(0, total)
            for action, weight in actions:
                if pick < weight:
                    try:
                        action()
                    except OSError as error:
                        # the spool is full or read-only at the moment: the tool's
                        # own client cannot write either
                        self.event("tool could not act", "%s: %s" % (action.__name__, error))
                    break
                pick -= weight
            time.sleep(self.rng.uniform(0.1, 0.9) / self.args.pace)

    def drain(self):
        """Ends every fault, runs a clean daemon and waits until the spool is quiet."""
        self.event("drain begins")
        self.run_pending(everything=True)
        for folder in list(self.readonly):
            self.make_writable(folder)
        self.free_ballast()
        self.mode_flags = {}
        self.set_mode()
        self.sim("late", self.modem_dir, "--clear")
        self.sim("urc", self.modem_dir, "--clear")
        self.sim("set", self.modem_dir, "send-delay=", "refuse-sends=", "refuse-to=", "creg=", "sim-busy=")
        while self.rewrite_watch:
            self.watch_rewrites()
            time.sleep(0.2)
        if os.path.exists(os.path.join(self.modem_dir, "hangup")) or not os.path.islink(self.tty):
            time.sleep(6)
        self.stop_daemon(signal.SIGTERM)
        self.start_daemon()
        began = time.monotonic()
        limit = began + self.args.drain_seconds
        quiet_since = None
        last_busy = None
        hard_limit = began + 20 * self.args.drain_seconds
        while time.monotonic() < min(limit, hard_limit):
            self.supervise()
            busy = sorted(self.busy())
            if busy != last_busy:
                # progress: the wait is for the spool to stop moving, not for a backlog to end
                limit = time.monotonic() + self.args.drain_seconds
                last_busy = busy
            if busy:
                quiet_since = None
            elif quiet_since is None:
                quiet_since = time.monotonic()
            elif time.monotonic() - quiet_since > 3:
                break
            time.sleep(0.5)
        else:
            self.figures["drain"] = "no progress for %d s, still busy: %s" % (self.args.drain_seconds, self.busy())
        self.figures.setdefault("drain", "quiet after %.0f s" % (time.monotonic() - began))
        # Idle: the daemon's CPU and log growth with nothing to do.
        log = os.path.join(self.spool, "logs", "smslog")
        size_before = os.path.getsize(log) if os.path.exists(log) else 0
        self.sample()
        idle_start = (time.monotonic(), self.cpu_done)
        idle_seconds = self.args.idle_seconds
        end = time.monotonic() + idle_seconds
        while time.monotonic() < end:
            self.supervise()
            time.sleep(0.5)
        self.sample()
        idle_ticks = self.cpu_done - idle_start[1]
        idle_share = idle_ticks / os.sysconf("SC_CLK_TCK") / (time.monotonic() - idle_start[0])
        growth = (os.path.getsize(log) if os.path.exists(log) else 0) - size_before
        self.figures["idle CPU"] = "%.2f%% of a core over %d s" % (100 * idle_share, idle_seconds)
        self.figures["idle log growth"] = "%d bytes over %d s" % (growth, idle_seconds)
        if idle_share > IDLE_CPU_BOUND:
            self.violate("no spinning", "idle CPU %.1f%% of a core after the drain" % (100 * idle_share))
        if growth > IDLE_LOG_BOUND:
            self.violate("log bounded", "the event log grew %d bytes in %d idle seconds" % (growth, idle_seconds))
        status = self.stop_daemon(signal.SIGTERM)
        self.event("final stop", "status %s" % status)

    def busy(self):
        names = []
        for folder in ("outbox",):
            for name in os.listdir(self.folder(folder)):
                if os.path.join("folders", folder, name) not in self.planted:
                    names.append(folder + "/" + name)
        waiting = os.listdir(self.folder("waiting"))
        names += ["waiting/" + n for n in waiting]
        for store in ("sim", "me", "sr"):
            path = os.path.join(self.modem_dir, store)
            if os.path.isdir(path):
                names += [store + "/" + n for n in os.listdir(path) if not n.startswith(".")]
        if self.charset == "utf-8" and time.monotonic() - self.last_incoming < PART_TIMEOUT + 4:
            names.append("parts may still wait")
        if handover_awaits_acknowledgement(self.modem_log_lines()):
            names.append("a hand-over (+CMT/+CDS) awaits its AT+CNMA")
        return names

    # ---- the checker -----------------------------------------------------
    def accepted_entries(self):
        entries = []
        last_pdu = None
        for index, line in enumerate(self.modem_log_lines()):
            if line.startswith("PDU "):
                last_pdu = index
            elif line.startswith("ACCEPTED ") and "undecodable" not in line:
                entry = {"line": index, "pdu": last_pdu}
                head, _, text = line.partition(" text=")
                for word in head.split()[1:]:
                    key, _, value = word.partition("=")
                    entry[key] = value
                entry["mr"] = int(entry["mr"])
                part, _, count = entry.get("part", "1/1").partition("/")
                entry["part"], entry["count"] = int(part), int(count)
                entry["text"] = unescape_log(text)
                entries.append(entry)
        return entries

    def check(self):
        lines = self.modem_log_lines()
        pdu_lines = [i for i, line in enumerate(lines) if line.startswith("PDU ")]
        windows = list(self.windows)
        for index, line in enumerate(lines):
            if line == "RESTART" or line.startswith("HANGUP "):
                windows.append((line.split()[0], index, None))
        self.check_outgoing(self.accepted_entries(), pdu_lines, windows)
        self.handovers = handovers_in(lines)
        # Hand-overs still waiting in the modem when it restarted find its
        # store full: the simulated modem drops them (a network would keep
        # them and deliver again later). Parts or reports handed over never,
        # and filed nowhere, are held against this count.
        self.modem_lost = sum(1 for line in lines if line.startswith("WARN undelivered message lost"))
        self.stop_positions = sorted(position for _, position, _ in windows)
        self.restart_positions = [i for i, line in enumerate(lines)
                                  if line == "RESTART" or line.startswith("HANGUP ")]
        self.acknowledged_positions = [i for i, line in enumerate(lines) if line == "ACKNOWLEDGED"]
        self.handover_window = collections.Counter()
        self.check_incoming()
        self.check_reports()
        self.check_files()
        self.check_health()

    def handover_repeats(self, key):
        """How often the modem handed `key` over again after a stop of the
        daemon (or a restart of the modem) that lay between two of its
        hand-overs: the daemon may have filed it and not yet acknowledged it
        (AT+CNMA), so the network delivered it again and it was filed again."""
        lines = self.handovers.get(key, [])
        repeats = sum(1 for a, b in zip(lines, lines[1:])
                      if any(a < p <= b for p in self.stop_positions))
        # A modem that restarts while a hand-over awaits its AT+CNMA stores
        # it: filed once as handed over, once more from the store.
        if lines:
            last = lines[-1]
            restart = next((p for p in self.restart_positions if p > last), None)
            if restart is not None and not any(last < a < restart for a in self.acknowledged_positions):
                repeats += 1
        return repeats

    def allow_handover_repeats(self, key, extra, invariant, detail, event):
        """`extra` more files than deliveries of a handed-over message or
        report: within the window when its repeats after a stop cover them."""
        repeats = self.handover_repeats(key)
        if extra <= repeats:
            self.handover_window[key[0]] += extra
            return
        self.violate(invariant, "%s; handed over again after a stop %d time(s)" % (detail, repeats), event)

    def in_window(self, first, windows, pdu_lines):
        """A re-acceptance is in the documented window when the daemon was stopped
        (or the modem restarted) after the earlier acceptance's PDU and before the
        daemon sent any other PDU: the daemon could not have recorded it."""
        following = [p for p in pdu_lines if p > first["pdu"]]
        bound = following[0] if following else 1 << 60
        for kind, position, _ in windows:
            if first["pdu"] < position <= bound:
                return kind
        return None

    def check_outgoing(self, accepted, pdu_lines, windows):
        self.window_duplicates = collections.Counter()
        by_number = collections.defaultdict(list)
        for entry in accepted:
            by_number[entry["to"]].append(entry)
        for number in by_number:
            if number in self.excluded_numbers and number not in self.out_msgs:
                self.violate("planted entries never sent", "a planted or rewritten message to %s was sent" % number)
        for number, message in self.out_msgs.items():
            name = message["name"]
            if name in self.excluded_names:
                continue
            entries = by_number.get(number, [])
            parts = collections.defaultdict(list)
            for entry in entries:
                parts[entry["part"]].append(entry)
            for part, list_ in parts.items():
                for earlier, later in zip(list_, list_[1:]):
                    kind = self.in_window(earlier, windows, pdu_lines)
                    if kind:
                        self.window_duplicates[kind] += 1
                    else:
                        self.violate("accepted at most once", "%s (%s) part %d accepted again at modem log line %d "
                                     "(first at line %d) with no stop in between" % (
                                         name, number, part, later["line"] + 1, earlier["line"] + 1),
                                     message["event"])
            counts = {e["count"] for e in entries}
            count = max(counts) if counts else 0
            complete = count > 0 and all(p in parts for p in range(1, count + 1))
            # Where the message ended.
            homes = []
            for folder in ("sent", "waiting", "deleted", "outbox"):
                for entry_name in os.listdir(self.folder(folder)):
                    if entry_name == name or (entry_name.startswith(name + "-") and entry_name[len(name) + 1:].isdigit()) \
                            or self.is_in_hand_of(entry_name, name):
                        rel = os.path.join("folders", folder, entry_name)
                        if rel in self.planted:
                            continue
                        homes.append((folder, entry_name))
            if not homes:
                self.violate("queued message ends in sent, waiting or deleted", "%s (%s) is nowhere: lost" % (name, number),
                             message["event"])
                continue
            if len(homes) > 1:
                self.violate("queued message ends in sent, waiting or deleted", "%s (%s) is in %d places: %s" % (
                    name, number, len(homes), ", ".join("/".join(h) for h in homes)), message["event"])
            folder, entry_name = homes[0]
            if folder == "outbox":
                self.violate("queued message ends in sent, waiting or deleted", "%s (%s) is still in the outbox as %s" % (
                    name, number, entry_name), message["event"])
                continue
            fields = read_lines(os.path.join(self.folder(folder), entry_name))
            if folder == "sent":
                if not complete:
                    self.violate("accepted before filed as sent", "%s (%s) is in sent but the modem accepted parts %s of %s" % (
                        name, number, sorted(parts), count or "?"), message["event"])
                elif self.untouched_in_sent(fields, entry_name):
                    self.counts["sent files filed untouched (full disk)"] += 1
                elif fields and len(fields) >= 4:
                    refs = fields[3].split()
                    for part, ref in enumerate(refs, 1):
                        if not ref.isdigit() or int(ref) not in [e["mr"] for e in parts.get(part, [])]:
                            self.violate("sent file names the modem's reference", "%s: part %d reference %s, modem gave %s" % (
                                name, part, ref, [e["mr"] for e in parts.get(part, [])]), message["event"])
                if complete and self.charset == "utf-8":
                    sent_text = "".join(parts[p][0]["text"] for p in range(1, count + 1))
                    if sent_text != message["text"]:
                        self.violate("text sent as queued", "%s: the modem got %r, queued %r" % (
                            name, sent_text, message["text"]), message["event"])
                elif complete and not parts[1][0]["text"].startswith(message["text"][:7]):
                    self.violate("text sent as queued", "%s: the modem got %r" % (name, parts[1][0]["text"]), message["event"])
            elif complete:
                last = max(e["line"] for e in entries)
                stopped_after = any(position > last for _, position, _ in windows)
                if not stopped_after:
                    self.violate("accepted message filed as sent", "%s (%s) was accepted whole by the modem but ended in %s" % (
                        name, number, folder), message["event"])
            if message["refused_for_good"] and folder != "deleted" and not complete:
                self.violate("permanent refusal deletes", "%s refused for good ended in %s" % (name, folder), message["event"])

    def untouched_in_sent(self, fields, name):
        """A message the modem accepted whose sent file could not be written (a
        full disk) is moved to sent as it was: the outbox's three lines, or the
        form of a long message on its way (references not all recorded). The
        event log says so where it can, but on a full disk its line is lost
        too; so such a file counts when it was logged, or when a full disk was
        injected and the file holds exactly the recipient and text queued."""
        if not fields:
            return False
        if "/folders/sent/%s:" % name not in self.moved_unchanged():
            message = self.out_msgs.get(fields[1].decode("latin-1")) if len(fields) > 2 else None
            if not self.counts["machine: disk full"] or message is None:
                return False
            text = fields[2].decode("latin-1") if self.charset == "latin1" else unescape_file(
                fields[2].decode("utf-8", "replace"))
            if text != message["text"]:
                return False
        if len(fields) - 1 == 3:
            return True
        return len(fields) >= 10 and b"-" in fields[3].split() and any(
            line.startswith(b"concat ") for line in fields[9:])

    def moved_unchanged(self):
        """The event log's lines about sent files it could not write."""
        if not hasattr(self, "_moved"):
            self._moved = ""
            try:
                with open(os.path.join(self.spool, "logs", "smslog"), "rb") as f:
                    self._moved = "\n".join(line for line in f.read().decode("utf-8", "replace").split("\n")
                                            if "Cannot write sent file" in line)
            except OSError:
                pass
        return self._moved

    def inbox_files(self):
        files = []
        for name in sorted(os.listdir(self.folder("inbox"))):
            rel = os.path.join("folders", "inbox", name)
            if rel in self.planted or name.startswith(".") or name.endswith(".lock"):
                continue
            fields = read_lines(os.path.join(self.folder("inbox"), name))
            if not fields or len(fields) < 9:
                continue
            text = fields[2]
            if self.charset == "utf-8":
                text = unescape_file(text.decode("utf-8", "replace"))
            else:
                text = text.decode("latin-1")
            files.append({"name": name, "sender": fields[0].decode("latin-1"), "text": text, "used": False})
        return files

    def check_incoming(self):
        files = self.inbox_files()
        by_sender = collections.defaultdict(list)
        for f in files:
            by_sender[f["sender"]].append(f)
        for message in self.in_msgs:
            candidates = by_sender.get(message["sender"], [])
            delivered = collections.Counter(message["delivered"])
            for part, times in delivered.items():
                chunk = message["chunks"][part - 1]
                token = "I%05dp%d " % (message["id"], part)
                if self.charset == "utf-8":
                    holding = [f for f in candidates if chunk in f["text"]]
                    expected = 1
                else:
                    holding = [f for f in candidates if f["text"].startswith(token)]
                    expected = times
                for f in holding:
                    f["used"] = True
                if message.get("direct") and not holding and self.lost_in_the_modem(
                        ("message", message["sender"], token)):
                    message["lost in the modem"] = True
                    continue
                if message.get("direct") and holding:
                    # A part handed over twice (the tool's duplicate, a network's
                    # repeat) is filed once, unless the daemon was stopped between
                    # the two; in Latin-1 (one file per PDU) it may be filed each time.
                    if len(holding) > expected:
                        self.allow_handover_repeats(
                            ("message", message["sender"], token), len(holding) - expected,
                            "delivered message in the inbox exactly once",
                            "%s from %s part %d handed over (+CMT) is in %d inbox files: %s" % (
                                token.strip(), message["sender"], part, len(holding),
                                ", ".join(f["name"] for f in holding)), message["event"])
                    continue
                if len(holding) != expected:
                    self.violate("delivered message in the inbox exactly once",
                                 "%s from %s part %d of %d (%s, delivered %d time(s)) is in %d inbox file(s)%s" % (
                                     token.strip(), message["sender"], part, len(message["chunks"]), message["pattern"],
                                     times, len(holding), (": " + ", ".join(f["name"] for f in holding)) if holding else ""),
                                 message["event"])
            if self.charset == "utf-8" and message["pattern"] in ("in order", "out of order", "duplicated", "single") \
                    and len(delivered) == len(message["chunks"]) and not message.get("lost in the modem"):
                whole = "".join(message["chunks"])
                if not any(f["text"] == whole for f in candidates):
                    if self.split_by_late_handover(message, candidates):
                        self.counts["checker: handed-over message split by a part handed over late"] += 1
                    else:
                        self.violate("delivered message whole", "%s from %s (%s) is not in one inbox file as sent" % (
                            "I%05d" % message["id"], message["sender"], message["pattern"]), message["event"])
            if self.charset == "utf-8" and message["pattern"] == "missing" and not message.get("lost in the modem"):
                count = len(message["chunks"])
                missing = [p for p in range(1, count + 1) if p not in delivered]
                first = message["chunks"][min(delivered) - 1] if delivered else None
                if delivered and not any(all(marks_missing(f["text"], p, count) for p in missing) and first in f["text"]
                                         for f in candidates):
                    self.violate("missing part marked", "I%05d from %s: no inbox file marks %s" % (
                        message["id"], message["sender"],
                        ["[part %d of %d missing]" % (p, count) for p in missing]), message["event"])
        for f in files:
            if not f["used"]:
                self.violate("no foreign file", "inbox file %s (from %s) matches no delivered message: %r" % (
                    f["name"], f["sender"], f["text"][:60]))

    def lost_in_the_modem(self, key):
        """A part or report never handed over and filed nowhere, while the
        modem dropped hand-overs for a full store: counted, up to the number
        it dropped."""
        if key in getattr(self, "handovers", {}) or getattr(self, "modem_lost", 0) <= 0:
            return False
        self.modem_lost -= 1
        self.counts["checker: never handed over, dropped by the simulated modem (its store full)"] += 1
        return True

    def split_by_late_handover(self, message, candidates):
        """A message handed over directly whose part the modem handed over
        only after the daemon's part wait (the hand-overs go one at a time,
        each after the last one's AT+CNMA): filed without it, the missing
        part marked, and the part filed on its own as a late part."""
        if not message.get("direct"):
            return False
        return any(f["text"].startswith("[late part") and chunk in f["text"]
                   for chunk in message["chunks"] for f in candidates)

    def check_reports(self):
        folder = self.folder("received")
        found = collections.Counter()
        for name in os.listdir(folder):
            rel = os.path.join("folders", "received", name)
            if rel in self.planted or name.startswith(".") or name.endswith(".lock"):
                continue
            fields = read_lines(os.path.join(folder, name))
            if not fields or len(fields) < 9:
                continue
            key = (fields[0].decode("latin-1"), fields[3].decode("latin-1").strip())
            found[key] += 1
        known = set()
        for report in self.reports:
            key = (report["number"], str(report["mr"]))
            known.add(key)
            expected = 0 if report["pending"] else 1
            if self.reports_direct and expected == 1 and found[key] == 0 and self.lost_in_the_modem(
                    ("report", report["number"], report["mr"])):
                continue
            if self.reports_direct and expected == 1 and found[key] > 1:
                self.allow_handover_repeats(
                    ("report", report["number"], report["mr"]), found[key] - 1, "every report filed",
                    "report for %s mr=%d handed over (+CDS) filed %d times" % (
                        report["number"], report["mr"], found[key]), report["event"])
                continue
            if found[key] != expected:
                self.violate("every report filed", "report for %s mr=%d (%s) filed %d time(s), expected %d" % (
                    report["number"], report["mr"], "pending" if report["pending"] else "status %d" % report["status"],
                    found[key], expected), report["event"])
        for key, count in found.items():
            if key not in known:
                self.violate("no foreign file", "report file for %s mr=%s matches no injected report" % key)

    def check_files(self):
        allowed_extra = (b"concat ", b"refused: ", b"unanswered: ")
        for folder in ("inbox", "received", "sent", "waiting", "deleted", "outbox"):
            path = self.folder(folder)
            for name in os.listdir(path):
                rel = os.path.join("folders", folder, name)
                if rel in self.planted:
                    continue
                if name.endswith(".lock"):
                    self.violate("no leftover lock or working file", "lock file left: " + rel)
                    continue
                if name.startswith("."):
                    self.violate("no leftover lock or working file", "working file left: " + rel)
                    continue
                if folder == "outbox":
                    continue  # reported by the accounting
                base = name.split("-")[0]
                if base in self.excluded_names:
                    continue
                full = os.path.join(path, name)
                if not stat.S_ISREG(os.lstat(full).st_mode):
                    self.violate("no torn or foreign file", "not a regular file: " + rel)
                    continue
                with open(full, "rb") as f:
                    data = f.read()
                lines = data.split(b"\n")
                if folder == "sent" and self.untouched_in_sent(lines, name):
                    continue
                if not data.endswith(b"\n") or len(lines) - 1 < 9 or any(
                        not line.startswith(allowed_extra) for line in lines[9:-1]):
                    self.violate("no torn or foreign file", "%s is not a whole message file (%d bytes, %d lines)" % (
                        rel, len(data), len(lines) - 1))
                if folder in ("sent", "waiting", "deleted") and not (
                        name.startswith("HAND") or (len(base) == 10 and base.isalpha() and base.isupper())):
                    self.violate("no torn or foreign file", "foreign file " + rel)
        for rel, (kind, content) in self.planted.items():
            full = os.path.join(self.spool, rel)
            if kind in ("file", "hard link") and os.path.lexists(full):
                with open(full, "rb") as f:
                    if f.read() != content:
                        self.violate("planted entries left alone", rel + " was changed")
            elif kind == "file" and not rel.startswith(os.path.join("folders", "outbox")):
                self.violate("planted entries left alone", rel + " was removed")
        for top, dirs, names in os.walk(self.spool):
            for name in names:
                rel = os.path.relpath(os.path.join(top, name), self.spool)
                if rel in self.planted or rel.startswith("folders/") and rel.count("/") == 2 and \
                        rel.split("/")[1] != "parts":
                    continue
                if name.endswith(".lock") or name.startswith(".new."):
                    self.violate("no leftover lock or working file", "left: " + rel)
        for store in ("sim", "me", "sr"):
            path = os.path.join(self.modem_dir, store)
            if os.path.isdir(path):
                left = [n for n in os.listdir(path) if not n.startswith(".")]
                if left:
                    self.violate("nothing left on the SIM", "%s slots still filled: %s" % (store, ", ".join(sorted(left))))

    def check_health(self):
        tick = os.sysconf("SC_CLK_TCK")
        worst = 0.0
        samples = self.cpu_samples
        j = 0
        for i in range(len(samples)):
            while samples[i][0] - samples[j][0] > 60:
                j += 1
            if samples[i][0] - samples[0][0] >= 60 and samples[i][0] - samples[j][0] > 30:
                share = (samples[i][1] - samples[j][1]) / tick / (samples[i][0] - samples[j][0])
                worst = max(worst, share)
        if samples:
            span = samples[-1][0] - samples[0][0]
            self.figures["CPU"] = "%.1f s over the run, worst minute %.1f%% of a core" % (
                samples[-1][1] / tick, 100 * worst)
            if worst > CPU_BOUND:
                self.violate("no spinning", "a minute of the run used %.0f%% of a core" % (100 * worst))
        self.figures["memory"] = "largest resident size %d kB" % self.rss_max
        if self.rss_max > RSS_BOUND_KB:
            self.violate("memory bounded", "resident size reached %d kB" % self.rss_max)
        if self.term_times:
            self.figures["SIGTERM"] = "%d answered, slowest %.1f s" % (len(self.term_times), max(self.term_times))
        log = os.path.join(self.spool, "logs", "smslog")
        self.figures["event log"] = "%d bytes" % (os.path.getsize(log) if os.path.exists(log) else 0)

    # ---- the report -------------------------------------------------------
    def write_report(self, duration):
        out = []
        out.append("talvo-torture report")
        out.append("seed: %d" % self.seed)
        out.append("minutes asked: %g; run %.0f s (faults and traffic), total with drain and checks %.0f s" % (
            self.args.minutes, self.args.minutes * 60, duration))
        out.append("charset: %s" % self.charset)
        out.append("routing: messages handed over (+CMT) or stored (class 2, +CMTI); reports %s" % (
            "handed over (+CDS)" if self.reports_direct else "stored (+CDSI)"))
        out.append("replay: talvo-torture --seed %d --minutes %g --charset %s --pace %g --report FILE" % (
            self.seed, self.args.minutes, self.charset, self.args.pace))
        out.append("events: %d; daemon starts: %d; ends by itself: %s" % (
            self.event_number, self.daemon_starts, dict(self.unexpected_exits) or "none"))
        out.append("")
        out.append("injected (count):")
        for kind, count in sorted(self.counts.items()):
            out.append("  %-60s %d" % (kind, count))
        out.append("not injected:")
        for line in self.skipped + NOT_INJECTED:
            out.append("  " + line)
        out.append("")
        out.append("documented window (a stop between the modem's answer and its record):")
        out.append("  stops and modem restarts: %d; parts accepted twice in the window: %s" % (
            len(self.windows) + self.counts["modem: restart"] + self.counts["modem: hang-up"]
            + self.counts["modem: busy SIM restart"],
            dict(self.window_duplicates) or "none"))
        bound = len(self.windows) + self.counts["modem: restart"] + self.counts["modem: hang-up"] \
            + self.counts["modem: busy SIM restart"]
        out.append("  direct deliveries filed again after a stop between filing and AT+CNMA: %s" % (
            dict(getattr(self, "handover_window", {})) or "none"))
        if sum(self.window_duplicates.values()) > bound:
            self.violate("accepted at most once", "%d duplicates in the window, more than the %d stops" % (
                sum(self.window_duplicates.values()), bound))
        out.append("")
        out.append("figures:")
        for key, value in self.figures.items():
            out.append("  %s: %s" % (key, value))
        out.append("")
        out.append("invariants checked:")
        for name in INVARIANTS:
            n = sum(1 for v in self.violations if v.invariant == name)
            out.append("  %-50s %s" % (name, "ok" if n == 0 else "%d VIOLATION(S)" % n))
        out.append("")
        out.append("violations: %d" % len(self.violations))
        for v in self.violations:
            where = "event %s at %.1f s" % (v.event, v.elapsed) if v.event is not None and v.elapsed is not None \
                else "at the end"
            out.append("  [%s] seed %d, %s: %s" % (v.invariant, self.seed, where, v.detail))
        out.append("")
        out.append("work folder: %s" % self.work)
        text = "\n".join(out) + "\n"
        with open(self.args.report, "w") as f:
            f.write(text)
        with open(os.path.join(self.work, "events.log"), "w") as f:
            for number, at, kind, detail in self.events:
                f.write("%d\t%.2f\t%s\t%s\n" % (number, at, kind, detail))
        return text

    def cleanup(self):
        if self.daemon is not None and self.daemon.poll() is None:
            self.daemon.kill()
            self.daemon.wait()
        if getattr(self, "modem", None) is not None and self.modem.poll() is None:
            self.modem.terminate()
            try:
                self.modem.wait(10)
            except subprocess.TimeoutExpired:
                self.modem.kill()
        for folder in list(self.readonly):
            self.make_writable(folder)
        if self.mounted and (self.args.keep or self.violations):
            # keep the spool's content readable after the mount is gone
            shutil.copytree(self.spool, self.spool + ".copy", symlinks=True,
                            ignore=lambda d, names: [n for n in names if stat.S_ISFIFO(os.lstat(os.path.join(d, n)).st_mode)])
        for path in reversed(self.mounted):
            subprocess.run(["umount", "-l", path], check=False)
        if not self.args.keep and not self.violations:
            shutil.rmtree(self.work, ignore_errors=True)


INVARIANTS = [
    "delivered message in the inbox exactly once",
    "delivered message whole",
    "missing part marked",
    "nothing left on the SIM",
    "accepted at most once",
    "queued message ends in sent, waiting or deleted",
    "accepted before filed as sent",
    "accepted message filed as sent",
    "sent file names the modem's reference",
    "text sent as queued",
    "permanent refusal deletes",
    "every report filed",
    "no torn or foreign file",
    "no foreign file",
    "no leftover lock or working file",
    "planted entries never sent",
    "planted entries left alone",
    "no spinning",
    "signals answered",
    "memory bounded",
    "log bounded",
]

# The delays of a timed SIGKILL after what sets the daemon filing: a message
# dropped in the outbox is taken at once but sent for a while first.
KILL_DELAYS_MS = {
    "drop": [0, 5, 20, 50, 100, 200, 400, 800, 1500],
    "delivery": [0, 2, 5, 10, 20, 50, 100, 200, 400],
    "report": [0, 2, 5, 10, 20, 50, 100, 200, 400],
}

NOT_INJECTED = [
    "a kill inside the kernel's write (torn writes): SIGKILL cannot stop a write midway "
    "(the timed kills land between the daemon's writes, syncs and renames)",
]


def marks_missing(text, part, count):
    """The inbox text marks part `part` of `count` missing: on its own, or in
    a run ("[parts 2 to 4 of 4 missing]")."""
    if "[part %d of %d missing]" % (part, count) in text:
        return True
    suffix = " of %d missing]" % count
    at = text.find("[parts ")
    while at >= 0:
        end = text.find("]", at)
        words = text[at + 7:end + 1]
        if words.endswith(suffix):
            low, _, high = words[:-len(suffix)].partition(" to ")
            if low.isdigit() and high.isdigit() and int(low) <= part <= int(high):
                return True
        at = text.find("[parts ", at + 1)
    return False


def handovers_in(lines):
    """The modem log's hand-overs (+CMT, +CDS): for each message part,
    ("message", sender, token), and each report, ("report", recipient, mr),
    the log lines where the modem handed it over."""
    found = collections.defaultdict(list)
    for index, line in enumerate(lines):
        if not (line.startswith("URC +CMT:") or line.startswith("URC +CDS:")):
            continue
        _, _, pdu = line.partition("\\x0D\\x0A")
        key = handed_over_key(pdu.strip())
        if key is not None:
            found[key].append(index)
    return found


def handover_awaits_acknowledgement(lines):
    """The modem's last hand-over is neither acknowledged nor stored yet: it
    may still be delivered again."""
    last_handover = last_end = -1
    for index, line in enumerate(lines):
        if line.startswith("URC +CMT:") or line.startswith("URC +CDS:"):
            last_handover = index
        elif line == "ACKNOWLEDGED" or line.startswith("STORED ") or \
                line.startswith("WARN undelivered message lost"):
            last_end = index
    return last_handover > last_end


def semi_octet_number(octets, digits):
    text = "".join("%d%d" % (o & 0x0F, o >> 4) for o in octets)
    return text[:digits]


def handed_over_key(pdu_hex):
    """("message", sender, the text's first nine characters) of an
    SMS-DELIVER, ("report", recipient, reference) of an SMS-STATUS-REPORT, as
    the tool made them (international numbers, the token in plain letters and
    digits); None for anything else."""
    try:
        b = bytes.fromhex(pdu_hex)
        i = 1 + b[0]
        first = b[i]
        i += 1
        if first & 0x03 == 0x02:
            mr = b[i]
            digits, kind = b[i + 1], b[i + 2]
            number = semi_octet_number(b[i + 3:i + 3 + (digits + 1) // 2], digits)
            return ("report", ("+" if kind == 0x91 else "") + number, mr)
        if first & 0x03 != 0x00:
            return None
        digits, kind = b[i], b[i + 1]
        number = ("+" if kind == 0x91 else "") + semi_octet_number(b[i + 2:i + 2 + (digits + 1) // 2], digits)
        i += 2 + (digits + 1) // 2
        dcs = b[i + 1]
        i += 2 + 7
        length = b[i]
        data = b[i + 1:]
        header = data[0] + 1 if first & 0x40 else 0
        if dcs & 0x0C == 0x08:
            text = data[header:].decode("utf-16-be", "replace")
        else:
            septets = []
            for k in range(length):
                bit = k * 7
                value = data[bit // 8] >> (bit % 8)
                if bit % 8 > 1 and bit // 8 + 1 < len(data):
                    value |= data[bit // 8 + 1] << (8 - bit % 8)
                septets.append(value & 0x7F)
            skip = (header * 8 + 6) // 7
            text = "".join(chr(c) if chr(c).isalnum() and c < 0x7B or c == 0x20 else "?" for c in septets[skip:])
        return ("message", number, text[:9])
    except (ValueError, IndexError):
        return None


def read_lines(path):
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        data = b""
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            data += chunk
    finally:
        os.close(fd)
    return data.split(b"\n")


def unescape_file(text):
    out = []
    i = 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in "nr\\":
            out.append({"n": "\n", "r": "\r", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def unescape_log(text):
    out = bytearray()
    raw = text.encode("utf-8", "surrogateescape")
    i = 0
    while i < len(raw):
        if raw[i:i + 2] == b"\\x" and i + 4 <= len(raw):
            try:
                out.append(int(raw[i + 2:i + 4], 16))
                i += 4
                continue
            except ValueError:
                pass
        out.append(raw[i])
        i += 1
    return out.decode("utf-8", "replace")


def main(argv):
    parser = argparse.ArgumentParser(prog="talvo-torture", description=__doc__.split("\n")[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--minutes", type=float, required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--bin-dir", default=os.path.dirname(os.path.abspath(__file__)),
                        help="folder holding talvo-smsd, talvo-modemsim and talvo-sendsms")
    parser.add_argument("--work", help="work folder (default: a new one under /tmp)")
    parser.add_argument("--charset", choices=["latin1", "utf-8"],
                        help="the daemon's charset (default: utf-8 for an even seed, latin1 for an odd one)")
    parser.add_argument("--pace", type=float, default=1.0,
                        help="events per second relative to the default of about two (e.g. 3 for a long run)")
    parser.add_argument("--drain-seconds", type=int, default=180,
                        help="the longest wait without progress for the spool to become quiet")
    parser.add_argument("--idle-seconds", type=int, default=15)
    parser.add_argument("--no-mount", action="store_true", help="no size-limited spool even as root")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args(argv)
    for program in ("talvo-smsd", "talvo-modemsim", "talvo-sendsms"):
        if not os.access(os.path.join(args.bin_dir, program), os.X_OK):
            print("talvo-torture: %s not found in %s (--bin-dir)" % (program, args.bin_dir), file=sys.stderr)
            return 2
    run = Torture(args)
    began = time.monotonic()
    try:
        try:
            run.setup()
        except (RuntimeError, OSError, subprocess.CalledProcessError) as error:
            print("talvo-torture: cannot set up the run: %s" % error, file=sys.stderr)
            return 2
        run.torture()
        run.drain()
        run.check()
        text = run.write_report(time.monotonic() - began)
    finally:
        run.cleanup()
    sys.stdout.write(text)
    return 1 if run.violations else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
