/*
 * Refills the get area from the descriptor when it is empty, retrying a read cut short by a
 * signal; end of file or an error gives eof.
 */
#include "server/fd_input_buffer.h"

#include <unistd.h>

#include <cerrno>

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t count;
    do {
        count = read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) return traits_type::eof();
    setg(buffer, buffer, buffer + count);
    return traits_type::to_int_type(*gptr());
}
