// tests/support/wine.h where Wine never runs the tests.

#include "support/wine.h"

bool runningUnderWine() { return false; }
