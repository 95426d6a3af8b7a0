// Fuzz target: readUserDataHeader on arbitrary user data, held in a buffer of
// exactly its size so that a sanitizer build reports any read past it. A
// header that is read must lie within the data and its concatenation
// element within the ranges UserDataHeader promises; one that is refused
// leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "sms/user_data_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<unsigned char[]> userData(new unsigned char[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(userData.get(), data, size);

    UserDataHeader header;
    header.octets = 12345;
    const bool read = readUserDataHeader(userData.get(), size, header);
    const ConcatInfo& concat = header.concat;
    if (!read) {
        FUZZ_CHECK(header.octets == 0 && !concat.present && concat.count == 0);
        return 0;
    }
    FUZZ_CHECK(size > 0 && header.octets == static_cast<size_t>(data[0]) + 1);
    FUZZ_CHECK(header.octets <= size);
    if (concat.present) {
        FUZZ_CHECK(concat.count >= 1 && concat.count <= 255);
        FUZZ_CHECK(concat.number >= 1 && concat.number <= concat.count);
        FUZZ_CHECK(concat.reference >= 0 &&
                   concat.reference <= (concat.sixteenBitReference ? 0xFFFF : 0xFF));
        // The element's octets are in the header: identifier, length, data.
        FUZZ_CHECK(header.octets >= (concat.sixteenBitReference ? 7u : 6u));
    }
    return 0;
}
