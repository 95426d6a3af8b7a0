// GsmTimings: the phone link's time-outs and pauses. The daemon keeps the
// defaults; tests and the test-timer build shorten them.
#ifndef TALVO_PHONE_GSM_TIMINGS_H_
#define TALVO_PHONE_GSM_TIMINGS_H_

// The link's waits in milliseconds.
struct GsmTimings {
    int commandTimeoutMs = 10000;  // sendCommand: longest wait for a final result
    int pduTimeoutMs = 180000;     // sendPdu: longest wait after the PDU (the sendTimeout setting)
    int sendBeatMs = 1000;         // between two calls of the send-wait hook
    // How long the answer to a send left unanswered is still awaited after
    // its wait ended; then it counts as lost.
    int lateSendAnswerMs = 600000;
    int pauseMs = 2000;            // the pauses in connect
    int sendPauseMs = 2000;        // the pause after every send (the sendPause setting)
    int quietMs = 500;             // silence that shows the phone has finished answering
    int tickMs = 100;              // longest wait between two looks at the line
    // The set-up's wait for a busy SIM: asked again after setUpRetryMs,
    // doubling, for at most setUpWaitMs in all.
    int setUpRetryMs = 1000;
    int setUpWaitMs = 60000;
};

#endif  // TALVO_PHONE_GSM_TIMINGS_H_
