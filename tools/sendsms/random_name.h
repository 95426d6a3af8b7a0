// Names for new outbox files: ten capital letters drawn from the kernel's
// random source, each letter equally likely.
#ifndef TALVO_TOOLS_SENDSMS_RANDOM_NAME_H_
#define TALVO_TOOLS_SENDSMS_RANDOM_NAME_H_

namespace sendsms {

constexpr int kNameLength = 10;

// Writes kNameLength letters 'A' to 'Z' and a zero byte into `name`.
// Returns 0, or -1 when the random source cannot be read.
int drawRandomName(char name[kNameLength + 1]);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_RANDOM_NAME_H_
