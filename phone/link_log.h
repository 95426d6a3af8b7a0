// LinkLog: where the phone link reports what it does. Level 2 is the
// closing of the line ("Closing connection..."); level 3 is the trace of the
// dialogue (commands, PDUs, replies), which a sink may drop.
#ifndef TALVO_PHONE_LINK_LOG_H_
#define TALVO_PHONE_LINK_LOG_H_

class LinkLog {
  public:
    virtual ~LinkLog() = default;
    // Records `text` at `level`; called with the link's lock held.
    virtual void write(int level, const char* text) const = 0;
};

#endif  // TALVO_PHONE_LINK_LOG_H_
