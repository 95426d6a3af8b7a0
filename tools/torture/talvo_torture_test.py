#!/usr/bin/env python3
"""The torture run's checker on hand-made end states: a modem log and a spool
written here, each case with the violations a reader of the daemon's rules
expects (none for a correct end state)."""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import talvo_torture  # noqa: E402

NUMBER = "+491770000007"
SENDER = "+491660000009"


def message_file(lines):
    return ("\n".join(lines) + "\n").encode()


def sent_file(reference):
    return message_file(["", NUMBER, "Q00007 hello", reference, "", "6", "-1", "", ""])


def inbox_file(text, sender=SENDER):
    return message_file([sender, "+491700000001", text, "0", "2026-01-01 09:00:00", "6", "1", "0", "1"])


ACCEPT = ["PDU 0011", "ACCEPTED mr=5 to=%s coding=gsm7 text=Q00007 hello" % NUMBER]
ACCEPT_AGAIN = ["PDU 0011", "ACCEPTED mr=6 to=%s coding=gsm7 text=Q00007 hello" % NUMBER]
OTHER_SEND = ["PDU 0022", "ACCEPTED mr=9 to=+491770000099 coding=gsm7 text=other"]

# name, modem log lines, stops (index into the log lines: the daemon was
# stopped once that many lines were written), spool files, SIM slots,
# violations expected (invariant names)
CASES = [
    ("sent once, filed with its reference", ACCEPT, [], {"sent/HANDAAAAAAAA": sent_file("5")}, [], []),
    ("accepted twice with no stop between", ACCEPT + OTHER_SEND + ACCEPT_AGAIN, [],
     {"sent/HANDAAAAAAAA": sent_file("6")}, [], ["accepted at most once"]),
    ("accepted twice across a kill right after the answer", ACCEPT + ACCEPT_AGAIN, [2],
     {"sent/HANDAAAAAAAA": sent_file("6")}, [], []),
    ("a kill after the daemon went on to another send does not excuse a repeat",
     ACCEPT + OTHER_SEND + ACCEPT_AGAIN, [4], {"sent/HANDAAAAAAAA": sent_file("6")}, [],
     ["accepted at most once"]),
    ("accepted but filed in waiting", ACCEPT, [], {"waiting/HANDAAAAAAAA": sent_file("")}, [],
     ["accepted message filed as sent"]),
    ("in sent without the modem accepting it", [], [], {"sent/HANDAAAAAAAA": sent_file("5")}, [],
     ["accepted before filed as sent"]),
    ("sent file with another reference", ACCEPT, [], {"sent/HANDAAAAAAAA": sent_file("77")}, [],
     ["sent file names the modem's reference"]),
    ("lost: in no folder", ACCEPT, [], {}, [], ["queued message ends in sent, waiting or deleted"]),
    ("filed twice", ACCEPT, [], {"sent/HANDAAAAAAAA": sent_file("5"), "sent/HANDAAAAAAAA-2": sent_file("5")},
     [], ["queued message ends in sent, waiting or deleted"]),
    ("torn sent file", ACCEPT, [], {"sent/HANDAAAAAAAA": b"\n+491770000007\nQ000"}, [],
     ["no torn or foreign file"]),
    ("a lock file left behind", ACCEPT, [], {"sent/HANDAAAAAAAA": sent_file("5"), "inbox/XQWERTYUIO.lock": b""},
     [], ["no leftover lock or working file"]),
    ("a working file left behind", ACCEPT, [], {"sent/HANDAAAAAAAA": sent_file("5"), "sent/.new.HANDAAAAAAAA": b""},
     [], ["no leftover lock or working file"]),
    ("a slot left on the SIM", ACCEPT, [], {"sent/HANDAAAAAAAA": sent_file("5")}, ["3"],
     ["nothing left on the SIM"]),
]

# Incoming, UTF-8: the two parts of message 3 were delivered.
CHUNKS = ["I00003p1 first", "I00003p2 second"]
INCOMING_CASES = [
    ("joined once", {"inbox/AAAAAAAAAA": inbox_file("".join(CHUNKS))}, []),
    ("filed twice", {"inbox/AAAAAAAAAA": inbox_file("".join(CHUNKS)), "inbox/BBBBBBBBBB": inbox_file("".join(CHUNKS))},
     ["delivered message in the inbox exactly once"]),
    ("never filed", {}, ["delivered message in the inbox exactly once", "delivered message whole"]),
    ("parts filed apart", {"inbox/AAAAAAAAAA": inbox_file(CHUNKS[0]), "inbox/BBBBBBBBBB": inbox_file(CHUNKS[1])},
     ["delivered message whole"]),
    ("a file nobody sent", {"inbox/AAAAAAAAAA": inbox_file("".join(CHUNKS)),
                            "inbox/CCCCCCCCCC": inbox_file("hello", "+4900")}, ["no foreign file"]),
]


class CheckerTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="talvo-torture-test-")
        self.cases = 0

    def tearDown(self):
        shutil.rmtree(self.top)

    def fresh(self):
        """A new run over an empty spool and modem folder, for one case."""
        self.cases += 1
        self.work = os.path.join(self.top, str(self.cases))
        args = argparse.Namespace(seed=1, minutes=0, report=os.path.join(self.work, "report"),
                                  bin_dir=self.work, work=self.work, charset="utf-8", drain_seconds=0,
                                  idle_seconds=0, no_mount=True, keep=True, pace=1.0)
        self.run_ = talvo_torture.Torture(args)
        for folder in ("outbox", "sent", "waiting", "deleted", "inbox", "received", "parts"):
            os.makedirs(self.run_.folder(folder))
        os.makedirs(os.path.join(self.run_.modem_dir, "sim"))

    def write(self, files, log, slots):
        for rel, data in files.items():
            with open(os.path.join(self.run_.spool, "folders", rel), "wb") as f:
                f.write(data)
        with open(os.path.join(self.run_.modem_dir, "log"), "w") as f:
            f.write("".join(line + "\n" for line in log))
        for slot in slots:
            with open(os.path.join(self.run_.modem_dir, "sim", slot), "w") as f:
                f.write("0 00\n")

    def invariants(self):
        self.run_.check()
        return sorted({v.invariant for v in self.run_.violations if v.invariant not in ("memory bounded",)})

    def test_outgoing_cases(self):
        for name, log, stops, files, slots, expected in CASES:
            with self.subTest(name):
                self.fresh()
                self.run_.out_msgs[NUMBER] = {"number": NUMBER, "text": "Q00007 hello", "name": "HANDAAAAAAAA",
                                              "event": 1, "refused_for_good": False}
                self.run_.windows = [("SIGKILL", stop, 1) for stop in stops]
                self.write(files, log, slots)
                self.assertEqual(self.invariants(), sorted(expected))

    def test_incoming_cases(self):
        for name, files, expected in INCOMING_CASES:
            with self.subTest(name):
                self.fresh()
                self.run_.in_msgs.append({"id": 3, "sender": SENDER, "chunks": CHUNKS, "pattern": "out of order",
                                          "delivered": [2, 1], "event": 1})
                self.write(files, [], [])
                self.assertEqual(self.invariants(), sorted(expected))

    def test_reports(self):
        # (number, reference) of the report files, what was injected, invariants
        cases = [
            ([("+491770000007", "5")], [(5, False)], []),
            ([], [(5, False)], ["every report filed"]),
            ([], [(5, True)], []),
            ([("+491770000007", "5"), ("+491770000007", "5")], [(5, False)], ["every report filed"]),
        ]
        for found, injected, expected in cases:
            with self.subTest(found=found, injected=injected):
                self.fresh()
                files = {}
                for i, (number, mr) in enumerate(found):
                    files["received/R%09d" % i] = message_file([number, "+491700000001", "0", mr, "", "6", "2", "0", "0"])
                for mr, pending in injected:
                    self.run_.reports.append({"number": "+491770000007", "mr": mr, "status": 0,
                                              "pending": pending, "event": 1})
                self.write(files, [], [])
                self.assertEqual(self.invariants(), sorted(expected))

    def test_sent_file_moved_untouched(self):
        # A daemon that cannot write the sent file moves the accepted message
        # there as it was (three lines) and logs it; unlogged, such a file is torn.
        untouched = message_file(["", NUMBER, "Q00007 hello"])
        for logged, expected in ((True, []), (False, ["no torn or foreign file"])):
            with self.subTest(logged=logged):
                self.fresh()
                os.makedirs(os.path.join(self.run_.spool, "logs"))
                with open(os.path.join(self.run_.spool, "logs", "smslog"), "w") as f:
                    if logged:
                        f.write("2026-01-01 10:00 AM - Cannot write sent file %s/folders/sent/HANDAAAAAAAA: outbox "
                                "file moved there unchanged (message reference 5)\n" % self.run_.spool)
                self.run_.out_msgs[NUMBER] = {"number": NUMBER, "text": "Q00007 hello", "name": "HANDAAAAAAAA",
                                              "event": 1, "refused_for_good": False}
                self.write({"sent/HANDAAAAAAAA": untouched}, ACCEPT, [])
                self.assertEqual(self.invariants(), sorted(expected))
        # Unlogged after a full disk: it counts only when it is the message as queued.
        for content, expected in ((untouched, []), (message_file(["", NUMBER, "Q00007 hel"]), ["no torn or foreign file"])):
            with self.subTest(content=content):
                self.fresh()
                self.run_.counts["machine: disk full"] = 1
                self.run_.out_msgs[NUMBER] = {"number": NUMBER, "text": "Q00007 hello", "name": "HANDAAAAAAAA",
                                              "event": 1, "refused_for_good": False}
                self.write({"sent/HANDAAAAAAAA": content}, ACCEPT, [])
                self.assertEqual(self.invariants(), sorted(expected))

    def test_handed_over_pdus_are_named(self):
        # Golden PDUs: an SMS-DELIVER from +12345 ("hello", GSM 7-bit), the two
        # parts of a concatenated one as python3-gammu encodes them (the second
        # starts with the escape pair of "[" after the header's fill bit), a
        # UCS-2 one whose text is written out in UTF-16 here, and an
        # SMS-STATUS-REPORT on reference 42 (0x2A) to +12345.
        sca = "07915155000001F0"
        cases = [
            (sca + "0405912143F500003040715132250005E8329BFD06", ("message", "+12345", "hello")),
            ("07915155000001F04005912143F50000304071513225009F050003490201F0783C1E8FC7E3"
             "F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F178"
             "3C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E"
             "8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7"
             "E3F1783C1E8FC7E3F1783C1E8FC7E301", ("message", "+12345", "xxxxxxxxx")),
            ("07915155000001F04005912143F50000304071513225001305000349020236BC7C3E9FCFE7F3F97C1E",
             ("message", "+12345", "??yyyyyyy")),
            (sca + "0405912143F50008304071513225001C" + "0049003000300030003000330070003100200066006900720073",
             ("message", "+12345", "I00003p1 ")),
            (sca + "062A05912143F5" + "30407151322500" * 2 + "00", ("report", "+12345", 42)),
            (sca + "0405912143F5", None),
            ("zz", None),
        ]
        for pdu, key in cases:
            with self.subTest(pdu=pdu[:40]):
                self.assertEqual(talvo_torture.handed_over_key(pdu), key)

    def test_handed_over_messages_and_the_acknowledgement_window(self):
        # Part 1 of message 3, handed over by +CMT (UCS-2: "I00003p1 first").
        token_pdu = ("07915155000001F00405912143F50008304071513225001C"
                     "0049003000300030003000330070003100200066006900720073")
        cmt = "URC +CMT: ,35\\x0D\\x0A" + token_pdu
        chunks = ["I00003p1 first"]
        # modem log, stops (log positions), inbox files, violations
        cases = [
            ("filed once", [cmt, "ACKNOWLEDGED"], [], 1, []),
            ("handed over twice, filed once (the daemon knew it)", [cmt, "ACKNOWLEDGED", cmt, "ACKNOWLEDGED"], [], 1, []),
            ("filed again after a kill between filing and AT+CNMA", [cmt, "WARN no +CNMA", cmt, "ACKNOWLEDGED"],
             [1], 2, []),
            ("filed twice with no stop between", [cmt, "ACKNOWLEDGED", cmt, "ACKNOWLEDGED"], [], 2,
             ["delivered message in the inbox exactly once"]),
            ("a stop before the first hand-over excuses nothing", [cmt, "ACKNOWLEDGED", cmt, "ACKNOWLEDGED"], [0], 2,
             ["delivered message in the inbox exactly once"]),
            ("filed again from the store after a modem restart before AT+CNMA", [cmt, "RESTART", "STORED SM 1"],
             [], 2, []),
            ("a restart after the acknowledgement excuses nothing", [cmt, "ACKNOWLEDGED", "RESTART"], [], 2,
             ["delivered message in the inbox exactly once"]),
            ("filed three times after one kill", [cmt, cmt, cmt], [1], 3,
             ["delivered message in the inbox exactly once"]),
            ("handed over and lost", [cmt, "ACKNOWLEDGED"], [], 0,
             ["delivered message in the inbox exactly once", "delivered message whole"]),
        ]
        for name, log, stops, copies, expected in cases:
            with self.subTest(name):
                self.fresh()
                self.run_.in_msgs.append({"id": 3, "sender": "+12345", "chunks": chunks, "pattern": "single",
                                          "delivered": [1], "event": 1, "direct": True})
                self.run_.windows = [("SIGKILL", stop, 1) for stop in stops]
                files = {"inbox/%s" % (chr(65 + i) * 10): inbox_file(chunks[0], "+12345") for i in range(copies)}
                self.write(files, log, [])
                invariants = self.invariants()
                self.assertEqual(invariants, sorted(expected))
                if copies == 2 and not expected:
                    self.assertEqual(sum(self.run_.handover_window.values()), 1)

    def test_a_hand_over_the_modem_dropped_for_a_full_store(self):
        # Messages 3 and 4, one part each, handed over directly; neither came
        # over the line nor is filed. The modem dropped as many hand-overs as
        # its log says, no more.
        lost = "WARN undelivered message lost: SM is full"
        for log, expected in (([lost, lost], []), ([lost], ["delivered message in the inbox exactly once"]),
                              ([], ["delivered message in the inbox exactly once"])):
            with self.subTest(log=log):
                self.fresh()
                for ident in (3, 4):
                    self.run_.in_msgs.append({"id": ident, "sender": "+12345", "chunks": ["I%05dp1 text" % ident],
                                              "pattern": "single", "delivered": [1], "event": 1, "direct": True})
                self.write({}, log, [])
                invariants = [v.invariant for v in self.run_.check() or self.run_.violations
                              if v.invariant != "memory bounded" and v.invariant != "delivered message whole"]
                self.assertEqual(sorted(set(invariants)), expected)
                self.assertEqual(len(invariants), 2 - len(log))

    def test_handed_over_reports(self):
        cds = "URC +CDS: 25\\x0D\\x0A07915155000001F0062A05912143F5" + "30407151322500" * 2 + "00"
        cases = [
            ("filed once", [cds, "ACKNOWLEDGED"], [], 1, []),
            ("filed again after a kill between filing and AT+CNMA", [cds, cds, "ACKNOWLEDGED"], [1], 2, []),
            ("filed twice with no stop between", [cds, "ACKNOWLEDGED", cds, "ACKNOWLEDGED"], [], 2,
             ["every report filed"]),
            ("never filed", [cds, "ACKNOWLEDGED"], [], 0, ["every report filed"]),
        ]
        for name, log, stops, copies, expected in cases:
            with self.subTest(name):
                self.fresh()
                self.run_.reports_direct = True
                self.run_.reports.append({"number": "+12345", "mr": 42, "status": 0, "pending": False, "event": 1})
                self.run_.windows = [("SIGKILL", stop, 1) for stop in stops]
                files = {"received/R%09d" % i: message_file(["+12345", "+491700000001", "0", "42", "", "6", "2", "0", "0"])
                         for i in range(copies)}
                self.write(files, log, [])
                self.assertEqual(self.invariants(), sorted(expected))

    def test_a_hand_over_awaiting_its_acknowledgement_keeps_the_drain_busy(self):
        cases = [
            ([], False),
            (["URC +CMT: ,35\\x0D\\x0A00"], True),
            (["URC +CMT: ,35\\x0D\\x0A00", "ACKNOWLEDGED"], False),
            (["URC +CDS: 25\\x0D\\x0A00", "WARN no +CNMA: routing to the host turned off", "STORED SR 1"], False),
            (["URC +CMT: ,35\\x0D\\x0A00", "ACKNOWLEDGED", "URC +CDS: 25\\x0D\\x0A00"], True),
        ]
        for lines, awaiting in cases:
            with self.subTest(lines=lines):
                self.assertEqual(talvo_torture.handover_awaits_acknowledgement(lines), awaiting)

    def test_missing_part_marks(self):
        # The daemon's marks: one missing part, or a run of them in one marker.
        cases = [
            ("I00003p1 first[part 2 of 3 missing]", 2, 3, True),
            ("I00003p1 first[parts 2 to 3 of 3 missing]", 3, 3, True),
            ("I00003p1 first[parts 2 to 3 of 3 missing]", 2, 3, True),
            ("I00003p1 first[parts 2 to 3 of 3 missing]", 1, 3, False),
            ("I00003p1 first[parts 2 to 3 of 4 missing]", 3, 3, False),
            ("I00003p1 first[part 2 of 3 missing]", 3, 3, False),
            ("I00003p1 first", 2, 3, False),
        ]
        for text, part, count, marked in cases:
            with self.subTest(text=text, part=part):
                self.assertEqual(talvo_torture.marks_missing(text, part, count), marked)

    def test_a_part_handed_over_late_splits_only_a_handed_over_message(self):
        # Parts 1 and 2 both delivered; part 2 filed on its own as a late part,
        # part 1 with part 2 marked missing. The modem hands parts over one at
        # a time, so a handed-over part can come after the daemon's wait; a
        # stored part is on the SIM at once, so the split is a fault.
        files = {"inbox/AAAAAAAAAA": inbox_file(CHUNKS[0] + "[part 2 of 2 missing]"),
                 "inbox/BBBBBBBBBB": inbox_file("[late part 2 of 2 of message AAAAAAAAAA]" + CHUNKS[1])}
        for direct, expected in ((True, []), (False, ["delivered message whole"])):
            with self.subTest(direct=direct):
                self.fresh()
                self.run_.in_msgs.append({"id": 3, "sender": SENDER, "chunks": CHUNKS, "pattern": "in order",
                                          "delivered": [1, 2], "event": 1, "direct": direct})
                self.write(files, [], [])
                self.assertEqual(self.invariants(), sorted(expected))

    def test_log_and_file_escapes(self):
        self.assertEqual(talvo_torture.unescape_log("a\\x0Ab\\x5Cc"), "a\nb\\c")
        self.assertEqual(talvo_torture.unescape_file("a\\nb\\\\n\\rc\\q"), "a\nb\\n\rc\\q")


if __name__ == "__main__":
    unittest.main()
