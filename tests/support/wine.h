#pragma once

// True when the tests run under Wine, which lacks some behaviour of Windows;
// a test that needs it skips there and says why.
bool runningUnderWine();
