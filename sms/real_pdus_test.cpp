// Runs the decoder over PDUs captured from real phones and carriers.
#include <gtest/gtest.h>
