#pragma once

// Settings of the SQLite library for the whole process. Each program calls
// configureSqliteLibrary() first, before anything opens a connection (the
// library takes such settings only before it starts).

// SQLite keeps no running total of the memory it holds: that total is
// updated on every allocation of every connection under one lock shared by
// all threads, and a scan's workers and writer contend for it. Nothing here
// reads it. True when the library took the setting.
bool configureSqliteLibrary();
