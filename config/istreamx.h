// istreamx: an input stream over any stream buffer, for handing arbitrary
// sources to FileConfig's stream constructor.
#ifndef TALVO_CONFIG_ISTREAMX_H_
#define TALVO_CONFIG_ISTREAMX_H_

#include <istream>
#include <streambuf>

class istreamx : public std::istream {
  public:
    explicit istreamx(std::streambuf* pBuffer) : std::istream(pBuffer) {}
    virtual ~istreamx() {}
};

#endif  // TALVO_CONFIG_ISTREAMX_H_
