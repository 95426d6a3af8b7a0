#!/usr/bin/env python3
"""Builds PDUs with talvo-modemsim and decodes them with python-gammu, an
independent decoder, to show that the simulated modem's SIM holds what a real
network would put there: single messages and status reports, and the parts
of long texts (generated with a fixed seed), which gammu must link and
decode to exactly the text given. Usage: check_pdus.py PATH-TO-talvo-modemsim"""
import glob
import os
import random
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


LONG_TEXTS = 200


def run(*args):
    result = subprocess.run([MODEMSIM, *args], capture_output=True, text=True, check=True)
    return result.stdout.strip()


def slot_pdu(directory, slot):
    with open(f"{directory}/sim/{slot}") as f:
        stat, pdu = f.read().split()
    return pdu


def decode(pdu):
    return gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)


GSM_BASIC = "abcdefghijklmnopqrstuvwxyz ABCXYZ 0123456789 .,:;!?-+@£$¥èéùÄÖÑÜ§¿ΔΦΓΩ\n"
CYRILLIC = "абвгдежзийклмнопрстуфхцчшщыьэюяЖЮ "
CJK = "日本語中文字漢"
EMOJI = "😀🎉👍🚀"


def generated_texts(rng, count):
    """Long texts of each kind, with escape and surrogate pairs where a cut may fall."""
    texts = [
        "x" * 152 + "[" + "y" * 20,          # the escape pair at the 8-bit cut
        "x" * 151 + "€" + "z" * 20,          # ... at the 16-bit cut
        "Ж" * 66 + "😀" + "ю" * 5,           # the surrogate pair at the 8-bit cut
        "Ж" * 65 + "😀" + "end!!",           # ... at the 16-bit cut
        "€" * 81,                            # every septet an escape pair
        "😀" * 36,                           # every unit half a surrogate pair
    ]
    while len(texts) < count:
        if rng.random() < 0.5:
            length = rng.randint(150, 700)
            texts.append("".join(rng.choice(ESCAPED) if rng.random() < 0.15
                                 else rng.choice(GSM_BASIC) for _ in range(length)))
        else:
            pool = rng.choice([CYRILLIC, CJK, CYRILLIC + GSM_BASIC])
            length = rng.randint(60, 330)
            texts.append("".join(rng.choice(EMOJI) if rng.random() < 0.2
                                 else rng.choice(pool) for _ in range(length)))
    return texts


def gammu_part_count(text, ucs2, ref16):
    kind = "ConcatenatedTextLong16bit" if ref16 else "ConcatenatedTextLong"
    return len(gammu.EncodeSMS({"Class": -1, "Unicode": ucs2,
                                "Entries": [{"ID": kind, "Buffer": text}]}))


def check_long_message(directory, text, rng):
    """Delivers `text` in a random order of its parts, in one or two calls; returns a
    problem, or None when gammu reads every part as asked and joins them to the text."""
    clear_slots(directory)
    ucs2 = any(c not in GSM_BASIC + ESCAPED + "xyz[" for c in text)
    ref16 = rng.random() < 0.5
    reference = rng.randint(0, 65535 if ref16 else 255)
    count = gammu_part_count(text, ucs2, ref16)
    order = list(range(1, count + 1))
    rng.shuffle(order)
    split = rng.randint(1, count)
    flags = ["--ref", str(reference)] + (["--ref16"] if ref16 else [])
    slots = []
    for chunk in (order[:split], order[split:]):
        if not chunk:
            continue
        try:
            output = run("deliver", directory, "+12345", text, *flags,
                         "--parts", ",".join(map(str, chunk)))
        except subprocess.CalledProcessError as error:
            return f"deliver --parts {chunk} failed: {error.stderr.strip()}"
        slots += [int(line) for line in output.split()]
    messages = [decode(slot_pdu(directory, slot)) for slot in slots]
    for part, message in zip(order, messages):
        udh = message["UDH"]
        got = (udh["ID16bit"] if ref16 else udh["ID8bit"], udh["PartNumber"], udh["AllParts"],
               message["Coding"].startswith("Unicode"))
        if got != (reference, part, count, ucs2):
            return f"part {part}: gammu reads reference, part, count, UCS-2 as {got}"
    if len(messages) != count:
        return f"{len(messages)} slots filled, gammu splits the text into {count} parts"
    linked = gammu.LinkSMS([[message] for message in messages])
    if len(linked) != 1 or len(linked[0]) != count:
        return f"gammu links the parts into {[len(group) for group in linked]}"
    joined = gammu.DecodeSMS(linked[0])["Entries"][0]["Buffer"]
    if joined != text:
        return f"joined text differs: {joined!r}"
    return None


def clear_slots(directory):
    for old in glob.glob(f"{directory}/sim/*"):
        os.remove(old)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([MODEMSIM, "mode", directory], check=True)
        for number, text, flags, coding in DELIVERIES:
            clear_slots(directory)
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
            clear_slots(directory)
            flags = ["--pending"] if pending else []
            slot = run("report", directory, "+12345", "42", "32" if pending else "0", *flags)
            message = decode(slot_pdu(directory, slot))
            expected = {"Type": "Status_Report", "Number": "+12345", "MessageReference": 42,
                        "DeliveryStatus": 32 if pending else 0}
            got = {key: message[key] for key in expected}
            if got != expected:
                failures.append(f"report pending={pending}: got {got}")

        rng = random.Random(12)
        texts = generated_texts(rng, LONG_TEXTS)
        for text in texts:
            problem = check_long_message(directory, text, rng)
            if problem:
                failures.append(f"long text {text[:40]!r}... ({len(text)} characters): {problem}")

    for failure in failures:
        print("FAIL", failure)
    checked = len(DELIVERIES) + 2 + len(texts)
    print(f"{checked - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
