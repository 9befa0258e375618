#pragma once

// What the system offers that some options of the program depend on, so
// that the screens draw only the options that can work here.

// True where a scan can read an NTFS volume's file table directly (Windows).
bool ntfsFastScanAvailable();

// True where files can be cloud placeholders whose contents a provider
// fetches on first read (Windows' cloud files).
bool cloudPlaceholdersAvailable();
