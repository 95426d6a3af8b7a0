/*
 * Checks that only a Modem line after the nine record lines names the instance, in any case and
 * with blanks trimmed, the first such line winning.
 */
#include "spool/modem_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(ModemChoiceTest, AModemLineAfterTheNineLinesNamesTheInstance) {
    // Nine line feeds: the record lines with a recipient and a text, all others empty.
    const std::string nine = "\n+36301234567\nhello\n\n\n\n\n\n\n";
    const struct {
        const char* name;
        std::string text;
        const char* modem;
    } cases[] = {
        {"none", nine, ""},
        {"named", nine + "Modem: ttyUSB1\n", "ttyUSB1"},
        {"any case, blanks", nine + "MODEM:\t pts_3 \r\n", "pts_3"},
        {"among wishes", nine + "Flash: yes\nmodem: ttyACM0\nReport: no\n", "ttyACM0"},
        {"the first counts", nine + "Modem: a\nModem: b\n", "a"},
        {"no line feed at the end", nine + "Modem: ttyUSB0", "ttyUSB0"},
        // Within the nine lines it is the message's own text, no choice.
        {"as the text", "\n+36301234567\nModem: ttyUSB1\n", ""},
        {"a file of three lines", "\n+36301234567\nhello\nModem: ttyUSB1\n", ""},
        {"another name", nine + "Modems: ttyUSB1\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(chosenModem(c.text), c.modem) << c.name;
}

}  // namespace
