#!/usr/bin/env python3
"""Compares the gateway's PDU codecs with python3-gammu, an independent codec.

1. SMS-SUBMIT: a few hundred generated messages (recipients with and without
   "+", odd and even digit counts, spaces and dashes; texts in the GSM
   alphabet with escape characters; both values of the status-report request)
   are encoded by the gateway and decoded by gammu.
2. SMS-DELIVER: gammu encodes generated messages (7-bit with escape
   characters, UCS-2 with Latin-1 letters, odd and even number lengths) and the
   gateway decodes them.

Where the gateway differs from the standard on purpose, the expected values
below say so (see GATEWAY_SENDS and gateway_reads_*). Usage:
    gammu_agreement_test.py <path of talvo_sms_pdu_tool>
Without python3-gammu it says so and exits 77, which ctest counts as skipped.
"""
import binascii
import datetime
import random
import subprocess
import sys

try:
    import gammu
except ImportError:
    print("python3-gammu is not installed for %s; skipping" % sys.executable)
    sys.exit(77)

SEED = 20030417
SUBMIT_COUNT = 300
DELIVER_COUNT = 300

# The GSM 7-bit default alphabet, codes 0x00 to 0x7F (0x1B is the escape).
GSM_BASIC = ("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1bÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
             "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà")
# Characters of the extension table (sent as the escape and a second septet).
GSM_EXTENSION = "\x0c^{}\\[~]|€"
ESCAPED_BYTES = "[\\]^{|}~"
GREEK = "ΔΦΓΛΩΠΨΣΘΞ"


def sent_character_table():
    """Byte of the gateway's text -> the character that a receiving phone (here
    gammu) shows for it. The gateway reads bytes 0x80 to 0xAF as code page 437
    and folds letters that the GSM alphabet lacks, so several Latin-1
    characters arrive as other ones."""
    table = {}
    for code in range(0x20, 0x7F):
        character = chr(code)
        if character in GSM_BASIC or character in ESCAPED_BYTES:
            table[code] = character
    table[ord("\n")] = "\n"
    table[ord("\r")] = "\r"
    # The backquote has no GSM code; the gateway sends GSM 0x60, which is the
    # inverted question mark. Form feed is not escaped: it lands on GSM 0x0C.
    table[0x60] = "¿"
    table[0x0C] = "ø"
    # Upper half, 0x80 to 0xAF: letters of code page 437.
    for code in range(0x80, 0xB0):
        character = bytes([code]).decode("cp437")
        if character in GSM_BASIC and character not in GREEK:
            table[code] = character
    # Code page 437 E with acute (0x90) is sent as a plain E.
    table[0x90] = "E"
    # Latin-1 bytes 0xA0 to 0xBF follow code page 437 (or become spaces).
    table.update({0xA1: "ì", 0xA3: "ù", 0xA4: "ñ", 0xA5: "Ñ", 0xA7: "¤", 0xBF: " "})
    # Upper half, 0xC0 to 0xFF: Latin-1 letters of the GSM alphabet keep their
    # code, except A with diaeresis (sent as A) and O with stroke (as 0).
    for code in range(0xC0, 0x100):
        if chr(code) in GSM_BASIC:
            table[code] = chr(code)
    table.update({0xC4: "A", 0xD8: "0", 0xF8: "0"})
    return table


GATEWAY_SENDS = sent_character_table()


def gateway_reads_gsm(character):
    """Latin-1 byte that the gateway writes for a received GSM character."""
    if character in GREEK:
        return 0xB6  # Latin-1 has no Greek capitals
    if character == "ù":
        return 0xFA  # GSM 0x06 is read as u with acute
    if character == "€":
        return 0xA4  # the euro's byte in ISO 8859-15
    return ord(character)


UCS2_FOLDS = {0x010F: "d", 0x0144: "n", 0x0150: "O", 0x0151: "o", 0x0155: "r",
              0x0163: "t", 0x0165: "t", 0x0170: "U", 0x0171: "u", 0x017A: "z"}


def gateway_reads_ucs2(character):
    """Byte that the gateway writes for a received 16-bit character: a few
    letters fold to a near ASCII letter, every other code gives its low byte
    (Latin-1 for U+0000 to U+00FF; U+20AC gives 0xAC)."""
    code = ord(character)
    if code in UCS2_FOLDS:
        return ord(UCS2_FOLDS[code])
    return code & 0xFF


def septets_sent(text_bytes):
    """The characters gammu must read for a text the gateway sends: one septet
    per character of the text in all, an escape character costing two (so the
    text loses characters at its end), and an escape character with only one
    septet left going out as a space."""
    budget = len(text_bytes)
    used = 0
    shown = []
    for code in text_bytes:
        if used >= budget:
            break
        if chr(code) in ESCAPED_BYTES:
            if budget - used == 1:
                shown.append(" ")
                break
            used += 2
        else:
            used += 1
        shown.append(GATEWAY_SENDS[code])
    return "".join(shown)


def random_number(rng):
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 20)))
    return rng.random() < 0.7, digits


def spaced(rng, digits):
    """The digits with a few spaces and dashes, which the encoder drops."""
    out = ""
    for digit in digits:
        if rng.random() < 0.1:
            out += rng.choice(" -")
        out += digit
    return out


def random_submit_text(rng):
    plain = [c for c in GATEWAY_SENDS if chr(c) not in ESCAPED_BYTES]
    letters = [ord(c) for c in "abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789"]
    escaped = [ord(c) for c in ESCAPED_BYTES]
    length = rng.choice([0, 1, 2, 7, 8, 9, 159, 160, rng.randint(0, 160), rng.randint(0, 160)])
    text = []
    for _ in range(length):
        pick = rng.random()
        if pick < 0.5:
            text.append(rng.choice(letters))
        elif pick < 0.65:
            text.append(rng.choice(escaped))
        else:
            text.append(rng.choice(plain))
    return bytes(text)


def hex_or_dash(data):
    return data.hex() if data else "-"


class Failures:
    def __init__(self):
        self.items = []

    def expect(self, what, expected, actual, context):
        if expected != actual:
            self.items.append("%s: expected %r, got %r (%s)" % (what, expected, actual, context))


def run_tool(tool, lines):
    result = subprocess.run([tool], input="\n".join(lines) + "\n", capture_output=True,
                            text=True, check=True)
    outputs = result.stdout.splitlines()
    if len(outputs) != len(lines):
        raise SystemExit("the codec tool answered %d of %d lines" % (len(outputs), len(lines)))
    return outputs


def check_submits(tool, rng, failures):
    cases = []
    for _ in range(SUBMIT_COUNT):
        center_plus, center_digits = random_number(rng)
        dest_plus, dest_digits = random_number(rng)
        cases.append({
            "center": ("+" if center_plus else "") + center_digits,
            "dest_plus": dest_plus,
            "dest_digits": dest_digits,
            "dest_text": ("+" if dest_plus else "") + spaced(rng, dest_digits),
            "text": random_submit_text(rng),
            "status_report": rng.randint(0, 1),
        })
    lines = ["E %s %s %s %d" % (hex_or_dash(c["center"].encode()), hex_or_dash(c["dest_text"].encode()),
                                hex_or_dash(c["text"]), c["status_report"]) for c in cases]
    for case, output in zip(cases, run_tool(tool, lines)):
        pdu_hex, tpdu_length = output.split()
        pdu = binascii.unhexlify(pdu_hex)
        context = "pdu %s" % pdu_hex
        decoded = gammu.DecodePDU(pdu, SMSC=True)
        failures.expect("type", "Submit", decoded["Type"], context)
        failures.expect("coding", "Default_No_Compression", decoded["Coding"], context)
        failures.expect("class", -1, decoded["Class"], context)
        failures.expect("header", "NoUDH", decoded["UDH"]["Type"], context)
        failures.expect("reference", 0, decoded["MessageReference"], context)
        failures.expect("service centre", case["center"], decoded["SMSC"]["Number"], context)
        failures.expect("recipient", ("+" if case["dest_plus"] else "") + case["dest_digits"],
                        decoded["Number"], context)
        # TP-UDL announces one septet per character of the text.
        failures.expect("TP-UDL", len(case["text"]), decoded["Length"], context)
        # gammu reports as many characters as TP-UDL counts septets; with escape
        # pairs in the text the decoded characters end at a NUL and what follows
        # it is not part of the message.
        failures.expect("text", septets_sent(case["text"]), decoded["Text"].split("\x00")[0],
                        context)
        # The TPDU is everything after the service-centre information.
        failures.expect("TPDU length", len(pdu) - 1 - pdu[0], int(tpdu_length), context)
        # gammu's Python binding does not report TP-SRR, so the first TPDU
        # octet is read here: SMS-SUBMIT, no validity period, SRR as asked.
        first_octet = pdu[1 + pdu[0]]
        failures.expect("first octet", 0x21 if case["status_report"] else 0x01, first_octet,
                        context)


def deliver_message(number, text, coding, when):
    return {
        "Number": number, "Text": text, "Coding": coding, "Type": "Deliver",
        "SMSC": {"Number": "+358401234567", "Location": 0}, "Class": -1, "Folder": 1,
        "InboxFolder": 0, "Memory": "", "Location": 0, "Name": "", "State": "UnSent",
        "DateTime": when, "SMSCDateTime": when,
        "UDH": {"Type": "NoUDH", "Text": b"", "ID8bit": 0, "ID16bit": 0, "PartNumber": -1,
                "AllParts": 0},
        "DeliveryStatus": 0, "ReplyViaSameSMSC": 0, "MessageReference": 0, "ReplaceMessage": 0,
        "RejectDuplicates": 0, "Length": len(text),
    }


# gammu writes the tilde of a 16-bit text as U+0001, so the pool leaves it out.
UCS2_POOL = ([chr(c) for c in range(0x20, 0x7E)] + [chr(c) for c in range(0xA1, 0x100)] +
             [chr(c) for c in UCS2_FOLDS] + list("€ΩŁčžš日"))


def random_deliver(rng):
    plus, digits = random_number(rng)
    # gammu takes a leading 0 as part of an international prefix and drops it.
    digits = rng.choice("123456789") + digits[1:]
    when = datetime.datetime(rng.randint(2000, 2099), rng.randint(1, 12), rng.randint(1, 28),
                             rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
    if rng.random() < 0.5:
        pool = GSM_BASIC.replace("\x1b", "") + GSM_EXTENSION * 3
        text = ""
        septets = 0
        for _ in range(rng.randint(0, 160)):
            character = rng.choice(pool)
            cost = 2 if character in GSM_EXTENSION else 1
            if septets + cost > 160:
                break
            text += character
            septets += cost
        expected = bytes(gateway_reads_gsm(c) for c in text)
        coding = "Default_No_Compression"
    else:
        text = "".join(rng.choice(UCS2_POOL) for _ in range(rng.randint(0, 70)))
        expected = bytes(gateway_reads_ucs2(c) for c in text)
        coding = "Unicode_No_Compression"
    message = deliver_message(("+" if plus else "") + digits, text, coding, when)
    return message, "+" + digits, expected, when.strftime("%Y-%m-%d %H:%M:%S")


def check_delivers(tool, rng, failures):
    cases = [random_deliver(rng) for _ in range(DELIVER_COUNT)]
    pdus = [binascii.hexlify(gammu.EncodePDU(c[0], "Deliver")).decode().upper() for c in cases]
    outputs = run_tool(tool, ["D " + pdu for pdu in pdus])
    for (message, number, text, stamp), pdu, output in zip(cases, pdus, outputs):
        fields = output.split()
        context = "pdu %s" % pdu
        failures.expect("result", "3", fields[0], context)
        failures.expect("kind", "1", fields[1], context)
        failures.expect("header flag", "0", fields[2], context)
        failures.expect("reference", "0", fields[3], context)
        failures.expect("status", "0", fields[4], context)
        failures.expect("number", hex_or_dash(number.encode()), fields[5], context)
        failures.expect("text", hex_or_dash(text), fields[6], context)
        failures.expect("time stamp", hex_or_dash(stamp.encode()), fields[7], context)
        failures.expect("second time stamp", "-", fields[8], context)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    rng = random.Random(SEED)
    failures = Failures()
    check_submits(tool, rng, failures)
    check_delivers(tool, rng, failures)
    for item in failures.items[:40]:
        print(item)
    print("%d SMS-SUBMIT and %d SMS-DELIVER PDUs compared with gammu %s: %d mismatches" %
          (SUBMIT_COUNT, DELIVER_COUNT, gammu.Version()[0], len(failures.items)))
    return 1 if failures.items else 0


if __name__ == "__main__":
    sys.exit(main())
