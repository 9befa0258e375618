#pragma once

// What the stand-in PDF library counts, read by the tests through its
// exported standin_stats().

struct StandinStats {
  int initCalls;
  int loads64;            // FPDF_LoadMemDocument64 calls
  int loads32;            // FPDF_LoadMemDocument calls
  int openDocuments;      // now
  int openPages;          // now
  int openTextPages;      // now
  int maxOpenDocuments;   // at any one time, over all threads
  int orderViolations;    // a handle closed while one taken after it was open
};

// Stand-in documents: "%STANDIN\n" followed by the pages' UTF-8 text,
// separated by form feeds. A page whose text is "!nopage" does not load;
// "!notext" loads but has no text page; "!short" followed by text hands out
// at most 10 characters per request.
inline constexpr char kStandinMagic[] = "%STANDIN\n";
