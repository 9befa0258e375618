/*
 * Builds test documents as byte strings, and SQLite databases on disk. ZIP archives come about in
 * two ways: makeZip lets libzip write a consistent archive, while makeRawZip writes each header
 * field itself from entries that rawZipEntry fills in correctly and a caller may then falsify. The
 * little-endian writers carry the second way, and two deflate helpers, one for data in memory and
 * one for long runs, serve all the compressed output made without libzip. Failures in zlib's
 * set-up or in libzip's opening or closing of an archive give an empty string.
 */
#include "reader_fixtures.h"

#include <sqlite3.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>

namespace {

// Keeps only the low 16 bits of v; anything above them is dropped without notice.
void putLe16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putLe32(std::string& out, uint32_t v) {
  putLe16(out, v & 0xFFFF);
  putLe16(out, v >> 16);
}

void putLe64(std::string& out, uint64_t v) {
  putLe32(out, static_cast<uint32_t>(v));
  putLe32(out, static_cast<uint32_t>(v >> 32));
}

// The sign of windowBits picks the format: 15 gives a zlib header and trailer, -15 bare deflate
// data.
std::string deflateWith(const std::string& data, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound covers the worst case for this stream's settings, so a single Z_FINISH call
  // completes it. The string is then cut to what was written.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Feeds the same 1 MiB block again and again, so memory grows with the compressed output and not
// with size.
std::string deflateRepeated(char byte, uint64_t size, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  const std::string block(1 << 20, byte);
  std::string out;
  std::string buffer(1 << 16, '\0');
  uint64_t left = size;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    zs.avail_in = static_cast<uInt>(take);
    left -= take;
    // The last block has to carry Z_FINISH or the stream would not end. For 2.5 MiB the rounds
    // take 1, 1 and 0.5 MiB, and the third finishes; size 0 finishes at once with no input.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer may mean that more output is waiting, so deflate is called again
    // before new input is set.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
      zs.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&zs, flush);
      out.append(buffer.data(), buffer.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return out;
}

}  // namespace

std::string zlibCompress(const std::string& data) { return deflateWith(data, 15); }
std::string rawDeflate(const std::string& data) { return deflateWith(data, -15); }
std::string zlibOfRepeatedByte(char byte, uint64_t size) { return deflateRepeated(byte, size, 15); }
std::string rawDeflateOfRepeatedByte(char byte, uint64_t size) { return deflateRepeated(byte, size, -15); }

std::string makeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) return {};
  zip_source_keep(target);  // still ours after zip_close, to read the result
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(target);
    return {};
  }
  for (const ZipEntry& entry : entries) {
    // The source refers to the entry's bytes without copying them, and they are read only in
    // zip_close, so entries must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds. A failed entry, such as a
      // second one with the same name, is left out and the rest goes on.
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive open, so it has to be discarded explicitly.
    zip_discard(archive);
  } else if (zip_source_open(target) == 0) {
    char buffer[1 << 14];
    zip_int64_t got = 0;
    while ((got = zip_source_read(target, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
    zip_source_close(target);
  }
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

RawZipEntry rawZipEntry(const std::string& name, const std::string& content, bool deflate) {
  RawZipEntry entry;
  entry.name = name;
  entry.method = deflate ? 8 : 0;
  entry.data = deflate ? rawDeflate(content) : content;
  // Taken over the uncompressed content, as ZIP requires, even when the data is deflated.
  entry.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  entry.uncompressedSize = content.size();
  return entry;
}

std::string makeRawZip(const std::vector<RawZipEntry>& entries, bool zip64) {
  std::string out;
  std::string directory;
  for (const RawZipEntry& e : entries) {
    // Read before the local header is appended, because the central record must point at that
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    // Writes both records of an entry, since most fields are shared. Without name and extra field
    // the local one takes 30 bytes and the central one 46.
    const auto header = [&](std::string& h, bool central) {
      putLe32(h, central ? 0x02014b50 : 0x04034b50);
      if (central) putLe16(h, 20);  // made by
      putLe16(h, 20);               // needed to extract
      putLe16(h, e.flags);
      putLe16(h, e.method);
      putLe16(h, 0);  // time
      putLe16(h, 0x21);  // date: 1980-01-01
      putLe32(h, e.crc);
      // Follows the bytes really stored, whereas the uncompressed size, checksum, method and flags
      // are whatever the entry claims.
      putLe32(h, static_cast<uint32_t>(e.data.size()));
      putLe32(h, static_cast<uint32_t>(e.uncompressedSize));
      putLe16(h, static_cast<uint32_t>(e.name.size()));
      putLe16(h, central ? static_cast<uint32_t>(e.centralExtra.size()) : 0);
      if (central) {
        putLe16(h, 0);  // comment
        putLe16(h, 0);  // disk
        putLe16(h, 0);  // internal attributes
        putLe32(h, 0);  // external attributes
        putLe32(h, offset);
      }
      h += e.name;
      if (central) h += e.centralExtra;
    };
    header(out, false);
    out += e.data;
    header(directory, true);
  }
  const uint64_t directoryOffset = out.size();
  out += directory;
  // The plain end record counts entries in 16 bits, so 65,536 of them already need the ZIP64 form.
  zip64 = zip64 || entries.size() > 0xFFFF;
  if (zip64) {
    const uint64_t end64 = out.size();
    putLe32(out, 0x06064b50);
    // Counts what follows this field: two versions (4), two disk numbers (8) and four 64-bit
    // values (32).
    putLe64(out, 44);  // size of the rest of this record
    putLe16(out, 45);
    putLe16(out, 45);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe64(out, entries.size());
    putLe64(out, entries.size());
    putLe64(out, directory.size());
    putLe64(out, directoryOffset);
    putLe32(out, 0x07064b50);  // locator
    putLe32(out, 0);
    // The locator stands directly before the plain end record, where readers look for it, and
    // leads back to the ZIP64 record.
    putLe64(out, end64);
    putLe32(out, 1);
  }
  putLe32(out, 0x06054b50);
  putLe16(out, 0);
  putLe16(out, 0);
  // All bits set tells the reader to take the value from the ZIP64 record instead.
  putLe16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  putLe16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  putLe32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directory.size()));
  putLe32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directoryOffset));
  putLe16(out, 0);
  return out;
}

// Numbers the objects from 1 and writes no cross-reference table. The dictionary goes in verbatim,
// so a /Length is right or wrong as the caller gave it.
std::string makePdf(const std::vector<PdfStream>& streams) {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  int number = 1;
  for (const PdfStream& s : streams) {
    out += std::to_string(number++) + " 0 obj\n" + s.dictionary + "\nstream\n" + s.data + "\nendstream\nendobj\n";
  }
  out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  return out;
}

bool makeSqlite(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  // Runs against whatever is already at the path, so creating a table that exists there makes the
  // result false.
  ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // Needed after a failed open too, since SQLite usually hands out a handle even then; closing
  // null does nothing.
  sqlite3_close(db);
  return ok;
}

// An extension other than the three tested is built as an OpenDocument file. The side parts carry
// words of their own, such as StyleText, so text taken from them would show up in a result.
std::string makeOfficeFile(const std::string& ext, const std::string& xml) {
  std::vector<ZipEntry> entries = {{"[Content_Types].xml", "<Types/>"}};
  if (ext == "docx") {
    entries.push_back({"word/document.xml", xml});
    entries.push_back({"word/styles.xml", "<w:styles>StyleText</w:styles>"});
  } else if (ext == "xlsx") {
    entries.push_back({"xl/sharedStrings.xml", xml});
    entries.push_back({"xl/theme/theme1.xml", "<a:theme>ThemeText</a:theme>"});
  } else if (ext == "pptx") {
    entries.push_back({"ppt/slides/slide1.xml", xml});
    entries.push_back({"ppt/slides/_rels/slide1.xml.rels", "<Relationships>RelText</Relationships>"});
  } else {
    // OpenDocument wants mimetype as the first entry and uncompressed, hence the insert at the
    // front and the false for deflate.
    entries.insert(entries.begin(), {"mimetype", "application/vnd.oasis.opendocument", false});
    entries.push_back({"content.xml", xml});
    entries.push_back({"styles.xml", "<office:styles>StyleText</office:styles>"});
  }
  return makeZip(entries);
}

std::string utf16le(const std::u16string& text) {
  std::string out;
  for (const char16_t u : text) putLe16(out, u);
  return out;
}
