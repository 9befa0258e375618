#pragma once

// Builders for the document fixtures of the reader tests and the fuzz seed
// corpora: ZIP archives (through libzip, or byte by byte for broken ones),
// PDF files, deflate data and SQLite databases. Nothing here touches the
// disk except makeSqlite.

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;  // else stored
};

// A ZIP archive written by libzip, entries in the given order.
std::string makeZip(const std::vector<ZipEntry>& entries);

// One entry of a hand-built archive: the bytes go in as given, so the entry
// can lie about its method, checksum or sizes.
struct RawZipEntry {
  std::string name;
  uint16_t method = 0;  // 0 stored, 8 deflated, 12 bzip2, ...
  uint16_t flags = 0;   // bit 0: encrypted
  std::string data;     // as stored in the archive
  uint32_t crc = 0;
  uint64_t uncompressedSize = 0;
  std::string centralExtra;  // extra field of the central directory record
};

// The entry for `content` as the archive would store it, with the right
// checksum and sizes.
RawZipEntry rawZipEntry(const std::string& name, const std::string& content, bool deflate);

// A ZIP archive built byte by byte. Its end record is a ZIP64 one when
// asked for or when there are more than 65,535 entries (sizes and offsets
// stay 32-bit).
std::string makeRawZip(const std::vector<RawZipEntry>& entries, bool zip64 = false);

// Deflate data of `data`: with a zlib header and trailer, or bare.
std::string zlibCompress(const std::string& data);
std::string rawDeflate(const std::string& data);

// A zlib stream of `size` copies of `byte`, made without holding them all.
std::string zlibOfRepeatedByte(char byte, uint64_t size);
// Bare deflate data of `size` copies of `byte`.
std::string rawDeflateOfRepeatedByte(char byte, uint64_t size);

struct PdfStream {
  std::string dictionary;  // e.g. "<< /Length 10 /Filter /FlateDecode >>"
  std::string data;        // as stored between "stream\n" and "\nendstream"
};

// A PDF-like file: a header, then one object per stream.
std::string makePdf(const std::vector<PdfStream>& streams);

// Creates a SQLite database at `path` by running `sql`. True on success.
bool makeSqlite(const std::string& path, const std::string& sql);

// The office container of one format with one text part holding `xml`
// (and a few parts that are not read), for seeds and smoke tests.
std::string makeOfficeFile(const std::string& ext, const std::string& xml);

// `text` as UTF-16LE bytes (code units of the UTF-8 text, BMP and pairs).
std::string utf16le(const std::u16string& text);
