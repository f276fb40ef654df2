/*
 * Holds the one RunState object, which lives for the whole run.
 */
#include "main/run_state.h"

RunState run;
