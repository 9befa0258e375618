// Generates a deterministic folder tree for the benchmarks.
//
//   gen_tree names ROOT COUNT        COUNT empty files in a nested layout
//   gen_tree mixed ROOT COUNT        COUNT real documents of mixed formats
//
// The layout imitates a home folder: a few top-level folders, projects with
// nested source folders, photo years and months, and documents, with about
// 30 files per folder and names made of common words and numbers.
//
// The mixed corpus holds files the readers really parse: Word, Excel and
// OpenDocument files (ZIP containers written with libzip), PDF files with
// deflated content streams (zlib), SQLite databases, mail files, old binary
// Office files and executables with embedded single-byte and UTF-16 strings,
// ZIP archives, and some plain text. The same ROOT and COUNT always give the
// same bytes (the random generator is seeded by a constant, the ZIP entries
// carry a fixed time).
//
// On success the last line of standard output is
//   files=N bytes=B
// the number of files written and their total size.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Makes all the folders first, then writes the files one by one into them, in names or mixed mode.
// The writers draw their text from the word tables, build the content in memory and pass it to
// writeFile or writeZip, except the SQLite writer, which goes through that library. Two globals
// tie the code together: g_rng, which each random choice advances, so the order of calls decides
// the content, and g_bytesWritten, which the writers add to for the final line. A failed write
// prints a message and ends the program, so callers get no error to handle.
const char* const kWords[] = {"report", "budget", "notes", "draft", "final", "meeting", "invoice",
                              "summary", "project", "design", "holiday", "photo", "scan", "letter",
                              "contract", "plan", "review", "data", "backup", "archive", "music",
                              "lecture", "thesis", "recipe", "travel", "tax", "family", "garden"};
// Used in names mode only, where the files are empty and the extension says nothing about the
// content. Mixed mode sets the extension by the writer it chose.
const char* const kExts[] = {"txt", "md", "pdf", "docx", "xlsx", "jpg", "png", "mp3", "cpp", "h",
                             "py", "json", "csv", "zip", "log", "html", "odt", "eml"};
// These folders are always made, even when COUNT needs fewer, and they are the parents from which
// folders() grows the rest.
const char* const kTop[] = {"Documents", "Pictures", "Music", "Projects", "Downloads", "Desktop"};

// Words of generated prose: the common ones above plus a longer tail, so
// that the index sees a realistic spread of terms.
const char* const kProse[] = {
    "the", "of", "and", "to", "in", "for", "is", "on", "that", "by", "this", "with", "it", "not",
    "or", "be", "are", "from", "at", "as", "all", "have", "new", "more", "was", "we", "will",
    "can", "about", "if", "page", "has", "but", "our", "one", "other", "no", "information",
    "time", "they", "up", "may", "what", "which", "their", "out", "use", "any", "there", "see",
    "only", "so", "when", "here", "business", "who", "also", "now", "help", "first", "been",
    "would", "how", "were", "some", "these", "its", "like", "service", "than", "find", "price",
    "date", "back", "people", "list", "name", "just", "over", "state", "year", "day", "into",
    "two", "health", "world", "next", "used", "work", "last", "most", "products", "make", "them",
    "should", "product", "system", "city", "add", "policy", "number", "such", "available",
    "support", "message", "after", "best", "software", "then", "good", "well", "where", "public",
    "books", "high", "school", "through", "each", "order", "very", "book", "items", "company",
    "read", "group", "need", "many", "user", "said", "does", "set", "under", "general",
    "research", "university", "january", "mail", "full", "map", "program", "life", "know",
    "way", "days", "management", "part", "could", "great", "real", "item", "international",
    "center", "must", "store", "made", "development", "member", "details", "line", "terms",
    "before", "send", "right", "type", "because", "local", "those", "using", "results", "office",
    "education", "national", "take", "address", "community", "within", "area", "want", "phone",
    "shipping", "subject", "between", "long", "based", "code", "show", "even", "check",
    "special", "index", "being", "much", "file", "link", "open", "today", "technology", "south",
    "case", "same", "version", "section", "own", "found", "house", "related", "security", "both",
    "power", "while", "care", "network", "down", "computer", "systems", "three", "total", "place",
    "following", "download", "without", "access", "think", "north", "resources", "current",
    "media", "law", "control", "water", "history", "size", "art", "personal", "since",
    "including", "guide", "directory", "board", "location", "change", "white", "text", "small",
    "rate", "government", "children", "during", "return", "students", "account", "level",
    "digital", "profile", "previous", "form", "events", "main", "call", "hours", "image",
    "department", "title", "description", "another", "property", "class", "still", "money",
    "quality", "every", "content", "country", "private", "little", "visit", "save", "tools",
    "reply", "customer", "december", "compare", "include", "college", "value", "article",
    "card", "provide", "food", "source", "author", "different", "press", "learn", "around",
    "print", "course", "process", "room", "stock", "training", "credit", "point", "science",
    "advanced", "west", "sales", "english", "left", "team", "estate", "box", "conditions",
    "select", "windows", "week", "category", "note", "large", "table", "register", "however",
    "june", "october", "november", "market", "library", "action", "start", "series", "model",
    "features", "industry", "human", "provided", "required", "second", "cost", "march",
    "september", "better", "questions", "july", "medical", "test", "server", "study",
    "application", "staff", "articles", "feedback", "again", "issues", "april", "users",
    "complete", "street", "topic", "comment", "financial", "working", "standard", "person",
    "below", "mobile", "payment", "equipment", "student", "programs", "legal", "recent", "park",
    "problem", "memory", "performance", "social", "august", "language", "story", "options",
    "experience", "create", "key", "important", "field", "east", "paper", "single", "example",
    "additional", "password", "latest", "question", "changes", "status", "issue", "range",
    "building", "result", "audio", "light", "write", "offer", "groups", "given", "files",
    "event", "release", "analysis", "request", "picture", "possible", "professional", "month",
    "major", "areas", "future", "space", "committee", "interest", "share", "similar",
    "reference", "companies", "learning", "energy", "delivery", "popular", "term", "journal",
    "central", "images", "notice", "original", "radio", "council", "includes", "track",
    "discussion", "agreement", "format", "society", "months", "safety", "trade", "edition",
    "marketing", "further", "updated", "association", "studies", "common", "specific",
    "collection", "display", "limited", "solutions", "director", "natural", "period",
    "planning", "database", "official", "weather", "average", "technical", "window", "region",
    "record", "conference", "environment", "records", "calendar", "costs", "style", "statement",
    "update", "parts", "early", "sound", "resource", "present", "applications", "document",
    "word", "material", "written", "federal", "rules", "final", "requirements", "finance",
    "minutes", "third", "reading", "topics", "individual", "together", "percent", "function",
    "unit", "global", "economic", "player", "projects", "amount", "included", "bank", "risk",
    "production", "commercial", "weight", "received", "treatment", "newsletter", "archives",
    "knowledge", "magazine", "error", "camera", "construction", "registered", "receive",
    "domain", "methods", "chapter", "protection", "manager", "position", "models", "simple",
    "license", "annual", "published", "basic", "corporate", "method", "purchase", "customers",
    "active", "response", "practice", "hardware", "figure", "materials", "holiday", "designed",
    "writing", "speed", "countries", "brand", "standards", "storage", "kernel", "compiler",
    "parser", "buffer", "thread", "socket", "module", "package", "library", "header", "vector",
    "matrix", "linux", "debian", "invoice", "budget", "summary", "meeting", "contract", "report"};

// Used twice, and the two uses must agree: folders() divides COUNT by it to decide how many
// folders to make, and main divides the file number by it to choose one.
constexpr int kFilesPerFolder = 30;
// An upper limit on the subfolders of one folder; the last parent that folders() fills may get
// fewer.
constexpr int kFoldersPerLevel = 8;

// The state of the generator. It must not be zero, because shifts and XORs of zero give zero and
// each later draw would be zero too. Another seed gives another tree.
uint64_t g_rng = 0x9E3779B97F4A7C15ull;

// A 64-bit xorshift step: the state is also the result. Each call moves the shared state, so a
// draw added, removed or moved anywhere changes what all later draws return, and with them the
// names and contents of the files that follow.
uint64_t next() {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 7;
  g_rng ^= g_rng << 17;
  return g_rng;
}

// Takes the table by reference to an array so that N is its real length, which a pointer would
// lose. Adding a word to a table changes the modulo, and so which word a given draw selects.
template <typename T, size_t N>
const char* pick(const T (&list)[N]) {
  // The remainder is below N, so the index stays in range; with 28 entries a draw of 59 selects
  // entry 3.
  return list[next() % N];
}

// Makes one level only, so the parent must be there already. A path that exists counts as success,
// which lets the program run again on the same ROOT.
bool makeDir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// The total for the last line of output. writeFile adds the length of the content; writeZip and
// writeSqlite add the size of the finished file, since the library decides how large that is.
uint64_t g_bytesWritten = 0;

// Replaces a file that exists. Empty content skips the write loop and still leaves an empty file,
// which is what names mode relies on.
void writeFile(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  size_t done = 0;
  while (done < content.size()) {
    // write may take fewer bytes than asked, so each turn goes on from where the last one stopped
    // until all the content is out.
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  g_bytesWritten += content.size();
}

// Plain words for file names.
std::string sentence(int words) {
  // Titles, headings and mail subjects come from here too. Words are joined by single spaces with
  // none at the end, and about one in five gets a number from 0 to 2029 attached without a space,
  // such as "budget1987".
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += pick(kWords);
    if (next() % 5 == 0) s += std::to_string(next() % 2030);
  }
  return s;
}

// Prose of about `bytes` bytes: sentences of the word list with the odd
// number, capital letter and accented word, so the tokenizer sees what
// documents hold.
std::string prose(size_t bytes) {
  // The "% 7" in the loop below is the length of this table, so the two must change together.
  static const char* const kAccented[] = {"café", "naïve", "Zürich", "résumé", "Ångström", "façade", "Müller"};
  std::string s;
  s.reserve(bytes + 64);
  int inSentence = 0;
  // The length is tested before a whole word is added, so the result runs slightly past the target
  // and never ends inside a word or a multibyte character. A target of 0 gives an empty string.
  while (s.size() < bytes) {
    std::string word = next() % 61 == 0 ? kAccented[next() % 7] : pick(kProse);
    // Only an ASCII small letter is changed: subtracting 32 turns 'a' (97) into 'A' (65). A word
    // such as "Ångström" starts with a byte outside that range and is left as it is.
    if (inSentence == 0 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
    s += word;
    if (next() % 23 == 0) {
      s += ' ';
      s += std::to_string(next() % 100000);
    }
    // The count goes up for each word, and the draw is made only once it is above 6. A sentence
    // therefore has at least 7 words, and after each further word ends with a chance of one in
    // seven.
    if (++inSentence > 6 && next() % 7 == 0) {
      s += ". ";
      inSentence = 0;
    } else {
      s += ' ';
    }
  }
  return s;
}

// Paragraphs of prose whose total is about `bytes`.
std::vector<std::string> paragraphs(size_t bytes) {
  std::vector<std::string> out;
  size_t total = 0;
  while (total < bytes) {
    // Each paragraph aims at 200 to 1399 bytes, and the last one is not cut to fit, so the total
    // can pass the target by about one paragraph. A target of 0 gives no paragraphs at all.
    out.push_back(prose(200 + next() % 1200));
    total += out.back().size();
  }
  return out;
}

// Escapes text for XML character data.
std::string xmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  // Going byte by byte is right for UTF-8, because the bytes of a multibyte character are all
  // above 127 and cannot equal one of these four signs.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------- ZIP files

struct ZipEntry {
  // The path inside the archive, with forward slashes. It must differ from the others in the same
  // archive, because adding a name twice makes zip_file_add fail and ends the program.
  std::string name;
  // libzip reads these bytes in place, so the entry may not be changed or destroyed while writeZip
  // runs.
  std::string data;
  bool store = false;  // "mimetype" of OpenDocument must be stored
};

// Writes the entries as a ZIP file with libzip; a fixed entry time keeps the
// bytes the same from run to run.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops the entries of an archive left by an earlier run; without it the new
  // entries would be added to the old ones.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::fprintf(stderr, "%s: cannot create zip (%d)\n", path.c_str(), error);
    std::exit(1);
  }
  constexpr time_t kEntryTime = 1700000000;
  for (const ZipEntry& entry : entries) {
    // libzip reads the buffers at zip_close, so they must stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    // On success the archive owns the source and frees it. On failure it still belongs to this
    // function, which is why only the error branch frees it. The value -1 sends a source that
    // could not be made down the same branch.
    const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      zip_source_free(source);
      std::fprintf(stderr, "%s: cannot add %s\n", path.c_str(), entry.name.c_str());
      std::exit(1);
    }
    // Stored entries ignore the level; the others are deflated at level 6.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6);
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0);
  }
  // Compression and writing happen here, so a full disk shows up at this call. When it fails the
  // archive stays open: its message is read first and zip_discard then frees it.
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "%s: cannot write zip: %s\n", path.c_str(), zip_strerror(archive));
    zip_discard(archive);
    std::exit(1);
  }
  // The size is known only after the close, since it depends on how well the entries compress.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) g_bytesWritten += static_cast<uint64_t>(st.st_size);
}

// Ends inside the open Types element. Each user appends the Override for its main part and then
// the closing tag.
const char kContentTypesHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";

// Builds the body as one string, one w:p per paragraph with several w:r runs in it, then packs it
// with the small parts around it. textBytes measures the text alone; the markup comes on top and
// compression takes much of it away again.
void writeDocx(const std::string& path, size_t textBytes) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
  for (const std::string& para : paragraphs(textBytes)) {
    body += "<w:p w14:paraId=\"1A2B3C4D\" w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Normal\"/>"
            "<w:spacing w:after=\"120\"/></w:pPr>";
    // Word splits runs at formatting changes: a few runs per paragraph.
    size_t start = 0;
    while (start < para.size()) {
      // A run takes 80 to 479 bytes and then goes on to the next space, so neither a word nor a
      // multibyte character is split between runs. If the cut falls at 100 and the next space is
      // at 103, the run holds bytes 0 to 102 and the next one starts with that space. Adding at
      // least 80 makes sure the loop moves on.
      size_t cut = std::min(para.size(), start + 80 + next() % 400);
      while (cut < para.size() && para[cut] != ' ') ++cut;
      body += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>";
      if (next() % 4 == 0) body += "<w:b/>";
      // Runs after the first begin with a space, and xml:space="preserve" keeps it. Without it a
      // reader may drop the space and join two words.
      body += "<w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">" +
              xmlEscape(para.substr(start, cut - start)) + "</w:t></w:r>";
      start = cut;
    }
    body += "</w:p>";
  }
  body += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  writeZip(path,
           {{"[Content_Types].xml",
             std::string(kContentTypesHead) +
                 "<Override PartName=\"/word/document.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                 "</Types>"},
            {"_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"word/document.xml\"/></Relationships>"},
            {"word/document.xml", body},
            {"docProps/core.xml",
             "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
             "metadata/core-properties\"><dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
                 xmlEscape(sentence(4)) + "</dc:title></cp:coreProperties>"}});
}

// Turns a column number counted from 0 into spreadsheet letters. There is no zero digit in this
// notation, hence the c - 1 in both places. Column 0 gives "A" and 25 gives "Z"; column 26 starts
// with c = 27, puts down 'A', goes on with c = 1 and puts another 'A' before it, giving "AA".
std::string columnName(int column) {
  std::string name;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
  return name;
}

// The strings are made first because the sheet refers to them by their position in the list, so
// sharedStrings.xml must keep the order in which they were made.
void writeXlsx(const std::string& path, size_t textBytes) {
  // Shared strings hold the text cells; the sheet refers to them and holds numbers.
  std::vector<std::string> strings;
  size_t total = 0;
  while (total < textBytes) {
    // Short texts, aiming at 8 to 67 bytes each, so a large textBytes gives many rows rather than
    // long cells.
    strings.push_back(prose(8 + next() % 60));
    total += strings.back().size();
  }
  std::string shared =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
      std::to_string(strings.size()) + "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
  for (const std::string& s : strings) shared += "<si><t>" + xmlEscape(s) + "</t></si>";
  shared += "</sst>";
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  constexpr int kColumns = 6;
  // Two of the six columns take strings, so half as many rows as strings, plus one, has room for
  // all of them. Five strings give 3 rows with 6 places, and the place left over gets a number.
  const size_t rows = strings.size() / 2 + 1;
  size_t nextString = 0;
  for (size_t r = 1; r <= rows; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < kColumns; ++c) {
      const std::string ref = columnName(c) + std::to_string(r);
      // True for columns A and D. Row 1 refers to strings 0 and 1, row 2 to strings 2 and 3, and
      // so on; once the strings run out these columns hold numbers like the others.
      if (c % 3 == 0 && nextString < strings.size()) {
        // With t="s" the value is an index into the shared strings, counted from 0, and not a
        // number to show.
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(nextString++) + "</v></c>";
      } else {
        sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(next() % 1000000) + "." +
                 std::to_string(next() % 100) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  writeZip(path,
           {{"[Content_Types].xml",
             std::string(kContentTypesHead) +
                 "<Override PartName=\"/xl/workbook.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                 "</Types>"},
            {"xl/workbook.xml",
             "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<sheets><sheet name=\"Sheet1\" sheetId=\"1\"/></sheets></workbook>"},
            {"xl/sharedStrings.xml", shared},
            {"xl/worksheets/sheet1.xml", sheet},
            {"xl/theme/theme1.xml", "<?xml version=\"1.0\"?><a:theme xmlns:a=\"urn:x\" name=\"Office\"/>"}});
}

void writeOdt(const std::string& path, size_t textBytes) {
  std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
      "<office:body><office:text>";
  content += "<text:h text:outline-level=\"1\">" + xmlEscape(sentence(5)) + "</text:h>";
  for (const std::string& para : paragraphs(textBytes)) {
    content += "<text:p text:style-name=\"P1\">" + xmlEscape(para) + "</text:p>";
  }
  content += "</office:text></office:body></office:document-content>";
  // The mimetype entry must stay first as well as stored: OpenDocument asks for this so that a
  // program can tell the file type from bytes near its start.
  writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                  {"content.xml", content},
                  {"styles.xml", "<?xml version=\"1.0\"?><office:document-styles "
                                 "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>"},
                  {"META-INF/manifest.xml",
                   "<?xml version=\"1.0\"?><manifest:manifest "
                   "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>"}});
}

// A ZIP archive of a few text files (the scan lists its entry names).
void writeZipArchive(const std::string& path) {
  std::vector<ZipEntry> entries;
  // From 3 to 22 entries, each aiming at 200 to 3199 bytes of text. The size that main drew plays
  // no part here.
  const int n = 3 + static_cast<int>(next() % 20);
  for (int i = 0; i < n; ++i) {
    // The number i keeps the entry names apart when the same two words are drawn again.
    entries.push_back({std::string(pick(kWords)) + "/" + pick(kWords) + "_" + std::to_string(i) + ".txt",
                       prose(200 + next() % 3000)});
  }
  writeZip(path, entries);
}

// ---------------------------------------------------------------- PDF

std::string deflate(const std::string& data) {
  // compressBound gives the most that the output can need, so compress2 cannot run out of room.
  // The same variable then receives the length really used, and the string is cut to it below.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 6) != Z_OK) {
    std::fprintf(stderr, "deflate failed\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string pdfLiteral(const std::string& text) {
  std::string out = "(";
  for (const char c : text) {
    // Brackets and backslashes have a meaning inside a PDF string, so each gets a backslash before
    // it: "a(b" becomes "(a\(b)".
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// A PDF 1.4 file with one deflated content stream per page, text shown with
// Tj and TJ operators as word processors write it, and a correct xref table.
void writePdf(const std::string& path, size_t textBytes) {
  // Finished content streams, one per page. The page being filled stays in the string below until
  // it is full or the text ends.
  std::vector<std::string> pages;
  std::string page;
  int y = 760;
  for (const std::string& para : paragraphs(textBytes)) {
    size_t start = 0;
    while (start < para.size()) {
      // At least 90 bytes per line, extended to the next space, or to the end of the paragraph if
      // there is none. The next line starts with that space.
      size_t cut = std::min(para.size(), start + 90);
      while (cut < para.size() && para[cut] != ' ') ++cut;
      const std::string line = para.substr(start, cut - start);
      start = cut;
      // Opens the text block only when there is a line to put in it, so a page that ends exactly
      // with the text leaves no empty page behind.
      if (page.empty()) page = "BT /F1 11 Tf 13 TL 72 " + std::to_string(y) + " Td\n";
      if (next() % 3 == 0) {
        // Kerned text: an array of pieces.
        const size_t half = line.size() / 2;
        page += '[';
        page += pdfLiteral(line.substr(0, half));
        page += " -12 ";
        page += pdfLiteral(line.substr(half));
        page += "] TJ T*\n";
      } else {
        page += pdfLiteral(line) + " Tj T*\n";
      }
      // Must match the 13 TL above, which is how far T* moves down. A page starts at 760 and is
      // closed when y drops below 60, which is after 54 lines (760 - 54 * 13 = 58).
      y -= 13;
      if (y < 60) {
        pages.push_back(page + "ET\n");
        page.clear();
        y = 760;
      }
    }
  }
  // Closes the last page if it is only partly full. With no text at all it still adds one page
  // with an empty text block, so the page list is never empty.
  if (!page.empty() || pages.empty()) pages.push_back((page.empty() ? std::string("BT ") : page) + "ET\n");

  // The order of the pushes sets the object numbers that the references are written with, so an
  // object added before the pages shifts the numbers in kids, /Contents and /Parent.
  std::vector<std::string> objects;  // object i + 1
  const size_t n = pages.size();
  // 1 catalog, 2 pages, 3 font, then per page: page object, content stream.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 4 + 2i and its content is 5 + 2i. Three pages give "4 0 R 6 0 R 8 0 R ".
  for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < n; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string packed = deflate(pages[i]);
    // /Length counts the packed bytes only, without the line break before endstream.
    objects.push_back("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
                      "\nendstream");
  }
  std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the first digit of the object number.
    // The header is 15 bytes long, so object 1 starts at 15.
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  // The count is one more than the objects because entry 0, the head of the free list, is part of
  // the table.
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (const size_t offset : offsets) {
    // Each entry must be exactly 20 bytes, because readers find entry k by multiplying. The space
    // before the line break is part of that: offset 15 gives "0000000015 00000 n " and the break.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  writeFile(path, file);
}

// ---------------------------------------------------------------- SQLite

void check(int rc, sqlite3* db, const std::string& path) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), sqlite3_errmsg(db));
    std::exit(1);
  }
}

// A small application database: a few tables of text and numbers, as a
// browser, a mail program or a notes app keeps them.
void writeSqlite(const std::string& path, size_t textBytes) {
  ::unlink(path.c_str());
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db, path);
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                     "CREATE TABLE notes(id INTEGER PRIMARY KEY, title TEXT, body TEXT, created INTEGER);"
                     "CREATE TABLE contacts(id INTEGER PRIMARY KEY, name TEXT, email TEXT, phone TEXT);"
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value BLOB);",
                     nullptr, nullptr, nullptr),
        db, path);
  sqlite3_stmt* note = nullptr;
  sqlite3_stmt* contact = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO notes(title, body, created) VALUES(?, ?, ?)", -1, &note, nullptr), db,
        path);
  check(sqlite3_prepare_v2(db, "INSERT INTO contacts(name, email, phone) VALUES(?, ?, ?)", -1, &contact, nullptr),
        db, path);
  size_t total = 0;
  // Only the text of notes counts towards the target; contacts, added after about one note in
  // three, come on top. A target of 0 leaves both tables empty.
  while (total < textBytes) {
    const std::string title = sentence(3);
    const std::string body = prose(50 + next() % 600);
    total += title.size() + body.size();
    sqlite3_bind_text(note, 1, title.c_str(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(note, 2, body.c_str(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(note, 3, 1600000000 + static_cast<int64_t>(next() % 100000000));
    check(sqlite3_step(note), db, path);
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(note);
    if (next() % 3 == 0) {
      const std::string name = std::string(pick(kProse)) + " " + pick(kProse);
      const std::string email = std::string(pick(kProse)) + "@" + pick(kWords) + ".example";
      const std::string phone = "+1 555 " + std::to_string(1000000 + next() % 9000000);
      sqlite3_bind_text(contact, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(contact, 2, email.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(contact, 3, phone.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(contact), db, path);
      sqlite3_reset(contact);
    }
  }
  // Both statements must be finalized before sqlite3_close, which refuses to close a connection
  // that still has some.
  sqlite3_finalize(note);
  sqlite3_finalize(contact);
  check(sqlite3_exec(db, "INSERT INTO settings VALUES('theme', x'00FF10'); COMMIT;", nullptr, nullptr, nullptr), db,
        path);
  sqlite3_close(db);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) g_bytesWritten += static_cast<uint64_t>(st.st_size);
}

// ---------------------------------------------------------------- mail

std::string base64(const std::string& data) {
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t line = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    // The cast to uint8_t matters where char is signed: a byte above 127 would otherwise turn
    // negative and its sign bits would spoil the other places.
    uint32_t v = static_cast<uint8_t>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<uint8_t>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<uint8_t>(data[i + 2]);
    out += kTable[(v >> 18) & 63];
    out += kTable[(v >> 12) & 63];
    // Missing bytes at the end become '='. The single byte "M" (77) gives v = 0x4D0000, whose
    // first two groups are 19 and 16, so the output is "TQ==".
    out += i + 1 < data.size() ? kTable[(v >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kTable[v & 63] : '=';
    // A line is full after 19 groups of 4 characters, which stand for 57 bytes of data.
    if ((line += 4) >= 76) {
      out += "\r\n";
      line = 0;
    }
  }
  return out;
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  // One draw per byte, so a call moves the generator on by n steps.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(next() & 0xFF);
  return out;
}

// An RFC 5322 message: headers, a text part, often an HTML part and now and
// then a base64 attachment.
void writeEml(const std::string& path, size_t textBytes) {
  // Addresses are made of drawn words under the reserved .example ending, so they belong to
  // nobody.
  const std::string from = std::string(pick(kProse)) + "." + pick(kProse) + "@" + pick(kWords) + ".example";
  const std::string to = std::string(pick(kProse)) + "@" + pick(kWords) + ".example";
  std::string mail = "Return-Path: <" + from + ">\r\nReceived: from mx" + std::to_string(next() % 99) +
                     ".example.net by mail.example.org; Tue, 14 Nov 2023 10:" + std::to_string(10 + next() % 50) +
                     ":00 +0000\r\nFrom: " + from + "\r\nTo: " + to + "\r\nSubject: " + sentence(5) +
                     "\r\nDate: Tue, 14 Nov 2023 10:00:00 +0000\r\nMessage-ID: <" + std::to_string(next()) +
                     "@example.org>\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"b1_boundary\"\r\n\r\n"
                     "This is a multi-part message in MIME format.\r\n\r\n--b1_boundary\r\n"
                     "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  // The line breaks after each paragraph put the next boundary at the start of a line, where it
  // has to be to count as one.
  for (const std::string& para : paragraphs(textBytes)) mail += para + "\r\n\r\n";
  if (next() % 2 == 0) {
    mail += "--b1_boundary\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" +
            xmlEscape(prose(300)) + "</p></body></html>\r\n";
  }
  // About one mail in four gets 2000 to 21999 random bytes, about a third more once encoded. They
  // come on top of textBytes, so a short mail can still be a large file.
  if (next() % 4 == 0) {
    mail += "--b1_boundary\r\nContent-Type: application/octet-stream; name=\"scan.bin\"\r\n"
            "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"scan.bin\"\r\n\r\n" +
            base64(randomBytes(2000 + next() % 20000)) + "\r\n";
  }
  // The two hyphens at the end mark the last boundary. It is written whether or not the optional
  // parts were.
  mail += "--b1_boundary--\r\n";
  writeFile(path, mail);
}

// ---------------------------------------------------------------- binaries

// An old binary Office file or an executable: random bytes with embedded
// runs of single-byte text and, in about half of them, UTF-16LE text, as
// the strings reader meets them.
std::string binaryWithStrings(size_t bytes, bool utf16) {
  std::string out;
  out.reserve(bytes + 256);
  out += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";  // compound file signature
  // Each turn adds 16 to 215 random bytes, then a text aiming at 10 to 129, then sometimes a run
  // of zeros, so the strings lie apart at irregular places. The last turn is not cut, so the
  // result may be longer than asked.
  while (out.size() < bytes) {
    out += randomBytes(16 + next() % 200);
    const std::string text = prose(10 + next() % 120);
    // With utf16 set, each string has an even chance of either form, so such a file holds a mix.
    // Without it no draw is made here.
    if (utf16 && next() % 2 == 0) {
      for (const char c : text) {
        // An ASCII byte followed by a zero byte is its UTF-16LE form: 'a' becomes 61 00.
        out += c;
        out += '\0';
      }
    } else {
      out += text;
    }
    if (next() % 3 == 0) out += std::string(8 + next() % 64, '\0');
  }
  return out;
}

// The extension is drawn apart from the content, so it does not affect the bytes of the file.
const char* const kBinaryExts[] = {"doc", "xls", "ppt", "exe", "dll", "bin"};

// Folder paths, breadth first, until there are enough for `count` files.
std::vector<std::string> folders(const std::string& root, uint64_t count) {
  // Rounded down plus one, so there is always room: 300 files ask for 11 folders, the six top ones
  // and five under Documents.
  const uint64_t needed = count / kFilesPerFolder + 1;
  std::vector<std::string> out;
  for (const char* top : kTop) out.push_back(root + "/" + top);
  for (size_t i = 0; out.size() < needed; ++i) {
    // A copy, not a reference, because push_back may move the strings to new memory while the
    // parent is still in use.
    const std::string parent = out[i];
    for (int k = 0; k < kFoldersPerLevel && out.size() < needed; ++k) {
      // The number k keeps the children of one parent apart when the same word is drawn twice. A
      // child is always added after its parent, and main needs that order to make the folders.
      out.push_back(parent + "/" + pick(kWords) + "_" + std::to_string(k));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_tree names|mixed ROOT COUNT\n");
    return 64;
  }
  const std::string mode = argv[1];
  const std::string root = argv[2];
  // Text that does not start with a number gives 0, which makes the six top folders and no files.
  const uint64_t count = std::strtoull(argv[3], nullptr, 10);
  if (mode != "names" && mode != "mixed") {
    std::fprintf(stderr, "usage: gen_tree names|mixed ROOT COUNT\n");
    return 64;
  }
  std::error_code ec;
  // Makes the missing parents of ROOT as well, which makeDir cannot do.
  std::filesystem::create_directories(root, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  const std::vector<std::string> dirs = folders(root, count);
  for (const std::string& d : dirs) {
    if (!makeDir(d)) {
      std::perror(d.c_str());
      return 1;
    }
  }
  for (uint64_t i = 0; i < count; ++i) {
    // Files 0 to 29 go to the first folder, 30 to 59 to the second, and so on. In names and mixed
    // mode alike the folders are filled in order, so with a small COUNT the later ones stay empty.
    const std::string& dir = dirs[i / kFilesPerFolder % dirs.size()];
    // The number i is unique in the run, so no file replaces another even when words and
    // extensions repeat.
    const std::string stem = dir + "/" + pick(kWords) + "_" + std::to_string(i);
    if (mode == "names") {
      writeFile(stem + "." + pick(kExts), std::string());
      continue;
    }
    // Mixed: sizes spread like real documents, a few large ones.
    const uint64_t roll = next() % 100;
    // 70 in 100 files aim at 1000 to 8999 bytes of text, 25 at 10000 to 49999 and 5 at 60000 to
    // 259999. A roll of 80, for example, takes the middle range.
    const size_t text = roll < 70 ? 1000 + next() % 8000 : roll < 95 ? 10000 + next() % 40000 : 60000 + next() % 200000;
    switch (next() % 10) {
      case 0: writeDocx(stem + ".docx", text); break;
      case 1: writeXlsx(stem + ".xlsx", text); break;
      case 2: writeOdt(stem + ".odt", text); break;
      case 3: writePdf(stem + ".pdf", text); break;
      case 4: writeSqlite(stem + ".sqlite", text); break;
      case 5: writeEml(stem + ".eml", text); break;
      case 6: {
        const char* ext = pick(kBinaryExts);
        // The size is doubled because the text is only part of such a file, among random bytes and
        // zeros.
        writeFile(stem + "." + ext, binaryWithStrings(text * 2, next() % 2 == 0));
        break;
      }
      case 7: writeZipArchive(stem + ".zip"); break;
      case 8: writeFile(stem + ".txt", prose(text)); break;
      default: writeFile(stem + (next() % 2 ? ".md" : ".html"), prose(text)); break;
    }
  }
  // COUNT itself can be printed as the number of files, because a write that failed would have
  // ended the program before this line.
  std::printf("files=%llu bytes=%llu\n", static_cast<unsigned long long>(count),
              static_cast<unsigned long long>(g_bytesWritten));
  return 0;
}
