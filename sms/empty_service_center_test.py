#!/usr/bin/env python3
"""An empty serviceCenter: the gateway's SMS-SUBMITs, one SMS (E) and the
parts of a long UTF-8 text (P), start with the zero-length service-centre
address "00", and python3-gammu, an independent codec, reads them as
messages for the SIM's own centre with the recipient and text intact.
Usage:
    empty_service_center_test.py <path of talvo_sms_pdu_tool>
Without python3-gammu it says so and exits 77, which ctest counts as skipped.
"""
import binascii
import subprocess
import sys

try:
    import gammu
except ImportError:
    print("python3-gammu is not installed for %s; skipping" % sys.executable)
    sys.exit(77)

RECIPIENT = "+36301234567"
SHORT_TEXT = "Backup finished"
LONG_TEXT = "Привет! " * 12  # UCS-2, two parts


def run_tool(tool, lines):
    result = subprocess.run([tool], input="\n".join(lines) + "\n", capture_output=True,
                            text=True, check=True)
    return result.stdout.splitlines()


def main():
    tool = sys.argv[1]
    failures = []

    def expect(what, expected, actual, pdu):
        if expected != actual:
            failures.append("%s: expected %r, got %r (pdu %s)" % (what, expected, actual, pdu))

    single, parts = run_tool(tool, [
        "E - %s %s 1" % (RECIPIENT.encode().hex(), SHORT_TEXT.encode().hex()),
        "P - %s %s 7 1" % (RECIPIENT.encode().hex(), LONG_TEXT.encode("utf-8").hex()),
    ])
    pdus = [single.split()[0]] + [part.split(":")[0] for part in parts.split()[2:]]
    expect("part count", 3, len(pdus), parts)
    texts = []
    for pdu_hex in pdus:
        pdu = binascii.unhexlify(pdu_hex)
        expect("service-centre octet count", 0, pdu[0], pdu_hex)
        decoded = gammu.DecodePDU(pdu, SMSC=True)
        expect("type", "Submit", decoded["Type"], pdu_hex)
        expect("service centre", "", decoded["SMSC"]["Number"], pdu_hex)
        expect("recipient", RECIPIENT, decoded["Number"], pdu_hex)
        texts.append(decoded["Text"])
    expect("text", SHORT_TEXT, texts[0], pdus[0])
    expect("long text", LONG_TEXT, "".join(texts[1:]), parts)
    for failure in failures:
        print(failure)
    print("%d PDUs checked, %d failures" % (len(pdus), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
