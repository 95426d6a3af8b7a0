/*
 * Tells whether any message event has a hook program set to run.
 */
#include "settings/settings.h"

bool HookSettings::any() const {
    return !received.empty() || !report.empty() || !sent.empty() || !failed.empty() ||
           !delivered.empty() || !undelivered.empty();
}
