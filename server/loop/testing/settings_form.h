// SettingsForm: the message form messageFormFor picks for the settings as
// they are at each call, so that a test of the polling phases may change
// [messages] (the charset, maxParts) after its PollingContext was made, and
// the phases see what the daemon would have chosen at start-up.
#ifndef TALVO_SERVER_LOOP_TESTING_SETTINGS_FORM_H_
#define TALVO_SERVER_LOOP_TESTING_SETTINGS_FORM_H_

#include <memory>

#include "spool/message_form.h"

class SettingsForm : public MessageForm {
  public:
    explicit SettingsForm(const MessageSettings& settings) : settings(settings) {}

    bool keepsParts() const override { return current()->keepsParts(); }
    ReceivedFiling fileReceived(const ReceivedPdu& pdu, const char* ownNumber) const override {
        return current()->fileReceived(pdu, ownNumber);
    }
    off_t largestFileBytes() const override { return current()->largestFileBytes(); }
    OutgoingMessage readOutgoing(const std::string& fileText) const override {
        return current()->readOutgoing(fileText);
    }
    std::string refusal(const OutgoingMessage& message) const override {
        return current()->refusal(message);
    }
    SubmitPlan planSubmits(const OutgoingMessage& message, const char* serviceCenter,
                           const std::function<int()>& newConcatReference) const override {
        return current()->planSubmits(message, serviceCenter, newConcatReference);
    }
    void noteReferences(OutgoingMessage& message, const SubmitPlan& plan,
                        SendStage stage) const override {
        current()->noteReferences(message, plan, stage);
    }
    std::string fileText(const OutgoingMessage& message) const override {
        return current()->fileText(message);
    }
    std::string referencesText(const OutgoingMessage& message) const override {
        return current()->referencesText(message);
    }

  private:
    std::unique_ptr<MessageForm> current() const { return messageFormFor(settings); }

    const MessageSettings& settings;
};

#endif  // TALVO_SERVER_LOOP_TESTING_SETTINGS_FORM_H_
