// FdInputBuffer: a stream buffer that reads from an open file descriptor
// through a small fixed buffer, so that a message file opened with open(2)
// flags the standard file streams cannot give (O_NOFOLLOW) can still be read
// with std::istream. The descriptor stays owned by the caller.
#ifndef TALVO_SERVER_FD_INPUT_BUFFER_H_
#define TALVO_SERVER_FD_INPUT_BUFFER_H_

#include <streambuf>

class FdInputBuffer : public std::streambuf {
  public:
    explicit FdInputBuffer(int fd) : fd(fd) { setg(buffer, buffer, buffer); }

  protected:
    int_type underflow() override;

  private:
    static constexpr int kBufferSize = 512;
    int fd;
    char buffer[kBufferSize];
};

#endif  // TALVO_SERVER_FD_INPUT_BUFFER_H_
