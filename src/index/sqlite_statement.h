#pragma once

// SqliteStatement is one of the SQLite ownership types every layer shares.
#include "common/sqlite_handles.h"
