#pragma once

// The row of filters under the search box (kind, modified, size) with the
// keys' hint, and the results' header: the count of matching files and the
// orders to sort by, each a click away (a second click reverses it).

void drawFilterRow();
void drawResultsHeader();
