/*
 * Sets up the fixture's spool with a name source fed from `namesToDraw`, a PollingContext that
 * stops once the phone holds `stopAfter` commands, the own and service-centre numbers, and a fresh
 * spool tree.
 */
#include "server/loop/testing/phase_fixture.h"

#include <cstdio>
#include <cstring>

#include "spool/spool_tree.h"

PhaseFixture::PhaseFixture()
    : spool(spoolDir.c_str(),
            [this](char* name) {
                // After the scripted names run out, every later draw returns the same fixed name.
                std::string next =
                    namesDrawn < namesToDraw.size() ? namesToDraw[namesDrawn++] : "ZZZZZZZZZZ";
                std::snprintf(name, kSpoolNameSize, "%s", next.c_str());
                return true;
            }),
      context{phone, spool, log, settings, form,
              [this] { return phone.commands.size() >= stopAfter; }, notes} {
    settings.phoneNumber = kOwnNumber;
    settings.serviceCenter = kServiceCenter;
    // Whatever createSpoolTree writes to stdout is captured and thrown away.
    testing::internal::CaptureStdout();
    createSpoolTree(spoolDir.c_str());
    testing::internal::GetCapturedStdout();
}

void PhaseFixture::drawNames(const std::vector<std::string>& names) {
    namesToDraw = names;
    namesDrawn = 0;
}
