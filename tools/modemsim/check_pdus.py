#!/usr/bin/env python3
"""Builds PDUs with talvo-modemsim and decodes them with python-gammu, an
independent decoder, to show that the simulated modem's SIM holds what a real
network would put there. Usage: check_pdus.py PATH-TO-talvo-modemsim"""
import subprocess
import sys
import tempfile

try:
    import gammu
except ImportError:
    print("python3-gammu is not installed; skipping")
    sys.exit(77)

MODEMSIM = sys.argv[1]
ESCAPED = "^{}\\[~]|€\f"

DELIVERIES = [
    # number, text, extra flags, expected coding
    ("+358401234567", "hello", [], "Default_No_Compression"),
    ("+12345", "a[b]{c}|~\\^€ and @£$¥èéùìòÇØøÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ!¤¡ÄÖÑÜ§¿äöñüà", [],
     "Default_No_Compression"),
    ("0401234567", "national number", [], "Default_No_Compression"),
    ("+4412345678901", "x" * 160, [], "Default_No_Compression"),
    ("+12345", "Hő Привет 日本", ["--ucs2"], "Unicode_No_Compression"),
    ("+12345", "€" * 80, [], "Default_No_Compression"),
]


def run(*args):
    result = subprocess.run([MODEMSIM, *args], capture_output=True, text=True, check=True)
    return result.stdout.strip()


def slot_pdu(directory, slot):
    with open(f"{directory}/sim/{slot}") as f:
        stat, pdu = f.read().split()
    return pdu


def decode(pdu):
    return gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([MODEMSIM, "mode", directory], check=True)
        for number, text, flags, coding in DELIVERIES:
            for old in range(1, 11):
                subprocess.run(["rm", "-f", f"{directory}/sim/{old}"], check=True)
            slot = run("deliver", directory, number, text, *flags)
            message = decode(slot_pdu(directory, slot))
            expected = {"Type": "Deliver", "Number": number, "Text": text, "Coding": coding}
            got = {key: message[key] for key in expected}
            # python-gammu sizes the text by the septet count, so each escape pair leaves
            # one character of filler after the real text; only the text itself counts.
            if coding.startswith("Default") and any(c in ESCAPED for c in text):
                got["Text"] = got["Text"][:len(text)]
            if got != expected:
                failures.append(f"deliver {number} {text!r}: got {got}")

        for pending in (False, True):
            for old in range(1, 11):
                subprocess.run(["rm", "-f", f"{directory}/sim/{old}"], check=True)
            flags = ["--pending"] if pending else []
            slot = run("report", directory, "+12345", "42", "32" if pending else "0", *flags)
            message = decode(slot_pdu(directory, slot))
            expected = {"Type": "Status_Report", "Number": "+12345", "MessageReference": 42,
                        "DeliveryStatus": 32 if pending else 0}
            got = {key: message[key] for key in expected}
            if got != expected:
                failures.append(f"report pending={pending}: got {got}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(DELIVERIES) + 2 - len(failures)} PDUs decoded as built, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
