// ExpandEnvVars: replaces $NAME, ${NAME} and $(NAME) in a text by the values
// of environment variables; a backslash quotes the next character.
#ifndef TALVO_CONFIG_ENV_VARS_H_
#define TALVO_CONFIG_ENV_VARS_H_

#include "config/bool.h"

// Letters, digits and '_' (C locale).
Bool IsEnvVarNameChar(char ch);

// Returns a new string (release with delete[]) or null for a null text or
// when memory runs out. Unset variables expand to nothing; a missing closing
// bracket is reported and the text after the name is kept as it is.
char* ExpandEnvVars(const char* szText);

#endif  // TALVO_CONFIG_ENV_VARS_H_
