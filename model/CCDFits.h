// Helpers around the FITS reader and writer of CCDFile that the open and
// save services need as well. No CFITSIO type appears here.
#pragma once

#include <string>

// What the first bytes of a file say about it.
enum class FitsSniff {
    Fits,       // a FITS primary header (plain or gzip-compressed)
    NotFits,    // readable, but certainly no FITS file
    Unreadable, // could not be opened or read; CFITSIO will say why
};

// Looks at the start of the file only (through zlib, so gzip files are seen
// uncompressed): a FITS file begins with "SIMPLE  =". Files compressed in a
// way zlib does not read (Unix compress, pkzip) count as Fits, so that
// CFITSIO decides.
FitsSniff SniffFITS(const std::string& fileName);

// The name CCDFile::WriteFITS really writes for a requested name: the name
// itself when its extension is a FITS one (".fit", ".fits", ".fts", or ".gz"
// for a compressed file); otherwise the extension (text from the last dot in
// the file-name part) replaced by ".fit", or ".fit" appended when there is
// none.
std::string FitsOutputName(const std::string& fileName);

// The file-name part of a path: the text after the last "/".
std::string FileNamePart(const std::string& path);

// The class library's text-to-integer conversion: leading blanks, a sign and
// digits, nothing after them, within 32 bits; anything else raises
// EConvertError.
int TextToInteger(const std::string& text);
