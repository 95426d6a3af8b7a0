#!/usr/bin/env python3
"""Compares the gateway's PDU codecs with python3-gammu, an independent codec.

1. SMS-SUBMIT: a few hundred generated messages (recipients with and without
   "+", odd and even digit counts, spaces and dashes; texts in the GSM
   alphabet with escape characters; both values of the status-report request)
   are encoded by the gateway and decoded by gammu.
2. SMS-DELIVER: gammu encodes generated messages (7-bit with escape
   characters, UCS-2 with Latin-1 letters, odd and even number lengths) and the
   gateway decodes them.
3. UTF-8 sending: generated texts (7-bit with escape pairs on the part
   boundaries, UCS-2 with emoji on them, one part and many) are planned and
   encoded part by part by the gateway; gammu decodes every part, links them
   (gammu.LinkSMS) and joins them (gammu.DecodeSMS) to exactly the text.
4. UTF-8 receiving: gammu splits generated texts into concatenated
   SMS-DELIVERs (gammu.EncodeSMS, ConcatenatedTextLong and
   ConcatenatedTextLong16bit, Unicode and not); the gateway decodes the parts
   in shuffled order and, joined in part order, they give the text again.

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
PART_SUBMIT_COUNT = 300
PART_DELIVER_COUNT = 300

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


# Pools of characters for the UTF-8 texts: the GSM alphabet without the
# escape, its extension table, characters outside GSM in the basic plane and
# beyond it (emoji, as surrogate pairs).
GSM_TEXT_POOL = GSM_BASIC.replace("\x1b", "")
BMP_POOL = "ЖжПривет мир你好世界日本語çãőŁ€αβγ ,.!?0123456789abcXYZ\n"
ASTRAL_POOL = ["\U0001F600", "\U0001F44D", "\U0001F3FD", "\U0001D11E", "\U00020BB7"]


def gsm_text_across_boundaries(rng):
    """7-bit text with extension characters placed where a part ends: a run
    of basic characters that leaves 0, 1 or 2 septets before 153, then an
    escape pair, and so on."""
    text = ""
    for _ in range(rng.randint(1, 4)):
        text += "".join(rng.choice(GSM_TEXT_POOL) for _ in range(rng.randint(150, 153)))
        text += rng.choice(GSM_EXTENSION)
    tail = [rng.choice(GSM_TEXT_POOL + GSM_EXTENSION * 3) for _ in range(rng.randint(0, 40))]
    return text + "".join(tail)


def ucs2_text_across_boundaries(rng):
    """UCS-2 text with emoji placed where a part ends: runs of 65 to 67
    units, each followed by a character outside the basic plane."""
    text = ""
    for _ in range(rng.randint(1, 4)):
        text += "".join(rng.choice(BMP_POOL) for _ in range(rng.randint(65, 67)))
        text += rng.choice(ASTRAL_POOL)
    tail = [rng.choice(list(BMP_POOL) + ASTRAL_POOL) for _ in range(rng.randint(0, 30))]
    return "ç" + text[1:] + "".join(tail)


def short_text(rng):
    """A text of one part or just over: 7-bit or UCS-2."""
    if rng.random() < 0.5:
        pool = GSM_TEXT_POOL + GSM_EXTENSION * 3
        return "".join(rng.choice(pool) for _ in range(rng.randint(0, 170)))
    pool = list(BMP_POOL) + ASTRAL_POOL
    return "€ж" + "".join(rng.choice(pool) for _ in range(rng.randint(0, 75)))


def random_utf8_text(rng):
    pick = rng.random()
    if pick < 0.4:
        return gsm_text_across_boundaries(rng)
    if pick < 0.8:
        return ucs2_text_across_boundaries(rng)
    return short_text(rng)


def is_gsm_text(text):
    return all(c in GSM_TEXT_POOL or c in GSM_EXTENSION for c in text)


def joined_by_gammu(messages):
    """The text of parts as gammu links and joins them; None when gammu does
    not link them into one message."""
    if len(messages) == 1 and messages[0]["UDH"]["Type"] == "NoUDH":
        # DecodeSMS joins only parts with a header. gammu.DecodePDU reads as
        # many characters as TP-UDL counts septets, so after escape pairs
        # its text ends at a NUL (no text here holds one) and what follows
        # is not part of the message.
        return messages[0]["Text"].split("\x00")[0]
    linked = gammu.LinkSMS([[m] for m in messages])
    if len(linked) != 1 or len(linked[0]) != len(messages):
        return None
    decoded = gammu.DecodeSMS(linked[0])
    if decoded is None:
        return None
    return "".join(entry["Buffer"] for entry in decoded["Entries"] if entry["Buffer"])


def check_part_submits(tool, rng, failures):
    cases = []
    for _ in range(PART_SUBMIT_COUNT):
        cases.append((random_utf8_text(rng), rng.randint(0, 70000), rng.randint(0, 1)))
    lines = ["P %s %s %s %d %d" % ("+358401234567".encode().hex(), "+12345".encode().hex(),
                                   hex_or_dash(text.encode()), reference, status_report)
             for text, reference, status_report in cases]
    for (text, reference, status_report), output in zip(cases, run_tool(tool, lines)):
        fields = output.split()
        context = "text %r reference %d" % (text, reference)
        encoding, count = int(fields[0]), int(fields[1])
        failures.expect("encoding", 0 if is_gsm_text(text) else 1, encoding, context)
        failures.expect("part count", count, len(fields) - 2, context)
        messages = []
        for number, part in enumerate(fields[2:], start=1):
            if part == "FAIL":
                failures.expect("part built", "a PDU", part, context)
                continue
            pdu_hex, tpdu_length = part.split(":")
            pdu = binascii.unhexlify(pdu_hex)
            part_context = "%s, pdu %s" % (context, pdu_hex)
            decoded = gammu.DecodePDU(pdu, SMSC=True)
            failures.expect("type", "Submit", decoded["Type"], part_context)
            failures.expect("coding", "Default_No_Compression" if encoding == 0
                            else "Unicode_No_Compression", decoded["Coding"], part_context)
            failures.expect("TPDU length", len(pdu) - 1 - pdu[0], int(tpdu_length), part_context)
            first_octet = pdu[1 + pdu[0]]
            failures.expect("status report request", status_report, (first_octet >> 5) & 1,
                            part_context)
            udh = decoded["UDH"]
            if count == 1:
                failures.expect("header", "NoUDH", udh["Type"], part_context)
            else:
                failures.expect("header", "ConcatenatedMessages", udh["Type"], part_context)
                failures.expect("reference", reference & 0xFF, udh["ID8bit"], part_context)
                failures.expect("part count", count, udh["AllParts"], part_context)
                failures.expect("part number", number, udh["PartNumber"], part_context)
            messages.append(decoded)
        if len(messages) == count:
            failures.expect("joined text", text, joined_by_gammu(messages), context)


# gammu writes the tilde of a 16-bit text as U+0001, so Unicode texts that
# gammu encodes leave it out.
GAMMU_UCS2_POOL = BMP_POOL.replace("~", "")


def gammu_parts(rng):
    """A text and gammu's SMS-DELIVER parts of it, and what it was asked."""
    unicode = rng.random() < 0.5
    sixteen_bit = rng.random() < 0.5
    if unicode:
        pool = list(GAMMU_UCS2_POOL) + ASTRAL_POOL
        text = "".join(rng.choice(pool) for _ in range(rng.randint(1, 300)))
    else:
        pool = GSM_TEXT_POOL + GSM_EXTENSION * 2
        text = "".join(rng.choice(pool) for _ in range(rng.randint(1, 700)))
    kind = "ConcatenatedTextLong16bit" if sixteen_bit else "ConcatenatedTextLong"
    messages = gammu.EncodeSMS({"Class": -1, "Unicode": unicode,
                                "Entries": [{"ID": kind, "Buffer": text}]})
    when = datetime.datetime(2024, 2, 29, 23, 59, 58)
    pdus = []
    for message in messages:
        message.update({"Number": "+4412345678", "Type": "Deliver",
                        "SMSC": {"Number": "+358401234567", "Location": 0}, "Folder": 1,
                        "InboxFolder": 0, "Memory": "", "Location": 0, "Name": "",
                        "State": "UnSent", "DateTime": when, "SMSCDateTime": when,
                        "DeliveryStatus": 0, "ReplyViaSameSMSC": 0, "MessageReference": 0,
                        "ReplaceMessage": 0, "RejectDuplicates": 0})
        pdus.append(binascii.hexlify(gammu.EncodePDU(message, "Deliver")).decode().upper())
    return text, unicode, messages, pdus


def check_part_delivers(tool, rng, failures):
    cases = [gammu_parts(rng) for _ in range(PART_DELIVER_COUNT)]
    lines = []
    order = []
    for index, (_, _, _, pdus) in enumerate(cases):
        shuffled = list(range(len(pdus)))
        rng.shuffle(shuffled)
        for part in shuffled:
            lines.append("U " + pdus[part])
            order.append((index, part))
    outputs = run_tool(tool, lines)
    received = {}
    for (index, part), output in zip(order, outputs):
        text, unicode, messages, pdus = cases[index]
        udh = messages[part]["UDH"]
        context = "text %r pdu %s" % (text, pdus[part])
        fields = output.split()
        failures.expect("result", "3", fields[0], context)
        failures.expect("encoding", "1" if unicode else "0", fields[1], context)
        failures.expect("sender", "+4412345678".encode().hex(), fields[8], context)
        failures.expect("time stamp", "2024-02-29 23:59:58".encode().hex(), fields[9], context)
        concatenated = udh["Type"] != "NoUDH"
        failures.expect("header flag", "1" if concatenated else "0", fields[2], context)
        failures.expect("concatenation", "1" if concatenated else "0", fields[3], context)
        if concatenated:
            sixteen_bit = udh["Type"] == "ConcatenatedMessages16bit"
            failures.expect("16-bit reference", "1" if sixteen_bit else "0", fields[4], context)
            failures.expect("reference", str(udh["ID16bit"] if sixteen_bit else udh["ID8bit"]),
                            fields[5], context)
            failures.expect("part count", str(udh["AllParts"]), fields[6], context)
            failures.expect("part number", str(udh["PartNumber"]), fields[7], context)
        number = int(fields[7]) if concatenated else 1
        part_text = binascii.unhexlify(fields[10]).decode() if fields[10] != "-" else ""
        received.setdefault(index, {})[number] = part_text
    for index, (text, _, messages, pdus) in enumerate(cases):
        parts = received.get(index, {})
        joined = "".join(parts[number] for number in sorted(parts))
        failures.expect("parts", len(messages), len(parts), "text %r" % text)
        failures.expect("joined text", text, joined, "pdus %s" % " ".join(pdus))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    rng = random.Random(SEED)
    failures = Failures()
    check_submits(tool, rng, failures)
    check_delivers(tool, rng, failures)
    check_part_submits(tool, rng, failures)
    check_part_delivers(tool, rng, failures)
    for item in failures.items[:40]:
        print(item)
    print("%d SMS-SUBMIT and %d SMS-DELIVER PDUs, %d UTF-8 texts sent and %d received in parts, "
          "compared with gammu %s: %d mismatches" %
          (SUBMIT_COUNT, DELIVER_COUNT, PART_SUBMIT_COUNT, PART_DELIVER_COUNT,
           gammu.Version()[0], len(failures.items)))
    return 1 if failures.items else 0


if __name__ == "__main__":
    sys.exit(main())
