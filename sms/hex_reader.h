// HexReader: a PDU text read as octets, two hex characters each, by
// character position. Every read is checked with has() first, so nothing is
// ever read past the end of the text.
#ifndef TALVO_SMS_HEX_READER_H_
#define TALVO_SMS_HEX_READER_H_

#include <cstddef>
#include <vector>

#include "sms/gsm_charset.h"

class HexReader {
  public:
    HexReader(const char* text, size_t length) : text_(text), length_(length) {}

    // Length of the text in characters.
    size_t length() const { return length_; }
    // True when `octets` whole octets start at character `position`.
    bool has(size_t position, size_t octets) const {
        return position <= length_ && octets * 2 <= length_ - position;
    }
    // The octet at `position` (the caller has checked it with has()). Only
    // the last character of a PDU text is not known to be hex; masking keeps
    // every octet within 0..255 whatever it holds.
    int octet(size_t position) const {
        unsigned high = static_cast<unsigned>(GsmCharset::hexValue(text_[position]));
        unsigned low = static_cast<unsigned>(GsmCharset::hexValue(text_[position + 1]));
        return static_cast<int>((high * 16u + low) & 0xFFu);
    }
    // The character at `position`, which the caller has checked is there.
    char at(size_t position) const { return text_[position]; }
    // The rest of the text from `position` on.
    HexReader from(size_t position) const {
        return position <= length_ ? HexReader(text_ + position, length_ - position)
                                   : HexReader(text_ + length_, 0);
    }

    // Every whole octet of the text, in order; an odd last character is no
    // octet.
    std::vector<unsigned char> octets() const {
        std::vector<unsigned char> all;
        all.reserve(length_ / 2);
        for (size_t position = 0; has(position, 1); position += 2) {
            all.push_back(static_cast<unsigned char>(octet(position)));
        }
        return all;
    }

  private:
    const char* text_;
    size_t length_;
};

#endif  // TALVO_SMS_HEX_READER_H_
