// The send note: one line written after a message file's own lines (after
// the nine lines, and after a multi-part message's "concat R" line) when a
// send of the message failed, in the file it is filed under in the waiting
// or deleted folder:
//
//   refused: +CMS ERROR: 42 (congestion)      the phone refused it with that code
//   unanswered: no answer within 180 s        the phone took it and gave no answer in time
//
// Readers of the file ignore the line: the message reads as without it, so
// a requeued file is sent as before, and the next filing writes the note of
// that send in its place. A file in sent has no note.
#ifndef TALVO_SPOOL_SEND_NOTE_H_
#define TALVO_SPOOL_SEND_NOTE_H_

constexpr const char kRefusedNotePrefix[] = "refused: ";
constexpr const char kUnansweredNotePrefix[] = "unanswered: ";

#endif  // TALVO_SPOOL_SEND_NOTE_H_
